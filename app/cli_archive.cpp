/*
 * Runs orlisk-cli's --archive mode, which either imports files into the SQLite mission archive or
 * exports a time range of it. runArchive parses the arguments through archiveTable into
 * ArchiveOptions and refuses mixes of import and export options. It then calls importFiles when
 * files were given and exportRange otherwise. An export writes the CSV first, then reads the same
 * range again for the dashboard feeds (feedRange) and once more for the limit check (checkRange).
 * Each of these passes decodes every archived frame anew.
 */
#include "cli_archive.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/file_import.h"
#include "cli_alarms.h"
#include "cli_common.h"
#include "cli_feeds.h"
#include "cli_options.h"
#include "export/exports.h"
#include "intake/load_run.h"
#include "model/count_text.h"
#include "model/record_time.h"
#include "model/value_text.h"

namespace orlisk::cli {

namespace {

constexpr const char* kArchiveUsage =
    "Usage: orlisk-cli --archive ARCHIVE [--kiss | --satnogs] [--quiet] FILE...\n"
    "       orlisk-cli --archive ARCHIVE [--from TIME] [--to TIME] [-o FILE]\n"
    "\n"
    "Keeps every Orlisk beacon frame once in the SQLite file ARCHIVE (created\n"
    "when missing), with its first reception time, how often and from where it\n"
    "was received, and its decoded values.\n"
    "\n"
    "With files: imports their beacon frames, one transaction per file, and\n"
    "reports per file how many were new and how many already in the archive.\n"
    "  --kiss / --satnogs   the reader for every file (default: by name, as\n"
    "                       in the batch decoder)\n"
    "\n"
    "Without files: writes the beacons of a time range as the usual CSV export,\n"
    "in time order.\n"
    "  --from TIME          first reception at or after TIME\n"
    "  --to TIME            up to and including TIME\n"
    "                       TIME is 'YYYY-MM-DD HH:MM:SS' (UTC) or a date alone:\n"
    "                       from its start (--from) or to its end (--to)\n"
    "  -o FILE              the CSV file ('-' for standard output); default:\n"
    "                       the archive's path up to the first '.' of its name,\n"
    "                       followed by _tlm.csv\n"
    "\n"
    "  --limits FILE, --alarms FILE, --fail-on LEVEL\n"
    "                       check the beacons of the range against limits, as\n"
    "                       for files (see orlisk-cli --help); the alarm lines\n"
    "                       number the records of the range from 1 in time order\n"
    "\n"
    "  --influx URL, --mqtt URL (and the other feed options), --norad N\n"
    "                       send the beacons of the range to a dashboard feed\n"
    "                       as well, in time order (a backfill; see orlisk-cli\n"
    "                       --help), with the source tag 'archive'\n"
    "\n"
    "  --quiet              no summary on standard error\n";

// Filled by the rows of archiveTable while the arguments are parsed. from and to are in
// milliseconds, as parseTimeArgument returns them.
struct ArchiveOptions {
    std::string archive;
    std::optional<LoadKind> kind;
    std::optional<std::int64_t> from, to;
    std::string output;
    bool quiet = false;
    std::vector<std::string> files;
    AlarmOptions alarms;
    FeedOptions feeds;
    std::optional<std::string> norad;
    // Set by the wrapper in archiveTable; runArchive uses it to refuse these options together with
    // files.
    bool exportOption = false;  // an option that makes the run an export
};

// Opens the archive for writing, which may upgrade an older one, and runs the ordinary file loader
// with a FileImport attached. The FileImport stores each file's beacon frames and calls back once
// per file. The result is 1 when any file or the import itself failed, and 0 otherwise.
int importFiles(const ArchiveOptions& opt) {
    auto archive = openArchive(opt.archive, ArchiveAccess::Write);
    if (!archive) return 1;
    if (archive->upgradedFrom() != 0 && !opt.quiet)
        std::cerr << opt.archive << ": upgraded from archive version " << archive->upgradedFrom() << "\n";

    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    bool failed = false;
    LoadRunOptions run;
    run.kind = opt.kind;
    FileImport import(*archive, *state);
    import.attach(run, [&](const FileSummary& file, const ArchiveImportCounts* c) {
        // Null counts mean the file itself could not be read. The other files are still imported,
        // but the run ends with status 1.
        if (c == nullptr) {
            std::cerr << "orlisk-cli: " << file.read.error << "\n";
    failed = true;
}
else if (!opt.quiet) {
    std::cerr << file.path << ": " << c->added << " new, " << c->repeated << " already in the archive\n";
}
}  // namespace
);
runLoad(*state, opt.files, run);
import.end();
// A failure of the import as a whole is reported on its own and outranks the results per file.
if (import.failed()) {
    std::cerr << "orlisk-cli: " << import.error() << "\n";
    return 1;
}
return failed ? 1 : 0;
}  // namespace orlisk::cli

// The limits over the range, in the order of the export: a second pass, so
// that the CSV export stays exactly what it is without limits.
int checkRange(MissionArchive& archive, const ArchiveOptions& opt, CliAlarms& alarms) {
    // Without limits nothing is read, but finish still runs, so the status follows its outcome.
    if (!alarms.active()) return alarms.finish(opt.quiet) ? 0 : 1;
    BeaconRecord rec;
    int number = 0;
    std::string error;
    const bool read = archive.forEachFrame(
        ArchiveRange{opt.from, opt.to}, 0, false,
        [&](const ArchivedFrame& f) {
            // One record object is reused for every frame of the range.
            decodeArchivedFrame(f.ax25, f.timeText, rec);
            // Records are numbered from 1 in the range's time order, as the alarm lines promise.
            // The callback always returns true, so a failed alarm write does not cut the pass
            // short.
            alarms.check(++number, rec);
            return true;
        },
        error);
    if (!read) std::cerr << "orlisk-cli: " << error << "\n";
    // As in the batch decoder: --fail-on's status whatever else failed.
    const bool finished = alarms.finish(opt.quiet);
    // Reaching the --fail-on level gives status 3 even when reading or writing failed. Otherwise
    // either failure gives 1.
    if (alarms.failReached()) return kExitLimitReached;
    return read && finished ? 0 : 1;
}

// The range into the feeds, in time order: a pass of its own, as the limit
// check, so that the CSV export stays what it is without them.
bool feedRange(MissionArchive& archive, const ArchiveOptions& opt, CliFeeds& feeds) {
    // Without a feed there is no pass at all.
    if (!feeds.active()) return true;
    BeaconRecord rec;
    std::string error;
    const bool read = archive.forEachFrame(
        ArchiveRange{opt.from, opt.to}, 0, false,
        [&](const ArchivedFrame& f) {
            decodeArchivedFrame(f.ax25, f.timeText, rec);
            // The reception time comes from the leading part of the stored time text. The
            // "archive" tag marks these beacons as a backfill.
            feeds.submit(f.ax25, parseRecordTime(f.timeText, TimeTextEnd::Leading), rec, "archive");
            feeds.poll();
            // Returning false stops the pass once a stop signal has arrived, so the feeds still
            // get to finish and print their summary. exportRange installed the handler for this.
            return stopSignal() == 0;
        },
        error);
    if (!read) std::cerr << "orlisk-cli: " << error << "\n";
    const bool sent = feeds.finish(opt.quiet);
    return read && sent;
}

int exportRange(const ArchiveOptions& opt) {
    auto archive = openArchive(opt.archive, ArchiveAccess::Read);
    if (!archive) return 1;
    std::string error;
    // Without -o the name is derived from the archive's path.
    const std::string out = opt.output.empty() ? csvExportName(opt.archive) : opt.output;
    // Writing the CSV over the archive would destroy it. sameFile compares device and inode, so
    // another spelling of the same path is caught as well.
    if (out != "-" && sameFile(out, opt.archive)) {
        std::cerr << "orlisk-cli: " << out << " is the archive itself; choose another output file\n";
        return 1;
    }
    const std::string& alarmsOut = opt.alarms.alarms;
    // The alarm path is compared with the CSV path as text as well as by inode: sameFile is false
    // for a CSV that does not exist yet.
    if (!alarmsOut.empty() &&
        (alarmsOut == out || sameFile(alarmsOut, out) || sameFile(alarmsOut, opt.archive))) {
        std::cerr
            << "orlisk-cli: the alarms must go to a file of their own, not the CSV export or the archive\n";
        return 2;
    }
    CliAlarms alarms(opt.alarms);
    // prepare(false) keeps the alarm lines in memory; they are written by finish in checkRange.
    if (const auto status = alarms.prepare(false)) return *status;
    CliFeeds feeds(opt.feeds, opt.norad);
    if (const auto status = feeds.prepare()) return *status;
    // The feeds keep a pointer to the limits, so alarms is declared before feeds and outlives it.
    feeds.setLimits(&alarms.limits());
    if (feeds.active()) stopSignalPipe();  // a stop ends the backfill with its summary
    const NumberFormat fmt{decimalSeparatorFromEnvironment()};
    std::int64_t records = 0;
    // A CSV that cannot be written still gets its alarm check.
    const bool written = exportArchiveCsv(*archive, ArchiveRange{opt.from, opt.to}, fmt, out, records, error);
    if (!written)
        std::cerr << "orlisk-cli: " << error << "\n";
    else if (!opt.quiet && out != "-")
        std::cerr << out << " has been written ("
                  << countText(static_cast<std::uint64_t>(records), "record", "records") << ")\n";
    const bool fed = feedRange(*archive, opt, feeds);
    const int status = checkRange(*archive, opt, alarms);
    // Status 3 from the limit check wins. Otherwise a failure of the CSV, the feeds or the check
    // gives 1, and all going well gives 0.
    return status == kExitLimitReached || (written && fed) ? status : 1;
}

// The rows hold references into opt, so opt must outlive the returned table.
OptionTable archiveTable(ArchiveOptions& opt) {
    // The options that make the run an export rather than an import.
    auto exporting = [&opt](std::vector<OptionRow> rows) {
        for (OptionRow& r : rows)
            r.take = [&opt, take = std::move(r.take)](const std::string& name, const std::string& v) {
                opt.exportOption = true;
                return take(name, v);
            };
        return rows;
    };
    OptionTable table;
    table.rows.push_back(archiveOptionRow(opt.archive));
    table.rows.push_back(kindOptionRow(opt.kind));
    table.add(exporting(timeOptionRows(opt.from, opt.to)));
    table.add(exporting({textOption({"-o", "--output"}, "a file name", opt.output)}));
    table.rows.push_back(switchOption({"--quiet", "-q"}, opt.quiet));
    table.add(exporting(alarmOptionRows(opt.alarms)));
    // The feed options are not wrapped: runArchive refuses them with files through feeds.any() and
    // norad instead.
    table.add(feedOptionRows(opt.feeds));
    table.rows.push_back(textOption({"--norad"}, "a NORAD catalogue number", opt.norad));
    // Every operand is a file to import.
    table.operand = [&opt](const std::string& file) {
        opt.files.push_back(file);
        return OptionStatus{};
    };
    table.unknown = [](const std::string& a) { return "unknown option '" + a + "' with --archive"; };
    return table;
}

}  // namespace

// A static scratch object keeps the rows' references valid for the whole program. Nothing reads
// what they parse into.
OptionTable archiveOptionTable() {
    static ArchiveOptions scratch;
    return archiveTable(scratch);
}

// A 10-character text is taken as a date alone: its midnight is parsed, and with endOfDay 86400000
// - 1 ms is added, which gives 23:59:59.999 of that day. A malformed 10-character text fails in
// parseRecordTime and yields nullopt. Any other length goes to parseRecordTime as it stands.
std::optional<std::int64_t> parseTimeArgument(std::string text, bool endOfDay) {
    if (text.size() == 10) {
        const auto day = parseRecordTime(text + " 00:00:00");
        if (!day) return std::nullopt;
        return endOfDay ? *day + 86400000 - 1 : *day;
    }
    return parseRecordTime(text);
}

std::vector<OptionRow> timeOptionRows(std::optional<std::int64_t>& from, std::optional<std::int64_t>& to) {
    constexpr const char* kWhat = "a time 'YYYY-MM-DD HH:MM:SS' or a date 'YYYY-MM-DD'";
    std::vector<OptionRow> rows;
    // One lambda serves both options. isTo chooses the target and whether a date means its end. A
    // repeated option keeps its last value.
    for (const bool isTo : {false, true})
        rows.push_back({{isTo ? "--to" : "--from"},
                        kWhat,
                        [&from, &to, isTo](const std::string& name, const std::string& v) -> OptionStatus {
                            const auto t = parseTimeArgument(v, isTo);
                            if (!t) return badValue(name, kWhat, v);
                            (isTo ? to : from) = t;
                            return std::nullopt;
                        }});
    return rows;
}

OptionRow archiveOptionRow(std::string& archive) {
    return {
        {"--archive"}, "a file name", [&archive](const std::string&, const std::string& v) -> OptionStatus {
            // Repeating --archive is accepted only with identical text; the paths are compared as
            // strings, not as files.
            if (!archive.empty() && archive != v) return usageError("only one --archive at a time");
            archive = v;
            return std::nullopt;
        }};
}

// On failure MissionArchive::open's message is printed here, so callers only need to test for
// nullptr.
std::unique_ptr<MissionArchive> openArchive(const std::string& path, ArchiveAccess access) {
    std::string error;
    auto archive = MissionArchive::open(path, access, error);
    if (!archive) std::cerr << "orlisk-cli: " << error << "\n";
    return archive;
}

int runArchive(const std::vector<std::string>& args) {
    // Also right after --archive, where it would be taken for the file.
    if (const OptionStatus status = helpWhereverItStands(args, kArchiveUsage)) return *status;
    ArchiveOptions opt;
    const OptionTable table = archiveTable(opt);
    if (const OptionStatus status = parseOptions(args, table)) return *status;
    if (opt.archive.empty()) return usageError("--archive needs a file name");
    // Checked only when both bounds were given. Equal bounds are allowed and select a single
    // instant.
    if (opt.from && opt.to && *opt.from > *opt.to) return usageError("--from is later than --to");
    // Import and export are separate runs: any option that set exportOption together with files is
    // a usage error.
    if (!opt.files.empty() && opt.exportOption)
        return usageError(
            "--from, --to, -o and the limit options export from the archive; import files in a separate run");
    if (!opt.files.empty() && (opt.feeds.any() || opt.norad))
        return usageError(
            "--influx, --mqtt and --norad with --archive send a range of the archive; "
            "to send files, give them to orlisk-cli without --archive");
    // A reader kind only matters for files, so it is refused in an export.
    if (opt.files.empty() && opt.kind) return usageError("--kiss and --satnogs need files to import");
    // The presence of files alone chooses between import and export.
    return opt.files.empty() ? exportRange(opt) : importFiles(opt);
}

}  // namespace orlisk::cli
