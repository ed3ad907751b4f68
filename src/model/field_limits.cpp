/*
 * Holds each shown field's limits, checks a value against them, and reads and writes the
 * limits.ini text. parseLimits feeds the file line by line to a Parser. The Parser gathers each
 * section's keys into a SectionDraft and checks the bounds' order when the section closes. On
 * finish it turns the drafts into FieldLimits stored in a LimitSet, which keeps beside its array
 * the list of fields that have any limit. The remaining functions print limits back as ini text,
 * as words, or as an alarm-file line.
 */
#include "model/field_limits.h"

#include <charconv>
#include <cmath>

#include "model/cell_text.h"
#include "model/field_codec.h"
#include "model/value_text.h"

namespace orlisk {

const char* levelName(LimitLevel level) {
    switch (level) {
        case LimitLevel::Yellow:
            return "yellow";
        case LimitLevel::Red:
            return "red";
        case LimitLevel::None:
            break;
    }
    return "";
}

bool isFlagField(int field) {
    return field >= 0 && field < kShownFieldCount &&
           kBeaconFields[static_cast<std::size_t>(field)].kind == FieldDisplayKind::Flag;
}

int fieldNumberByKey(std::string_view key) {
    const FieldLayout* f = fieldByKey(key);
    // The field number is the entry's index in kBeaconFields, found by pointer difference.
    return f != nullptr ? static_cast<int>(f - kBeaconFields.data()) : -1;
}

void LimitSet::set(int field, const FieldLimits& limits) {
    // There is no bounds check, so field must be below kShownFieldCount. The active list is
    // rebuilt from every field, so it stays in field order and drops a field whose new limits are
    // empty.
    fields_[static_cast<std::size_t>(field)] = limits;
    active_.clear();
    for (int i = 0; i < kShownFieldCount; ++i)
        if (fields_[static_cast<std::size_t>(i)].any()) active_.push_back(i);
}

LimitHit LimitSet::check(int field, double value) const {
    const FieldLimits& l = fields_[static_cast<std::size_t>(field)];
    using Side = LimitHit::Side;
    // A field with either flag value set is checked as a flag and its numeric bounds are ignored.
    // Any nonzero value counts as flag 1.
    if (l.redWhen >= 0 || l.yellowWhen >= 0) {
        const int flag = value != 0.0 ? 1 : 0;
        if (flag == l.redWhen) return {LimitLevel::Red, Side::Equal, static_cast<double>(flag)};
        if (flag == l.yellowWhen) return {LimitLevel::Yellow, Side::Equal, static_cast<double>(flag)};
        return {};
    }
    // Comparisons with NaN are false: a value that is not a number is in range.
    if (value < l.redLow) return {LimitLevel::Red, Side::Below, l.redLow};
    if (value > l.redHigh) return {LimitLevel::Red, Side::Above, l.redHigh};
    // Yellow is tested only after both red bounds, so a value past both reports red. With red_low
    // 6500 and yellow_low 7000, 6400 is red below 6500 and 6800 is yellow below 7000.
    if (value < l.yellowLow) return {LimitLevel::Yellow, Side::Below, l.yellowLow};
    if (value > l.yellowHigh) return {LimitLevel::Yellow, Side::Above, l.yellowHigh};
    return {};
}

namespace {

// A trailing '\r' is also cut, so a file with CR LF line ends reads as one with LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A decimal number with '.' as its point, as from_chars reads it in every
// locale; a leading '+' is allowed, infinities and NaN are not numbers here.
bool parseNumber(std::string_view s, double& out) {
    // from_chars takes a '-' but no '+', so a '+' is removed here, and "+-5" is refused rather
    // than read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    // The whole text must be the number. "5x" fails, and so do the empty text, a lone '+', and
    // "inf" or "nan", which from_chars would accept.
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Key indexes kKeyNames and a draft's arrays in this order. kKeyCount also stands for "no key" in
// order()'s blamed argument.
enum Key { RedLow, YellowLow, YellowHigh, RedHigh, RedWhen, YellowWhen, kKeyCount };
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {"red_low",  "yellow_low", "yellow_high",
                                                               "red_high", "red_when",   "yellow_when"};

// A section as read so far: each key's value and the line it came from (0: not given).
struct SectionDraft {
    int field = -1;
    std::array<double, kKeyCount> value{};
    // finishSection drops a bound by resetting its line to 0, and finish takes only keys whose
    // line is nonzero.
    std::array<int, kKeyCount> line{};
};

class Parser {
public:
    explicit Parser(std::string_view file) : file_(file) {}

    void error(int line, const std::string& what) {
        out.errors.push_back(std::string(file_) + ":" + std::to_string(line) + ": " + what);
    }

    void line(int number, std::string_view text) {
        text = trim(text);
        if (text.empty() || text.front() == '#' || text.front() == ';') return;
        if (text.front() == '[') {
            // The open section is closed before the new header is checked, even when that header
            // is malformed.
            finishSection();
            if (text.back() != ']') {
                error(number, "a section name must end with ']'");
                skipping_ = true;
                return;
            }
            const std::string_view key = trim(text.substr(1, text.size() - 2));
            const int field = fieldNumberByKey(key);
            // While skipping_ is set, the rest of an unknown or malformed section is passed over,
            // so the section gives one error rather than one per line.
            skipping_ = field < 0;
            if (field < 0) {
                error(number, "unknown field '" + std::string(key) + "'");
                return;
            }
            // The draft starts from what earlier sections for the same field gave. A repeated
            // section therefore adds to it, and a key given in both is reported as given twice.
            draft_ = drafts_[static_cast<std::size_t>(field)];
            draft_.field = field;
            return;
        }
        if (skipping_) return;  // the section's own line said what is wrong
        const auto eq = text.find('=');
        if (eq == std::string_view::npos) {
            error(number, "expected 'key = value', not '" + std::string(text) + "'");
            return;
        }
        // A line before any section reaches here because skipping_ starts false. A line without
        // '=' there is reported as such first.
        if (draft_.field < 0) {
            error(number, "a limit before the first [field] section");
            return;
        }
        const std::string_view name = trim(text.substr(0, eq));
        const std::string_view value = trim(text.substr(eq + 1));
        int key = 0;
        while (key < kKeyCount && kKeyNames[static_cast<std::size_t>(key)] != name) ++key;
        const std::string fieldKey(kBeaconFields[static_cast<std::size_t>(draft_.field)].key);
        if (key == kKeyCount) {
            error(number, "unknown key '" + std::string(name) +
                              "' (red_low, yellow_low, yellow_high, red_high, red_when, yellow_when)");
            return;
        }
        const bool flagKey = key == RedWhen || key == YellowWhen;
        if (flagKey != isFlagField(draft_.field)) {
            error(number,
                  std::string(name) + (flagKey ? " is only for flag fields; " + fieldKey + " is a number"
                                               : " is not for flag fields; use red_when or yellow_when"));
            return;
        }
        const auto k = static_cast<std::size_t>(key);
        if (draft_.line[k] != 0) {
            error(number, std::string(name) + " of " + fieldKey + " given twice (first on line " +
                              std::to_string(draft_.line[k]) + ", which applies)");
            return;
        }
        double v = 0;
        if (flagKey) {
            if (value != "0" && value != "1") {
                error(number, std::string(name) + " must be 0 or 1, not '" + std::string(value) + "'");
                return;
            }
            v = value == "1" ? 1 : 0;
        } else if (!parseNumber(value, v)) {
            error(number, std::string(name) + " is not a number: '" + std::string(value) +
                              "' (the decimal point is '.')");
            return;
        }
        draft_.value[k] = v;
        draft_.line[k] = number;
    }

    void finishSection() {
        if (draft_.field < 0) return;
        SectionDraft& d = draft_;
        const auto has = [&](Key k) { return d.line[k] != 0; };
        // A pair of bounds in the wrong order. A yellow bound outside its red
        // bound is the one dropped, as the red bound guards more; of two bounds
        // of one level, the one given later.
        const auto order = [&](Key low, Key high, Key blamed) {
            if (!has(low) || !has(high) || d.value[low] <= d.value[high]) return;
            const Key bad = blamed != kKeyCount ? blamed : d.line[low] > d.line[high] ? low : high;
            const Key other = bad == low ? high : low;
            error(d.line[bad], std::string(kKeyNames[bad]) + " " + plainText(d.value[bad], {}) + " is " +
                                   (blamed != kKeyCount ? "outside its red bound " : "beyond ") +
                                   std::string(kKeyNames[other]) + " " + plainText(d.value[other], {}) +
                                   "; it is ignored");
            d.line[bad] = 0;
        };
        order(RedLow, RedHigh, kKeyCount);
        order(RedLow, YellowLow, YellowLow);
        order(YellowHigh, RedHigh, YellowHigh);
        order(YellowLow, YellowHigh, kKeyCount);
        // With equal flag values yellow could never be reported, since check tests red first.
        if (has(RedWhen) && has(YellowWhen) && d.value[RedWhen] == d.value[YellowWhen]) {
            error(d.line[YellowWhen], "yellow_when is the same as red_when; it is ignored");
            d.line[YellowWhen] = 0;
        }
        drafts_[static_cast<std::size_t>(d.field)] = d;
        draft_ = SectionDraft{};
    }

    void finish() {
        finishSection();
        for (const SectionDraft& d : drafts_) {
            if (d.field < 0) continue;
            FieldLimits l;
            // Only keys still given overwrite the defaults. The flag values are cast from the
            // stored 0 or 1 to int.
            const auto take = [&](Key k, auto& target) {
                if (d.line[k] != 0)
                    target = static_cast<std::remove_reference_t<decltype(target)>>(d.value[k]);
            };
            take(RedLow, l.redLow);
            take(YellowLow, l.yellowLow);
            take(YellowHigh, l.yellowHigh);
            take(RedHigh, l.redHigh);
            take(RedWhen, l.redWhen);
            take(YellowWhen, l.yellowWhen);
            // A field whose keys were all dropped stays without limits and out of the active list.
            if (l.any()) out.limits.set(d.field, l);
        }
    }

    LimitsParse out;

private:
    std::string_view file_;
    SectionDraft draft_;
    std::array<SectionDraft, kShownFieldCount> drafts_{};
    bool skipping_ = false;
};

}  // namespace

LimitsParse parseLimits(std::string_view text, std::string_view fileName) {
    Parser p(fileName);
    // A leading UTF-8 byte order mark is dropped, so the first line's '[' or '#' is seen.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int number = 0;
    // Lines are numbered from 1 and split at '\n'. A last line with no line break is still read,
    // and a final line break adds no empty line.
    while (!text.empty()) {
        const auto nl = text.find('\n');
        p.line(++number, text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    // finish closes the last open section; without it, that section's keys would be lost.
    p.finish();
    return std::move(p.out);
}

std::string limitsIniText(const LimitSet& limits) {
    std::string out;
    // Only fields with limits get a section, in field order, each followed by a blank line, so an
    // empty set gives empty text.
    for (int field : limits.activeFields()) {
        const FieldLimits& l = limits.of(field);
        out += "[";
        out += kBeaconFields[static_cast<std::size_t>(field)].key;
        out += "]\n";
        const auto bound = [&](const char* name, double v, double none) {
            // A bound still at its infinite default is left out, since parseLimits refuses
            // infinities.
            if (v == none) return;
            out += name;
            out += " = ";
            appendShortestNumber(out, v);
            out += "\n";
        };
        bound("red_low", l.redLow, FieldLimits::kNoLow);
        bound("yellow_low", l.yellowLow, FieldLimits::kNoLow);
        bound("yellow_high", l.yellowHigh, FieldLimits::kNoHigh);
        bound("red_high", l.redHigh, FieldLimits::kNoHigh);
        if (l.redWhen >= 0) out += "red_when = " + std::to_string(l.redWhen) + "\n";
        if (l.yellowWhen >= 0) out += "yellow_when = " + std::to_string(l.yellowWhen) + "\n";
        out += "\n";
    }
    return out;
}

std::string describeHit(const LimitHit& hit) {
    if (hit.level == LimitLevel::None) return {};
    std::string s = levelName(hit.level);
    s += hit.side == LimitHit::Side::Below   ? ": below "
         : hit.side == LimitHit::Side::Above ? ": above "
                                             : ": when ";
    s += plainText(hit.bound, {});
    return s;
}

std::string describeLimits(const FieldLimits& l, bool flag) {
    std::string s;
    const auto line = [&](const char* text, double v) {
        if (!s.empty()) s += "\n";
        s += text;
        s += plainText(v, {});
    };
    if (flag) {
        if (l.redWhen >= 0) line("red: when ", l.redWhen);
        if (l.yellowWhen >= 0) line("yellow: when ", l.yellowWhen);
        return s;
    }
    if (l.redLow != FieldLimits::kNoLow) line("red: below ", l.redLow);
    if (l.yellowLow != FieldLimits::kNoLow) line("yellow: below ", l.yellowLow);
    if (l.yellowHigh != FieldLimits::kNoHigh) line("yellow: above ", l.yellowHigh);
    if (l.redHigh != FieldLimits::kNoHigh) line("red: above ", l.redHigh);
    return s;
}

void appendAlarmLine(std::string& out, std::string_view time, int record, int field, double value,
                     const LimitHit& hit) {
    // The time goes through cellByte, as a CSV cell does, so a ';' or line break in it cannot
    // split the alarm line.
    const NumberFormat c{'.'};
    // The time text as the CSV export writes it.
    for (char ch : time) out += cellByte(ch);
    out += ';';
    out += std::to_string(record);
    out += ';';
    out += kBeaconFields[static_cast<std::size_t>(field)].key;
    out += ';';
    appendTwoDecimals(out, value, c);
    out += ';';
    out += levelName(hit.level);
    out += ';';
    appendTwoDecimals(out, hit.bound, c);
    out += "\r\n";
}

}  // namespace orlisk
