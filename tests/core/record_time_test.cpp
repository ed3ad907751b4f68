// The UTC time of a record's time text, and back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/record_time.h"

using orlisk::formatRecordTime;
using orlisk::parseRecordTime;

namespace {

struct TimeCase {
    const char* text;
    std::optional<std::int64_t> ms;
};

TEST(RecordTime, ParsesTheDecodersFormAndRefusesTheRest) {
    const TimeCase cases[] = {
        {"1970-01-01 00:00:00 UTC", 0},
        {"1970-01-01 00:00:00", 0},
        {"2026-06-09 10:13:29 UTC", 1781000009000},
        {"2000-02-29 23:59:59 UTC", 951868799000},  // a leap day of a century divisible by 400
        {"1969-12-31 23:59:59 UTC", -1000},
        {"0001-01-01 00:00:00 UTC", -62135596800000},
        {"9999-12-31 23:59:59 UTC", 253402300799000},
        {"2026-06-09 10:13:29 UTC  ", 1781000009000},
        {"", std::nullopt},
        {" UTC", std::nullopt},  // a beacon before any time stamp
        {"2026-06-09 10:13 UTC", std::nullopt},
        {"2026-06-09T10:13:29 UTC", std::nullopt},
        {"2026-06-09 10:13:29 CET", std::nullopt},
        {"2026-06-09 10:13:29.5", std::nullopt},
        {"2026-13-01 00:00:00 UTC", std::nullopt},
        {"2026-00-01 00:00:00 UTC", std::nullopt},
        {"1900-02-29 00:00:00 UTC", std::nullopt},  // not a leap year
        {"2026-04-31 00:00:00 UTC", std::nullopt},
        {"2026-06-09 24:00:00 UTC", std::nullopt},
        {"2026-06-09 10:60:00 UTC", std::nullopt},
        {"2026-06-09 10:00:60 UTC", std::nullopt},
        {"0000-01-01 00:00:00 UTC", std::nullopt},
        {"2026-06-0a 10:13:29 UTC", std::nullopt},
        {"+026-06-09 10:13:29 UTC", std::nullopt},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(parseRecordTime(c.text), c.ms) << '"' << c.text << '"';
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
