// A count with its noun in the number the count takes: "1 frame",
// "0 frames", "2 frames". Every count a message prints goes through here, so
// that no summary says "1 other frames".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orlisk {

inline std::string countText(std::uint64_t n, std::string_view one, std::string_view many) {
    std::string s = std::to_string(n);
    s += ' ';
    s += n == 1 ? one : many;
    return s;
}

}  // namespace orlisk
