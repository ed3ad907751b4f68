#include "intake/frame_timestamp.h"

#include <algorithm>

#include "model/record_time.h"

namespace orlisk {

namespace {

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

bool startsWithDateTime(std::span<const std::uint8_t> t) {
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (t.size() < 19) return false;
    for (std::size_t i = 0; i < 19; ++i) {
        if (kShape[i] == 'd') {
            if (!isDigit(t[i])) return false;
        } else if (t[i] != static_cast<std::uint8_t>(kShape[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> formatEpochMillis(std::uint64_t ms) {
    constexpr std::uint64_t kYear10000 = 253402300800000ULL;
    if (ms >= kYear10000) return std::nullopt;
    return formatRecordTime(static_cast<std::int64_t>(ms));
}

std::optional<std::string> frameTimestamp(std::span<const std::uint8_t> kissFrame) {
    if (kissFrame.empty()) return std::nullopt;
    const auto text = kissFrame.subspan(1);
    if (startsWithDateTime(text)) {
        // Only the first 19 characters are ever used as a time.
        const std::size_t n = std::min<std::size_t>(text.size(), 64);
        return std::string(reinterpret_cast<const char*>(text.data()), n);
    }
    if (kissFrame.size() == 9 && kissFrame[0] == 0x09) {
        std::uint64_t ms = 0;
        for (std::size_t i = 1; i <= 8; ++i) ms = (ms << 8) | kissFrame[i];
        return formatEpochMillis(ms);
    }
    return std::nullopt;
}

}  // namespace orlisk
