// Pages of the SatNOGS DB telemetry API: the JSON body of one answer and the
// Link header that may point to the next page. Plain C++; the network side
// lives with sharing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlisk {

// One frame object of a page whose frame and timestamp could be read.
struct TelemetryFrame {
    std::string hex;                      // the frame's AX.25 bytes as hex text, as the server sent it
    std::int64_t timeMs;                  // reception time, milliseconds since 1970 (UTC)
    std::string observer;                 // call sign and locator of the station; may be empty
    std::int64_t stationId = 0;           // 0 when not given
    std::optional<std::int64_t> noradId;  // the satellite, when the object names it
};

struct TelemetryPage {
    std::vector<TelemetryFrame> frames;
    std::uint64_t invalid = 0;  // objects without a usable frame or timestamp: skipped
    // The object form {"next": ..., "results": [...]}: its next page, empty
    // when "next" is null or missing. A bare list leaves both unset.
    bool objectForm = false;
    std::string next;
};

// Nesting deeper than this is no telemetry page; refusing it keeps a hostile
// body from costing more than its own size.
inline constexpr int kTelemetryMaxDepth = 16;

// Reads one page body. False with a message for a body that is no JSON, or
// JSON of another shape; page is then left empty.
bool parseTelemetryPage(std::string_view body, TelemetryPage& page, std::string& error);

// The URL of the link with rel "next" in an HTTP Link header
// (`<URL>; rel="next", <URL>; rel="prev"`); empty when there is none.
std::string nextLinkFromHeader(std::string_view header);

// Whether a frame text is hex digits only, an even number of them, at least one byte.
bool isFrameHex(std::string_view text);

}  // namespace orlisk
