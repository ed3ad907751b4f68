// Limits of the shown fields and the check of a value against them: a value is
// red below red_low or above red_high, else yellow below yellow_low or above
// yellow_high; the bounds themselves are in range. A flag field is red (or
// yellow) when it holds the flag value named by red_when (yellow_when).
// The limits come from a limits.ini, a section per field named by the field's
// stable key, the same names the archive gives its columns.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/beacon_layout.h"

namespace orlisk {

enum class LimitLevel : std::uint8_t { None, Yellow, Red };

const char* levelName(LimitLevel level);  // "yellow", "red", "" for None

// One field's limits. A bound that is not set is infinite (no bound); a flag
// value that is not set is -1.
struct FieldLimits {
    static constexpr double kNoLow = -std::numeric_limits<double>::infinity();
    static constexpr double kNoHigh = std::numeric_limits<double>::infinity();
    double redLow = kNoLow;
    double yellowLow = kNoLow;
    double yellowHigh = kNoHigh;
    double redHigh = kNoHigh;
    int redWhen = -1;
    int yellowWhen = -1;

    bool any() const {
        return redLow != kNoLow || yellowLow != kNoLow || yellowHigh != kNoHigh || redHigh != kNoHigh ||
               redWhen >= 0 || yellowWhen >= 0;
    }
    bool operator==(const FieldLimits&) const = default;
};

// The outcome of one check: the level and the bound (or flag value) crossed.
struct LimitHit {
    LimitLevel level = LimitLevel::None;
    enum class Side : std::uint8_t { Below, Above, Equal } side = Side::Below;
    double bound = 0;
};

class LimitSet {
public:
    bool empty() const { return active_.empty(); }
    const FieldLimits& of(int field) const { return fields_[static_cast<std::size_t>(field)]; }
    void set(int field, const FieldLimits& limits);
    // The fields with any limit, in field (CSV column) order.
    const std::vector<int>& activeFields() const { return active_; }

    LimitHit check(int field, double value) const;
    bool operator==(const LimitSet& o) const { return fields_ == o.fields_; }

private:
    std::array<FieldLimits, kShownFieldCount> fields_{};
    std::vector<int> active_;
};

bool isFlagField(int field);
// The field numbered by a stable key, -1 for none.
int fieldNumberByKey(std::string_view key);

struct LimitsParse {
    LimitSet limits;
    // "FILE:LINE: what is wrong", one per fault; the limits that are valid apply.
    std::vector<std::string> errors;
    bool read = true;  // false: the file could not be read at all
};

// Parses the text of a limits.ini; fileName only names it in the messages.
// Numbers take '.' as the decimal point whatever the locale.
LimitsParse parseLimits(std::string_view text, std::string_view fileName);

// Far beyond any limits file a person writes: a bound on what is read.
inline constexpr std::size_t kMaxLimitsFileBytes = 1 << 20;

// The text of a limits.ini that parses back to the same limits.
std::string limitsIniText(const LimitSet& limits);

// "red: below 6500", "yellow: above 8300", "red: when 1"; empty for no hit.
std::string describeHit(const LimitHit& hit);
// The limits of a field in words, one "level: condition" per line; empty for none.
std::string describeLimits(const FieldLimits& limits, bool flag);

// The alarm file: a header line, then one line per record and field out of
// limits, as `time;record;field;value;level;limit` with CR LF line ends. The
// value and the bound are printed as the CSV export prints numbers in the C
// locale.
inline constexpr std::string_view kAlarmHeader = "time;record;field;value;level;limit\r\n";
void appendAlarmLine(std::string& out, std::string_view time, int record, int field, double value,
                     const LimitHit& hit);

}  // namespace orlisk
