// Pages of the telemetry API: the three shapes a server answers with, frame
// objects good and bad, the Link header and the time texts.
#include <gtest/gtest.h>

#include <string>

#include "intake/satnogs_telemetry.h"
#include "model/record_time.h"

namespace orlisk {
namespace {

// Turns a time text into milliseconds for comparing with a frame's timeMs; the optional is
// dereferenced unchecked, so it is only given texts the reader takes whole.
std::int64_t at(const char* text) {
    return *parseRecordTime(text);
}

// One array of frame objects is read twice: as a bare list, and wrapped as the "results" of an
// object with count, next and previous. Both pages must give the same frames, and only the wrapped
// one can carry a next URL. Keys the test does not look at, such as decoded and the nested extra,
// must be passed over.
TEST(TelemetryPage, ListAndObjectFormsGiveTheSameFrames) {
    const std::string objects =
        R"([{"frame":"A2B0","timestamp":"2026-06-09T10:14:29Z","observer":"PA3ABC-JO22xx","station_id":7,)"
        R"("norad_cat_id":99999,"app_source":"network","decoded":"","extra":{"x":[1,2]}},)"
        R"({"frame":"c0ff","timestamp":"2026-06-09T10:14:30.25Z","station_id":"12"}])";
    TelemetryPage list, object;
    std::string error;
    ASSERT_TRUE(parseTelemetryPage(objects, list, error)) << error;
    // The object form is the same array text placed under "results", so any difference between the
    // two pages comes from the wrapping alone.
    ASSERT_TRUE(parseTelemetryPage(R"({"count":2,"next":"https://db.example/api/telemetry/?cursor=abc",)"
                                   R"("previous":null,"results":)" +
                                       objects + "}",
                                   object, error))
        << error;
    EXPECT_FALSE(list.objectForm);
    EXPECT_TRUE(object.objectForm);
    EXPECT_EQ(object.next, "https://db.example/api/telemetry/?cursor=abc");
    for (const TelemetryPage* p : {&list, &object}) {
        ASSERT_EQ(p->frames.size(), 2u);
        EXPECT_EQ(p->invalid, 0u);
        EXPECT_EQ(p->frames[0].hex, "A2B0");
        // A Z time is UTC, so it equals the record form of the same clock time with no zone.
        EXPECT_EQ(p->frames[0].timeMs, at("2026-06-09 10:14:29"));
        EXPECT_EQ(p->frames[0].observer, "PA3ABC-JO22xx");
        EXPECT_EQ(p->frames[0].stationId, 7);
        EXPECT_EQ(p->frames[0].noradId, 99999);
        EXPECT_EQ(p->frames[1].hex, "c0ff");
        // ".25Z" adds 250 ms to the whole second.
        EXPECT_EQ(p->frames[1].timeMs, at("2026-06-09 10:14:30") + 250);
        EXPECT_EQ(p->frames[1].observer, "");
        // station_id given as the string "12" still yields the number 12.
        EXPECT_EQ(p->frames[1].stationId, 12);
        // The second object has no norad_cat_id, so the field stays empty rather than 0.
        EXPECT_FALSE(p->frames[1].noradId.has_value());
    }
    // A closing page: a null next becomes the empty string, and an empty results list still parses
    // as success.
    TelemetryPage last;
    ASSERT_TRUE(parseTelemetryPage(R"({"next":null,"results":[]})", last, error));
    EXPECT_TRUE(last.objectForm);
    EXPECT_EQ(last.next, "");
    EXPECT_TRUE(last.frames.empty());
}

// Twelve bad entries sit between two good frames. Each bad one raises page.invalid by one and adds
// no frame, and the good frames keep their order. A frame must be a non-empty, even-length hex
// string. The timestamp must be a time the reader takes as a whole text, so an out-of-range offset
// such as +25:00 fails. Entries that are not objects are counted too.
TEST(TelemetryPage, ObjectsWithoutAUsableFrameOrTimeAreCountedAndSkipped) {
    const char* bad[] = {
        R"({"timestamp":"2026-06-09T10:14:29Z"})",                 // no frame
        R"({"frame":"A2B0"})",                                     // no time
        R"({"frame":"A2B","timestamp":"2026-06-09T10:14:29Z"})",   // odd length
        R"({"frame":"A2G0","timestamp":"2026-06-09T10:14:29Z"})",  // no hex
        R"({"frame":"","timestamp":"2026-06-09T10:14:29Z"})",      // empty
        R"({"frame":41,"timestamp":"2026-06-09T10:14:29Z"})",      // a number
        R"({"frame":"A2B0","timestamp":"2026-13-09T10:14:29Z"})",  // no such month
        R"({"frame":"A2B0","timestamp":"2026-06-09T10:14:29+25:00"})",
        R"({"frame":"A2B0","timestamp":"yesterday"})",
        R"({"frame":"A2B0","timestamp":null})",
        R"("A2B0")",
        R"([])",
    };
    std::string body = R"([{"frame":"0102","timestamp":"2026-06-09T10:14:29Z"})";
    for (const char* b : bad) body += std::string(",") + b;
    body += R"(,{"frame":"0304","timestamp":"2026-06-09T10:14:31Z"}])";
    TelemetryPage page;
    std::string error;
    ASSERT_TRUE(parseTelemetryPage(body, page, error)) << error;
    // std::size(bad) is 12, one count per entry in the list.
    EXPECT_EQ(page.invalid, std::size(bad));
    ASSERT_EQ(page.frames.size(), 2u);
    EXPECT_EQ(page.frames[0].hex, "0102");
    EXPECT_EQ(page.frames[1].hex, "0304");
}

// A body of the wrong shape returns false with an error naming the reason. The frames and the
// invalid count come back cleared, even when the page held values before the call.
TEST(TelemetryPage, BodiesOfAnotherShapeAreRefusedWithAReason) {
    const struct {
        std::string body;
        const char* reason;
    } cases[] = {
        {"", "not valid JSON"},
        {R"([{"frame":"0102","timestamp":"2026-06-09T10:14:29Z"})", "not valid JSON"},  // cut short
        {"<html>502 Bad Gateway</html>", "not valid JSON"},
        {R"({"detail":"Invalid token."})", "without a \"results\" list"},
        {R"({"next":5,"results":[]})", "neither a URL nor null"},
        {"42", "neither a JSON list"},
        {std::string(40, '[') + std::string(40, ']'), "nests deeper"},
    };
    for (const auto& c : cases) {
        TelemetryPage page;
        // Set beforehand so the check below shows the reader resets the count rather than leaving
        // it as it was.
        page.invalid = 3;
        std::string error;
        EXPECT_FALSE(parseTelemetryPage(c.body, page, error)) << c.body;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.body << ": " << error;
        EXPECT_TRUE(page.frames.empty());
        EXPECT_EQ(page.invalid, 0u);
    }
    // Brackets inside strings are no nesting.
    TelemetryPage page;
    std::string error;
    const std::string deepText = R"([{"frame":"0102","timestamp":"2026-06-09T10:14:29Z","decoded":")" +
                                 std::string(100, '[') + R"("}])";
    EXPECT_TRUE(parseTelemetryPage(deepText, page, error)) << error;
    EXPECT_EQ(page.frames.size(), 1u);
}

// Only a link whose rel holds the token next is taken. Commas inside <...> or inside a quoted
// title do not split links, and rel may be unquoted, upper-case, or a space-separated list.
// "nextish" is not next, and a link with no closing '>' gives the empty string.
TEST(TelemetryPage, LinkHeaderNext) {
    const struct {
        const char* header;
        const char* next;
    } cases[] = {
        {R"(<https://db.example/api/telemetry/?cursor=cD0y>; rel="next")",
         "https://db.example/api/telemetry/?cursor=cD0y"},
        {R"(<https://a/?p=1>; rel="prev", <https://a/?p=3>; rel="next")", "https://a/?p=3"},
        {R"(<https://a/?x=1,2>; rel=next)", "https://a/?x=1,2"},
        {R"(<https://a/?p=3>; title="a, b"; REL="last next")", "https://a/?p=3"},
        {R"(<https://a/?p=1>; rel="prev")", ""},
        {R"(<https://a/?p=1>; rel="nextish")", ""},
        {"", ""},
        {"<https://a/?p=1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nextLinkFromHeader(c.header), c.next) << c.header;
}

}  // namespace
}  // namespace orlisk
