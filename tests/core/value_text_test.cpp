// Value texts of the three display kinds: flags, the "0.00" pattern and the
// plain number text, with point and comma separators.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <random>

#include "model/value_text.h"
#include "test_util.h"

namespace orlisk {
namespace {

// Each case is checked with both separators; the expected texts differ only in the separator
// character.
const NumberFormat kPoint{'.'};
const NumberFormat kComma{','};

// flagText gives a C string, hence EXPECT_STREQ. -0.0 compares equal to 0.0 and so reads False,
// while any nonzero value, even -0.5, reads True. Fields 1 and 51 show as flags through valueText.
TEST(FlagText, ZeroIsFalseEverythingElseTrue) {
    EXPECT_STREQ(flagText(0.0), "False");
    EXPECT_STREQ(flagText(-0.0), "False");
    EXPECT_STREQ(flagText(1.0), "True");
    EXPECT_STREQ(flagText(-0.5), "True");
    EXPECT_STREQ(flagText(2.0), "True");
    EXPECT_EQ(valueText(1, 1.0, kComma), "True");
    EXPECT_EQ(valueText(51, 0.0, kComma), "False");
}

struct TextCase {
    double value;
    const char* point;
    const char* comma;
};
// gtest prints a parameter through this when a case fails; 17 significant digits are enough to
// tell 0.1 + 0.2 apart from 0.3.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << std::setprecision(17) << c.value << "_" << c.point;
}

class TwoDecimals : public ::testing::TestWithParam<TextCase> {};

TEST_P(TwoDecimals, Formats) {
    const TextCase& c = GetParam();
    EXPECT_EQ(twoDecimalsText(c.value, kPoint), c.point) << c.value;
    EXPECT_EQ(twoDecimalsText(c.value, kComma), c.comma) << c.value;
}

// Expected texts round the 15-digit reading of the value. 1.005 is stored slightly below 1.005 but
// reads as 1.005 at 15 digits, so it gives 1.01. -0.004 rounds to zero and loses its minus sign.
INSTANTIATE_TEST_SUITE_P(
    Examples, TwoDecimals,
    ::testing::Values(TextCase{23.456, "23.46", "23,46"}, TextCase{5, "5.00", "5,00"},
                      TextCase{300, "300.00", "300,00"}, TextCase{-12.5, "-12.50", "-12,50"},
                      // Half away from zero on the 15-digit reading, not on the binary value.
                      TextCase{0.015, "0.02", "0,02"}, TextCase{25.125, "25.13", "25,13"},
                      TextCase{-0.125, "-0.13", "-0,13"}, TextCase{1.005, "1.01", "1,01"},
                      TextCase{2.675, "2.68", "2,68"}, TextCase{0.1 + 0.2, "0.30", "0,30"},
                      TextCase{0.005, "0.01", "0,01"}, TextCase{-0.005, "-0.01", "-0,01"},
                      TextCase{0.0049999, "0.00", "0,00"}, TextCase{0.995, "1.00", "1,00"},
                      TextCase{9.995, "10.00", "10,00"}, TextCase{-999.995, "-1000.00", "-1000,00"},
                      // Zero has no sign, also when a negative value rounds to it.
                      TextCase{0.0, "0.00", "0,00"}, TextCase{-0.0, "0.00", "0,00"},
                      TextCase{-0.004, "0.00", "0,00"}, TextCase{-1e-10, "0.00", "0,00"},
                      TextCase{0.5, "0.50", "0,50"}, TextCase{-1, "-1.00", "-1,00"},
                      TextCase{65535, "65535.00", "65535,00"},
                      TextCase{1234567.891, "1234567.89", "1234567,89"},
                      TextCase{123456789012.345, "123456789012.35", "123456789012,35"},
                      TextCase{1e20, "100000000000000000000.00", "100000000000000000000,00"}));

// Every integer from -32768 (s16 low end) to 65535 (u16 high end) under the three fractional
// scales, checked against the integer-only reference. For raw 2 with Div256, hundredths = (400 +
// 256) / 512 = 1, so the text is "0.01". ASSERT stops at the first mismatch.
TEST(TwoDecimals, MatchesExactDecimalRoundingOfEveryBeaconScale) {
    // Every value a beacon field can hold: s16 and u16 scaled by 0.01, /256, /10000.
    for (long long raw = -32768; raw <= 65535; ++raw) {
        for (auto scale : {test::RefScale::Times001, test::RefScale::Div256, test::RefScale::Div10000}) {
            const test::RefField f{raw, scale};
            ASSERT_EQ(twoDecimalsText(f.value(), kPoint), test::refTwoDecimals(f)) << raw;
        }
    }
}

class PlainText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlainText, Formats) {
    const TextCase& c = GetParam();
    EXPECT_EQ(plainText(c.value, kPoint), c.point) << c.value;
    EXPECT_EQ(plainText(c.value, kComma), c.comma) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PlainText,
    ::testing::Values(TextCase{0.1 + 0.2, "0.3", "0,3"}, TextCase{1234, "1234", "1234"},
                      TextCase{0.00001, "1E-05", "1E-05"}, TextCase{1.5e15, "1.5E+15", "1,5E+15"},
                      TextCase{1e15, "1E+15", "1E+15"},
                      TextCase{123456789012345, "123456789012345", "123456789012345"},
                      TextCase{999999999999999.9, "1E+15", "1E+15"}, TextCase{0.0001, "0.0001", "0,0001"},
                      TextCase{0.000123456, "0.000123456", "0,000123456"},
                      TextCase{1.5e-7, "1.5E-07", "1,5E-07"}, TextCase{-2.5, "-2.5", "-2,5"},
                      TextCase{0, "0", "0"}, TextCase{1e100, "1E+100", "1E+100"},
                      TextCase{-1.25e-300, "-1.25E-300", "-1,25E-300"}, TextCase{25.5, "25.5", "25,5"},
                      TextCase{1.23456789012345678, "1.23456789012346", "1,23456789012346"},
                      TextCase{420.0 * 1.0, "420", "420"}, TextCase{-327.68, "-327.68", "-327,68"}));

// Fixed seed, so every run sees the same 200000 values. i % 4 rotates four kinds: binary exponents
// up to ±90, values with four decimals, decimal exponents up to ±30, and raw bit patterns.
TEST(PlainText, MatchesPrintfG15OnRandomDoubles) {
    std::mt19937_64 rng(15);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<std::uint64_t> bits;
    char buf[64];
    for (int i = 0; i < 200000; ++i) {
        double v = i % 4 == 0   ? std::ldexp(mantissa(rng), exponent(rng) * 3)
                   : i % 4 == 1 ? std::round(mantissa(rng) * 1e6) / 1e4
                   : i % 4 == 2 ? mantissa(rng) * std::pow(10.0, exponent(rng))
                                : std::bit_cast<double>(bits(rng));
        // Raw bit patterns can be NaN or infinity; those and zeros are left out of the comparison.
        if (!std::isfinite(v) || v == 0.0) continue;
        // %.15G gives 15 significant digits, drops trailing zeros, and writes an uppercase E with
        // at least two exponent digits, as in "1E-05".
        std::snprintf(buf, sizeof buf, "%.15G", v);
        ASSERT_EQ(plainText(v, kPoint), buf) << i;
    }
}

// Stepping by 7 keeps this near 14000 raw values times four scales. The comma separator checks
// that the reference and plainText agree on it too.
TEST(PlainText, ExactForEveryBeaconScale) {
    for (long long raw = -32768; raw <= 65535; raw += 7) {
        for (auto scale : {test::RefScale::One, test::RefScale::Times001, test::RefScale::Div256,
                           test::RefScale::Div10000}) {
            const test::RefField f{raw, scale};
            ASSERT_EQ(plainText(f.value(), kComma), test::refPlain(f, ',')) << raw;
        }
    }
}

// The field number alone picks the display kind. Field 34 is a flag, so 0.25 shows as True rather
// than as a number.
TEST(ValueText, FollowsTheDisplayKindOfTheField) {
    EXPECT_EQ(valueText(0, 360, kPoint), "360");        // Plain
    EXPECT_EQ(valueText(33, 23.456, kComma), "23,46");  // TwoDecimals
    EXPECT_EQ(valueText(33, 5, kPoint), "5.00");
    EXPECT_EQ(valueText(64, 12.5, kComma), "12,5");  // Plain
    EXPECT_EQ(valueText(73, 0.00001, kPoint), "1E-05");
    EXPECT_EQ(valueText(34, 0.25, kPoint), "True");  // Flag
}

TEST(DecimalSeparator, PointForTheCLocaleAndUnknownLocales) {
    // The value is copied because setenv may reuse the storage that saved points to. LC_ALL
    // overrides the other locale variables, so it alone decides the result here. It is restored or
    // unset afterwards because the environment is shared by the whole process.
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(decimalSeparatorFromEnvironment(), '.');
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(decimalSeparatorFromEnvironment(), '.');
    if (saved != nullptr)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
}  // namespace orlisk
