// The feed texts where a server would not show a fault: JSON strings built
// from names a file brings, and the ISO time with its milliseconds.
#include <gtest/gtest.h>

#include "share/feed_text.h"

namespace orlisk {
namespace {

TEST(FeedText, JsonStringsStayValidWhateverTheNameHolds) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"nl\ntab\t\x01\x7f", "\"nl\\u000atab\\u0009\\u0001\\u007f\""},
        {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},  // UTF-8 kept
        {"a\xFF"
         "b\xC3",
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\""},                                           // stray bytes replaced
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate is no UTF-8
    };
    for (const auto& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(FeedText, IsoTimeHasMillisecondsAndZ) {
    EXPECT_EQ(isoTimeMs(1781000000123), "2026-06-09T10:13:20.123Z");
    EXPECT_EQ(isoTimeMs(1781000000000), "2026-06-09T10:13:20.000Z");
    EXPECT_EQ(isoTimeMs(-1), "1969-12-31T23:59:59.999Z");
}

TEST(FeedText, PointsNeedATimeAndLeaveOutWhatLineProtocolCannotHold) {
    BeaconRecord r;
    r.values[1] = std::numeric_limits<double>::quiet_NaN();
    FeedTags tags;
    tags.measurement = "4 2";
    const std::string line = influxLine(FeedBeacon{{}, std::nullopt, r, "file", ""}, tags);
    EXPECT_TRUE(line.empty());
    const std::string timed = influxLine(FeedBeacon{{}, 5, r, "live", ""}, tags);
    EXPECT_EQ(timed.rfind("4\\ 2,satellite=Orlisk,decoder=orlisk,source=live ", 0), 0u) << timed;
    EXPECT_EQ(timed.find("nan"), std::string::npos);
    EXPECT_EQ(timed.substr(timed.size() - 2), " 5");
}

}  // namespace
}  // namespace orlisk
