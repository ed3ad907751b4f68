// The KISS log reader: framing, escapes, frame lengths, time stamps, bytes of
// earlier frames, reading across read blocks and files, and the record limit.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

#include "decode/decoder.h"
#include "intake/beacon_intake.h"
#include "intake/intake.h"
#include "intake/kiss_deframer.h"
#include "live/live_pipeline.h"
#include "model/state.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::beacon;
using test::freshState;
using test::runtimes;
using test::textStamp;

// Drives the KISS log reader from raw bytes to stored records. KissDeframer splits a byte stream
// at FEND (0xC0, held in F) and undoes FESC escapes. It hands each KissFrame, with its kept bytes
// and full length, to a sink. push takes the stream in any chunking, and finish delivers a frame
// that the stream ends inside. readKissBytes and readKissLog pass frames through it into an
// AppState: frames longer than 100 bytes that decode as beacons become store records numbered from
// 1, time stamp frames set the time of the beacons after them, and lastDecode keeps the latest
// beacon. initCatalogue starts a new load in which records are numbered from 1 again.
constexpr char F = static_cast<char>(0xC0);

// A frame's escaped bytes without its FENDs.
std::string body(const std::vector<std::uint8_t>& ax25, std::uint8_t command = 0) {
    // test::kissFrame gives a frame with a FEND at each end. Stripping both leaves the escaped
    // command byte and payload, so a test can choose how frames share their FENDs.
    const std::string f = test::kissFrame(command, ax25);
    return f.substr(1, f.size() - 2);
}

// readKissBytes fills a ReadResult passed by reference; this wrapper returns it.
ReadResult readBytes(AppState& state, std::string_view bytes) {
    ReadResult r;
    readKissBytes(state, bytes, r);
    return r;
}

// The frames the deframer delivers for a stream pushed in chunks of `chunk`
// bytes (0: whole), the file rule at its end: bytes and full length of each.
struct Deframed {
    std::vector<std::uint8_t> bytes;
    std::uint64_t length;
    bool operator==(const Deframed&) const = default;
};
std::vector<Deframed> deframe(std::string_view stream, std::size_t chunk = 0,
                              std::size_t maxKept = KissDeframer::kDefaultMaxKept) {
    std::vector<Deframed> out;
    KissDeframer d(maxKept);
    auto sink = [&](const KissFrame& f) { out.push_back({{f.bytes.begin(), f.bytes.end()}, f.length}); };
    const auto* p = reinterpret_cast<const std::uint8_t*>(stream.data());
    // Chunk 0 becomes a size larger than the stream, so the loop pushes the stream in one piece.
    // An empty stream is never pushed, and only finish runs.
    if (chunk == 0) chunk = stream.size() + 1;
    for (std::size_t at = 0; at < stream.size(); at += chunk)
        d.push(std::span(p + at, std::min(chunk, stream.size() - at)), sink);
    // finish delivers a frame that the stream ends inside, which is the rule for the end of a
    // file.
    d.finish(sink);
    return out;
}

// One stream for the reader: the runtimes of the beacons it must store, in order, and the number
// of frames it must count, which includes frames that are not beacons.
struct FramingCase {
    const char* name;
    std::string stream;
    std::vector<double> runtimes;
    std::uint64_t frames;
};
void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.name;
}

class KissFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(KissFraming, YieldsTheFrames) {
    const FramingCase& c = GetParam();
    auto state = freshState();
    const ReadResult r = readBytes(*state, c.stream);
    EXPECT_EQ(runtimes(*state), c.runtimes);
    EXPECT_EQ(r.frames, c.frames);
    // Each expected runtime is one beacon, so the beacon count must equal their number.
    EXPECT_EQ(r.beacons, c.runtimes.size());
}

// beacon(n) decodes to a record whose first value, the runtime, is n, so A, B and C show up as
// runtimes 1, 2 and 3.
const std::string A = body(beacon(1)), B = body(beacon(2)), C = body(beacon(3));

// Adjacent FENDs make no frame. Bytes before the first FEND, or in a stream with no FEND at all,
// are dropped. A last frame with no closing FEND is still read. "other traffic" between FENDs
// counts as a frame (3 frames) but not as a beacon (2 beacons).
INSTANTIATE_TEST_SUITE_P(
    Streams, KissFraming,
    ::testing::Values(FramingCase{"OwnFendsEach", F + A + F + F + B + F, {1, 2}, 2},
                      FramingCase{"SharedFends", F + A + F + B + F + C + F, {1, 2, 3}, 3},
                      FramingCase{"BytesBeforeFirstFend", "junk bytes" + (F + A + F + B + F), {1, 2}, 2},
                      FramingCase{"FinalFrameWithoutFend", F + A + F + B, {1, 2}, 2},
                      FramingCase{"EmptyFramesLeaveNoTrace",
                                  std::string(3, F) + A + std::string(3, F) + B + F + F,
                                  {1, 2},
                                  2},
                      FramingCase{"NoFendAtAll", A + B, {}, 0},
                      FramingCase{"OnlyFends", std::string(5, F), {}, 0}, FramingCase{"Empty", "", {}, 0},
                      FramingCase{"OtherTrafficBetween", F + A + F + "other traffic" + F + B + F, {1, 2}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// An escape sequence as it stands in the file and the bytes it must become, placed at positions 29
// onward of a beacon-sized frame.
struct EscapeCase {
    const char* name;
    std::vector<std::uint8_t> raw;        // as they stand in the file
    std::vector<std::uint8_t> unescaped;  // what positions 29.. receive
};
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class KissEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(KissEscapes, AreUndoneOnceWhateverTheChunks) {
    const EscapeCase& c = GetParam();
    std::vector<std::uint8_t> head = beacon(0);
    head.resize(27);  // positions 2..28: header and mask
    // F and a zero command byte open the frame, and head then fills offsets 2 to 28, so the raw
    // bytes start at stream offset 29.
    std::string stream = F + std::string(1, '\0');
    stream.append(head.begin(), head.end());
    stream.append(c.raw.begin(), c.raw.end());
    // The 80 padding bytes keep the frame above 100 bytes whatever the escapes shrink to, at least
    // 1 + 27 + 1 + 80 = 109, so the reader takes the frame as a beacon.
    stream.append(80, 'P');
    stream += F;

    std::vector<std::uint8_t> expected = head;
    // The deframer keeps the command byte as the first byte of a frame, so the expectation starts
    // with it.
    expected.insert(expected.begin(), std::uint8_t{0});
    expected.insert(expected.end(), c.unescaped.begin(), c.unescaped.end());
    expected.insert(expected.end(), 80, 'P');
    // In the chunking loop below, chunks of 29 and 30 end the first push just before and just
    // inside the escape pair at offset 29, and 31 ends it right after that pair.
    const std::vector<Deframed> whole = deframe(stream);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].bytes, expected);
    // Nothing is cut at this size, so the full length equals the number of bytes kept.
    EXPECT_EQ(whole[0].length, expected.size());
    // Chunk boundaries anywhere, inside the escape pairs too, change nothing.
    for (std::size_t chunk : {1, 2, 3, 28, 29, 30, 31}) EXPECT_EQ(deframe(stream, chunk), whole) << chunk;

    // Through the reader, the unescaped bytes are what the beacon is decoded from.
    auto state = freshState();
    readBytes(*state, stream);
    ASSERT_EQ(state->store.recordCount(), 1);
    // lastDecode.ax25 is the frame without its command byte.
    EXPECT_EQ(state->lastDecode.ax25, std::vector<std::uint8_t>(expected.begin() + 1, expected.end()));
}

// Unescaping is one pass: DB DC becomes C0, DB DD becomes DB, and a byte produced this way is not
// read again, so the DC after it stays DC. A FESC followed by any other byte is kept, and that
// byte is read afresh. That is why DB DB DC gives DB C0 and DB 41 stays as it is. DC and DD on
// their own are plain bytes.
INSTANTIATE_TEST_SUITE_P(Pairs, KissEscapes,
                         ::testing::Values(EscapeCase{"EscapedFend", {0xDB, 0xDC}, {0xC0}},
                                           EscapeCase{"EscapedFesc", {0xDB, 0xDD}, {0xDB}},
                                           EscapeCase{
                                               "ResultNotLookedAtAgain", {0xDB, 0xDD, 0xDC}, {0xDB, 0xDC}},
                                           EscapeCase{"UnknownPairKeepsBoth", {0xDB, 0x41}, {0xDB, 0x41}},
                                           EscapeCase{"FescBeforeAPair", {0xDB, 0xDB, 0xDC}, {0xDB, 0xC0}},
                                           EscapeCase{"TwoPairs", {0xDB, 0xDC, 0xDB, 0xDD}, {0xC0, 0xDB}},
                                           EscapeCase{"LoneTransposeBytes", {0xDC, 0xDD}, {0xDC, 0xDD}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FESC that is the last byte before the closing FEND, or before the end of the stream, is kept
// as a byte. The frame is the command byte, A to J and DB: 12 bytes, with J at index 10. A chunk
// of 12 leaves the DB alone at the start of the second push.
TEST(KissEscapes, FescEndingAFrameStays) {
    for (const std::string& tail : {std::string(1, F), std::string()}) {  // closed, and cut by the end
        const std::string stream = F + std::string(1, '\0') + "ABCDEFGHIJ" + static_cast<char>(0xDB) + tail;
        for (std::size_t chunk : {0, 1, 11, 12}) {
            const auto frames = deframe(stream, chunk);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].length, 12u);
            EXPECT_EQ(frames[0].bytes.back(), 0xDB);
            EXPECT_EQ(frames[0].bytes[10], 'J');
        }
    }
}

// kissLog writes six beacons with two other frames each, and the leading "noise" lies before the
// first FEND.
TEST(KissDeframer, EveryChunkingOfALogGivesTheSameFrames) {
    synth::KissOptions opt;
    opt.beacons = 6;
    opt.otherPerBeacon = 2;
    std::string log = "noise" + synth::kissLog(opt);
    // Escapes of every kind, split between chunks below.
    log += F + std::string("\xDB\xDC\xDB\xDD\xDB\x41\xDB") + F + "\xDB\xDB\xDC";
    const auto whole = deframe(log);
    // Going by the options, six beacons and twelve other frames make 18, and the two frames
    // appended here must come on top of them.
    ASSERT_GT(whole.size(), 18u);
    // Every chunk size from 1 to 64, and one of 997, must give exactly the frames of a single
    // push.
    for (std::size_t chunk = 1; chunk <= 64; ++chunk) ASSERT_EQ(deframe(log, chunk), whole) << chunk;
    ASSERT_EQ(deframe(log, 997), whole);
}

// With 600 bytes kept, the first frame holds only the first 600 'x' bytes. Its length still counts
// all 5000 of them plus the C0 its escape pair becomes, giving 5001. The short frame after it is
// unaffected in every chunking.
TEST(KissDeframer, KeepsTheHeadOfALongFrameAndCountsItWhole) {
    const std::string stream = F + std::string(5000, 'x') + "\xDB\xDC" + F + "ab" + F;
    for (std::size_t chunk : {0, 7, 4096}) {
        const auto frames = deframe(stream, chunk, 600);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].length, 5001u);
        EXPECT_EQ(frames[0].bytes, std::vector<std::uint8_t>(600, 'x'));
        EXPECT_EQ(frames[1].bytes, (std::vector<std::uint8_t>{'a', 'b'}));
    }
}

// reset drops the partial frame together with its pending FESC, then skips bytes until a FEND. So
// "\xDCtail" is neither unescaped nor delivered, and only the next frame, "XB", arrives.
TEST(KissDeframer, ResetDropsAPartialFrameAndWaitsForTheNextFend) {
    KissDeframer d;
    std::vector<std::string> got;
    auto sink = [&](const KissFrame& f) { got.emplace_back(f.bytes.begin(), f.bytes.end()); };
    const std::string first = F + std::string("Xpartial\xDB");
    d.push(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()), sink);
    d.reset();
    const std::string next = std::string("\xDCtail") + F + "XB" + F;
    d.push(std::span(reinterpret_cast<const std::uint8_t*>(next.data()), next.size()), sink);
    EXPECT_EQ(got, std::vector<std::string>{"XB"});
}

TEST(KissEscapes, PairSplitAcrossReadBlocksOfAFile) {
    // The reader reads files in blocks of 1 MiB; put FESC last in the first
    // block and its TFEND first in the second.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // The 'j' filler has no FEND, so it is skipped as bytes before the first frame. Its length
    // places the escape pair for the 0xC0 in beacon(0x12C0) across the block boundary, which the
    // next two asserts confirm.
    std::string log(kBlock - 30, 'j');  // no FEND: skipped
    log += test::kissFrame(0, beacon(0x12C0));
    ASSERT_EQ(static_cast<std::uint8_t>(log[kBlock - 1]), 0xDB);
    ASSERT_EQ(static_cast<std::uint8_t>(log[kBlock]), 0xDC);
    test::TempDir dir;
    test::writeFile(dir / "split.kss", log);
    auto state = freshState();
    IntakeHooks hooks;
    const ReadResult r = readKissLog(*state, dir / "split.kss", hooks);
    ASSERT_EQ(r.beacons, 1u);
    // The runtime reads 0x12C0, which shows the pair was undone across the two blocks.
    EXPECT_EQ(state->store.record(1).values[0], 0x12C0);
    EXPECT_EQ(state->lastDecode.ax25, beacon(0x12C0));
}

// A frame the reader stores as a beacon: fill bytes, the source call at index 7 and 0xFF at index
// 16. Positions count from 1 with the command byte at 1, so index i is position i + 2.
std::vector<std::uint8_t> plainBeacon(std::size_t ax25Length, std::uint8_t fill) {
    std::vector<std::uint8_t> ax(ax25Length, fill);
    std::copy(kOrliskSourceCall.begin(), kOrliskSourceCall.end(), ax.begin() + 7);
    ax[16] = 0xFF;  // position 18
    return ax;
}

TEST(KissFrameLength, OnlyFramesLongerThan100BytesAreBeacons) {
    auto state = freshState();
    // 99 bytes plus the command byte make 100, one byte short of a beacon.
    readBytes(*state, test::kissFrame(0, plainBeacon(99, 0x11)));  // 100 bytes with the command byte
    EXPECT_EQ(state->store.recordCount(), 0);
    readBytes(*state, test::kissFrame(0, plainBeacon(100, 0x11)));  // 101 bytes
    EXPECT_EQ(state->store.recordCount(), 1);
}

TEST(KissFrameLength, LongFramesFillTheBufferAndTheWholeHexText) {
    auto state = freshState();
    // 599 bytes plus the command byte make a 600-byte frame. The pattern i * 7 + 1 gives varied
    // bytes, among them 0xC0 and 0xDB, which the frame carries escaped.
    std::vector<std::uint8_t> ax(599);
    for (std::size_t i = 0; i < ax.size(); ++i) ax[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::copy(kOrliskSourceCall.begin(), kOrliskSourceCall.end(), ax.begin() + 7);
    ax[16] = 0xFF;
    readBytes(*state, test::kissFrame(0, ax));
    ASSERT_EQ(state->store.recordCount(), 1);
    EXPECT_EQ(state->lastDecode.ax25, ax);
    const std::string dump = decodeDumpText(state->lastDecode);
    // The dump's first line, up to its CR, must be the whole ax25 as hex, two digits per byte.
    EXPECT_EQ(dump.substr(0, dump.find('\r')), test::hexText(ax));  // 1,198 digits
}

// 39999 bytes is past 32767, the largest signed 16-bit value, yet the decoded copy still has every
// byte.
TEST(KissFrameLength, FramesBeyond32767BytesAreCountedWhole) {
    auto state = freshState();
    const auto ax = plainBeacon(39999, 0x21);
    readBytes(*state, test::kissFrame(0, ax));
    ASSERT_EQ(state->store.recordCount(), 1);
    EXPECT_EQ(state->lastDecode.ax25.size(), 39999u);
}

// Formats seconds since the epoch as UTC text in the same form as a record's time, to give the
// expected values for binary stamps.
std::string utcText(std::int64_t epochSeconds) {
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Builds a stamp frame carrying ms as big-endian bytes, byte i taking bits 56 - 8i and up. Fewer
// than eight bytes drop the low end, and more add zero bytes after it. The default command is
// 0x09.
std::string binaryStamp(std::uint64_t ms, std::size_t bytes = 8, std::uint8_t command = 0x09) {
    std::vector<std::uint8_t> payload;
    for (std::size_t i = 0; i < bytes; ++i)
        payload.push_back(static_cast<std::uint8_t>(i < 8 ? ms >> (56 - 8 * i) : 0));
    return test::kissFrame(command, payload);
}

struct StampCase {
    const char* name;
    std::string frame;  // what comes before the beacon
    std::string time;   // the beacon's time, without " UTC"
};
void PrintTo(const StampCase& c, std::ostream* os) {
    *os << c.name;
}

// The time text a load already holds. Rows whose frame is not accepted as a stamp must leave this
// time on the beacon.
const std::string kPrevious = "1999-12-31 23:59:59";

class KissTimestamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(KissTimestamps, SetTheTimeOfTheBeaconsAfterThem) {
    const StampCase& c = GetParam();
    auto state = freshState();
    // Preset as though an earlier stamp had been seen in this load.
    state->load.timestampText = kPrevious;
    readBytes(*state, c.frame + test::kissFrame(0, beacon(1)));
    ASSERT_EQ(state->store.recordCount(), 1);
    EXPECT_EQ(state->store.record(1).time, c.time + " UTC");
}

// A text stamp must begin with "YYYY-MM-DD HH:MM:SS" using a space, and anything after it is
// dropped; it is also taken under command 0x10. A binary stamp must be exactly eight bytes under
// command 0x09, and its milliseconds are dropped. A time past the last second of 9999 leaves the
// previous time in place.
INSTANTIATE_TEST_SUITE_P(
    Frames, KissTimestamps,
    ::testing::Values(
        StampCase{"Text2020s", textStamp("2026-06-09 12:34:56"), "2026-06-09 12:34:56"},
        StampCase{"Text2010s", textStamp("2019-01-02 03:04:05"), "2019-01-02 03:04:05"},
        StampCase{"TextWithMore", textStamp("2026-06-09 12:34:56.789 UTC +0000"), "2026-06-09 12:34:56"},
        StampCase{"TextOnOtherPort",
                  test::kissFrame(0x10, {'2', '0', '3', '0', '-', '0', '1', '-', '0', '1', ' ', '0', '0', ':',
                                         '0', '0', ':', '0', '1'}),
                  "2030-01-01 00:00:01"},
        StampCase{"TextNotAtStart", textStamp("x2019-01-01 00:00:00"), kPrevious},
        StampCase{"TextWithT", textStamp("2026-06-09T12:34:56"), kPrevious},
        StampCase{"TextTooShort", textStamp("2026-06-09 12:34"), kPrevious},
        StampCase{"HoldsOnly201", textStamp("abc 201 def"), kPrevious},
        StampCase{"Binary", binaryStamp(1781000000250ULL), utcText(1781000000)},
        StampCase{"BinaryEpoch", binaryStamp(0), "1970-01-01 00:00:00"},
        StampCase{"BinaryLeapDay", binaryStamp(951782400000ULL), utcText(951782400)},
        StampCase{"BinaryFractionDropped", binaryStamp(4102444799999ULL), "2099-12-31 23:59:59"},
        StampCase{"BinaryLastMillisecondOf9999", binaryStamp(253402300799999ULL), "9999-12-31 23:59:59"},
        StampCase{"BinaryPast9999KeepsThePrevious", binaryStamp(253402300800000ULL), kPrevious},
        StampCase{"BinaryAllOnes", binaryStamp(~0ULL), kPrevious},
        StampCase{"BinarySevenBytes", binaryStamp(1781000000250ULL, 7), kPrevious},
        StampCase{"BinaryNineBytes", binaryStamp(1781000000250ULL, 9), kPrevious},
        StampCase{"BinaryOtherCommand", binaryStamp(1781000000250ULL, 8, 0x00), kPrevious},
        StampCase{"NoStamp", "", kPrevious}),
    [](const auto& info) { return std::string(info.param.name); });

// The stamp text is copied at index 130 of a beacon frame. The frame still counts only as a
// beacon, so both records keep the earlier time.
TEST(KissTimestamps, ABeaconIsNeverATimeStamp) {
    auto state = freshState();
    state->load.timestampText = kPrevious;
    auto ax = beacon(1);
    const std::string text = "2019-05-05 05:05:05";
    std::copy(text.begin(), text.end(), ax.begin() + 130);  // past every block
    readBytes(*state, test::kissFrame(0, ax) + test::kissFrame(0, beacon(2)));
    ASSERT_EQ(state->store.recordCount(), 2);
    EXPECT_EQ(state->store.record(1).time, kPrevious + " UTC");
    EXPECT_EQ(state->store.record(2).time, kPrevious + " UTC");
}

// With no stamp ever seen, the time text is empty and the record holds only " UTC".
TEST(KissTimestamps, NoneSeenGivesAnEmptyTime) {
    auto state = freshState();
    readBytes(*state, test::kissFrame(0, beacon(1)));
    EXPECT_EQ(state->store.record(1).time, " UTC");
}

// The stamp at the end of a.kss still applies to the first beacon of b.kss, so the time lives in
// the state across readKissLog calls rather than in one file.
TEST(KissTimestamps, CarryOverToTheNextFileOfTheRun) {
    test::TempDir dir;
    test::writeFile(dir / "a.kss", textStamp("2026-06-09 10:00:00") + test::kissFrame(0, beacon(1)) +
                                       textStamp("2026-06-09 10:05:00"));
    test::writeFile(dir / "b.kss", test::kissFrame(0, beacon(2)) + textStamp("2026-06-09 11:00:00") +
                                       test::kissFrame(0, beacon(3)));
    auto state = freshState();
    IntakeHooks hooks;
    readKissLog(*state, dir / "a.kss", hooks);
    readKissLog(*state, dir / "b.kss", hooks);
    ASSERT_EQ(state->store.recordCount(), 3);
    EXPECT_EQ(state->store.record(1).time, "2026-06-09 10:00:00 UTC");
    EXPECT_EQ(state->store.record(2).time, "2026-06-09 10:05:00 UTC");
    EXPECT_EQ(state->store.record(3).time, "2026-06-09 11:00:00 UTC");
    EXPECT_EQ(runtimes(*state), (std::vector<double>{1, 2, 3}));
}

// A 400-byte frame is followed by a 101-byte one. The second record must match the reference
// fields worked out from the short frame alone, so no byte of the longer frame shows through past
// the short frame's end.
TEST(KissStaleBytes, PositionsBeyondTheFrameReadZero) {
    auto state = freshState();
    const auto longOne = plainBeacon(400, 0x5A);
    const auto short101 = plainBeacon(100, 0x33);
    readBytes(*state, test::kissFrame(0, longOne) + test::kissFrame(0, short101));
    ASSERT_EQ(state->store.recordCount(), 2);
    const auto ref = test::referenceFields(test::positionsOf(short101));
    for (int f = 0; f < kValueCount; ++f)
        EXPECT_EQ(state->store.record(2).values[static_cast<std::size_t>(f)],
                  ref[static_cast<std::size_t>(f)].value())
            << f;
    EXPECT_EQ(state->store.record(2).values[82], 0.0);  // raw magnetometer at 125: beyond the frame
    EXPECT_EQ(state->store.record(2).values[89], 0.0);  // raw sun sensor at 119

    // Nor does a new load see bytes of an earlier one.
    readBytes(*state, test::kissFrame(0, longOne) + textStamp("2026-06-09 12:00:00"));
    initCatalogue(*state);
    readBytes(*state, test::kissFrame(0, short101));
    for (int f = 0; f < kValueCount; ++f)
        EXPECT_EQ(state->store.record(1).values[static_cast<std::size_t>(f)],
                  ref[static_cast<std::size_t>(f)].value());
}

// 25000 beacons arrive against 20000 records: the first 20000 are stored, and the other 5000 are
// counted as skipped in both the result and the store. Runtimes start at 0, so record 20000 holds
// 19999.
TEST(RecordLimit, TwentyThousandRecordsTheRestSkippedAndCounted) {
    std::string log;
    log.reserve(25000 * 170);
    for (int i = 0; i < 25000; ++i) log += test::kissFrame(0, beacon(static_cast<std::uint16_t>(i)));
    auto state = freshState();
    const ReadResult r = readBytes(*state, log);
    EXPECT_EQ(state->store.recordCount(), 20000);
    EXPECT_EQ(r.beacons, 20000u);
    EXPECT_EQ(r.skipped, 5000u);
    EXPECT_EQ(state->store.skippedBeacons(), 5000u);
    EXPECT_EQ(state->store.record(20000).values[0], 19999);

    // A new load starts counting afresh.
    initCatalogue(*state);
    EXPECT_EQ(state->store.skippedBeacons(), 0u);
    readBytes(*state, test::kissFrame(0, beacon(7)));
    // The store starts over too, so the one new beacon is its only record.
    EXPECT_EQ(runtimes(*state), std::vector<double>{7});
}

// Every source puts a beacon into the store the same way: the last stored
// beacon is the last decode, the observer hears of each beacon, and one that
// finds the store full is counted, told with record number 0 and leaves the
// last decode alone.
TEST(BeaconIntake, EverySourceStoresRemembersAndTellsAlike) {
    using Feed = std::function<void(AppState&, const BeaconObserver&, std::uint16_t)>;
    // Three sources, each feeding one beacon with runtime rt and the same stamp time through its
    // own path: a KISS byte stream, a SatNOGS line of time, '|' and hex, and the live pipeline
    // over a BeaconIntake.
    const std::vector<std::pair<const char*, Feed>> sources = {
        {"KISS log",
         [](AppState& s, const BeaconObserver& o, std::uint16_t rt) {
             ReadResult r;
             readKissBytes(s, textStamp("2026-06-09 10:00:00") + test::kissFrame(0, beacon(rt)), r, &o);
         }},
        {"SatNOGS export",
         [](AppState& s, const BeaconObserver& o, std::uint16_t rt) {
             ReadResult r;
             readSatnogsText(s, "2026-06-09 10:00:00|" + test::hexText(beacon(rt)), r, &o);
         }},
        {"live pass",
         [](AppState& s, const BeaconObserver& o, std::uint16_t rt) {
             BeaconIntake intake(s, &o);
             live::LivePipeline pipeline(intake);
             const std::string bytes = textStamp("2026-06-09 10:00:00") + test::kissFrame(0, beacon(rt));
             pipeline.push(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
         }},
    };
    for (const auto& [name, feed] : sources) {
        SCOPED_TRACE(name);
        auto state = freshState();
        std::vector<std::pair<double, int>> told;
        // Collects each report's runtime and record number, and checks that its time text begins
        // with the stamp.
        const BeaconObserver observer = [&](const BeaconEvent& e) {
            told.emplace_back(e.record.values[0], e.recordNumber);
            EXPECT_EQ(e.timeText.substr(0, 19), "2026-06-09 10:00:00");
        };
        feed(*state, observer, 1);
        feed(*state, observer, 2);
        EXPECT_EQ(runtimes(*state), (std::vector<double>{1, 2}));
        EXPECT_EQ(state->store.record(2).time, "2026-06-09 10:00:00 UTC");
        EXPECT_TRUE(state->lastDecode.valid);
        EXPECT_EQ(state->lastDecode.recordNumber, 2);
        EXPECT_EQ(state->lastDecode.ax25, beacon(2));

        // Filling the store to its capacity leaves no room for the third beacon.
        state->store.resize(RecordStore::kCapacity);
        feed(*state, observer, 3);
        // The third beacon is still reported, with record number 0.
        EXPECT_EQ(told, (std::vector<std::pair<double, int>>{{1, 1}, {2, 2}, {3, 0}}));
        EXPECT_EQ(state->store.skippedBeacons(), 1u);
        EXPECT_EQ(state->lastDecode.recordNumber, 2);
        EXPECT_EQ(state->lastDecode.ax25, beacon(2));
    }
}

}  // namespace
}  // namespace orlisk
