#include "intake/load_run.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <unordered_set>

#include "export/exports.h"
#include "intake/file_input.h"

namespace orlisk {

namespace {

// The real path of a file, or the text itself when it cannot be resolved (a
// missing file is still reported by its reader, under the name given).
std::string realPathOf(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

}  // namespace

std::vector<std::string> loadOrder(std::vector<std::string> paths) {
    sortLoadOrder(paths);
    std::set<std::string> seen;
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (std::string& p : paths)
        if (seen.insert(realPathOf(p)).second) out.push_back(std::move(p));
    return out;
}

bool isOwnExport(const std::string& path) {
    std::string error;
    const int fd = openInputFile(path, error);
    if (fd < 0) return false;
    char head[kCsvExportSniffSize];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return startsAsCsvExport(std::string_view(head, got));
}

LoadKind loadKindFor(const std::string& path, const LoadRunOptions& options) {
    return options.kind.value_or(loadKindForPath(path));
}

LoadRunResult runLoad(AppState& state, const std::vector<std::string>& paths, const LoadRunOptions& options) {
    LoadRunResult run;
    state.store.setKeepRecords(options.keepRecords);  // empties the store
    // Each run starts without a time stamp: a beacon before the first stamp
    // of this run must not take the time of an unrelated earlier load.
    state.load.timestampText.clear();
    state.lastDecode = LastDecode{};

    IntakeHooks noHooks;
    IntakeHooks& hooks = options.hooks != nullptr ? *options.hooks : noHooks;
    // Every beacon frame of the run, to tell a repeat: by its bytes, so that
    // only an identical frame counts.
    std::unordered_set<std::string> heard;
    std::uint64_t repeats = 0;
    const BeaconObserver watch = [&](const BeaconEvent& ev) {
        const bool repeat =
            !heard.emplace(reinterpret_cast<const char*>(ev.ax25.data()), ev.ax25.size()).second;
        if (options.observer) options.observer(ev);
        if (!repeat) return;
        ++repeats;
        if (options.mergeRepeatedFrames && ev.recordNumber != 0 &&
            ev.recordNumber == state.store.recordCount())
            state.store.dropLast();
    };
    const BeaconObserver* observer = &watch;
    const std::vector<std::string> order = options.sortAndMerge ? loadOrder(paths) : paths;
    for (const std::string& path : order) {
        if (options.stopRequested && options.stopRequested()) {
            run.stopped = true;
            break;
        }
        const LoadKind kind = loadKindFor(path, options);
        state.load.currentInputPath = path;
        if (options.beforeFile && !options.beforeFile(path, kind)) {
            run.stopped = true;
            break;
        }
        FileSummary summary;
        summary.path = path;
        summary.kind = kind;
        repeats = 0;
        summary.read = kind == LoadKind::KissLog
                           ? readKissLog(state, path, hooks, options.dumpPath, observer)
                           : readSatnogsCsv(state, path, hooks, options.dumpPath, observer);
        summary.repeatedFrames = repeats;
        run.repeatedFrames += repeats;
        summary.noBeaconReason = noBeaconReason(summary.read, kind);
        // A skipped export of this program names no output: that gave pass_tlm_tlm.csv.
        if (summary.read.opened && !summary.read.ownExport) run.lastRead = path;
        run.files.push_back(summary);
        if (options.afterFile && !options.afterFile(run.files.back())) {
            run.stopped = true;
            break;
        }
    }
    run.skippedBeacons = state.store.skippedBeacons();
    return run;
}

}  // namespace orlisk
