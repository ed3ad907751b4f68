// The batch decoder of orlisk-cli: decodes KISS logs and SatNOGS CSV exports
// through the same load run as the window and writes the CSV export (and on
// request the TLM report of one record and the decode dump).
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_alarms.h"
#include "cli_common.h"
#include "cli_feeds.h"
#include "cli_options.h"
#include "cli_share.h"
#include "decode/decoder.h"
#include "export/exports.h"
#include "export/text_buffer.h"
#include "intake/file_input.h"
#include "intake/load_run.h"
#include "model/count_text.h"
#include "model/record_time.h"
#include "model/state.h"
#include "model/value_text.h"

#ifndef ORLISK_VERSION
#define ORLISK_VERSION "0.0.0"
#endif

namespace orlisk::cli {

namespace {

constexpr const char* kUsage =
    "Usage: orlisk-cli [--kiss | --satnogs] [-o FILE] [--tlm N] [--dump] [--quiet] FILE...\n"
    "       orlisk-cli --archive ARCHIVE ...   (the mission archive: --archive ARCHIVE --help)\n"
    "       orlisk-cli --archive ARCHIVE --fetch-satnogs --norad N ...\n"
    "                  (telemetry from SatNOGS DB: --fetch-satnogs --help)\n"
    "       orlisk-cli --kiss-tcp HOST:PORT | --kiss-serial DEVICE[:BAUD] [-o FILE|-]\n"
    "                  [--capture FILE] [--for SECONDS] [--quiet]     (live mode)\n"
    "       orlisk-cli --write-ksy FILE   (the decoder description for SatNOGS)\n"
    "       orlisk-cli --write-grafana FILE [--limits FILE]   (a Grafana dashboard)\n"
    "\n"
    "Decodes Orlisk beacon frames from KISS log files and SatNOGS CSV exports and\n"
    "writes all records as a semicolon-separated CSV file.\n"
    "\n"
    "Files are read in ascending order, letter case ignored, their records\n"
    "accumulating as in one load run of the window. A file named twice is read\n"
    "once; a CSV export of this program given as input is skipped.\n"
    "\n"
    "  --kiss        read every file as a KISS log\n"
    "  --satnogs     read every file as a SatNOGS CSV export\n"
    "                (default: a file ending in .csv is a SatNOGS export, anything\n"
    "                else a KISS log)\n"
    "  -o FILE       write the CSV export to FILE ('-' for standard output);\n"
    "                default: the path of the last file read up to the first '.'\n"
    "                of its name, followed by _tlm.csv\n"
    "  --tlm N       also write the TLM report of record N beside the last file read\n"
    "                (its path up to the first '.' of its name, followed by .tlm)\n"
    "  --dump        write the decode dump orlisk_help.txt in the working directory\n"
    "  --quiet       no summary on standard error\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "The decimal separator follows the locale (LC_ALL, LC_NUMERIC, LANG).\n"
    "Exit status: 0 success, 1 an input or output failed, 2 usage error\n"
    "(also an output that would overwrite an input), 3 a value reached the level\n"
    "of --fail-on (whatever else failed; standard error says what).\n";

struct DecodeOptions {
    std::optional<LoadKind> kind;
    std::string output;
    int tlmRecord = 0;
    bool dump = false;
    bool quiet = false;
    std::vector<std::string> files;
    ShareOptions share;
    AlarmOptions alarms;
    FeedOptions feeds;
};

OptionTable decodeTable(DecodeOptions& opt) {
    OptionTable table;
    table.rows.push_back(printOption(
        {"--help", "-h"}, std::string(kUsage) + "\n" + kAlarmUsage + "\n" + kShareUsage + "\n" + kFeedUsage));
    table.rows.push_back(printOption({"--version"}, "orlisk-cli " ORLISK_VERSION "\n"));
    table.rows.push_back(kindOptionRow(opt.kind));
    table.rows.push_back(textOption({"-o", "--output"}, "a file name", opt.output));
    OptionRow tlm{
        {"--tlm"}, "a record number", [&opt](const std::string& name, const std::string& v) -> OptionStatus {
            const auto n = parseInteger(v, 1, RecordStore::kCapacity);
            if (!n)
                return badValue(name, "a record number from 1 to " + std::to_string(RecordStore::kCapacity),
                                v);
            opt.tlmRecord = *n;
            return std::nullopt;
        }};
    tlm.emptyValue = true;
    table.rows.push_back(std::move(tlm));
    table.rows.push_back(switchOption({"--dump"}, opt.dump));
    table.rows.push_back(switchOption({"--quiet", "-q"}, opt.quiet));
    table.add(shareOptionRows(opt.share));
    table.add(alarmOptionRows(opt.alarms));
    table.add(feedOptionRows(opt.feeds));
    table.operand = [&opt](const std::string& file) {
        opt.files.push_back(file);
        return OptionStatus{};
    };
    table.unknown = [](const std::string& a) { return "unknown option '" + a + "'"; };
    return table;
}

// Parses the arguments; returns an exit status when the run ends here.
std::optional<int> parseDecodeOptions(const std::vector<std::string>& args, DecodeOptions& opt) {
    if (const OptionStatus status = parseOptions(args, decodeTable(opt))) return status;
    if (opt.files.empty()) return usageError("no input file");
    const std::string& alarms = opt.alarms.alarms;
    if (!alarms.empty() && (alarms == opt.output || (!opt.output.empty() && sameFile(alarms, opt.output))))
        return usageError("the alarms and the CSV export must be different files");
    return std::nullopt;
}

// The last file in load order that can be opened and is no export of this
// program: the one the default outputs will be named after.
std::string predictedLastRead(const std::vector<std::string>& order) {
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (isOwnExport(*it)) continue;
        std::string error;
        const int fd = openInputFile(*it, error);
        if (fd >= 0) {
            ::close(fd);
            return *it;
        }
    }
    return {};
}

// An output that names one of the inputs would destroy it: refused, before
// anything is written. Returns the offending output, or empty. An export of
// this program given as input is skipped, not read: writing the same export
// again may replace it (the second run of "orlisk-cli *.csv").
std::string outputOverInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (const std::string& out : outputs) {
        if (out.empty() || out == "-") continue;
        for (const std::string& in : inputs)
            if (sameFile(out, in)) return out;
    }
    return {};
}

std::vector<std::string> outputsFor(const DecodeOptions& opt, const std::string& last) {
    std::vector<std::string> outs;
    outs.push_back(opt.output.empty() ? (last.empty() ? std::string() : csvExportName(last)) : opt.output);
    if (opt.tlmRecord > 0 && !last.empty()) outs.push_back(tlmReportName(last));
    if (opt.dump) outs.emplace_back(kDecodeDumpName);
    if (!opt.alarms.alarms.empty()) outs.push_back(opt.alarms.alarms);
    return outs;
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

int refuseOverwrite(const std::string& out) {
    std::cerr << "orlisk-cli: " << out << " is one of the input files; it is not overwritten\n";
    return 2;
}

}  // namespace

OptionTable decodeOptionTable() {
    static DecodeOptions scratch;
    return decodeTable(scratch);
}

int runDecode(const std::vector<std::string>& args) {
    DecodeOptions opt;
    if (const auto status = parseDecodeOptions(args, opt)) return *status;

    const std::vector<std::string> order = loadOrder(opt.files);
    std::vector<std::string> recordings;
    for (const std::string& p : order)
        if (!isOwnExport(p)) recordings.push_back(p);
    if (const std::string bad = outputOverInput(outputsFor(opt, predictedLastRead(order)), recordings);
        !bad.empty())
        return refuseOverwrite(bad);

    // Sharing and feed settings are checked before anything is read or written.
    opt.share.noradForFeeds = opt.feeds.any();
    CliShare share(opt.share);
    if (const auto status = share.prepare()) return *status;
    CliFeeds feeds(opt.feeds, opt.share.noradId);
    if (const auto status = feeds.prepare()) return *status;
    CliAlarms alarms(opt.alarms);
    if (const auto status = alarms.prepare(false)) return *status;
    feeds.setLimits(&alarms.limits());
    if (const std::string last = predictedLastRead(order);
        opt.output.empty() && !last.empty() && opt.alarms.alarms == csvExportName(last))
        return usageError("the alarms and the CSV export must be different files");
    // A sharing run may wait a minute and more for a server: INT, TERM and HUP
    // end it between files or while it waits, with its summary; what was not
    // answered stays queued. Without sharing they end the run as usual.
    if (share.active() || feeds.active()) {
        stopSignalPipe();  // the run polls stopSignal(); the pipe is for event loops
        ignoreWriteSignals();
    }
    auto stopRequested = [] { return stopSignal() != 0; };

    const NumberFormat fmt{decimalSeparatorFromEnvironment()};
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);

    // The export is built record by record as the run decodes them, so that
    // the records need not be kept: memory stays flat at the size of the
    // export. Pages of the reserve that are never written cost nothing.
    TextBuffer csv(csvHeaderSize() + static_cast<std::size_t>(RecordStore::kCapacity) * kCsvDecodedLineMax);
    {
        std::string header;
        appendCsvHeader(header, state->catalogue);
        csv.append(header);
    }
    std::optional<BeaconRecord> reported;  // the record of --tlm N

    bool failed = false;
    LoadRunOptions run;
    run.kind = opt.kind;
    run.keepRecords = false;
    run.observer = [&](const BeaconEvent& e) {
        // Sharing only adds to a run: the export and the report stay as without it.
        share.submitRecorded(e.ax25, e.timeText);
        if (feeds.active()) {
            const auto ms = e.timeMs ? e.timeMs : parseRecordTime(e.timeText, TimeTextEnd::Leading);
            if (e.heardBy)
                feeds.submit(e.ax25, ms, e.record, "satnogs:" + std::string(*e.heardBy), *e.heardBy);
            else
                feeds.submit(e.ax25, ms, e.record, "file");
            feeds.poll();
        }
        if (e.recordNumber == 0) return;  // past the record limit
        csv.commit(writeCsvRecord(csv.room(csvRecordMax(e.record)), e.record, fmt));
        if (e.recordNumber == opt.tlmRecord) reported = e.record;
        if (alarms.active()) alarms.check(e.recordNumber, e.record);
    };
    run.dumpPath = opt.dump ? kDecodeDumpName : "";
    run.sortAndMerge = false;  // already in load order
    run.stopRequested = stopRequested;
    run.afterFile = [&](const FileSummary& f) {
        const ReadResult& r = f.read;
        if (!r.error.empty()) {
            std::cerr << "orlisk-cli: " << r.error << "\n";
            failed = true;
        }
        if (!f.dumpError.empty()) {
            std::cerr << "orlisk-cli: " << kDecodeDumpName << " could not be written: " << f.dumpError
                      << "\n";
            failed = true;
        }
        if (r.ownExport) {
            std::cerr << "orlisk-cli: " << f.path << ": " << f.noBeaconReason << "\n";
        } else if (!opt.quiet && r.opened) {
            std::cerr << f.path << ": "
                      << (f.kind == LoadKind::SatnogsCsv ? countText(r.frames, "line", "lines")
                                                         : countText(r.frames, "frame", "frames"))
                      << " read, " << countText(r.beacons, "beacon", "beacons") << " decoded";
            if (!f.noBeaconReason.empty()) std::cerr << " (" << f.noBeaconReason << ")";
            std::cerr << "\n";
        }
        return true;
    };
    const LoadRunResult result = runLoad(*state, order, run);
    if (result.skippedBeacons > 0)
        std::cerr << "orlisk-cli: record limit of " << RecordStore::kCapacity << " reached, "
                  << result.skippedBeacons << " beacon frames skipped\n";

    // An export of part of the files would look whole: none is written.
    if (stopSignal() != 0) {
        std::cerr << "orlisk-cli: " << signalName(stopSignal())
                  << " before all files were read; no export written\n";
        share.finish(opt.quiet, stopRequested);
        feeds.finish(opt.quiet);
        return 1;
    }
    // Nothing could be read: no export named after a file that is not there.
    if (result.lastRead.empty()) {
        share.finish(opt.quiet, stopRequested);  // frames queued by an earlier run may still go
        feeds.finish(opt.quiet);
        return 1;
    }
    const std::string& last = result.lastRead;
    recordings.clear();
    for (const FileSummary& f : result.files)
        if (!f.read.ownExport) recordings.push_back(f.path);
    if (const std::string bad = outputOverInput(outputsFor(opt, last), recordings); !bad.empty())
        return refuseOverwrite(bad);

    const std::string out = opt.output.empty() ? csvExportName(last) : opt.output;
    if (writeOutput(out, csv.view(), failed) && !opt.quiet && out != "-")
        std::cerr << out << " has been written ("
                  << countText(static_cast<std::uint64_t>(state->store.recordCount()), "record", "records")
                  << ")\n";

    if (opt.tlmRecord > 0) {
        if (opt.tlmRecord > state->store.recordCount()) {
            std::cerr << "orlisk-cli: there is no record " << opt.tlmRecord << " ("
                      << countText(static_cast<std::uint64_t>(state->store.recordCount()), "record",
                                   "records")
                      << " decoded); no TLM report written\n";
            failed = true;
        } else {
            const std::string name = tlmReportName(last);
            const auto fields = reportFieldsOf(*state, *reported, fmt);
            if (writeOutput(name, buildTlmReport(fields), failed) && !opt.quiet)
                std::cerr << name << " has been written\n";
        }
    }
    if (!alarms.finish(opt.quiet)) failed = true;
    if (!share.finish(opt.quiet, stopRequested)) failed = true;
    if (!feeds.finish(opt.quiet)) failed = true;
    if (alarms.failReached()) return kExitLimitReached;
    return failed ? 1 : 0;
}

}  // namespace orlisk::cli
