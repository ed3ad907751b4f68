// Record times as instants: what the archive orders and selects by.
#include <gtest/gtest.h>

#include "model/record_time.h"

namespace orlisk {
namespace {

// One parse case: the input text and the expected milliseconds since 1970, where nullopt means the
// text must be rejected.
struct TimeCase {
    const char* text;
    std::optional<std::int64_t> ms;
};

// Lets a failing case be named by its quoted text rather than by its raw bytes.
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class RecordTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RecordTimes, ParseToMillisecondsSince1970) {
    EXPECT_EQ(parseRecordTime(GetParam().text), GetParam().ms) << GetParam().text;
}

// The cases accept a trailing " UTC", a leap day and negative times before 1970. They reject a
// non-leap 29 February, month 13, hour 24, missing seconds, a 'T' separator, empty text, a
// non-digit and any other zone.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordTimes,
    ::testing::Values(
        TimeCase{"1970-01-01 00:00:00", 0}, TimeCase{"2026-06-09 10:13:20", 1781000000000},
        TimeCase{"2026-06-09 10:13:20 UTC", 1781000000000}, TimeCase{"2024-02-29 23:59:59", 1709251199000},
        TimeCase{"1969-12-31 23:59:59", -1000}, TimeCase{"2023-02-29 00:00:00", std::nullopt},
        TimeCase{"2026-13-01 00:00:00", std::nullopt}, TimeCase{"2026-06-09 24:00:00", std::nullopt},
        TimeCase{"2026-06-09 10:13", std::nullopt}, TimeCase{"2026-06-09T10:13:20", std::nullopt},
        TimeCase{"", std::nullopt}, TimeCase{"2026-06-09 10:13:2x", std::nullopt},
        TimeCase{"2026-06-09 10:13:20 CET", std::nullopt}));

TEST(RecordTimes, FormatIsTheInverseOfParse) {
    for (const char* t : {"1970-01-01 00:00:00", "2026-06-09 10:13:20", "2000-02-29 12:00:01",
                          "9999-12-31 23:59:59", "1969-07-20 20:17:40"})
        EXPECT_EQ(formatRecordTime(*parseRecordTime(t)), t);
    // 1781000000999 ms is 999 ms past 10:13:20, so formatting truncates to whole seconds rather
    // than rounding up.
    EXPECT_EQ(formatRecordTime(1781000000999), "2026-06-09 10:13:20");
}

}  // namespace
}  // namespace orlisk
