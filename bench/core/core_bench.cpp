// Throughput of the core on a full-size load: KISS intake of a ~100 MB log
// with 20,000 beacons among other traffic and time-stamp frames, and the CSV
// export of the 20,000 records it yields.
//
// The log is the one `orlisk-samplegen kiss FILE --beacons 20000 --other 78`
// writes, generated once per run into a temporary file (bench/cli_bench.sh
// times orlisk-cli on the same log).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "export/atomic_file.h"
#include "export/exports.h"
#include "intake/intake.h"
#include "model/state.h"
#include "synth.h"

namespace {

using namespace orlisk;

std::string tempPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orlisk-bench-" +
           std::to_string(::getpid()) + "-" + name;
}

// The benchmark log, written on first use and removed at exit.
class BenchLog {
public:
    static const BenchLog& get() {
        static BenchLog log;
        return log;
    }
    const std::string& path() const { return path_; }
    std::size_t size() const { return size_; }
    ~BenchLog() { std::remove(path_.c_str()); }

private:
    BenchLog() : path_(tempPath("log.kss")) {
        synth::KissOptions opt;
        opt.beacons = 20000;
        opt.otherPerBeacon = 78;
        const std::string bytes = synth::kissLog(opt);
        size_ = bytes.size();
        if (!writeFileAtomically(path_, bytes).empty()) throw std::runtime_error("cannot write " + path_);
        // Read it once so that the timed reads come from a warm page cache.
        std::ifstream in(path_, std::ios::binary);
        std::string warm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(warm.data());
    }
    std::string path_;
    std::size_t size_ = 0;
};

// A load run over the log: empty the store, read the file, build the ID lists.
void BM_KissLogIntake(benchmark::State& st) {
    const BenchLog& log = BenchLog::get();
    auto state = std::make_unique<AppState>();
    IntakeHooks hooks;
    for (auto _ : st) {
        initCatalogue(*state);
        const ReadResult r = readKissLog(*state, log.path(), hooks);
        if (r.beacons != 20000) st.SkipWithError("the log did not give 20,000 beacons");
        benchmark::DoNotOptimize(state->store.recordCount());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * log.size()));
    st.counters["MB"] = static_cast<double>(log.size()) / 1e6;
}
BENCHMARK(BM_KissLogIntake)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same scan over bytes already in memory: the reader without the file system.
void BM_KissBytesIntake(benchmark::State& st) {
    const BenchLog& log = BenchLog::get();
    std::ifstream in(log.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto state = std::make_unique<AppState>();
    for (auto _ : st) {
        initCatalogue(*state);
        ReadResult r;
        readKissBytes(*state, bytes, r);
        benchmark::DoNotOptimize(state->store.recordCount());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}
BENCHMARK(BM_KissBytesIntake)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A store holding the log's 20,000 records.
const AppState& fullStore() {
    static const std::unique_ptr<AppState> state = [] {
        auto s = std::make_unique<AppState>();
        initCatalogue(*s);
        IntakeHooks hooks;
        readKissLog(*s, BenchLog::get().path(), hooks);
        s->load.currentInputPath = BenchLog::get().path();
        return s;
    }();
    return *state;
}

// "Write CSV File" for 20,000 records: build the text and write it.
void BM_CsvExport(benchmark::State& st) {
    const AppState& state = fullStore();
    const std::string out = tempPath("export.csv");
    const NumberFormat fmt{'.'};
    std::size_t bytes = 0;
    for (auto _ : st) {
        const std::string csv = buildCsvExport(state, fmt);
        bytes = csv.size();
        if (!writeFileAtomically(out, csv).empty()) st.SkipWithError("cannot write the export");
    }
    std::remove(out.c_str());
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes));
    st.counters["records"] = state.store.recordCount();
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Building the export text alone, without the write.
void BM_CsvBuild(benchmark::State& st) {
    const AppState& state = fullStore();
    const NumberFormat fmt{','};
    for (auto _ : st) {
        std::string csv = buildCsvExport(state, fmt);
        benchmark::DoNotOptimize(csv.data());
    }
}
BENCHMARK(BM_CsvBuild)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
