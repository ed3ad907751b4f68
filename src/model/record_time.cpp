#include "model/record_time.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace orlisk {

namespace {

// Digits at text[from, from + count) as a number, or -1 when any is not a digit.
int digits(std::string_view text, std::size_t from, std::size_t count) {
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
constexpr std::int64_t kEndDay = 2932897;

}  // namespace

std::optional<std::int64_t> parseRecordTime(std::string_view text) {
    constexpr std::size_t kLength = 19;  // YYYY-MM-DD HH:MM:SS
    if (text.size() < kLength) return std::nullopt;
    std::string_view rest = text.substr(kLength);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    if (!rest.empty() && rest != " UTC") return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 1 || month < 0 || day < 0) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}

std::string formatRecordTime(std::int64_t ms) {
    if (ms < kFirstDay * kMsPerDay || ms >= kEndDay * kMsPerDay) return {};
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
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
