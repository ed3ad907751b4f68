// The SatNOGS CSV reader and its hex parser: line ends and order, the header
// test, odd and long hex texts, bytes of earlier frames, and the record limit.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "decode/decoder.h"
#include "intake/intake.h"
#include "model/state.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::beacon;
using test::freshState;

// The beacon header as hex text, 54 digits: index 53 is its last digit, and its 27 bytes fill
// positions 2 to 28 of a frame.
const std::string kHeader(kSatnogsBeaconHeader);

// The separator defaults to '|' but may be any character, so SeparatorIsNotExamined can vary it.
std::string line(const std::string& time, const std::string& data, char separator = '|') {
    return time + separator + data;
}

// A position of the last decoded frame.
std::uint8_t lastAt(const AppState& state, int position) {
    // Positions here start at 2: position p is byte p - 2 of the frame, as the header checks below
    // show.
    return FramePositions(state.lastDecode.ax25).at(position);
}

ReadResult readText(AppState& state, std::string_view content) {
    ReadResult r;
    readSatnogsText(state, content, r);
    return r;
}

// Record 1 is the first record taken. Because lines are read from last to first, it holds the
// file's last beacon line.
std::vector<std::string> times(const AppState& state) {
    std::vector<std::string> out;
    for (int r = 1; r <= state.store.recordCount(); ++r) out.push_back(state.store.record(r).time);
    return out;
}

const std::string L1 = line("2026-06-09 10:00:01", test::hexText(beacon(1)));
// This data is not the beacon header, so the line counts as taken but makes no record. That is why
// three lines give two times.
const std::string L2 = line("2026-06-09 10:00:02", "82A0A4A6404060F0");  // another station
const std::string L3 = line("2026-06-09 10:00:03", test::hexText(beacon(3)));
// Stored record times carry a " UTC" suffix that the input lines lack.
const std::string kT1 = "2026-06-09 10:00:01 UTC", kT3 = "2026-06-09 10:00:03 UTC";

struct LinesCase {
    const char* name;
    std::string content;
    // Expected record times, from record 1 upward.
    std::vector<std::string> times;
    // Compared with ReadResult::frames, which counts every line read, including lines that make no
    // record.
    std::uint64_t linesTaken;
};
// Gives each parameter its readable name in test output instead of the bytes of its content.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

class SatnogsLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SatnogsLines, AreTakenFromLastToFirst) {
    const LinesCase& c = GetParam();
    auto state = freshState();
    const ReadResult r = readText(*state, c.content);
    EXPECT_EQ(times(*state), c.times);
    EXPECT_EQ(r.frames, c.linesTaken);
}

// ShortLines counts two lines and makes no record. A byte-order mark is dropped only at the very
// start of the content. On a later line it spoils that line, so only L3 makes a record, while both
// lines are still counted.
INSTANTIATE_TEST_SUITE_P(
    Files, SatnogsLines,
    ::testing::Values(
        LinesCase{"CrLf", L1 + "\r\n" + L2 + "\r\n" + L3 + "\r\n", {kT3, kT1}, 3},
        LinesCase{"Lf", L1 + "\n" + L2 + "\n" + L3 + "\n", {kT3, kT1}, 3},
        LinesCase{"Mixed", L1 + "\r\n" + L2 + "\n" + L3 + "\r\n", {kT3, kT1}, 3},
        LinesCase{"LastLineWithoutEnd", L1 + "\r\n" + L2 + "\r\n" + L3, {kT3, kT1}, 3},
        LinesCase{"SingleLineWithoutEnd", L1, {kT1}, 1}, LinesCase{"Empty", "", {}, 0},
        LinesCase{"ShortLines", "2026\r\nabc|\r\n", {}, 2},
        // An editor's byte-order mark must not cost the first line (the newest frame).
        LinesCase{"ByteOrderMark", "\xEF\xBB\xBF" + L1 + "\r\n" + L2 + "\r\n" + L3 + "\r\n", {kT3, kT1}, 3},
        LinesCase{"ByteOrderMarkSingleLine", "\xEF\xBB\xBF" + L1, {kT1}, 1},
        LinesCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", {}, 0},
        LinesCase{"ByteOrderMarkNotAtStart", L3 + "\r\n\xEF\xBB\xBF" + L1 + "\r\n", {kT3}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares each stored value with values worked out straight from the frame bytes. Record 1 is b,
// the file's second line, because that line is read first.
TEST(SatnogsLines, FileValuesMatchTheBytes) {
    test::TempDir dir;
    const auto a = beacon(11, 140), b = beacon(22, 200);
    test::writeFile(dir / "pass.csv", line("2026-06-09 10:00:01", test::hexText(a)) + "\r\n" +
                                          line("2026-06-09 10:00:02", test::hexText(b)) + "\r\n");
    auto state = freshState();
    const ReadResult r = test::loadWithDump(*state, dir / "pass.csv", dir / "dump.txt").read;
    EXPECT_TRUE(r.opened);
    ASSERT_EQ(state->store.recordCount(), 2);
    const auto refB = test::referenceFields(test::positionsOf(b));
    const auto refA = test::referenceFields(test::positionsOf(a));
    for (int f = 0; f < kValueCount; ++f) {
        EXPECT_EQ(state->store.record(1).values[static_cast<std::size_t>(f)],
                  refB[static_cast<std::size_t>(f)].value());
        EXPECT_EQ(state->store.record(2).values[static_cast<std::size_t>(f)],
                  refA[static_cast<std::size_t>(f)].value());
    }
    // The last decoded line is the file's first: its data text opens the dump.
    EXPECT_EQ(test::crlfLines(test::readFile(dir / "dump.txt"))[0], test::hexText(a));
}

// Each data text comes close to the header but misses it: a changed last digit, a copy one digit
// short, and a non-hex letter. None of them may make a record, yet the line's time still becomes
// the timestamp in force.
TEST(SatnogsHeader, OnlyTheExactHeaderMakesABeacon) {
    std::string changed = test::hexText(beacon(5));
    changed[53] = '1';  // last header digit
    const std::string shortData = kHeader.substr(0, 53);
    std::string notHex = test::hexText(beacon(5));
    notHex[1] = 'r';  // 'R' folded is no 'B' nor a digit: letter case folding is for hex digits only
    for (const std::string& data : {changed, shortData, notHex}) {
        auto state = freshState();
        readText(*state, line("2026-06-09 10:00:09", data) + "\r\n");
        EXPECT_EQ(state->store.recordCount(), 0) << data;
        EXPECT_EQ(state->load.timestampText, "2026-06-09 10:00:09 UTC");  // still taken for its time
    }
}

// Hex digits in any letter case give the same values and mask as upper case. The stored frame text
// keeps the line's own case.
TEST(SatnogsHeader, LowerAndMixedCaseHexDecodeAsUppercase) {
    const std::string upper = test::hexText(beacon(0xA5B4));
    std::string lower = upper, mixed = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
    auto reference = freshState();
    readText(*reference, line("2026-06-09 10:00:09", upper) + "\r\n");
    ASSERT_EQ(reference->store.recordCount(), 1);
    for (const std::string& data : {lower, mixed}) {
        auto state = freshState();
        readText(*state, line("2026-06-09 10:00:09", data) + "\r\n");
        ASSERT_EQ(state->store.recordCount(), 1) << data;
        EXPECT_EQ(state->store.record(1).values, reference->store.record(1).values);
        EXPECT_EQ(state->store.record(1).mask, reference->store.record(1).mask);
        // beacon(n) puts n where the first value is read, so 0xA5B4 shows the digits were read
        // correctly.
        EXPECT_EQ(state->store.record(1).values[0], 0xA5B4);
        EXPECT_EQ(state->lastDecode.frameHex, data);  // the dump shows the line as it is
    }
}

TEST(SatnogsHeader, SeparatorIsNotExamined) {
    // Any one of these characters between time and data gives the same record.
    for (char sep : {'|', ',', ' ', ';'}) {
        auto state = freshState();
        readText(*state, line("2026-06-09 10:00:01", test::hexText(beacon(9)), sep));
        ASSERT_EQ(state->store.recordCount(), 1) << sep;
        EXPECT_EQ(state->store.record(1).values[0], 9);
    }
}

// The current export form adds the observation and the station after the
// frame; a time may carry fractions or a zone. The frame is the frame field
// alone, and the observer learns the station.
TEST(SatnogsExportForms, TheFrameFieldAloneAndTheStationThatHeardIt) {
    // Cases run from a bare time and frame to the form with observation and station fields. An
    // empty station field gives an empty string, while no station field at all gives nullopt. A
    // quoted station may hold '|' and doubled quotes. A T time keeps its T in the record's time.
    // Fractions and Z are dropped from the record's time, and an offset is moved back to UTC.
    const auto b = beacon(42);
    const std::string hex = test::hexText(b);
    const struct {
        std::string line;
        std::string time;
        std::optional<std::string> heardBy;
    } cases[] = {
        {"2026-06-09 10:00:01|" + hex, "2026-06-09 10:00:01 UTC", std::nullopt},
        {"2026-06-09 10:00:01|" + hex + "|7401231|N0CALL-JO21", "2026-06-09 10:00:01 UTC", "N0CALL-JO21"},
        {"2026-06-09 10:00:01|" + hex + "||N0CALL-JO21", "2026-06-09 10:00:01 UTC", "N0CALL-JO21"},
        {"2026-06-09 10:00:01|" + hex + "|7401231|", "2026-06-09 10:00:01 UTC", ""},
        {"2026-06-09 10:00:01|" + hex + "|7401231|\"OK|1 \"\"x\"\"-JO21\"", "2026-06-09 10:00:01 UTC",
         "OK|1 \"x\"-JO21"},
        {"2026-06-09 10:00:01," + hex + "|7401231|N0CALL-JO21", "2026-06-09 10:00:01 UTC", "N0CALL-JO21"},
        {"2026-06-09T10:00:01|" + hex + "|7401231|N0CALL-JO21", "2026-06-09T10:00:01 UTC", "N0CALL-JO21"},
        {"2026-06-09T10:00:01.250Z|" + hex + "|7401231|N0CALL-JO21", "2026-06-09 10:00:01 UTC",
         "N0CALL-JO21"},
        {"2026-06-09 12:00:01.5+02:00|" + hex, "2026-06-09 10:00:01 UTC", std::nullopt},
    };
    for (const auto& c : cases) {
        auto state = freshState();
        std::vector<std::uint8_t> heard;
        std::optional<std::string> station;
        // Copies the event's frame and station, since the test does not rely on the event
        // outliving the call.
        const BeaconObserver watch = [&](const BeaconEvent& ev) {
            heard.assign(ev.ax25.begin(), ev.ax25.end());
            station = ev.heardBy ? std::optional<std::string>(*ev.heardBy) : std::nullopt;
        };
        ReadResult r;
        readSatnogsText(*state, c.line + "\r\n", r, &watch);
        ASSERT_EQ(state->store.recordCount(), 1) << c.line;
        EXPECT_EQ(heard, b) << c.line;
        // The frame text is the frame field alone, without the fields that follow it.
        EXPECT_EQ(state->lastDecode.frameHex, hex) << c.line;
        EXPECT_EQ(state->store.record(1).time, c.time) << c.line;
        EXPECT_EQ(station, c.heardBy) << c.line;
    }
}

// A header-only frame read after a long one must show zeros past position 28. No bytes of the
// earlier frame may stay behind in the positions, the values or the mask.
TEST(SatnogsFrame, HeaderOnlyLineReadsZeroBeyondTheHeader) {
    auto state = freshState();
    readText(*state, L1 + "\r\n");  // a long frame first
    readText(*state, line("2026-06-09 11:00:00", kHeader) + "\r\n");
    ASSERT_EQ(state->store.recordCount(), 2);
    const auto header = beacon(0);
    for (int p = 2; p <= 28; ++p) EXPECT_EQ(lastAt(*state, p), header[static_cast<std::size_t>(p - 2)]) << p;
    for (int p = 29; p <= 512; ++p) ASSERT_EQ(lastAt(*state, p), 0) << p;
    const BeaconRecord& rec = state->store.record(2);
    for (double v : rec.values) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(rec.mask, "70 06 A8 25 18 00 40 00 00 00 ");
    EXPECT_EQ(rec.route, "QX4TLM -> QY07GS");
    EXPECT_EQ(rec.time, "2026-06-09 11:00:00 UTC");
}

// A lone final digit is read as a byte on its own, so "C" becomes 0x0C. Each pair is read like
// parseHexNumber, which stops at the first non-hex digit: "1G" is 1 and "G1" is 0. The first value
// is position 29 plus 256 times position 30: 0xAB + 0x0C * 256.
TEST(SatnogsFrame, OddLengthAndNonHexDigits) {
    auto state = freshState();
    // "AB" then a lone "C": position 29 = 0xAB, position 30 = 0x0C.
    readText(*state, line("2026-06-09 11:00:00", kHeader + "ABC"));
    EXPECT_EQ(lastAt(*state, 29), 0xAB);
    EXPECT_EQ(lastAt(*state, 30), 0x0C);
    EXPECT_EQ(lastAt(*state, 31), 0);
    EXPECT_EQ(state->store.record(1).values[0], 0xAB + 0x0C * 256);

    // "1G" reads 1, "G1" reads 0, "7f" reads 0x7F.
    readText(*state, line("2026-06-09 11:00:00", kHeader + "1GG17f"));
    EXPECT_EQ(lastAt(*state, 29), 1);
    EXPECT_EQ(lastAt(*state, 30), 0);
    EXPECT_EQ(lastAt(*state, 31), 0x7F);
    EXPECT_EQ(state->store.record(2).values[0], 1);
    // 0x7F has bit 7 clear and bit 0 set, so these values read 0 and 1.
    EXPECT_EQ(state->store.record(2).values[1], 0);  // position 31 bit 7
    EXPECT_EQ(state->store.record(2).values[8], 1);  // position 31 bit 0
}

TEST(SatnogsFrame, A1024CharacterDataTextFillsPositions2To512) {
    // Bytes from index 130 take their own index, so a shifted or repeated position would show as a
    // mismatch.
    std::vector<std::uint8_t> ax = beacon(77, 512);
    for (std::size_t i = 130; i < ax.size(); ++i) ax[i] = static_cast<std::uint8_t>(i);
    const std::string data = test::hexText(ax);
    ASSERT_EQ(data.size(), 1024u);
    auto state = freshState();
    readText(*state, line("2026-06-09 11:00:00", data) + "\r\n");
    ASSERT_EQ(state->store.recordCount(), 1);
    for (int p = 2; p <= 512; ++p) ASSERT_EQ(lastAt(*state, p), ax[static_cast<std::size_t>(p - 2)]) << p;
    EXPECT_EQ(state->lastDecode.frameHex, data);
    EXPECT_EQ(state->store.record(1).values[0], 77);
}

TEST(SatnogsRecordLimit, TheFirstLinesOfTheFileAreTheOnesSkipped) {
    std::string content;
    for (int i = 0; i < 20005; ++i) content += line(synth::dateTimeText(1781000000 + i), kHeader) + "\n";
    auto state = freshState();
    const ReadResult r = readText(*state, content);
    EXPECT_EQ(state->store.recordCount(), 20000);
    EXPECT_EQ(r.skipped, 5u);
    EXPECT_EQ(state->store.skippedBeacons(), 5u);
    EXPECT_EQ(state->store.record(1).time, synth::dateTimeText(1781000000 + 20004) + " UTC");
    EXPECT_EQ(state->store.record(20000).time, synth::dateTimeText(1781000000 + 5) + " UTC");
}

struct HexCase {
    const char* text;
    std::int32_t value;
};
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseHexNumber : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexNumber, Reads) {
    EXPECT_EQ(parseHexNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// 0x, 0X, &H and &h prefixes are taken; a prefix with no digits gives 0; leading space or a stray
// letter gives 0. Eight digits fill a 32-bit int, so FFFFFFFF reads as -1, and nine digits give 0.
INSTANTIATE_TEST_SUITE_P(Texts, ParseHexNumber,
                         ::testing::Values(HexCase{"7F", 127}, HexCase{"f0", 240}, HexCase{"1G", 1},
                                           HexCase{"G1", 0}, HexCase{"F", 15}, HexCase{"", 0},
                                           HexCase{"00", 0}, HexCase{"ff", 255}, HexCase{"0x1A", 26},
                                           HexCase{"0X1a", 26}, HexCase{"&H7f", 127}, HexCase{"&hFF", 255},
                                           HexCase{"0x", 0}, HexCase{"&H", 0}, HexCase{"0xG", 0},
                                           HexCase{" 7", 0}, HexCase{"x1", 0}, HexCase{"&1", 0},
                                           HexCase{"0x0x1", 0}, HexCase{"7FFFFFFF", 2147483647},
                                           HexCase{"FFFFFFFF", -1}, HexCase{"100000000", 0}));

}  // namespace
}  // namespace orlisk
