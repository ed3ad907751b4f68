// orlisk-cli --archive end to end: importing files with per-file counts,
// importing them again, the CSV export of a range against the batch
// decoder's export of the same frames, and archives that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_cli.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

namespace fs = std::filesystem;
using test::runCli;
using test::TempDir;

constexpr std::int64_t kStart = 1781000000;  // 2026-06-09 10:13:20 UTC

// A KISS log of n beacons, one a minute from the start time, runtimes from base.
std::string kissLog(int n, std::int64_t start, std::uint16_t base) {
    std::string log;
    for (int i = 0; i < n; ++i) {
        const std::string t = synth::dateTimeText(start + 60 * i);
        synth::appendKissFrame(log, 0x00, std::vector<std::uint8_t>(t.begin(), t.end()));
        synth::BeaconValues v;
        v.runtime = static_cast<std::uint16_t>(base + i);
        v.batteryMv = static_cast<std::uint16_t>(7000 + base + i);
        synth::appendKissFrame(log, 0x00, synth::beaconAx25(v));
    }
    return log;
}

TEST(CliArchive, ImportsReportsRepeatsAndAddsNothingTheSecondTime) {
    TempDir dir;
    const std::string a = dir / "a.kss", b = dir / "b.kss", archive = dir / "mission.sqlite";
    test::writeFile(a, kissLog(10, kStart, 0));
    // b: the last four frames of a again (another station), then six new ones.
    test::writeFile(b, kissLog(4, kStart + 6 * 60, 6) + kissLog(6, kStart + 10 * 60, 10));

    auto run = runCli({"--archive", archive, b, a});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              a + ": 10 new, 0 already in the archive\n" + b + ": 6 new, 4 already in the archive\n");
    run = runCli({"--archive", archive, a, b});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              a + ": 0 new, 10 already in the archive\n" + b + ": 0 new, 10 already in the archive\n");
    run = runCli({"--archive", archive, "--quiet", a});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(CliArchive, ExportOfARangeIsTheBatchExportOfItsFrames) {
    TempDir dir;
    const std::string log = dir / "pass.kss", archive = dir / "mission.sqlite";
    test::writeFile(log, kissLog(30, kStart, 100));
    // The reference: the batch decoder's export of minutes 5 to 9 of the pass.
    test::writeFile(dir / "part.kss", kissLog(5, kStart + 5 * 60, 105));
    ASSERT_EQ(runCli({dir / "part.kss", "-o", dir / "expected.csv"}).status, 0);

    ASSERT_EQ(runCli({"--archive", archive, log}).status, 0);
    const auto run = runCli({"--archive", archive, "--from", synth::dateTimeText(kStart + 5 * 60), "--to",
                             synth::dateTimeText(kStart + 9 * 60), "-o", dir / "range.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, dir / "range.csv" + " has been written (5 records)\n");
    EXPECT_TRUE(test::readFile(dir / "range.csv") == test::readFile(dir / "expected.csv"));

    // Whole days, and the default output name beside the archive.
    ASSERT_EQ(runCli({"--archive", archive, "--from", "2026-06-09", "--to", "2026-06-09"}).status, 0);
    EXPECT_EQ(test::crlfLines(test::readFile(dir / "mission_tlm.csv")).size(), 31u);
    ASSERT_EQ(runCli({"--archive", archive, "--to", "2026-06-08", "-o", dir / "none.csv"}).status, 0);
    EXPECT_EQ(test::crlfLines(test::readFile(dir / "none.csv")).size(), 1u);
}

TEST(CliArchive, UnusableArchivesAreNamedAndLeftUnchanged) {
    TempDir dir;
    const std::string notes = dir / "notes.txt", log = dir / "pass.kss";
    test::writeFile(notes, "not an archive\n");
    test::writeFile(log, kissLog(3, kStart, 0));
    auto run = runCli({"--archive", notes, log});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(notes + " is not an Orlisk archive"), std::string::npos) << run.err;
    EXPECT_EQ(test::readFile(notes), "not an archive\n");

    run = runCli({"--archive", dir / "missing.sqlite", "-o", dir / "out.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "missing.sqlite"));
    EXPECT_FALSE(fs::exists(dir / "out.csv"));

    // A file that cannot be read adds nothing; the others are imported.
    run = runCli({"--archive", dir / "m.sqlite", log, dir / "absent.kss"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(log + ": 3 new"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("absent.kss"), std::string::npos) << run.err;
}

struct UsageCase {
    std::vector<std::string> args;
    const char* message;
};

TEST(CliArchive, UsageErrors) {
    const UsageCase cases[] = {
        {{"--archive"}, "--archive needs a file name"},
        {{"--archive", "m.sqlite", "--from", "yesterday"}, "--from needs a time"},
        {{"--archive", "m.sqlite", "--to", "2026-02-30"}, "--to needs a time"},
        {{"--archive", "m.sqlite", "--from", "2026-06-10", "--to", "2026-06-09"},
         "--from is later than --to"},
        {{"--archive", "m.sqlite", "-o", "x.csv", "pass.kss"}, "import files in a separate run"},
        {{"--archive", "m.sqlite", "--tlm", "3"}, "unknown option '--tlm'"},
    };
    TempDir dir;
    test::CliRunOptions inDir;
    inDir.workDir = dir.path();
    for (const UsageCase& c : cases) {
        const auto run = runCli(c.args, inDir);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace orlisk
