// The CSV export and the TLM report built from records decoded from arbitrary
// frames and time texts (any byte, ";" and CR included). Some inputs also put
// arbitrary doubles into the values, as a check of the number texts: the plain
// text must match C's %.15G and the two-decimal text must read back within
// half a hundredth.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decode/decoder.h"
#include "export/exports.h"
#include "fuzz_check.h"
#include "model/value_text.h"

namespace {

using namespace orlisk;

void checkPlain(double v, const NumberFormat& fmt) {
    const std::string got = plainText(v, fmt);
    if (!std::isfinite(v)) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string want = buf;
    if (want == "-0") want = "0";
    for (char& c : want)
        if (c == '.') c = fmt.decimalSeparator;
    FUZZ_CHECK_MSG(got == want, got + " vs " + want);
}

void checkTwoDecimals(double v, const NumberFormat& fmt) {
    const std::string got = twoDecimalsText(v, fmt);
    if (!std::isfinite(v)) return;
    // Shape: -?digits SEP two digits, no sign on zero.
    const std::size_t sep = got.find(fmt.decimalSeparator);
    FUZZ_CHECK_MSG(sep != std::string::npos && sep + 3 == got.size(), got);
    for (std::size_t i = got[0] == '-' ? 1 : 0; i < got.size(); ++i)
        FUZZ_CHECK_MSG(i == sep || (got[i] >= '0' && got[i] <= '9'), got);
    FUZZ_CHECK(got != "-0" + std::string(1, fmt.decimalSeparator) + "00");
    std::string dotted = got;
    dotted[sep] = '.';
    // The number reads with 15 significant digits before it is rounded, which
    // may take it past the largest double: compare in a wider type.
    const long double back = std::strtold(dotted.c_str(), nullptr);
    const long double lv = v;
    FUZZ_CHECK_MSG(std::fabs(back - lv) <= 0.005L + std::fabs(lv) * 1e-14L, got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    AppState& state = fuzz::freshState();
    const NumberFormat fmt{(data[0] & 1) ? ',' : '.'};
    const bool rawValues = (data[0] & 2) != 0;
    state.load.currentInputPath = "in.kss";
    std::size_t at = 1;
    // Each record: one byte for the time text's length, that text, then up to
    // 129 frame bytes (positions 2 to 130).
    while (at < size && state.store.recordCount() < 64) {
        const std::size_t want = data[at] % 32;
        ++at;
        const std::size_t tl = std::min<std::size_t>(want, size - at);
        const std::string_view time(reinterpret_cast<const char*>(data + at), tl);
        at += tl;
        const std::size_t fl = std::min<std::size_t>(129, size - at);
        FUZZ_CHECK(state.store.append(decodeBeacon(std::span(data + at, fl), time)));
        at += fl;
        BeaconRecord& rec = state.store.record(state.store.recordCount());
        if (rawValues) {
            // The shown fields take doubles of any bit pattern from the frame bytes.
            for (int f = 0; f + 1 < kShownFieldCount && 8 * f + 8 <= static_cast<int>(fl); ++f)
                std::memcpy(&rec.values[static_cast<std::size_t>(f)], data + at - fl + 8 * f, 8);
        } else {
            fuzz::checkRecordShape(rec);
        }
    }
    fuzz::checkStore(state, rawValues ? state.store.recordCount() + 1 : 1);

    const std::string csv = buildCsvExport(state, fmt);
    fuzz::checkCsvExport(csv, state.store.recordCount());

    for (int r = 1; r <= state.store.recordCount(); ++r) {
        const BeaconRecord& rec = state.store.record(r);
        const std::string report = buildTlmReport(reportFieldsOf(state, rec, fmt));
        fuzz::checkTlmReport(report);
        for (int f = 0; f < kShownFieldCount; ++f) {
            const double v = rec.values[static_cast<std::size_t>(f)];
            checkPlain(v, fmt);
            checkTwoDecimals(v, fmt);
        }
    }
    return 0;
}
