// The load run that the window and orlisk-cli share: load order, a file named
// twice, the time stamp at the start of a run, the per-beacon observer, the
// stop between files, and why a file gave no beacon. Also the sender test
// that tells Orlisk beacons from beacon-like frames of other stations.
#include <gtest/gtest.h>

#include <filesystem>

#include "decode/decoder.h"
#include "export/exports.h"
#include "intake/intake.h"
#include "intake/load_run.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::beacon;
using test::freshState;
using test::runtimes;
using test::textStamp;

std::string kissOf(std::initializer_list<std::uint16_t> runtimes) {
    std::string s;
    for (std::uint16_t r : runtimes) s += test::kissFrame(0, beacon(r));
    return s;
}

// A beacon whose source address (AX.25 bytes 7..13) is replaced.
std::vector<std::uint8_t> beaconFrom(std::array<std::uint8_t, 7> source, std::uint16_t runtime = 1) {
    auto ax = beacon(runtime);
    std::copy(source.begin(), source.end(), ax.begin() + 7);
    return ax;
}

TEST(OrliskBeacon, TheSenderMustBeQY07GSWhateverItsSsidByte) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> ax25;
        bool beacon;
    };
    const Case cases[] = {
        {"QY07GS as generated", beacon(1), true},
        {"QY07GS, SSID E1 as Dire Wolf sends it", beaconFrom({0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA6, 0xE1}),
         true},
        {"QY07GS, SSID 60", beaconFrom({0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA6, 0x60}), true},
        {"QY07GT", beaconFrom({0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA8, 0x61}), false},
        {"DL0ABC", beaconFrom({0x88, 0x98, 0x60, 0x82, 0x84, 0x86, 0x61}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> kiss{0};
        kiss.insert(kiss.end(), c.ax25.begin(), c.ax25.end());
        EXPECT_EQ(isOrliskBeacon(kiss), c.beacon);
        auto state = freshState();
        ReadResult r;
        readKissBytes(*state, test::kissFrame(0, c.ax25), r);
        EXPECT_EQ(r.beacons, c.beacon ? 1u : 0u);
        EXPECT_EQ(r.otherStations, c.beacon ? 0u : 1u);  // counted as other traffic
        EXPECT_EQ(state->store.recordCount(), c.beacon ? 1 : 0);
    }
    // Length and the 0xFF byte still count; a cut head is judged by the full length.
    std::vector<std::uint8_t> kiss{0};
    const auto ax = beacon(1);
    kiss.insert(kiss.end(), ax.begin(), ax.end());
    EXPECT_FALSE(isOrliskBeacon(std::span(kiss).first(100)));
    EXPECT_TRUE(isOrliskBeacon(std::span(kiss).first(101)));
    EXPECT_TRUE(isOrliskBeacon(std::span(kiss).first(20), 101));
    kiss[17] = 0xFE;
    EXPECT_FALSE(isOrliskBeacon(kiss));
}

TEST(OrliskBeacon, OtherStationsPutNoPointsAmongTheRecords) {
    auto state = freshState();
    ReadResult r;
    const auto foreign = beaconFrom({0x88, 0x98, 0x60, 0x82, 0x84, 0x86, 0x61}, 9999);
    readKissBytes(*state, kissOf({1}) + test::kissFrame(0, foreign) + kissOf({2}), r);
    EXPECT_EQ(runtimes(*state), (std::vector<double>{1, 2}));
    EXPECT_EQ(r.frames, 3u);
}

class LoadRunTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<AppState> state = freshState();

    std::string file(const std::string& name, const std::string& content) {
        test::writeFile(dir / name, content);
        return dir / name;
    }
};

TEST_F(LoadRunTest, ReadsInLoadOrderAndAFileNamedTwiceOnce) {
    const std::string c = file("c.kss", kissOf({3})), a = file("A.kss", kissOf({1})),
                      b = file("b.kss", kissOf({2}));
    std::filesystem::create_symlink(dir / "b.kss", dir / "link.kss");
    const LoadRunResult run = runLoad(*state, {c, b, a, dir / "link.kss", c, a}, LoadRunOptions{});
    EXPECT_EQ(runtimes(*state), (std::vector<double>{1, 2, 3}));
    ASSERT_EQ(run.files.size(), 3u);
    EXPECT_EQ(run.files[0].path, a);
    EXPECT_EQ(run.files[1].path, b);
    EXPECT_EQ(run.files[2].path, c);
    EXPECT_EQ(run.files[1].read.beacons, 1u);
    EXPECT_EQ(run.lastRead, c);
    EXPECT_EQ(state->load.currentInputPath, c);
    EXPECT_FALSE(run.stopped);
}

TEST_F(LoadRunTest, EachRunStartsWithoutATimeStampFilesOfOneRunCarryIt) {
    const std::string first = file("1.kss", textStamp("2026-06-09 10:00:00") + kissOf({1}));
    const std::string second = file("2.kss", kissOf({2}) + textStamp("2026-06-09 11:00:00") + kissOf({3}));
    runLoad(*state, {first, second}, LoadRunOptions{});
    ASSERT_EQ(state->store.recordCount(), 3);
    EXPECT_EQ(state->store.record(2).time, "2026-06-09 10:00:00 UTC");  // carried over from the first file

    // A new run: the beacon before the first stamp of this run has no time,
    // not the time of the run before.
    runLoad(*state, {second}, LoadRunOptions{});
    ASSERT_EQ(state->store.recordCount(), 2);
    EXPECT_EQ(state->store.record(1).time, " UTC");
    EXPECT_EQ(state->store.record(2).time, "2026-06-09 11:00:00 UTC");
    EXPECT_EQ(state->lastDecode.recordNumber, 2);
}

// A frame heard by two stations merges into one record at the place of its
// first reception, with the earliest time any reception had: a first log
// without a time stamp yet must not cost the record the time of the second.
TEST_F(LoadRunTest, AMergedRepeatKeepsTheEarliestReceptionThatHasATime) {
    const struct {
        const char* name;
        std::string first, second;  // the stamps before beacon 1 in each file; "" for none
        const char* kept;
    } cases[] = {
        {"untimed, then timed", "", "2026-06-09 10:00:00", "2026-06-09 10:00:00 UTC"},
        {"later, then earlier", "2026-06-09 11:00:00", "2026-06-09 10:00:00", "2026-06-09 10:00:00 UTC"},
        {"earlier, then later", "2026-06-09 10:00:00", "2026-06-09 11:00:00", "2026-06-09 10:00:00 UTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stamped = [](const std::string& stamp, std::initializer_list<std::uint16_t> r) {
            return (stamp.empty() ? std::string() : textStamp(stamp)) + kissOf(r);
        };
        const std::string a = file("a.kss", stamped(c.first, {1, 2}));
        const std::string b = file("b.kss", stamped(c.second, {1, 3}));
        for (const bool merge : {false, true}) {
            LoadRunOptions opt;
            opt.mergeRepeatedFrames = merge;
            const LoadRunResult run = runLoad(*state, {a, b}, opt);
            EXPECT_EQ(run.repeatedFrames, 1u);
            if (!merge) {  // each reception a record of its own time
                ASSERT_EQ(runtimes(*state), (std::vector<double>{1, 2, 1, 3}));
                EXPECT_EQ(state->store.record(1).time, (c.first.empty() ? "" : c.first) + " UTC");
                EXPECT_EQ(state->store.record(3).time, c.second + " UTC");
                continue;
            }
            ASSERT_EQ(runtimes(*state), (std::vector<double>{1, 2, 3}));
            EXPECT_EQ(state->store.record(1).time, c.kept);
            EXPECT_EQ(state->store.record(1).values, decodeBeacon(beacon(1), c.kept).values);
            EXPECT_EQ(state->store.record(3).time, c.second + " UTC");
        }
    }
}

TEST_F(LoadRunTest, TheObserverSeesEveryBeaconAlsoPastTheRecordLimit) {
    std::string log;
    for (int i = 0; i < RecordStore::kCapacity + 3; ++i)
        log += test::kissFrame(0, beacon(static_cast<std::uint16_t>(i)));
    const std::string kiss = file("big.kss", log);
    const std::string csv = file("b.csv", synth::satnogsCsv({}));

    std::vector<int> numbers;
    std::uint64_t matching = 0;
    LoadRunOptions opt;
    opt.observer = [&](const BeaconEvent& e) {
        numbers.push_back(e.recordNumber);
        // The event's record is the one decoded from its bytes and time.
        const BeaconRecord again = decodeBeacon(e.ax25, e.timeText);
        if (again.values == e.record.values && again.time == e.record.time) ++matching;
    };
    const LoadRunResult run = runLoad(*state, {kiss, csv}, opt);
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(RecordStore::kCapacity + 3 + 40));
    EXPECT_EQ(matching, numbers.size());
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[RecordStore::kCapacity - 1], RecordStore::kCapacity);
    EXPECT_EQ(numbers[RecordStore::kCapacity], 0);  // found the store full
    EXPECT_EQ(numbers.back(), 0);
    EXPECT_EQ(run.skippedBeacons, 43u);
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0].path, csv);  // "b.csv" before "big.kss"
    EXPECT_EQ(run.files[0].read.skipped, 0u);
    EXPECT_EQ(run.files[1].read.skipped, 43u);
}

TEST_F(LoadRunTest, StopsBetweenTwoFilesNeverInsideOne) {
    const std::string a = file("a.kss", kissOf({1, 2})), b = file("b.kss", kissOf({3})),
                      c = file("c.kss", kissOf({4}));
    int asked = 0;
    LoadRunOptions opt;
    opt.stopRequested = [&] { return ++asked == 3; };  // asked before each file
    const LoadRunResult run = runLoad(*state, {a, b, c}, opt);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(runtimes(*state), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.lastRead, b);

    // afterFile can end the run too (the window does so for a KISS file that cannot be opened).
    LoadRunOptions untilMissing;
    untilMissing.afterFile = [](const FileSummary& f) { return f.read.opened; };
    const LoadRunResult r2 = runLoad(*state, {a, dir / "b-missing.kss", c}, untilMissing);
    EXPECT_TRUE(r2.stopped);
    EXPECT_EQ(runtimes(*state), (std::vector<double>{1, 2}));
}

TEST_F(LoadRunTest, AFileWithoutBeaconsSaysWhy) {
    const auto other = test::kissFrame(0, std::vector<std::uint8_t>(60, 0x41));
    std::vector<std::uint8_t> orliskShort = beacon(1);
    orliskShort.resize(40);  // from QY07GS, but no beacon
    struct Case {
        const char* name;
        std::string content;
        std::optional<LoadKind> kind;
        std::string reason;
    };
    const Case cases[] = {
        {"empty.kss", "", {}, "the file is empty"},
        {"text.kss", "just some text\n", {}, "no KISS frame (no 0xC0 byte)"},
        {"fends.kss", std::string(4, '\xC0'), {}, "no KISS frame (only empty frames)"},
        {"others.kss", other + other, {}, "no frame from QY07GS"},
        {"foreign.kss",
         test::kissFrame(0, beaconFrom({0x88, 0x98, 0x60, 0x82, 0x84, 0x86, 0x61})),
         {},
         "no frame from QY07GS"},
        {"short.kss", test::kissFrame(0, orliskShort) + other, {}, "no beacon among the frames from QY07GS"},
        {"other.csv", "2026-06-09 10:00:00|C0FFEE\r\n", {}, "no line starts with the Orlisk beacon header"},
        {"empty.csv", "", {}, "the file is empty"},
        {"export.csv",
         "time;Runtime;ADCS 5V enabled;\r\n",
         {},
         "a CSV export of this program, not a recording: skipped"},
        {"export.kss", "time;Runtime;ADCS 5V enabled;\r\n", LoadKind::KissLog,
         "a CSV export of this program, not a recording: skipped"},
        {"good.kss", kissOf({1}), {}, ""},
        // Given to the other reader, a file says which kind it looks like.
        {"kiss.csv",
         kissOf({1}),
         {},
         "no line starts with the Orlisk beacon header; the file looks like a KISS log"},
        {"satnogs.kss",
         "\xEF\xBB\xBFno header\r\n2026-06-09 10:00:00|" + std::string(kSatnogsBeaconHeader) + "00",
         LoadKind::KissLog, "no KISS frame (no 0xC0 byte); the file looks like a SatNOGS CSV export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRunOptions opt;
        opt.kind = c.kind;
        const LoadRunResult run = runLoad(*state, {file(c.name, c.content)}, opt);
        ASSERT_EQ(run.files.size(), 1u);
        EXPECT_EQ(run.files[0].noBeaconReason, c.reason);
        EXPECT_EQ(run.files[0].looksLike.has_value(), c.reason.find("looks like") != std::string::npos);
    }
    // A skipped export names no output, so none can be written after it.
    const LoadRunResult run = runLoad(*state, {dir / "export.csv"}, LoadRunOptions{});
    EXPECT_EQ(run.lastRead, "");
    // A file that cannot be opened has its error, not a reason.
    const LoadRunResult missing = runLoad(*state, {dir / "missing.kss"}, LoadRunOptions{});
    EXPECT_EQ(missing.files[0].noBeaconReason, "");
    EXPECT_NE(missing.files[0].read.error, "");
}

TEST(LoadRunGolden, TheWindowsPathGivesTheSameExportAsTheCli) {
    // The window keeps the records and exports them afterwards; orlisk-cli
    // streams them. Both must give the first version's export of the samples.
    const std::string root = ORLISK_SOURCE_DIR;
    for (const char* name : {"pass-2026-06-09.kss", "satnogs-2026-06-09.csv"}) {
        auto state = freshState();
        LoadRunOptions opt;
        std::string streamed;
        appendCsvHeader(streamed, state->catalogue);
        opt.observer = [&](const BeaconEvent& e) { appendCsvRecord(streamed, e.record, NumberFormat{}); };
        runLoad(*state, {root + "/samples/" + name}, opt);
        const std::string golden = test::readFile(root + "/tests/golden/" + outputNameFor(name, "_tlm.csv"));
        EXPECT_TRUE(buildCsvExport(*state, NumberFormat{}) == golden) << name;
        EXPECT_TRUE(streamed == golden) << name;
    }
}

}  // namespace
}  // namespace orlisk
