#include "intake/frame_timestamp.h"

#include <algorithm>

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

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

void put2(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::optional<std::string> formatEpochMillis(std::uint64_t ms) {
    constexpr std::uint64_t kYear10000 = 253402300800000ULL;
    if (ms >= kYear10000) return std::nullopt;
    const std::uint64_t secs = ms / 1000;
    const long long days = static_cast<long long>(secs / 86400);
    const unsigned sod = static_cast<unsigned>(secs % 86400);
    long long y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[19];
    put2(buf, static_cast<unsigned>(y / 100));
    put2(buf + 2, static_cast<unsigned>(y % 100));
    buf[4] = '-';
    put2(buf + 5, m);
    buf[7] = '-';
    put2(buf + 8, d);
    buf[10] = ' ';
    put2(buf + 11, sod / 3600);
    buf[13] = ':';
    put2(buf + 14, sod / 60 % 60);
    buf[16] = ':';
    put2(buf + 17, sod % 60);
    return std::string(buf, 19);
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
