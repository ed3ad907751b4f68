// orlisk-cli --archive end to end: importing files with per-file counts,
// importing them again, the CSV export of a range against the batch
// decoder's export of the same frames, and archives that cannot be used.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

// Root writes into any folder: where a test needs one the program cannot
// write, the program runs as nobody, and the test's folder is opened to it.
// False when that is not possible here.
bool unprivileged(const TempDir& dir, test::CliRunOptions& opt) {
    if (::geteuid() != 0) return true;
    const passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) return false;
    opt.uid = pw->pw_uid;
    opt.gid = pw->pw_gid;
    fs::permissions(dir.path(), fs::perms::all);
    return true;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// No temporary file of the writer is left anywhere under the folder.
std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().front() == '.') found.push_back(e.path().string());
    return found;
}

// The range export goes through the durable writer: a link stays a link and
// its target gets the export, a file keeps its mode, and a folder that cannot
// be written or a full disk ends the run with a message, exit status 1 and the
// old file as it was.
TEST(CliArchive, RangeExportKeepsLinksAndModesAndFailsWithoutTouchingTheTarget) {
    struct Case {
        const char* name;
        std::string output;  // given to -o
        std::string holder;  // the file that holds the outcome
        int status;
        const char* message;  // part of the error, or empty
        mode_t mode;
        rlim_t fileSizeLimit = RLIM_INFINITY;
    };
    const Case cases[] = {
        {"link", "link.csv", "data/real.csv", 0, "", 0640},
        {"private file", "private.csv", "private.csv", 0, "", 0600},
        {"read-only folder", "ro/kept.csv", "ro/kept.csv", 1,
         "ro/kept.csv could not be written: Permission denied", 0644},
        {"disk full", "full.csv", "full.csv", 1, "full.csv could not be written: File too large", 0644,
         256 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::CliRunOptions opt;
        if (!unprivileged(dir, opt)) GTEST_SKIP() << "running as root without the user nobody";
        const std::string archive = dir / "mission.sqlite";
        test::writeFile(dir / "pass.kss", kissLog(2000, kStart, 0));
        ASSERT_EQ(runCli({"--archive", archive, "--quiet", dir / "pass.kss"}).status, 0);
        ASSERT_EQ(runCli({"--archive", archive, "-o", dir / "expected.csv"}).status, 0);
        ASSERT_GT(test::readFile(dir / "expected.csv").size(), 1024u * 1024u);
        fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
        fs::create_directory(dir / "data");
        fs::create_directory(dir / "ro");
        fs::permissions(dir / "data", fs::perms::all);
        for (const auto& [file, mode] : {std::pair<std::string, mode_t>{"data/real.csv", 0640},
                                         {"private.csv", 0600},
                                         {"ro/kept.csv", 0644},
                                         {"full.csv", 0644}}) {
            test::writeFile(dir / file, "old");
            ASSERT_EQ(::chmod((dir / file).c_str(), mode), 0);
        }
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        fs::create_symlink("data/real.csv", dir / "link.csv");

        opt.fileSizeLimit = c.fileSizeLimit;
        const auto run = runCli({"--archive", archive, "-o", dir / c.output}, opt);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(test::readFile(dir / c.holder), test::readFile(dir / "expected.csv"));
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(test::readFile(dir / c.holder), "old");
        }
        EXPECT_EQ(modeOf(dir / c.holder), c.mode);
        EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
        EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
        fs::permissions(dir / "ro", fs::perms::all);  // so that the folder can go
    }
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
