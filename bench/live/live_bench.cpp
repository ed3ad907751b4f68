// Live pass: from a frame's arrival to the record shown in the window with
// (nearly) 20,000 records held, and 1,000 frames per second over TCP sustained
// without losing a frame, in the window and in orlisk-cli. The TNC is this
// program on loopback.
//
//   BM_WindowArrivalToShown     one beacon written to the socket, until the
//                               counter, the value boxes and the chart show it
//   BM_WindowSustained1000fps   10 s at 1,000 frames/s (one beacon in four);
//                               counters: frames and beacons received vs sent
//   BM_CliSustained1000fps      the same into orlisk-cli --kiss-tcp; lines out
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "live/live_session.h"
#include "model/state.h"
#include "synth.h"
#include "ui/connect_dialog.h"
#include "ui/main_window.h"
#include "ui/ui_seam.h"

namespace {

using namespace orlisk;
using namespace orlisk::ui;
using Clock = std::chrono::steady_clock;

// Lets the window run with no user present. Every file choice gets a default-constructed
// FileChoice, messages are dropped, and pumpEvents drains the Qt queue once.
class BenchSeam : public UiSeam {
public:
    FileChoice chooseFiles(QWidget*, LoadKind, UserSettings&) override { return {}; }
    void showMessage(QWidget*, const QString&, const QString&) override {}
    void pumpEvents() override { QCoreApplication::processEvents(); }
};

// The runtime field is n cut to 16 bits and the battery varies over 7000–7799 mV, so consecutive
// beacons differ; the frame goes to KISS port 0.
std::string beaconFrame(std::uint32_t n) {
    synth::BeaconValues v;
    v.runtime = static_cast<std::uint16_t>(n);
    v.batteryMv = static_cast<std::uint16_t>(7000 + n % 800);
    std::string s;
    synth::appendKissFrame(s, 0, synth::beaconAx25(v));
    return s;
}

// 60 bytes of one letter cycling A..Z by n, e.g. n = 27 gives 'B'; it is not a beacon and must not
// become a record.
std::string otherFrame(std::uint32_t n) {
    std::vector<std::uint8_t> f(60, static_cast<std::uint8_t>(0x41 + n % 26));
    std::string s;
    synth::appendKissFrame(s, 0, f);
    return s;
}

// A TNC of one connection: listens on loopback, accepts without blocking.
struct LoopbackTnc {
    // Binding port 0 lets the kernel choose a free port; getsockname then reads it back into port.
    // The listener is non-blocking, so tryAccept can be polled from an event loop.
    LoopbackTnc() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0)
            qFatal("cannot listen on loopback");
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~LoopbackTnc() {
        if (client >= 0) ::close(client);
        ::close(listener);
    }
    bool tryAccept() {
        // Returns false at once while nobody has connected. After the first accept it keeps that
        // client and never accepts again.
        if (client < 0) client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return client >= 0;
    }
    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // The client is assumed accepted; partial sends are looped over. MSG_NOSIGNAL turns a
            // closed peer into an error (qFatal) instead of SIGPIPE.
            const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) qFatal("the client went away");
            done += static_cast<std::size_t>(n);
        }
    }
    int listener = -1;
    int client = -1;
    std::uint16_t port = 0;
};

// Runs Qt events up to 5 ms per round until done() holds, and aborts the whole process after
// timeoutMs (20 s by default).
template <class Pred>
void spinUntil(Pred done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) qFatal("timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Members are built in declaration order, so seam and state exist before MainWindow receives them,
// and the window is destroyed first.
struct Window {
    Window() : state(std::make_unique<AppState>()), window(std::make_unique<MainWindow>(*state, seam)) {
        window->show();
        QCoreApplication::processEvents();
    }
    // Captures go into the temporary folder. The call returns only once the loopback TNC has
    // accepted the window's connection.
    void connect(LoopbackTnc& tnc) {
        ConnectChoice c;
        c.target.host = QStringLiteral("127.0.0.1");
        c.target.port = tnc.port;
        c.captureFolder = dir.path();
        window->connectToTnc(c);
        spinUntil([&] { return tnc.tryAccept(); });
    }
    // The tests expect the "#N / N" form, e.g. "#3 / 3" after three beacons.
    QString counter() const { return window->findChild<QLineEdit*>("RecordCounter")->text(); }
    QTemporaryDir dir;
    BenchSeam seam;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

void BM_WindowArrivalToShown(benchmark::State& st) {
    // Starts 1000 below capacity, so the 200 timed iterations end 800 short of a full store.
    constexpr int kHeld = RecordStore::kCapacity - 1000;
    Window w;
    LoopbackTnc tnc;
    w.connect(tnc);
    std::string burst;
    for (int i = 1; i <= kHeld; ++i) burst += beaconFrame(static_cast<std::uint32_t>(i));
    tnc.send(burst);
    // The burst is sent in one write; up to 60 s is allowed for all of it to appear.
    spinUntil([&] { return w.counter() == QStringLiteral("#%1 / %1").arg(kHeld); }, 60000);
    int n = kHeld;
    double worst = 0;
    for (auto _ : st) {
        ++n;
        // Quiet for longer than the view's minimum refresh interval, as between beacons of a pass.
        const auto quietUntil = Clock::now() + std::chrono::milliseconds(40);
        while (Clock::now() < quietUntil) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Manual time counts only send-to-shown; the 40 ms quiet period is excluded. worst is
        // tracked because the reported time is an average.
        const QString want = QStringLiteral("#%1 / %1").arg(n);
        const auto start = Clock::now();
        tnc.send(beaconFrame(static_cast<std::uint32_t>(n)));
        spinUntil([&] { return w.counter() == want; });
        QCoreApplication::processEvents();  // the paint
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        worst = std::max(worst, took);
        st.SetIterationTime(took);
        if (n >= RecordStore::kCapacity) st.SkipWithError("store full");
    }
    st.counters["records_held"] = w.state->store.recordCount();
    st.counters["worst_ms"] = worst * 1000;
    w.window->disconnectFromTnc();
}
BENCHMARK(BM_WindowArrivalToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Writes `seconds` of frames at 1,000 per second, one beacon in four, in 10 ms ticks.
template <class Idle>
std::pair<int, int> sendAtThousandPerSecond(LoopbackTnc& tnc, int seconds, Idle idle) {
    int frames = 0, beacons = 0;
    const auto start = Clock::now();
    // 100 ticks of 10 frames make 1,000 per second. Frame numbers divisible by 4 are beacons: 10 s
    // give 10,000 frames and 2,500 beacons. Each deadline is counted from start, so a late tick is
    // caught up rather than shifting later ones.
    for (int tick = 0; tick < seconds * 100; ++tick) {
        std::string chunk;
        for (int i = 0; i < 10; ++i, ++frames) {
            if (frames % 4 == 0) {
                chunk += beaconFrame(static_cast<std::uint32_t>(frames));
                ++beacons;
            } else {
                chunk += otherFrame(static_cast<std::uint32_t>(frames));
            }
        }
        tnc.send(chunk);
        const auto next = start + std::chrono::milliseconds(10 * (tick + 1));
        while (Clock::now() < next) idle();
    }
    return {frames, beacons};
}

void BM_WindowSustained1000fps(benchmark::State& st) {
    for (auto _ : st) {
        Window w;
        LoopbackTnc tnc;
        w.connect(tnc);
        // The idle step lets the window read the socket while sending goes on.
        const auto [frames, beacons] = sendAtThousandPerSecond(
            tnc, 10, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); });
        live::LiveSession* s = w.window->liveSession();
        // Waits for every sent frame and beacon; a lost frame ends the run through spinUntil's
        // timeout, so the counters reported after it are equal.
        spinUntil([&] { return s->pipeline().counters().frames == static_cast<std::uint64_t>(frames); });
        spinUntil([&] { return w.counter() == QStringLiteral("#%1 / %1").arg(beacons); });
        st.counters["frames_sent"] = frames;
        st.counters["frames_received"] = static_cast<double>(s->pipeline().counters().frames);
        st.counters["beacons_shown"] = w.state->store.recordCount();
        st.counters["beacons_sent"] = beacons;
        w.window->disconnectFromTnc();
    }
}
BENCHMARK(BM_WindowSustained1000fps)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CliSustained1000fps(benchmark::State& st) {
    for (auto _ : st) {
        LoopbackTnc tnc;
        QTemporaryDir dir;
        const std::string out = (dir.path() + "/live.csv").toStdString();
        const std::string capture = (dir.path() + "/live.kss").toStdString();
        const std::string address = "127.0.0.1:" + std::to_string(tnc.port);
        // The child runs orlisk-cli against the TNC's port; if execl fails, it exits with 127.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(ORLISK_CLI_PATH, "orlisk-cli", "--quiet", "--kiss-tcp", address.c_str(), "-o",
                    out.c_str(), "--capture", capture.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        spinUntil([&] { return tnc.tryAccept(); });
        const auto [frames, beacons] = sendAtThousandPerSecond(
            tnc, 10, [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
        // Gives the CLI half a second to drain what is queued before SIGTERM; wait4 then collects
        // its resource usage.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(pid, SIGTERM);
        int ws = 0;
        rusage ru{};
        ::wait4(pid, &ws, 0, &ru);
        QFile f(QString::fromStdString(out));
        f.open(QIODevice::ReadOnly);
        // Minus one for the header line; a missing or unreadable file gives -1.
        const int lines = static_cast<int>(f.readAll().count('\n')) - 1;
        st.counters["frames_sent"] = frames;
        st.counters["beacons_sent"] = beacons;
        st.counters["csv_lines"] = lines;
        st.counters["max_rss_mb"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
        // A child ended by a signal, such as the SIGTERM above, reports -1 here.
        st.counters["exit_status"] = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
}
BENCHMARK(BM_CliSustained1000fps)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless one is set, so the window works without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // INI-format user settings go to a temporary folder for this run only.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    // Arguments neither Qt nor the benchmark library took end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
