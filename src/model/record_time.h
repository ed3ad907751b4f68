// Record times as instants: the archive orders and selects records by them and
// the chart puts them on a time axis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlisk {

// "YYYY-MM-DD HH:MM:SS" (UTC, optionally followed by " UTC") as milliseconds
// since 1970-01-01 00:00:00 UTC; nullopt for anything else, also for a date
// that does not exist (2026-02-30) or an empty text.
std::optional<std::int64_t> parseRecordTime(std::string_view text);

// Milliseconds since 1970 (UTC) as "YYYY-MM-DD HH:MM:SS", seconds truncated;
// years 0 to 9999.
std::string formatRecordTime(std::int64_t ms);

}  // namespace orlisk
