/*
 * Converts a record's date-time text into milliseconds since 1970 UTC, and formats such
 * milliseconds back as "YYYY-MM-DD HH:MM:SS" without fraction or zone. The text is "YYYY-MM-DD
 * HH:MM:SS" with an optional fraction and, for a whole text, a zone. hasShape checks the pattern
 * of the first 19 characters, digits reads the numbers, and std::chrono's civil calendar turns the
 * date into days. Both directions accept only years 1 to 9999.
 */
#include "model/record_time.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace orlisk {

namespace {

// Digits at text[from, from + count) as a number, or -1 when any is not a digit.
int digits(std::string_view text, std::size_t from, std::size_t count) {
    // Callers check the shape first, so every index is inside the text, and with at most four
    // digits n cannot overflow.
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

constexpr std::int64_t kMsPerDay = 86'400'000;
// 0001-01-01 and 10000-01-01 in days since 1970.
constexpr std::int64_t kFirstDay = -719162;
// The range is half open: the last accepted instant is 9999-12-31 23:59:59.999.
constexpr std::int64_t kEndDay = 2932897;

// The date-time's characters: d a digit, T the date's end (' ', 'T' or 't').
constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";

bool hasShape(std::string_view text, bool spaceOnly) {
    // Only the first 19 characters are checked, and whatever follows is left to the caller.
    if (text.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = text[i];
        switch (kShape[i]) {
            case 'd':
                if (c < '0' || c > '9') return false;
                break;
            case 'T':
                if (c != ' ' && (spaceOnly || (c != 'T' && c != 't'))) return false;
                break;
            default:
                if (c != kShape[i]) return false;
        }
    }
    return true;
}

// The offset from UTC in minutes that a zone text gives, or nullopt when it is none.
std::optional<int> zoneMinutes(std::string_view zone) {
    // The caller has already cut trailing spaces, and an empty zone counts as UTC.
    if (zone.empty() || zone == " UTC" || zone == "Z" || zone == "z") return 0;
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    int h = -1, m = -1;
    // Only +hh:mm or +hhmm are accepted: "-05:30" gives -330, while "+05" or "+5:30" give no time.
    if (zone.size() == 6 && zone[3] == ':') {
        h = digits(zone, 1, 2);
        m = digits(zone, 4, 2);
    } else if (zone.size() == 5) {
        h = digits(zone, 1, 2);
        m = digits(zone, 3, 2);
    }
    if (h < 0 || m < 0 || h > 23 || m > 59) return std::nullopt;
    return (zone[0] == '+' ? 1 : -1) * (h * 60 + m);
}

}  // namespace

bool startsWithRecordTimeShape(std::string_view text) {
    return hasShape(text, true);
}

std::optional<std::int64_t> parseRecordTime(std::string_view text, TimeTextEnd end) {
    if (!hasShape(text, false)) return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // date.ok rejects days a month lacks, such as 2023-02-29; year 0000 and a second of 60 are
    // also refused.
    if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::size_t at = kShape.size();
    std::int64_t fraction = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        std::size_t n = 0;
        while (at + 1 + n < text.size() && text[at + 1 + n] >= '0' && text[at + 1 + n] <= '9') ++n;
        // A point with no digit is no fraction: no time, unless the text may go on.
        if (n == 0 && end == TimeTextEnd::Whole) return std::nullopt;
        // The fraction is truncated to milliseconds: ".5" gives 500 and ".123456" gives 123, with
        // further digits skipped rather than rounded.
        for (std::size_t i = 0; i < 3; ++i) fraction = fraction * 10 + (i < n ? text[at + 1 + i] - '0' : 0);
        // With no digit, the point is left unread, as part of the text that may go on.
        if (n > 0) at += 1 + n;
    }
    int offset = 0;
    // Otherwise the rest of the text is not read and the time is taken as UTC.
    if (end == TimeTextEnd::Whole) {
        std::string_view zone = text.substr(at);
        while (!zone.empty() && zone.back() == ' ') zone.remove_suffix(1);
        const std::optional<int> minutes = zoneMinutes(zone);
        if (!minutes) return std::nullopt;
        offset = *minutes;
    }
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    // The offset is subtracted to reach UTC: 2024-01-01 00:30:00+01:00 gives 2023-12-31 23:30:00
    // UTC.
    const std::int64_t ms = days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} +
                            fraction - offset * std::int64_t{60000};
    // An offset may carry the time out of the years a record can show.
    if (ms < kFirstDay * kMsPerDay || ms >= kEndDay * kMsPerDay) return std::nullopt;
    return ms;
}

std::string formatRecordTime(std::int64_t ms) {
    // Out of range gives empty text; the range is the same one parseRecordTime keeps.
    if (ms < kFirstDay * kMsPerDay || ms >= kEndDay * kMsPerDay) return {};
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    // This floors the division for times before 1970: ms -1 gives days 0 and rest -1, corrected to
    // day -1 with rest 86399999, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
    const int s = static_cast<int>(rest / 1000);
    std::array<char, 96> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), s / 3600,
                  s / 60 % 60, s % 60);
    return std::string(buf.data());
}

}  // namespace orlisk
