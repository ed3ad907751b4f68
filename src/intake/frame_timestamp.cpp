/*
 * Finds the time a KISS frame carries, from the bytes after its first one. The frame may hold text
 * shaped like a record time, kept as text. A nine-byte frame led by 0x09 instead holds
 * milliseconds, formatted by formatRecordTime.
 */
#include "intake/frame_timestamp.h"

#include <algorithm>

#include "model/record_time.h"

namespace orlisk {

std::optional<std::string> formatEpochMillis(std::uint64_t ms) {
    constexpr std::uint64_t kYear10000 = 253402300800000ULL;
    // A value at or past kYear10000 gives no text.
    if (ms >= kYear10000) return std::nullopt;
    return formatRecordTime(static_cast<std::int64_t>(ms));
}

std::optional<std::string> frameTimestamp(std::span<const std::uint8_t> kissFrame) {
    if (kissFrame.empty()) return std::nullopt;
    const auto text = kissFrame.subspan(1);
    if (startsWithRecordTimeShape(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))) {
        // Only the first 19 characters are ever used as a time.
        const std::size_t n = std::min<std::size_t>(text.size(), 64);
        return std::string(reinterpret_cast<const char*>(text.data()), n);
    }
    if (kissFrame.size() == 9 && kissFrame[0] == 0x09) {
        std::uint64_t ms = 0;
        // Bytes 1 to 8 are read most significant first: a last byte of 1 after seven zero bytes
        // gives 1 ms.
        for (std::size_t i = 1; i <= 8; ++i) ms = (ms << 8) | kissFrame[i];
        return formatEpochMillis(ms);
    }
    return std::nullopt;
}

}  // namespace orlisk
