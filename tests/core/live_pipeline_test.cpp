// The live frame pipeline without sockets: chunking, the time of a frame,
// KISS ports and command types, partial and oversized frames, the beacon-frame
// hook, and the capture, which must give the live CSV lines byte for byte
// when it is loaded as a KISS log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/exports.h"
#include "intake/beacon_intake.h"
#include "intake/intake.h"
#include "live/capture_writer.h"
#include "live/live_pipeline.h"
#include "test_util.h"

namespace orlisk {
namespace {

using live::LivePipeline;
using test::beacon;

constexpr std::int64_t kT0 = 1781000000123;  // 2026-06-09 10:13:20.123 UTC

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string binaryStamp(std::int64_t ms) {
    const auto f = LivePipeline::stampFrameFor(ms);
    return test::kissFrame(f[0], std::vector<std::uint8_t>(f.begin() + 1, f.end()));
}

std::string textStamp(std::int64_t secs) {
    const std::string t = synth::dateTimeText(secs);
    return test::kissFrame(0, std::vector<std::uint8_t>(t.begin(), t.end()));
}

// Records as the intake tells of them, and the CSV lines orlisk-cli would write.
struct Collected {
    std::vector<BeaconRecord> records;
    std::string csv;
};

struct Harness {
    Harness() {
        state = test::freshState();
        appendCsvHeader(got.csv, state->catalogue);
        intake = std::make_unique<BeaconIntake>(*state, &observer);
        pipeline = std::make_unique<LivePipeline>(*intake);
    }
    void push(const std::string& bytes, std::int64_t now) { pipeline->push(bytesOf(bytes), now); }
    std::vector<double> runtimes() const {
        std::vector<double> v;
        for (const auto& r : got.records) v.push_back(r.values[0]);
        return v;
    }
    std::unique_ptr<AppState> state;
    Collected got;
    // Told of every beacon after it was collected.
    BeaconObserver also;
    const BeaconObserver observer = [this](const BeaconEvent& e) {
        got.records.push_back(e.record);
        appendCsvRecord(got.csv, e.record, NumberFormat{'.'});
        if (also) also(e);
    };
    std::unique_ptr<BeaconIntake> intake;
    std::unique_ptr<LivePipeline> pipeline;
};

// Other stations, time stamps of both kinds, beacons holding FEND and FESC
// bytes, an empty frame and bytes between frames.
std::string mixedStream() {
    std::string s = "junk";
    s += test::kissFrame(0, std::vector<std::uint8_t>(40, 0x41));
    s += test::kissFrame(0, beacon(1));
    auto b2 = beacon(2);
    b2[60] = 0xC0;
    b2[61] = 0xDB;
    s += test::kissFrame(0x10, b2);  // KISS port 1
    s += textStamp(1781000500);
    s += test::kissFrame(0, beacon(3));
    s += std::string(2, static_cast<char>(0xC0));
    s += binaryStamp(1781000600000);
    s += test::kissFrame(0x20, beacon(4));
    s += test::kissFrame(0x01, beacon(5));  // a stray command byte: still a beacon
    s += test::kissFrame(0x01, {0x20});     // TXDELAY: TNC control, not traffic
    auto other = beacon(50);
    other[8] = 0x82;  // another station's frame of the same shape
    s += test::kissFrame(0, other);
    s += test::kissFrame(0, beacon(6));
    return s;
}

TEST(LivePipeline, AnyChunkingGivesTheSameRecords) {
    const std::string stream = mixedStream();
    Harness whole;
    whole.push(stream, kT0);
    EXPECT_EQ(whole.runtimes(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(whole.pipeline->counters().frames, 11u);
    EXPECT_EQ(whole.pipeline->counters().ignored, 1u);
    EXPECT_EQ(whole.pipeline->counters().timestamps, 2u);
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 333u}) {
        SCOPED_TRACE(chunk);
        Harness h;
        for (std::size_t i = 0; i < stream.size(); i += chunk) h.push(stream.substr(i, chunk), kT0);
        EXPECT_EQ(h.got.csv, whole.got.csv);
        EXPECT_EQ(h.pipeline->counters().frames, whole.pipeline->counters().frames);
    }
}

TEST(LivePipeline, TimeIsReceptionTimeUntilTheStreamCarriesItsOwn) {
    Harness h;
    h.push(test::kissFrame(0, beacon(1)), kT0);
    h.push(test::kissFrame(0, beacon(2)), kT0 + 61000);
    h.push(binaryStamp(1700000000000) + test::kissFrame(0, beacon(3)), kT0 + 62000);
    h.push(test::kissFrame(0, beacon(4)), kT0 + 63000);  // still the stream's time
    h.pipeline->reset();                                 // a new connection forgets it
    h.push(test::kissFrame(0, beacon(5)), kT0 + 64000);
    std::vector<std::string> times;
    for (const auto& r : h.got.records) times.push_back(r.time);
    EXPECT_EQ(times, (std::vector<std::string>{"2026-06-09 10:13:20 UTC", "2026-06-09 10:14:21 UTC",
                                               "2023-11-14 22:13:20 UTC", "2023-11-14 22:13:20 UTC",
                                               "2026-06-09 10:14:24 UTC"}));
    EXPECT_EQ(live::receptionTimeText(kT0), "2026-06-09 10:13:20");
}

TEST(LivePipeline, APartialFrameIsNeverDecoded) {
    auto b = beacon(7);
    b[50] = 0xC0;
    const std::string frame = test::kissFrame(0, b);
    // Cut inside the frame, and between FESC and its second byte.
    const std::size_t fesc = frame.find(static_cast<char>(0xDB), 1);
    ASSERT_NE(fesc, std::string::npos) << "the beacon should hold an escape";
    for (std::size_t cut : {std::size_t{60}, fesc + 1}) {
        SCOPED_TRACE(cut);
        Harness h;
        h.push(frame.substr(0, cut), kT0);
        h.pipeline->reset();
        // The rest of the old frame arrives on the new connection, then a whole frame.
        h.push(frame.substr(cut) + test::kissFrame(0, beacon(8)), kT0);
        EXPECT_EQ(h.runtimes(), (std::vector<double>{8}));
        EXPECT_EQ(h.pipeline->counters().dropped, 1u);
    }
}

TEST(LivePipeline, OversizedFramesAreDroppedAndTheStreamGoesOn) {
    Harness h;
    auto huge = beacon(1);
    huge.resize(LivePipeline::kMaxFrame + 10, 0x55);
    std::string s = test::kissFrame(0, huge) + test::kissFrame(0, beacon(2));
    s += std::string(1, static_cast<char>(0xC0)) + std::string(3 << 20, 'x');  // endless, no FEND
    s += test::kissFrame(0, beacon(3));
    for (std::size_t i = 0; i < s.size(); i += 65536) h.push(s.substr(i, 65536), kT0);
    EXPECT_EQ(h.runtimes(), (std::vector<double>{2, 3}));
    EXPECT_EQ(h.pipeline->counters().oversized, 2u);
}

TEST(LivePipeline, EveryBeaconFrameRaisesOneEventWithItsAx25Bytes) {
    Harness h;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::int64_t> times;
    std::vector<double> recordRuntimes;
    h.also = [&](const BeaconEvent& e) {
        frames.emplace_back(e.ax25.begin(), e.ax25.end());
        times.push_back(e.receivedMs.value_or(-1));
        recordRuntimes.push_back(e.record.values[0]);
    };
    h.push(test::kissFrame(0, beacon(1)) + test::kissFrame(0, std::vector<std::uint8_t>(30, 1)), kT0);
    h.push(binaryStamp(1700000000000) + test::kissFrame(0x30, beacon(2)), kT0 + 5);
    EXPECT_EQ(frames, (std::vector<std::vector<std::uint8_t>>{beacon(1), beacon(2)}));
    EXPECT_EQ(times, (std::vector<std::int64_t>{kT0, kT0 + 5}));
    EXPECT_EQ(recordRuntimes, (std::vector<double>{1, 2}));
}

// A stream that starts with its own time, so that reception time plays no
// part: every command byte and port, both kinds of time stamp (also under a
// command other than the gr-satellites one), other stations, TNC control
// frames and traffic. The file reader and the live pipeline must make the
// same records of it.
TEST(LivePipeline, GivesTheRecordsTheFileReaderGivesForTheSameBytes) {
    std::string s = textStamp(1781000100);
    std::vector<double> expected;
    for (std::uint8_t command : {0x00, 0x01, 0x06, 0x09, 0x0F, 0x10, 0x21, 0xFF}) {
        const auto runtime = static_cast<std::uint16_t>(100 + command);
        s += test::kissFrame(command, beacon(runtime));
        expected.push_back(runtime);
        s += test::kissFrame(command, {0x05});  // control, or one byte of traffic
    }
    s += binaryStamp(1781000200000);
    const std::string text = synth::dateTimeText(1781000300);
    s += test::kissFrame(0x05, std::vector<std::uint8_t>(text.begin(), text.end()));
    s += test::kissFrame(0x03, beacon(7));
    auto other = beacon(8);
    other[9] = 0x84;
    s += test::kissFrame(0x01, other) + mixedStream();
    for (double r : {7, 1, 2, 3, 4, 5, 6}) expected.push_back(r);

    Harness live;
    live.push(s, kT0);
    auto file = test::freshState();
    ReadResult r;
    readKissBytes(*file, s, r);
    EXPECT_EQ(live.runtimes(), expected);
    EXPECT_EQ(buildCsvExport(*file, NumberFormat{'.'}), live.got.csv);
    EXPECT_EQ(r.timeStamps, live.pipeline->counters().timestamps);
}

TEST(LivePipeline, TheCaptureReproducesTheLiveCsvByteForByte) {
    test::TempDir dir;
    live::CaptureWriter capture;
    ASSERT_TRUE(capture.openNew(dir.path(), kT0)) << capture.error();
    EXPECT_EQ(capture.path(), dir / "orlisk-20260609-101320.kss");

    Harness h;
    h.pipeline->setCapture(&capture);
    const std::string stream = mixedStream();
    // Two connections, frames arriving at different times.
    for (std::size_t i = 0; i < stream.size(); i += 97) h.push(stream.substr(i, 97), kT0 + 1000 * i);
    h.pipeline->reset();
    h.push(test::kissFrame(0, beacon(9)) + textStamp(1781009999) + test::kissFrame(0, beacon(10)),
           kT0 + 99999);
    capture.close();
    ASSERT_EQ(h.got.records.size(), 8u);

    auto loaded = test::freshState();
    ReadResult r;
    readKissBytes(*loaded, test::readFile(capture.path()), r);
    EXPECT_EQ(buildCsvExport(*loaded, NumberFormat{'.'}), h.got.csv);
    EXPECT_EQ(r.frames, 2 * capture.framesWritten());

    // A second capture in the same second gets a name of its own.
    live::CaptureWriter second;
    ASSERT_TRUE(second.openNew(dir.path(), kT0 + 500));
    EXPECT_EQ(second.path(), dir / "orlisk-20260609-101320-2.kss");
}

TEST(CaptureWriter, AppendsToAnExistingFileAndRefusesWhatIsNoFile) {
    test::TempDir dir;
    test::writeFile(dir / "old.kss", "kept");
    {
        live::CaptureWriter c;
        ASSERT_TRUE(c.open(dir / "old.kss"));
        const std::vector<std::uint8_t> f{0x00, 0xC0, 0x41};
        ASSERT_TRUE(c.append(LivePipeline::stampFrameFor(0), f));
    }
    const std::string content = test::readFile(dir / "old.kss");
    EXPECT_EQ(content.substr(0, 4), "kept");
    EXPECT_EQ(content.substr(content.size() - 6), std::string("\xC0\x00\xDB\xDC\x41\xC0", 6));

    live::CaptureWriter c;
    EXPECT_FALSE(c.open(dir.path()));
    EXPECT_FALSE(c.error().empty());
    EXPECT_FALSE(c.open(dir / "missing/x.kss"));
    EXPECT_NE(c.error().find("missing/x.kss"), std::string::npos) << c.error();
}

}  // namespace
}  // namespace orlisk
