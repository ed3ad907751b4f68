// Time texts: the one reader of every time a recording, an answer of the
// SatNOGS DB, an option or a record carries, and the writer of the record's form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlisk {

// The characters of "YYYY-MM-DD HH:MM:SS", the part of a time text a record keeps.
inline constexpr std::size_t kRecordTimeLength = 19;

// How much of a text the time must fill.
enum class TimeTextEnd {
    // The whole text: nothing but trailing spaces may follow the time and its zone.
    Whole,
    // Only its beginning: whatever follows the date, clock and fraction is not
    // read, a zone included. A time-stamp frame's text may go on after its
    // time, and a record's time is its first 19 characters whatever follows.
    Leading,
};

// Milliseconds since 1970-01-01 00:00:00 UTC of a time text, or nullopt. The
// forms, all in UTC unless a zone says otherwise:
//   YYYY-MM-DD HH:MM:SS        the decoder's form, and SatNOGS exports'
//   YYYY-MM-DDTHH:MM:SS        ISO 8601 ('t' also)
// then optionally a fraction of a second, '.' or ',' and at least one digit
// (milliseconds kept, finer digits dropped), then optionally one zone: " UTC"
// (as the decoder writes), 'Z' or 'z', or an offset +HH:MM, -HH:MM, +HHMM,
// -HHMM; then trailing spaces. An impossible date or clock, a missing second,
// or a time outside the years 0001 to 9999 (after its offset) has no time.
std::optional<std::int64_t> parseRecordTime(std::string_view text, TimeTextEnd end = TimeTextEnd::Whole);

// Whether a text begins with the shape of the decoder's form "YYYY-MM-DD
// HH:MM:SS": digits and separators only, the date and clock not checked. A
// KISS time-stamp frame is known by this shape alone.
bool startsWithRecordTimeShape(std::string_view text);

// The reverse: "YYYY-MM-DD HH:MM:SS" of a time in milliseconds since 1970
// (the milliseconds are dropped), for years 0001 to 9999; empty otherwise.
std::string formatRecordTime(std::int64_t msSinceEpoch);

}  // namespace orlisk
