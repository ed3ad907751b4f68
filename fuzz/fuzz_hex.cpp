// parseHexNumber under arbitrary text, against std::from_chars as the oracle:
// an optional "0x" or "&H" prefix (any case), then the hex digits at the start
// read as an unsigned 32-bit number; 0 when there are none or they do not fit.
#include <charconv>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "intake/intake.h"

namespace {

std::int32_t expected(std::string_view t) {
    if (t.size() >= 2 &&
        ((t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) || (t[0] == '&' && (t[1] == 'h' || t[1] == 'H'))))
        t.remove_prefix(2);
    std::uint32_t v = 0;
    // from_chars takes no sign or prefix for an unsigned type in base 16.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    if (r.ec != std::errc()) return 0;
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::int32_t got = orlisk::parseHexNumber(in);
    FUZZ_CHECK_MSG(got == expected(in), std::string(in) + " gave " + std::to_string(got));
    // The reader passes pairs of characters: every prefix of length 0..2 as well.
    for (std::size_t n = 0; n <= 2 && n <= size; ++n)
        FUZZ_CHECK(orlisk::parseHexNumber(in.substr(0, n)) == expected(in.substr(0, n)));
    return 0;
}
