// How a text that comes from an input goes into a cell of a ';'-separated
// line (the CSV export, the alarm file) and into what orlisk-cli prints.
#pragma once

#include <string>
#include <string_view>

namespace orlisk {

// A byte of an input's text (a SatNOGS time cell holds whatever the line's
// first 19 bytes were): a ';' or a line break would split the line, and any
// other control byte would reach a terminal raw, so each of them becomes '?'.
inline char cellByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == ';' || u < 0x20 || u == 0x7F ? '?' : c;
}

// The whole text so.
inline std::string cellText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = cellByte(c);
    return out;
}

}  // namespace orlisk
