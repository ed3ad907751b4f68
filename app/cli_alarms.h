// orlisk-cli's limit checking: the options, the limits file and a run that
// checks each record, writes the alarm lines and sums up per field.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "cli_options.h"
#include "model/field_limits.h"
#include "model/state.h"

namespace orlisk::cli {

// The lines of the usage text that describe the limit options.
extern const char* const kAlarmUsage;

struct AlarmOptions {
    std::string limits;  // --limits; empty: the default limits.ini when there is one
    std::string alarms;  // --alarms; empty: none
    LimitLevel failOn = LimitLevel::None;
};

// The limit options as rows of a mode's option table.
std::vector<OptionRow> alarmOptionRows(AlarmOptions& opt);

// The exit status of a run whose values reached the level of --fail-on.
inline constexpr int kExitLimitReached = 3;

class CliAlarms {
public:
    explicit CliAlarms(AlarmOptions options) : options_(std::move(options)) {}

    // Reads the limits and, when streaming, opens the alarm output and writes
    // its header. Faults in the limits file are reported and the valid limits
    // apply. Returns an exit status when the run must end here: 2 when --alarms
    // or --fail-on have no limits to go by, 1 when the named limits file or the
    // alarm output cannot be opened.
    std::optional<int> prepare(bool streaming);
    bool active() const { return !limits_.empty(); }
    const LimitSet& limits() const { return limits_; }
    const std::string& alarmsPath() const { return options_.alarms; }

    // Checks one record (numbered from 1 in this run); when streaming its
    // alarm lines are written at once. False when that write failed.
    bool check(int recordNumber, const BeaconRecord& record);

    // Writes the alarm file (when not streaming) and the summary per field
    // (unless quiet). False when the alarm output failed.
    bool finish(bool quiet);
    // Whether a value reached the level of --fail-on.
    bool failReached() const;

private:
    struct FieldTally {
        int yellow = 0;
        int red = 0;
        int firstRecord = 0, lastRecord = 0;
        std::string firstTime, lastTime;
    };

    AlarmOptions options_;
    std::string limitsPath_;
    LimitSet limits_;
    std::vector<FieldTally> tally_ = std::vector<FieldTally>(kShownFieldCount);
    LimitLevel worst_ = LimitLevel::None;
    std::string pending_;  // the alarm text of a batch run, written at the end
    std::string lineBuffer_;
    bool streaming_ = false;
    LineOutput stream_;
    bool failed_ = false;
};

}  // namespace orlisk::cli
