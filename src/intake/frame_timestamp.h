// The time-stamp frames of a KISS log, which give the reception time of the
// beacons after them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orlisk {

// The time text a KISS frame (command byte first) carries, or nullopt when it
// is no time-stamp frame:
// - a frame whose text after the command byte begins "YYYY-MM-DD HH:MM:SS"
//   gives that text (at most its first 64 characters);
// - a frame of command byte 0x09 and eight bytes of milliseconds since
//   1970-01-01 UTC, big-endian (as gr-satellites writes), gives the time as
//   "YYYY-MM-DD HH:MM:SS"; a time past 9999-12-31 gives nullopt, so the
//   previous time stamp stays.
std::optional<std::string> frameTimestamp(std::span<const std::uint8_t> kissFrame);

// Milliseconds since 1970 as "YYYY-MM-DD HH:MM:SS" (UTC); nullopt from the year 10000 on.
std::optional<std::string> formatEpochMillis(std::uint64_t ms);

}  // namespace orlisk
