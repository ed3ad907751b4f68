// The mission archive at size: importing the 20,000 beacons of the benchmark
// log into a fresh archive, loading a range of 20,000 out of an archive of
// 1,000,000 beacons into the window's store, and one field of the whole
// million as one minimum/maximum per pixel column.
//
// The million-beacon archive is built once per run in a temporary directory
// (about a minute and 0.5 GB) and removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "export/atomic_file.h"
#include "intake/load_run.h"
#include "model/record_time.h"
#include "model/state.h"
#include "synth.h"

namespace {

using namespace orlisk;

std::string tempPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orlisk-bench-" +
           std::to_string(::getpid()) + "-" + name;
}

void removeArchive(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

constexpr std::int64_t kStartEpoch = 1781000000;  // 2026-06-09

struct Frame {
    std::vector<std::uint8_t> ax25;
    std::string time;
};

// The beacons of a pass every 30 s, all different (the runtime counts up and
// wraps, the battery varies).
std::vector<Frame> beacons(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Frame> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        synth::BeaconValues v = synth::plausibleBeacon(rng, static_cast<std::uint32_t>(30 * i));
        v.runtime = static_cast<std::uint16_t>(i);
        v.mag[0] = static_cast<std::int16_t>(i >> 16);
        out.push_back({synth::beaconAx25(v), synth::dateTimeText(kStartEpoch + 30LL * i)});
    }
    return out;
}

void importAll(MissionArchive& a, const std::vector<Frame>& frames, const char* source) {
    std::string error;
    if (!a.beginImport(ArchiveSourceKind::File, source, error)) throw std::runtime_error(error);
    for (const Frame& f : frames)
        if (!a.addFrame(f.ax25, f.time, nullptr, error)) throw std::runtime_error(error);
    if (!a.commitImport(error)) throw std::runtime_error(error);
}

class MillionArchive {
public:
    static constexpr int kFrames = 1000000;
    static const MillionArchive& get() {
        static MillionArchive a;
        return a;
    }
    const std::string& path() const { return path_; }
    ~MillionArchive() { removeArchive(path_); }

private:
    MillionArchive() : path_(tempPath("million.sqlite")) {
        std::string error;
        auto a = MissionArchive::open(path_, ArchiveAccess::Write, error);
        if (!a) throw std::runtime_error(error);
        // In slices, so that the frames in memory stay few.
        constexpr int kSlice = 100000;
        for (int s = 0; s < kFrames / kSlice; ++s) {
            std::vector<Frame> slice = beacons(kSlice, 7);
            for (int i = 0; i < kSlice; ++i) {
                Frame& f = slice[static_cast<std::size_t>(i)];
                const std::int64_t n = std::int64_t{s} * kSlice + i;
                f.ax25[120] = static_cast<std::uint8_t>(s);  // a byte no field reads: all frames differ
                f.time = synth::dateTimeText(kStartEpoch + 30 * n);
            }
            importAll(*a, slice, ("slice" + std::to_string(s)).c_str());
        }
    }
    std::string path_;
};

// The 20,000 beacons of the benchmark log into an empty archive, one transaction.
void BM_Import20000(benchmark::State& st) {
    const std::vector<Frame> frames = beacons(20000, 1);
    const std::string path = tempPath("import.sqlite");
    for (auto _ : st) {
        st.PauseTiming();
        removeArchive(path);
        std::string error;
        auto a = MissionArchive::open(path, ArchiveAccess::Write, error);
        if (!a) throw std::runtime_error(error);
        st.ResumeTiming();
        importAll(*a, frames, "bench.kss");
        st.PauseTiming();
        a.reset();
        st.ResumeTiming();
    }
    removeArchive(path);
    st.counters["frames"] = 20000;
}

// The whole path of orlisk-cli --archive on the benchmark log (102 MB, 1.6
// million KISS frames, 20,000 beacons): the load run reads it and its observer
// puts every beacon into a new archive, one transaction.
void BM_ImportBenchmarkLog(benchmark::State& st) {
    const std::string log = tempPath("log.kss");
    synth::KissOptions opt;
    opt.beacons = 20000;
    opt.otherPerBeacon = 78;
    if (!writeFileAtomically(log, synth::kissLog(opt)).empty())
        throw std::runtime_error("cannot write " + log);
    const std::string path = tempPath("log-import.sqlite");
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    for (auto _ : st) {
        st.PauseTiming();
        removeArchive(path);
        st.ResumeTiming();
        std::string error;
        auto a = MissionArchive::open(path, ArchiveAccess::Write, error);
        if (!a) throw std::runtime_error(error);
        LoadRunOptions run;
        run.observer = [&](const BeaconEvent& ev) {
            if (!a->addFrame(ev.ax25, ev.timeText, &ev.record, error)) throw std::runtime_error(error);
        };
        run.beforeFile = [&](const std::string& p, LoadKind) {
            return a->beginImport(ArchiveSourceKind::File, p, error);
        };
        run.afterFile = [&](const FileSummary&) { return a->commitImport(error); };
        runLoad(*state, {log}, run);
        if (a->importCounts().added != 20000) throw std::runtime_error("not all beacons imported: " + error);
        a.reset();
    }
    removeArchive(path);
    std::remove(log.c_str());
}

// Importing the same 20,000 again: every one a repeat.
void BM_ReImport20000(benchmark::State& st) {
    const std::vector<Frame> frames = beacons(20000, 1);
    const std::string path = tempPath("reimport.sqlite");
    removeArchive(path);
    std::string error;
    auto a = MissionArchive::open(path, ArchiveAccess::Write, error);
    if (!a) throw std::runtime_error(error);
    importAll(*a, frames, "bench.kss");
    for (auto _ : st) importAll(*a, frames, "bench.kss");
    a.reset();
    removeArchive(path);
}

// A range of 20,000 beacons from the middle of the million, decoded into the store.
void BM_RangeIntoStore(benchmark::State& st) {
    const MillionArchive& m = MillionArchive::get();
    std::string error;
    auto a = MissionArchive::open(m.path(), ArchiveAccess::Read, error);
    if (!a) throw std::runtime_error(error);
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    const std::int64_t from = (kStartEpoch + 30LL * 500000) * 1000;
    const ArchiveRange range{from, from + 30LL * 1000 * 19999};
    for (auto _ : st) {
        const auto n = loadArchiveRange(*a, range, false, *state, error);
        if (!n || state->store.recordCount() != 20000) throw std::runtime_error("range: " + error);
    }
}

// The default of the window: the newest 20,000.
void BM_NewestIntoStore(benchmark::State& st) {
    const MillionArchive& m = MillionArchive::get();
    std::string error;
    auto a = MissionArchive::open(m.path(), ArchiveAccess::Read, error);
    if (!a) throw std::runtime_error(error);
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    for (auto _ : st) {
        const auto n = loadArchiveRange(*a, {}, true, *state, error);
        if (!n || state->store.recordCount() != 20000) throw std::runtime_error("newest: " + error);
    }
}

// battery_volt over the whole million, 1,600 pixel columns.
void BM_MinMaxOverMillion(benchmark::State& st) {
    const MillionArchive& m = MillionArchive::get();
    std::string error;
    auto a = MissionArchive::open(m.path(), ArchiveAccess::Read, error);
    if (!a) throw std::runtime_error(error);
    const auto span = a->timeSpan(error);
    if (!span) throw std::runtime_error(error);
    std::vector<ArchiveColumnSpan> cols;
    for (auto _ : st) {
        if (!a->minMaxPerColumn(61, span->first, span->second + 1, 1600, cols, error))
            throw std::runtime_error(error);
        benchmark::DoNotOptimize(cols.data());
    }
    st.counters["columns"] = static_cast<double>(cols.size());
}

}  // namespace

BENCHMARK(BM_Import20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportBenchmarkLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReImport20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RangeIntoStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewestIntoStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinMaxOverMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
