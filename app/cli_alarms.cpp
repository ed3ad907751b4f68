/*
 * Checks decoded beacon records against a limits file for orlisk-cli and reports the values out of
 * limits. alarmOptionRows fills an AlarmOptions from the command line. CliAlarms::prepare then
 * reads the limits and sets up the alarm output, check runs once per record, and finish writes the
 * batch alarm text and the summary per field. In a streaming run each record's alarm lines go
 * straight to a LineOutput; otherwise they collect in pending_ behind the header until finish. The
 * worst level seen across all records is kept for failReached.
 */
#include "cli_alarms.h"

#include <iostream>

#include "intake/conf_ini.h"
#include "model/cell_text.h"
#include "model/count_text.h"

namespace orlisk::cli {

const char* const kAlarmUsage =
    "Limits:\n"
    "  --limits FILE     check every value against the limits in FILE (default:\n"
    "                    limits.ini beside the program's conf.ini, else\n"
    "                    $XDG_CONFIG_HOME/orlisk-decoder/limits.ini, when there is\n"
    "                    one) and sum up on standard error, per field, the yellow\n"
    "                    and red records and the first and last of them\n"
    "  --alarms FILE     write one line per record and field out of limits to FILE\n"
    "                    ('-' for standard output): time;record;field;value;level;limit\n"
    "  --fail-on LEVEL   exit with status 3 when any value is red (LEVEL red), or\n"
    "                    yellow or red (LEVEL yellow)\n";

// The rows write into opt by reference, so opt must outlive the table they are put into. --limits
// and --alarms take any text; --fail-on accepts exactly red or yellow, and anything else is a bad
// value naming those two.
std::vector<OptionRow> alarmOptionRows(AlarmOptions& opt) {
    std::vector<OptionRow> rows;
    rows.push_back(textOption({"--limits"}, "a file name", opt.limits));
    rows.push_back(textOption({"--alarms"}, "a file name", opt.alarms));
    rows.push_back({{"--fail-on"},
                    "red or yellow",
                    [&opt](const std::string& name, const std::string& v) -> OptionStatus {
                        if (v != "red" && v != "yellow") return badValue(name, "red or yellow", v);
                        // A repeated --fail-on keeps the last level given.
                        opt.failOn = v == "red" ? LimitLevel::Red : LimitLevel::Yellow;
                        return std::nullopt;
                    }});
    return rows;
}

std::optional<int> CliAlarms::prepare(bool streaming) {
    // Named: anything but a readable limits file ends the run, which would
    // otherwise look clean. Found where conf.ini is looked for: a folder or
    // FIFO of that name is passed over with a word.
    ConfigFile file = options_.limits.empty()
                          ? findConfigFile(configFileCandidates("limits.ini", programDir(), userConfigDir()),
                                           kMaxLimitsFileBytes)
                          : readConfigFile(options_.limits, kMaxLimitsFileBytes);
    for (const std::string& s : file.skipped) std::cerr << "orlisk-cli: " << s << "\n";
    // A named --limits path is kept even when reading it failed, so it still goes through limitsOf
    // below. Without --limits the path stays empty when no default file was found, and that turns
    // off the limit options and the summary.
    limitsPath_ = options_.limits.empty() ? file.path : options_.limits;
    if (!limitsPath_.empty()) {
        LimitsParse parsed = limitsOf(file);
        for (const std::string& e : parsed.errors) std::cerr << "orlisk-cli: " << e << "\n";
        // read false ends the run with status 1. Errors with read true are only reported, and the
        // limits that parsed apply.
        if (!parsed.read) return 1;
        limits_ = std::move(parsed.limits);
    }
    // Without a limits file neither option could ever trigger, so asking for one is a usage error
    // (status 2). When both were given, --alarms is the one named.
    if (limitsPath_.empty() && (!options_.alarms.empty() || options_.failOn != LimitLevel::None))
        return usageError(std::string(!options_.alarms.empty() ? "--alarms" : "--fail-on") +
                          " needs limits: --limits FILE, or a limits.ini in the configuration folder");
    streaming_ = streaming;
    // The output is opened and its header written before any record is read, so a bad path ends
    // the run at once.
    if (streaming_ && !options_.alarms.empty()) {
        std::string error;
        if (!stream_.open(options_.alarms, error) || !stream_.write(kAlarmHeader)) {
            // open's own message is preferred. When opening worked but the header write failed,
            // the stream's error gives the reason.
            std::cerr << "orlisk-cli: " << (error.empty() ? stream_.error() : error) << "\n";
            return 1;
        }
    } else {
        // In a batch run the header starts the buffered text. finish writes pending_ only when
        // --alarms was given.
        pending_ = kAlarmHeader;
    }
    return std::nullopt;
}

bool CliAlarms::check(int recordNumber, const BeaconRecord& record) {
    // A streaming run empties lineBuffer_ for each record, so one record's lines go out in a
    // single write. A batch run appends to pending_ for the whole run.
    std::string& out = streaming_ ? lineBuffer_ : pending_;
    if (streaming_) out.clear();
    const bool writing = !options_.alarms.empty();
    for (int field : limits_.activeFields()) {
        const double value = record.values[static_cast<std::size_t>(field)];
        const LimitHit hit = limits_.check(field, value);
        if (hit.level == LimitLevel::None) continue;
        // tally_ has kShownFieldCount entries, so every active field must be below that.
        FieldTally& t = tally_[static_cast<std::size_t>(field)];
        (hit.level == LimitLevel::Red ? t.red : t.yellow) += 1;
        // As the alarm file shows it: no control byte of an input reaches a terminal.
        if (t.firstRecord == 0) {
            // Record numbers start at 1, so a firstRecord of 0 marks a field with no hit yet.
            // finish relies on this to skip clean fields.
            t.firstRecord = recordNumber;
            t.firstTime = cellText(record.time);
        }
        t.lastRecord = recordNumber;
        t.lastTime = cellText(record.time);
        // worst_ only ever rises during a run; failReached compares it with the --fail-on level.
        if (hit.level > worst_) worst_ = hit.level;
        if (writing) appendAlarmLine(out, record.time, recordNumber, field, value, hit);
    }
    // After the first failed write no further write is tried, and this and every later call return
    // false. finish reports the stream's error once.
    if (streaming_ && writing && !out.empty() && !failed_ && !stream_.write(out)) failed_ = true;
    return !failed_;
}

// Example: with --fail-on yellow and one red value, worst_ is Red, which is at least Yellow, so
// this is true. Without --fail-on it is false whatever was seen.
bool CliAlarms::failReached() const {
    return options_.failOn != LimitLevel::None && worst_ >= options_.failOn;
}

bool CliAlarms::finish(bool quiet) {
    bool ok = true;
    if (streaming_ && failed_) {
        std::cerr << "orlisk-cli: " << stream_.error() << "\n";
        ok = false;
    }
    // With '-' no "has been written" note follows, since the text itself went to standard output.
    if (!streaming_ && !options_.alarms.empty()) {
        bool failed = false;
        if (writeOutput(options_.alarms, pending_, failed) && !quiet && options_.alarms != "-")
            std::cerr << options_.alarms << " has been written\n";
        ok = !failed;
    }
    // Quiet runs and runs without a limits file print no summary, but they still return the
    // outcome of the alarm output.
    if (quiet || limitsPath_.empty()) return ok;
    // Formats a record as "#N", followed by " (TIME)" when the record has a time text.
    const auto at = [](int record, const std::string& time) {
        std::string s = "#";
        s += std::to_string(record);
        if (!time.empty()) {
            s += " (";
            s += time;
            s += ")";
        }
        return s;
    };
    bool any = false;
    for (int field : limits_.activeFields()) {
        const FieldTally& t = tally_[static_cast<std::size_t>(field)];
        if (t.firstRecord == 0) continue;
        any = true;
        std::cerr << "orlisk-cli: " << kBeaconFields[static_cast<std::size_t>(field)].key << ": " << t.red
                  << " red, " << t.yellow << " yellow; first " << at(t.firstRecord, t.firstTime) << ", last "
                  << at(t.lastRecord, t.lastTime) << "\n";
    }
    // When no field had a hit, one line names the limits file and the count of fields checked, for
    // example "3 fields checked".
    if (!any)
        std::cerr << "orlisk-cli: " << limitsPath_ << ": no value out of limits ("
                  << countText(limits_.activeFields().size(), "field", "fields") << " checked)\n";
    return ok;
}

}  // namespace orlisk::cli
