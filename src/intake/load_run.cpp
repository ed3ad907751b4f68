#include "intake/load_run.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <unordered_map>

#include "decode/decoder.h"
#include "export/atomic_file.h"
#include "export/exports.h"
#include "intake/file_input.h"
#include "model/record_time.h"

namespace orlisk {

namespace {

// A file given to the wrong reader says which kind it looks like.
void hintOtherKind(FileSummary& summary) {
    std::string error, head;
    const int fd = openInputFile(summary.path, error);
    if (fd < 0) return;
    head.resize(kLooksLikeBytes);
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    const std::optional<LoadKind> kind = looksLike(head);
    if (!kind || *kind == summary.kind) return;
    summary.looksLike = kind;
    summary.noBeaconReason += *kind == LoadKind::KissLog ? "; the file looks like a KISS log"
                                                         : "; the file looks like a SatNOGS CSV export";
}

// Whether a reception at time text `candidate` is to be kept over one at
// `kept`: it has a time, and the other has none or a later one.
bool earlierReception(const std::string& candidate, const std::string& kept) {
    const std::optional<std::int64_t> c = parseRecordTime(candidate);
    if (!c) return false;
    const std::optional<std::int64_t> k = parseRecordTime(kept);
    return !k || *c < *k;
}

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

std::string writeDecodeDump(const LastDecode& last, const std::string& path) {
    return writeFileAtomically(path, decodeDumpText(last));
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
    // only an identical frame counts; with the record its first reception made
    // (0: none, the store was full).
    std::unordered_map<std::string, int> heard;
    std::uint64_t repeats = 0;
    const BeaconObserver watch = [&](const BeaconEvent& ev) {
        const auto [first, isNew] = heard.try_emplace(
            std::string(reinterpret_cast<const char*>(ev.ax25.data()), ev.ax25.size()), ev.recordNumber);
        if (options.observer) options.observer(ev);
        if (isNew) return;
        ++repeats;
        if (!options.mergeRepeatedFrames || ev.recordNumber == 0 ||
            ev.recordNumber != state.store.recordCount())
            return;
        // The merged record is the earliest reception that has a time: the
        // same bytes decode to the same values, so only the time can differ,
        // and a station whose log had no time stamp yet must not cost the
        // record the time another station gave it.
        if (first->second != 0 && state.store.keepsRecords()) {
            BeaconRecord& kept = state.store.record(first->second);
            if (earlierReception(ev.record.time, kept.time)) kept.time = ev.record.time;
        }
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
        summary.read = kind == LoadKind::KissLog ? readKissLog(state, path, hooks, observer)
                                                 : readSatnogsCsv(state, path, hooks, observer);
        if (summary.read.beacons > 0 && !options.dumpPath.empty())
            summary.dumpError = writeDecodeDump(state.lastDecode, options.dumpPath);
        summary.repeatedFrames = repeats;
        run.repeatedFrames += repeats;
        summary.noBeaconReason = noBeaconReason(summary.read, kind);
        if (!summary.noBeaconReason.empty() && !summary.read.ownExport && summary.read.bytes > 0)
            hintOtherKind(summary);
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
