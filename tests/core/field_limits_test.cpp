// The limits file, the level of a value against its limits and the alarm line.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>

#include "intake/conf_ini.h"
#include "model/field_limits.h"
#include "test_util.h"

namespace orlisk {
namespace {

// Checks the limits reader, the level check and the alarm line from end to end. parseLimits turns
// INI text into a LimitsParse: its errors hold the messages, and its limits is a LimitSet.
// readLimitsFile does the same from a path. LimitSet::check turns a field number and a value into
// a LimitHit, which describeHit and appendAlarmLine render as text. limitsIniText writes a
// LimitSet back as text that parseLimits must read into an equal set. Fields are addressed by the
// number that fieldNumberByKey returns for their key; these numbers are looked up once here and
// shared by the tests.
const int kBatteryVolt = fieldNumberByKey("battery_volt");
const int kBatteryTemp = fieldNumberByKey("battery_temp");
const int kLowBattery = fieldNumberByKey("low_battery_voltage");

// The four bounds of battery_volt are in rising order, red_low < yellow_low < yellow_high <
// red_high, so none of them is dropped as out of order. The first test also uses this text as the
// start of a longer file.
constexpr std::string_view kBattery =
    "[battery_volt]\n"
    "red_low = 6500\n"
    "yellow_low = 7000\n"
    "yellow_high = 8300\n"
    "red_high = 8500\n";

TEST(LimitsFile, ValidFileSetsEachBoundAndFlag) {
    // The text after kBattery mixes CRLF and LF endings, ';' and '#' comments, a blank line,
    // spaces inside the brackets and around '=', a negative decimal and a signed exponent (+4.5e1
    // reads as 45). One parse therefore covers each of these forms, and none of them may produce a
    // message.
    const LimitsParse p = parseLimits(std::string(kBattery) +
                                          "; a comment\r\n"
                                          "# another\n"
                                          "\n"
                                          "[ battery_temp ]\r\n"
                                          "  red_low=-12.5  \r\n"
                                          "red_high = +4.5e1\n"
                                          "[low_battery_voltage]\n"
                                          "red_when = 1\n",
                                      "limits.ini");
    EXPECT_TRUE(p.errors.empty()) << ::testing::PrintToString(p.errors);
    // The fields are compared as an exact sequence, and that sequence is not the order in which
    // their sections stand in the text.
    EXPECT_EQ(p.limits.activeFields(), (std::vector<int>{kLowBattery, kBatteryTemp, kBatteryVolt}));
    const FieldLimits& v = p.limits.of(kBatteryVolt);
    EXPECT_EQ(v.redLow, 6500);
    EXPECT_EQ(v.yellowLow, 7000);
    EXPECT_EQ(v.yellowHigh, 8300);
    EXPECT_EQ(v.redHigh, 8500);
    const FieldLimits& t = p.limits.of(kBatteryTemp);
    EXPECT_EQ(t.redLow, -12.5);
    EXPECT_EQ(t.redHigh, 45);
    // A bound that is never given keeps its sentinel, here kNoLow.
    EXPECT_EQ(t.yellowLow, FieldLimits::kNoLow);
    EXPECT_EQ(p.limits.of(kLowBattery).redWhen, 1);
    // yellow_when was never given for this flag field, so it holds -1.
    EXPECT_EQ(p.limits.of(kLowBattery).yellowWhen, -1);
}

// One row of the error table: a limits text, the exact first message the parser must give for it,
// and the FieldLimits that battery_volt must hold afterwards. The kept limits show that a faulty
// line is dropped while the valid lines around it still apply.
struct ErrorCase {
    const char* name;
    std::string text;
    std::string message;  // the whole first message
    FieldLimits kept;     // what battery_volt ends with
};

// Lets gtest print a failing row by its name instead of dumping the whole struct.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a FieldLimits with the four numeric bounds set and the flag values left at their
// defaults, ready to compare with what the parser keeps for a number field.
FieldLimits bounds(double rl, double yl, double yh, double rh) {
    FieldLimits l;
    l.redLow = rl;
    l.yellowLow = yl;
    l.yellowHigh = yh;
    l.redHigh = rh;
    return l;
}
// Short names for the sentinels of a missing bound, used in the table rows.
constexpr double kNoLow = FieldLimits::kNoLow;
constexpr double kNoHigh = FieldLimits::kNoHigh;

class LimitsFileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each fault is named with the file and line, and every limit that is valid
// still applies.
TEST_P(LimitsFileErrors, NameFileAndLineAndKeepTheValidLimits) {
    const ErrorCase& c = GetParam();
    // Every message starts with this path, a colon, and the 1-based number of the line at fault.
    const LimitsParse p = parseLimits(c.text, "/etc/x/limits.ini");
    ASSERT_FALSE(p.errors.empty());
    EXPECT_EQ(p.errors.front(), c.message);
    EXPECT_EQ(p.limits.of(kBatteryVolt), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LimitsFileErrors,
    ::testing::Values(
        ErrorCase{"UnknownKey", "[battery_volt]\nred_low = 6500\nred_lo = 1\n",
                  "/etc/x/limits.ini:3: unknown key 'red_lo' (red_low, yellow_low, yellow_high, red_high, "
                  "red_when, yellow_when)",
                  bounds(6500, kNoLow, kNoHigh, kNoHigh)},
        ErrorCase{"UnknownField", "[battery_vlot]\nred_low = 1\n[battery_volt]\nred_low = 6500\n",
                  "/etc/x/limits.ini:1: unknown field 'battery_vlot'",
                  bounds(6500, kNoLow, kNoHigh, kNoHigh)},
        // A caption is not a key: keys stay when captions are reworded.
        ErrorCase{"CaptionInsteadOfKey", "[Battery Volt]\nred_low = 1\n",
                  "/etc/x/limits.ini:1: unknown field 'Battery Volt'", FieldLimits{}},
        ErrorCase{"DecimalComma", "[battery_volt]\nred_low = 6500,5\nred_high = 8500.5\n",
                  "/etc/x/limits.ini:2: red_low is not a number: '6500,5' (the decimal point is '.')",
                  bounds(kNoLow, kNoLow, kNoHigh, 8500.5)},
        ErrorCase{"Empty", "[battery_volt]\nred_low =\n",
                  "/etc/x/limits.ini:2: red_low is not a number: '' (the decimal point is '.')",
                  FieldLimits{}},
        ErrorCase{"Infinity", "[battery_volt]\nred_high = inf\n",
                  "/etc/x/limits.ini:2: red_high is not a number: 'inf' (the decimal point is '.')",
                  FieldLimits{}},
        ErrorCase{"TrailingText", "[battery_volt]\nred_high = 8500 mV\n",
                  "/etc/x/limits.ini:2: red_high is not a number: '8500 mV' (the decimal point is '.')",
                  FieldLimits{}},
        ErrorCase{"YellowBelowRedLow", "[battery_volt]\nred_low = 6500\nyellow_low = 6000\nred_high = 8500\n",
                  "/etc/x/limits.ini:3: yellow_low 6000 is outside its red bound red_low 6500; it is ignored",
                  bounds(6500, kNoLow, kNoHigh, 8500)},
        ErrorCase{
            "YellowAboveRedHigh", "[battery_volt]\nyellow_high = 9000\nred_high = 8500\n",
            "/etc/x/limits.ini:2: yellow_high 9000 is outside its red bound red_high 8500; it is ignored",
            bounds(kNoLow, kNoLow, kNoHigh, 8500)},
        ErrorCase{"RedBoundsCrossed", "[battery_volt]\nred_low = 9000\nred_high = 8500\n",
                  "/etc/x/limits.ini:3: red_high 8500 is beyond red_low 9000; it is ignored",
                  bounds(9000, kNoLow, kNoHigh, kNoHigh)},
        ErrorCase{"GivenTwice", "[battery_volt]\nred_low = 6500\n[battery_volt]\nred_low = 1\n",
                  "/etc/x/limits.ini:4: red_low of battery_volt given twice (first on line 2, which applies)",
                  bounds(6500, kNoLow, kNoHigh, kNoHigh)},
        ErrorCase{"BeforeAnySection", "red_low = 1\n[battery_volt]\nred_low = 6500\n",
                  "/etc/x/limits.ini:1: a limit before the first [field] section",
                  bounds(6500, kNoLow, kNoHigh, kNoHigh)},
        ErrorCase{"NoEquals", "[battery_volt]\nred_low 6500\n",
                  "/etc/x/limits.ini:2: expected 'key = value', not 'red_low 6500'", FieldLimits{}},
        ErrorCase{"UnclosedSection", "[battery_volt\nred_low = 1\n",
                  "/etc/x/limits.ini:1: a section name must end with ']'", FieldLimits{}},
        ErrorCase{"FlagKeyOnNumber", "[battery_volt]\nred_when = 1\nred_low = 6500\n",
                  "/etc/x/limits.ini:2: red_when is only for flag fields; battery_volt is a number",
                  bounds(6500, kNoLow, kNoHigh, kNoHigh)},
        ErrorCase{"BoundOnFlag", "[low_battery_voltage]\nred_low = 1\n[battery_volt]\nred_low = 6500\n",
                  "/etc/x/limits.ini:2: red_low is not for flag fields; use red_when or yellow_when",
                  bounds(6500, kNoLow, kNoHigh, kNoHigh)},
        ErrorCase{"FlagValueNotBit", "[low_battery_voltage]\nred_when = 2\n",
                  "/etc/x/limits.ini:2: red_when must be 0 or 1, not '2'", FieldLimits{}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the example file from the source tree with the same reader used for real files. It must
// load without any message, give battery_volt the same four bounds as kBattery, and make
// low_battery_voltage yellow when its value is 1.
TEST(LimitsFile, ShippedExampleReadsWithoutFault) {
    const LimitsParse p = readLimitsFile(ORLISK_SOURCE_DIR "/packaging/limits.example.ini");
    EXPECT_TRUE(p.errors.empty()) << ::testing::PrintToString(p.errors);
    EXPECT_EQ(p.limits.of(kBatteryVolt), bounds(6500, 7000, 8300, 8500));
    EXPECT_EQ(p.limits.of(kLowBattery).yellowWhen, 1);
}

// Applying dir / to the whole expected text yields the file's path followed by the message. The
// one message is therefore the path, ": cannot be read: " and the system's error text. A file that
// cannot be read leaves the LimitSet empty.
TEST(LimitsFile, MissingFileIsOneMessageAndNoLimits) {
    test::TempDir dir;
    const LimitsParse p = readLimitsFile(dir / "none.ini");
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0], dir / "none.ini: cannot be read: No such file or directory");
    EXPECT_TRUE(p.limits.empty());
}

TEST(LimitsFile, NumbersReadTheSameUnderACommaLocale) {
    // The reader must not go through the C library's locale-dependent number
    // parsing; with a comma locale in force, "6500.5" still reads as 6500.5.
    // The machine may have only C: a German locale is built for the test.
    test::TempDir dir;
    // localedef compiles the German locale into the temporary directory, with its output
    // discarded. Its exit status is not checked, because the setlocale call below is what shows
    // whether the locale exists.
    const std::string build = "localedef -i de_DE -f UTF-8 '" + dir / "de_DE.UTF-8" + "' >/dev/null 2>&1";
    std::system(build.c_str());
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    // LOCPATH makes setlocale look in the temporary directory. The variable is removed right
    // after, so later locale lookups no longer use it.
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ::unsetenv("LOCPATH");
    if (german == nullptr) GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    // Confirms that the comma locale really took effect; otherwise the parse below would prove
    // nothing about locale independence.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const LimitsParse p = parseLimits("[battery_volt]\nred_low = 6500.5\n", "l.ini");
    std::string line;
    // The alarm line is also built while the comma locale is in force, so its number text is
    // checked under that locale too. 6400.25 is below red_low 6500.5, which gives red.
    appendAlarmLine(line, "t", 1, kBatteryVolt, 6400.25, p.limits.check(kBatteryVolt, 6400.25));
    // The locale is set back to C before the checks, so later tests run with the C numeric locale
    // again.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.limits.of(kBatteryVolt).redLow, 6500.5);
    // Value and limit are written with a '.' and two decimals, so 6500.5 becomes 6500.50.
    EXPECT_EQ(line, "t;1;battery_volt;6400.25;red;6500.50\r\n");
}

// One probe of the level check: a value, the level it must give, and the text describeHit must
// produce, which is empty when the value is in range.
struct LevelCase {
    double value;
    LimitLevel level;
    std::string described;
};

// Values at, just below and just above each bound: a bound is in range.
TEST(LimitCheck, ValuesAtBelowAndAboveEachBound) {
    LimitSet set;
    set.set(kBatteryVolt, bounds(6500, 7000, 8300, 8500));
    // With bounds 6500/7000/8300/8500, a value equal to a bound falls on the milder side. 6500 is
    // yellow, not red; 7000 and 8300 are in range; 8500 is yellow. A NaN is never reported as out
    // of range.
    const LevelCase cases[] = {
        {6499.99, LimitLevel::Red, "red: below 6500"},
        {6500, LimitLevel::Yellow, "yellow: below 7000"},
        {6500.01, LimitLevel::Yellow, "yellow: below 7000"},
        {6999.99, LimitLevel::Yellow, "yellow: below 7000"},
        {7000, LimitLevel::None, ""},
        {7500, LimitLevel::None, ""},
        {8300, LimitLevel::None, ""},
        {8300.01, LimitLevel::Yellow, "yellow: above 8300"},
        {8500, LimitLevel::Yellow, "yellow: above 8300"},
        {8500.01, LimitLevel::Red, "red: above 8500"},
        {-1e300, LimitLevel::Red, "red: below 6500"},
        {std::numeric_limits<double>::quiet_NaN(), LimitLevel::None, ""},
    };
    for (const LevelCase& c : cases) {
        const LimitHit hit = set.check(kBatteryVolt, c.value);
        EXPECT_EQ(hit.level, c.level) << c.value;
        // describeHit names the level and the crossed bound, with "below" for a lower bound and
        // "above" for an upper one.
        EXPECT_EQ(describeHit(hit), c.described) << c.value;
    }
    // A field without limits is never out of them.
    EXPECT_EQ(set.check(kBatteryTemp, -1e300).level, LimitLevel::None);
}

// With only yellow_low set, 1 is yellow and nothing above it is flagged. With only red bounds set,
// -10 is in range while -11 and 41 are red, with no yellow band between.
TEST(LimitCheck, OnlyRedOrOnlyYellowBounds) {
    LimitSet set;
    set.set(kBatteryVolt, bounds(kNoLow, 7000, kNoHigh, kNoHigh));
    set.set(kBatteryTemp, bounds(-10, kNoLow, kNoHigh, 40));
    EXPECT_EQ(set.check(kBatteryVolt, 1).level, LimitLevel::Yellow);
    EXPECT_EQ(set.check(kBatteryVolt, 1e9).level, LimitLevel::None);
    EXPECT_EQ(set.check(kBatteryTemp, -11).level, LimitLevel::Red);
    EXPECT_EQ(set.check(kBatteryTemp, -10).level, LimitLevel::None);
    EXPECT_EQ(set.check(kBatteryTemp, 41).level, LimitLevel::Red);
}

// red_when and yellow_when each give the flag value that raises that level. battery_volt_critical
// has both, so 1 is red and 0 is yellow.
TEST(LimitCheck, FlagsByTheirValue) {
    const LimitsParse p = parseLimits(
        "[low_battery_voltage]\nred_when = 1\n[antenna_deployed]\nyellow_when = 0\n"
        "[battery_volt_critical]\nred_when = 1\nyellow_when = 0\n",
        "l.ini");
    ASSERT_TRUE(p.errors.empty());
    const int antenna = fieldNumberByKey("antenna_deployed");
    const int critical = fieldNumberByKey("battery_volt_critical");
    EXPECT_EQ(p.limits.check(kLowBattery, 1).level, LimitLevel::Red);
    EXPECT_EQ(describeHit(p.limits.check(kLowBattery, 1)), "red: when 1");
    EXPECT_EQ(p.limits.check(kLowBattery, 0).level, LimitLevel::None);
    EXPECT_EQ(p.limits.check(antenna, 0).level, LimitLevel::Yellow);
    EXPECT_EQ(p.limits.check(antenna, 1).level, LimitLevel::None);
    EXPECT_EQ(p.limits.check(critical, 1).level, LimitLevel::Red);
    EXPECT_EQ(p.limits.check(critical, 0).level, LimitLevel::Yellow);
    std::string line;
    // For a flag, the value and the limit printed are both the flag value, 1 here, written with
    // two decimals like any number.
    appendAlarmLine(line, "2026-06-09 10:00:00", 3, kLowBattery, 1, p.limits.check(kLowBattery, 1));
    EXPECT_EQ(line, "2026-06-09 10:00:00;3;low_battery_voltage;1.00;red;1.00\r\n");
}

// The header from kAlarmHeader starts the text, and each appendAlarmLine call adds one CRLF-ended
// line; an empty time stays an empty first column. -13 is below red_low -12.5, so it is red with
// limit -12.50. 0.126 is above yellow_high 0.125, so it is yellow, and both numbers show as 0.13.
TEST(AlarmLine, ValuesAndBoundsAsTheExportPrintsThem) {
    LimitSet set;
    set.set(kBatteryTemp, bounds(-12.5, kNoLow, 0.125, kNoHigh));
    std::string out(kAlarmHeader);
    appendAlarmLine(out, "", 12, kBatteryTemp, -13, set.check(kBatteryTemp, -13));
    appendAlarmLine(out, "2026-06-09 10:00:00", 20000, kBatteryTemp, 0.126, set.check(kBatteryTemp, 0.126));
    EXPECT_EQ(out,
              "time;record;field;value;level;limit\r\n"
              ";12;battery_temp;-13.00;red;-12.50\r\n"
              "2026-06-09 10:00:00;20000;battery_temp;0.13;yellow;0.13\r\n");
}

// limitsIniText writes each bound in its shortest form: 6500.25 as is, and 7000 without decimals.
// The text must read back into a LimitSet equal to the one written, including -0.1, 1e-7 and a
// flag field with both values set.
TEST(LimitsFile, WrittenTextReadsBackTheSame) {
    LimitSet set;
    set.set(kBatteryVolt, bounds(6500.25, 7000, 8300, 8500));
    set.set(kBatteryTemp, bounds(kNoLow, -0.1, 1e-7, kNoHigh));
    FieldLimits flag;
    flag.redWhen = 0;
    flag.yellowWhen = 1;
    set.set(kLowBattery, flag);
    const std::string text = limitsIniText(set);
    EXPECT_NE(text.find("[battery_volt]\nred_low = 6500.25\nyellow_low = 7000\n"), std::string::npos) << text;
    const LimitsParse back = parseLimits(text, "l.ini");
    EXPECT_TRUE(back.errors.empty());
    EXPECT_TRUE(back.limits == set);
    // Setting an empty FieldLimits makes the field inactive again, so it drops out of
    // activeFields.
    set.set(kBatteryVolt, FieldLimits{});
    EXPECT_EQ(set.activeFields(), (std::vector<int>{kLowBattery, kBatteryTemp}));
}

}  // namespace
}  // namespace orlisk
