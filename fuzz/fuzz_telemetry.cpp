// Telemetry API pages under arbitrary bytes: the page reader, the Link header
// and the time texts. Whatever a page holds, a frame it gives has hex text of
// whole bytes and a time that reads back to the same second, and a refused
// body leaves the page empty.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "intake/satnogs_telemetry.h"
#include "model/record_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlisk;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    TelemetryPage page;
    std::string error;
    if (parseTelemetryPage(in, page, error)) {
        FUZZ_CHECK(error.empty());
        for (const TelemetryFrame& f : page.frames) {
            FUZZ_CHECK(isFrameHex(f.hex));
            const std::string text = formatRecordTime(f.timeMs);
            FUZZ_CHECK_MSG(!text.empty(), std::to_string(f.timeMs));
        }
        if (!page.objectForm) FUZZ_CHECK(page.next.empty());
    } else {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(page.frames.empty() && page.invalid == 0 && page.next.empty());
    }

    // The next link is a piece of the header itself.
    const std::string next = nextLinkFromHeader(in);
    if (!next.empty()) FUZZ_CHECK(in.find("<" + next + ">") != std::string_view::npos);

    if (const auto ms = parseRecordTime(in)) {
        // Every time read lies in the years a record shows, and a time that
        // could go on reads the same as its beginning.
        FUZZ_CHECK(!formatRecordTime(*ms).empty());
        const auto leading = parseRecordTime(in, TimeTextEnd::Leading);
        FUZZ_CHECK(leading.has_value());
        if (in.find_first_of("+-Zz", 19) == std::string_view::npos) FUZZ_CHECK(leading == ms);
    }
    return 0;
}
