// Sharing with a SiDS server: the cost per frame of the form body and of the
// queue file (one line queued, one line done), and frames per second posted
// to a loopback server, from submit to accepted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "loopback_sids_server.h"
#include "share/share_queue.h"
#include "share/sids_form.h"
#include "share/sids_forwarder.h"
#include "synth.h"

namespace {

using namespace orlisk;

constexpr std::int64_t kStart = 1796119202123LL;

SidsStation station(const std::string& url) {
    SidsStation s;
    s.enabled = true;
    s.noradId = "99999";
    s.callsign = "PA3ABC";
    s.latitude = 52.1;
    s.longitude = 4.3;
    s.url = url;
    return s;
}

void BM_FormBody(benchmark::State& st) {
    const auto frame = synth::beaconAx25(synth::BeaconValues{}, 160);
    const SidsStation s = station(std::string(kDefaultSidsUrl));
    std::int64_t t = kStart;
    for (auto _ : st) benchmark::DoNotOptimize(sidsFormBody(s, t++, frame, "1.0.0"));
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_FormBody);

// Queue and done for 20,000 frames of a recording, rewrites included.
void BM_QueueFile20000(benchmark::State& st) {
    const auto frame = synth::beaconAx25(synth::BeaconValues{}, 160);
    const SidsStation s = station(std::string(kDefaultSidsUrl));
    for (auto _ : st) {
        QTemporaryDir dir;
        ShareQueue q;
        if (!q.open((dir.path() + "/q.txt").toStdString()).empty()) st.SkipWithError("open");
        for (int i = 0; i < 20000; ++i) {
            std::string key = shareKey(s.url, kStart + i, frame);
            q.add({key, s.url, sidsFormBody(s, kStart + i, frame, "1.0.0")});
            q.markDone(key);
        }
    }
    st.SetItemsProcessed(st.iterations() * 20000);
}
BENCHMARK(BM_QueueFile20000)->Unit(benchmark::kMillisecond);

// 2,000 frames through the forwarder to a server on 127.0.0.1 that accepts
// each at once: what the program itself adds per frame.
void BM_ForwardLoopback2000(benchmark::State& st) {
    const auto frame = synth::beaconAx25(synth::BeaconValues{}, 160);
    for (auto _ : st) {
        QTemporaryDir dir;
        test::LoopbackSidsServer server;
        ForwarderOptions o;
        o.dataDir = dir.path();
        SidsForwarder fwd(o);
        if (!fwd.open().isEmpty()) st.SkipWithError("open");
        fwd.setStation(station(server.url().toStdString()));
        for (int i = 0; i < 2000; ++i) fwd.submit(frame, kStart + i);
        QEventLoop loop;
        QObject::connect(&fwd, &SidsForwarder::settled, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        if (fwd.sentCount() != 2000) st.SkipWithError("not all frames were accepted");
    }
    st.SetItemsProcessed(st.iterations() * 2000);
}
BENCHMARK(BM_ForwardLoopback2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
