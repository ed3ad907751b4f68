// The readers on files shaped to hurt: megabytes without a frame boundary, one
// frame or one line of several megabytes. Large enough to span many read
// blocks, small enough for every test run; the sizes users meet (hundreds of
// megabytes, a gigabyte) are measured by bench/limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>

#include "decode/decoder.h"
#include "intake/intake.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::unique_ptr<AppState> newState() {
    auto s = std::make_unique<AppState>();
    initCatalogue(*s);
    return s;
}

// Bytes of every value but FEND, in a pattern that repeats only every 255 bytes.
std::string noFendBytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(i % 255);
        s[i] = static_cast<char>(b == 0xC0 ? 0xDB : b);
    }
    return s;
}

TEST(KissLimits, FileWithoutAnyFendYieldsNothing) {
    test::TempDir dir;
    const std::string path = dir / "nofend.kss";
    test::writeFile(path, noFendBytes(9 * kMiB + 123));
    auto state = newState();
    const ReadResult r = test::loadWithDump(*state, path, dir / "dump.txt").read;
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames, 0u);
    EXPECT_EQ(state->store.recordCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "dump.txt"));
}

// One frame of several megabytes, escapes all through it, with and without a
// closing FEND: a beacon decodes as its first 130 bytes say, anything else
// leaves no record, and the next frame is read normally.
TEST(KissLimits, OneFrameOfManyMegabytes) {
    synth::BeaconValues v;
    v.runtime = 4242;
    const std::vector<std::uint8_t> head = synth::beaconAx25(v, 129);
    struct Case {
        const char* name;
        bool beacon;
        bool closed;
    };
    for (const Case tc : {Case{"beacon", true, true}, Case{"beacon, file ends inside", true, false},
                          Case{"other traffic", false, true}}) {
        SCOPED_TRACE(tc.name);
        std::vector<std::uint8_t> payload = head;
        if (!tc.beacon) payload[16] = 0x00;  // position 18
        const std::string tail = noFendBytes(5 * kMiB);
        payload.insert(payload.end(), tail.begin(), tail.end());
        std::string file;
        synth::appendKissFrame(file, 0x00, payload);
        if (!tc.closed)
            file.pop_back();
        else
            synth::appendKissFrame(file, 0x00, std::vector<std::uint8_t>(head.begin(), head.end()));

        test::TempDir dir;
        test::writeFile(dir / "big.kss", file);
        auto state = newState();
        const ReadResult r = test::loadWithDump(*state, dir / "big.kss", dir / "dump.txt").read;
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.frames, tc.closed ? 2u : 1u);
        const int beacons = (tc.beacon ? 1 : 0) + (tc.closed ? 1 : 0);
        ASSERT_EQ(state->store.recordCount(), beacons);
        for (int i = 1; i <= beacons; ++i) {
            EXPECT_EQ(state->store.record(i).values[0], 4242.0);
            EXPECT_EQ(state->store.record(i).mask, "70 06 A8 25 18 00 40 00 00 00 ");
        }
        // The dump's first line is the last decoded frame's hex text (or the start of it).
        const std::string dump = test::readFile(dir / "dump.txt");
        const std::string firstLine = dump.substr(0, dump.find("\r\n"));
        std::string hex;
        appendHex(hex, payload.data(), payload.size());
        if (tc.closed) {
            std::string headHex;
            appendHex(headHex, head.data(), head.size());
            EXPECT_EQ(firstLine, headHex);
        } else {
            EXPECT_GE(firstLine.size(), 2u * 511);
            EXPECT_EQ(hex.compare(0, firstLine.size(), firstLine), 0);
        }
    }
}

TEST(SatnogsLimits, OneLineOfManyMegabytes) {
    const std::string time = "2026-06-09 10:00:00|";
    std::string beaconData(kSatnogsBeaconHeader);
    while (beaconData.size() < 6 * kMiB) beaconData += "0123456789ABCDEF";
    const std::string junk = noFendBytes(6 * kMiB);
    struct Case {
        const char* name;
        std::string content;
        std::uint64_t lines;
        int records;
    };
    const Case cases[] = {
        {"a beacon line", time + beaconData + "\r\n", 1, 1},
        {"a beacon line between short ones", "x\r\n" + time + beaconData + "\r\n" + time + "\n", 3, 1},
        {"binary junk", junk, 1 + static_cast<std::uint64_t>(std::count(junk.begin(), junk.end(), '\n')), 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempDir dir;
        test::writeFile(dir / "big.csv", tc.content);
        auto state = newState();
        IntakeHooks hooks;
        const ReadResult r = readSatnogsCsv(*state, dir / "big.csv", hooks);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.frames, tc.lines);
        ASSERT_EQ(state->store.recordCount(), tc.records);
        if (tc.records == 1) {
            EXPECT_EQ(state->store.record(1).time, "2026-06-09 10:00:00 UTC");
            EXPECT_EQ(state->lastDecode.frameHex, beaconData);
        }
    }
}

// A file larger than memory (a sparse one here: it takes no disk space) is
// reported, not a crash.
TEST(SatnogsLimits, FileLargerThanMemory) {
#if defined(ORLISK_SANITIZED)
    GTEST_SKIP() << "AddressSanitizer ends the process on a failed allocation instead of throwing";
#else
    // With overcommit always on, the memory would be promised and then run out.
    std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    if (overcommit >> mode && mode == 1) GTEST_SKIP() << "the kernel promises any amount of memory";
    test::TempDir dir;
    const std::string path = dir / "huge.csv";
    test::writeFile(path, "");
    if (::truncate(path.c_str(), static_cast<off_t>(1) << 40) != 0)
        GTEST_SKIP() << "no sparse 1 TB file here";
    auto state = newState();
    IntakeHooks hooks;
    const ReadResult r = readSatnogsCsv(*state, path, hooks);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.error, path + " could not be read: too large to hold in memory");
    EXPECT_EQ(state->store.recordCount(), 0);
#endif
}

}  // namespace
}  // namespace orlisk
