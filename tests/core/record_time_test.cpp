// Time texts: the one reader of the times of recordings, answers, options and
// records, and the record's form written back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/record_time.h"

namespace orlisk {
namespace {

constexpr std::int64_t kAt = 1781000009000;  // 2026-06-09 10:13:29 UTC
constexpr std::optional<std::int64_t> kNone = std::nullopt;

struct TimeCase {
    const char* text;
    std::optional<std::int64_t> whole;    // the text as a whole: archive, chart, fetch, --from/--to
    std::optional<std::int64_t> leading;  // the time a text begins with: a time stamp in force, shared
};

TEST(RecordTime, EveryFormAReaderTakesAndTheOnesItRefuses) {
    const TimeCase cases[] = {
        // The decoder's form, and SatNOGS exports' (older ones with a space, newer with T).
        {"2026-06-09 10:13:29 UTC", kAt, kAt},
        {"2026-06-09 10:13:29", kAt, kAt},
        {"2026-06-09 10:13:29 UTC  ", kAt, kAt},
        {"2026-06-09T10:13:29 UTC", kAt, kAt},
        {"2026-06-09T10:13:29", kAt, kAt},
        {"2026-06-09t10:13:29", kAt, kAt},
        // The SatNOGS DB's answers: Z, microseconds when not zero, offsets.
        {"2026-06-09T10:13:29Z", kAt, kAt},
        {"2026-06-09T10:13:29z", kAt, kAt},
        {"2026-06-09T10:13:29.5Z", kAt + 500, kAt + 500},
        {"2026-06-09T10:13:29.123456Z", kAt + 123, kAt + 123},
        {"2026-06-09T10:13:29.999999999Z", kAt + 999, kAt + 999},
        {"2026-06-09 10:13:29,25", kAt + 250, kAt + 250},
        {"2026-06-09T10:13:29+00:00", kAt, kAt},
        {"2026-06-09 10:13:29.123456+00:00", kAt + 123, kAt + 123},
        // An offset counts for a whole text; the beginning of a text is the record's own time.
        {"2026-06-09T12:13:29+02:00", kAt, kAt + 7200000},
        {"2026-06-09T09:43:29-0030", kAt, kAt - 1800000},
        // A time-stamp frame's text may go on after its time.
        {"2026-06-09 10:13:29.12345 pass 7", kNone, kAt + 123},
        {"2026-06-09 10:13:29 CET", kNone, kAt},
        {"2026-06-09 10:13:29. ", kNone, kAt},
        {"2026-06-09 10:13:29.Z", kNone, kAt},
        {"2026-06-09 10:13:29 utc", kNone, kAt},
        {"2026-06-09T10:13:29Z UTC", kNone, kAt},
        // The ends of the years a record shows, leap days, before 1970.
        {"1970-01-01 00:00:00 UTC", 0, 0},
        {"1969-12-31 23:59:59 UTC", -1000, -1000},
        {"2000-02-29 23:59:59 UTC", 951868799000, 951868799000},
        {"0001-01-01 00:00:00 UTC", -62135596800000, -62135596800000},
        {"9999-12-31 23:59:59 UTC", 253402300799000, 253402300799000},
        {"0001-01-01T00:30:00+01:00", kNone, -62135595000000},  // the offset leaves the years
        {"9999-12-31T23:30:00-01:00", kNone, 253402299000000},
        // No time.
        {"", kNone, kNone},
        {" UTC", kNone, kNone},  // a beacon before any time stamp
        {"2026-06-09 10:13 UTC", kNone, kNone},
        {"2026-06-09T10:13", kNone, kNone},
        {"2026-06-09_10:13:29", kNone, kNone},
        {"2026/06/09 10:13:29", kNone, kNone},
        {"2026-06-09T10:13:29+2:00", kNone, kAt},
        {"2026-06-09T10:13:29+24:00", kNone, kAt},
        {"2026-06-09T10:13:29+02:60", kNone, kAt},
        {"2026-13-01 00:00:00 UTC", kNone, kNone},
        {"2026-00-01 00:00:00 UTC", kNone, kNone},
        {"1900-02-29 00:00:00 UTC", kNone, kNone},  // not a leap year
        {"2026-02-30T10:13:29Z", kNone, kNone},
        {"2026-04-31 00:00:00 UTC", kNone, kNone},
        {"2026-06-09 24:00:00 UTC", kNone, kNone},
        {"2026-06-09 10:60:00 UTC", kNone, kNone},
        {"2026-06-09 10:00:60 UTC", kNone, kNone},
        {"0000-01-01 00:00:00 UTC", kNone, kNone},
        {"2026-06-0a 10:13:29 UTC", kNone, kNone},
        {"+026-06-09 10:13:29 UTC", kNone, kNone},
        {" 2026-06-09 10:13:29", kNone, kNone},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(parseRecordTime(c.text), c.whole) << '"' << c.text << '"';
        EXPECT_EQ(parseRecordTime(c.text, TimeTextEnd::Leading), c.leading) << '"' << c.text << "\" leading";
    }
}

TEST(RecordTime, TheShapeOfATimeStampFrameIsTheDecodersFormOnly) {
    EXPECT_TRUE(startsWithRecordTimeShape("2026-06-09 10:13:29 UTC, pass 7"));
    EXPECT_TRUE(startsWithRecordTimeShape("2026-99-99 99:99:99"));  // the shape, not the date
    EXPECT_FALSE(startsWithRecordTimeShape("2026-06-09T10:13:29"));
    EXPECT_FALSE(startsWithRecordTimeShape("2026-06-09 10:13:2"));
}

TEST(RecordTime, FormatsBackToTheSameText) {
    for (const char* text :
         {"1970-01-01 00:00:00", "2026-06-09 10:13:29", "2000-02-29 23:59:59", "1969-12-31 23:59:59",
          "0001-01-01 00:00:00", "9999-12-31 23:59:59", "2100-03-01 12:00:00"}) {
        const std::optional<std::int64_t> ms = parseRecordTime(text);
        ASSERT_TRUE(ms.has_value()) << text;
        EXPECT_EQ(formatRecordTime(*ms), text);
    }
    EXPECT_EQ(formatRecordTime(1781000009999), "2026-06-09 10:13:29");  // milliseconds dropped
    EXPECT_EQ(formatRecordTime(-1), "1969-12-31 23:59:59");
    EXPECT_EQ(formatRecordTime(253402300800000), "");  // year 10000
}

}  // namespace
}  // namespace orlisk
