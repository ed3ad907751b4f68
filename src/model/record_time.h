// The UTC time of a record, from its time text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlisk {

// Milliseconds since 1970-01-01 00:00:00 UTC of a time text that begins with
// "YYYY-MM-DD HH:MM:SS", optionally followed by " UTC" (the form the decoder
// writes) and trailing spaces. Anything else, an impossible date or clock
// included, has no time: nullopt. Years 0001 to 9999.
std::optional<std::int64_t> parseRecordTime(std::string_view text);

// The reverse: "YYYY-MM-DD HH:MM:SS" of a time in milliseconds since 1970
// (the milliseconds are dropped), for years 0001 to 9999; empty otherwise.
std::string formatRecordTime(std::int64_t msSinceEpoch);

}  // namespace orlisk
