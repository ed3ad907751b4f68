// orlisk-cli --archive end to end: importing files with per-file counts,
// importing them again, the CSV export of a range against the batch
// decoder's export of the same frames, and archives that cannot be used.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "archive/archive.h"
#include "archive/telemetry_import.h"
#include "run_cli.h"
#include "stand_in_tnc.h"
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

    // The export refused above is written once the archive exists.
    run = runCli({"--archive", dir / "m.sqlite", "-o", dir / "out.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::crlfLines(test::readFile(dir / "out.csv")).size(), 4u);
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

// An archive nobody may write here, by its mode or its folder, is exported as
// any other and left exactly as it was, without a log beside it; what cannot
// work is named: a file that may not be read, an import into a read-only folder.
TEST(CliArchive, ReadOnlyArchivesExportAndFailuresNameTheirCause) {
    const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // Writable by anyone, so that only its folder stands in the way.
    const auto rw = r | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    struct Case {
        const char* name;
        const char* archive;  // where the archive lies
        fs::perms mode;
        bool import;          // import a file instead of exporting
        const char* message;  // part of the error, or empty
    };
    const Case cases[] = {
        {"read-only by mode", "modes/mission.sqlite", r, false, ""},
        {"read-only folder", "ro/mission.sqlite", rw, false, ""},
        {"no permission", "locked/mission.sqlite", fs::perms::none, false,
         "locked/mission.sqlite cannot be read: Permission denied"},
        {"import into a read-only folder", "ro/mission.sqlite", rw, true,
         "ro/mission.sqlite is in a read-only folder: nothing can be imported into it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::CliRunOptions opt;
        if (!unprivileged(dir, opt)) GTEST_SKIP() << "running as root without the user nobody";
        test::writeFile(dir / "pass.kss", kissLog(20, kStart, 0));
        test::writeFile(dir / "more.kss", kissLog(3, kStart + 3600, 500));
        ASSERT_EQ(runCli({"--archive", dir / "made.sqlite", "--quiet", dir / "pass.kss"}).status, 0);
        ASSERT_EQ(runCli({"--archive", dir / "made.sqlite", "-o", dir / "expected.csv"}).status, 0);
        const std::string archive = dir / c.archive;
        const std::string folder = fs::path(archive).parent_path().string();
        fs::create_directory(folder);
        fs::create_directory(dir / "out");
        fs::permissions(dir / "out", fs::perms::all);
        fs::copy_file(dir / "made.sqlite", archive);
        const std::string before = test::readFile(archive);
        fs::permissions(archive, c.mode);
        fs::permissions(folder, std::string(c.archive).rfind("ro/", 0) == 0 ? rx : fs::perms::all);

        const auto run = c.import ? runCli({"--archive", archive, dir / "more.kss"}, opt)
                                  : runCli({"--archive", archive, "-o", dir / "out/range.csv"}, opt);
        if (*c.message == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(test::readFile(dir / "out/range.csv"), test::readFile(dir / "expected.csv"));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir / "out/range.csv"));
        }
        fs::permissions(folder, fs::perms::all);
        fs::permissions(archive, fs::perms::owner_read);
        EXPECT_TRUE(test::readFile(archive) == before);
        EXPECT_FALSE(fs::exists(archive + "-wal"));
        EXPECT_FALSE(fs::exists(archive + "-shm"));
    }
}

// The data lines of a CSV export, by runtime, in their order.
std::vector<int> runtimesOf(const std::string& csv) {
    std::vector<int> out;
    const auto lines = test::crlfLines(csv);
    for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(std::stoi(test::cells(lines[i]).at(1)));
    return out;
}

// Waits for a file to hold at least `lines` CSV lines; false after a generous time.
bool waitForLines(const std::string& path, std::size_t lines) {
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(path) && test::crlfLines(test::readFile(path)).size() >= lines) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A live run with --archive holds no lock between its minutes: an import
// started while it runs goes through, and the archive then holds both.
TEST(CliArchive, ImportIntoTheArchiveOfARunningLivePass) {
    TempDir dir;
    const std::string archive = dir / "mission.sqlite", live = dir / "live.csv";
    std::atomic<bool> imported{false};
    test::StandInTnc tnc({[&](auto& c) {
        c.send(test::kissFrame(0, test::beacon(21)) + test::kissFrame(0, test::beacon(22)));
        for (int i = 0; i < 3000 && !imported; ++i) c.wait(20);
        c.send(test::kissFrame(0, test::beacon(23)));
        for (int i = 0; i < 3000; ++i) c.wait(20);  // the run ends by its signal
    }});
    std::atomic<pid_t> livePid{0};
    test::CliRunOptions opt;
    opt.onStart = [&](pid_t pid) { livePid = pid; };
    test::CliRun liveRun;
    std::thread runner([&] {
        liveRun =
            runCli({"--kiss-tcp", tnc.address(), "--for", "120", "--archive", archive, "-o", live}, opt);
    });
    const bool firstTwo = waitForLines(live, 3);

    test::writeFile(dir / "other.kss", kissLog(4, kStart, 300));
    const auto import = runCli({"--archive", archive, dir / "other.kss"});
    imported = true;
    const bool third = waitForLines(live, 4);
    if (livePid > 0) ::kill(livePid, SIGTERM);
    runner.join();
    ASSERT_TRUE(firstTwo);
    ASSERT_TRUE(third);
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(import.err, dir / "other.kss" + ": 4 new, 0 already in the archive\n");
    ASSERT_EQ(liveRun.status, 0) << liveRun.err;
    EXPECT_NE(liveRun.err.find(archive + ": 3 new, 0 already in the archive"), std::string::npos)
        << liveRun.err;

    ASSERT_EQ(runCli({"--archive", archive, "-o", dir / "all.csv"}).status, 0);
    auto stored = runtimesOf(test::readFile(dir / "all.csv"));
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int>{21, 22, 23, 300, 301, 302, 303}));
}

// Whether the process has the file open, as seen in /proc.
bool hasOpen(pid_t pid, const std::string& path) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkEc;
        if (fs::read_symlink(fd.path(), linkEc) == path) return true;
    }
    return false;
}

// Whether the process's main thread is asleep in a system call for it.
bool sleepsNow(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;  // "running", or the process is gone
#ifdef SYS_nanosleep
    if (number == SYS_nanosleep) return true;
#endif
    return number == SYS_clock_nanosleep;
}

// Another program's write under way (the minute's commit of a live run, say):
// an import started meanwhile waits for it to end instead of failing.
TEST(CliArchive, AnImportWaitsForAnotherWritersCommit) {
    TempDir dir;
    const std::string archive = dir / "mission.sqlite";
    test::writeFile(dir / "first.kss", kissLog(2, kStart, 100));
    test::writeFile(dir / "second.kss", kissLog(3, kStart + 3600, 200));
    ASSERT_EQ(runCli({"--archive", archive, "--quiet", dir / "first.kss"}).status, 0);
    const std::string canonical = fs::canonical(archive).string();

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(archive.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The write lock is real: a connection that does not wait is turned away.
    sqlite3* impatient = nullptr;
    ASSERT_EQ(sqlite3_open(archive.c_str(), &impatient), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(impatient, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) & 0xff, SQLITE_BUSY);
    sqlite3_close(impatient);

    std::atomic<pid_t> pid{0};
    test::CliRunOptions opt;
    opt.onStart = [&](pid_t p) { pid = p; };
    test::CliRun import;
    std::thread runner([&] { import = runCli({"--archive", archive, dir / "second.kss"}, opt); });
    // Held until the import has met the lock: it has the archive open and
    // sleeps in SQLite's busy handler, the one place where an import sleeps.
    bool opened = false, waiting = false;
    for (int i = 0; i < 3000 && !waiting; ++i) {
        opened = opened || (pid > 0 && hasOpen(pid, canonical));
        waiting = opened && sleepsNow(pid);
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    runner.join();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(waiting) << "the import was never seen waiting for the lock";
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(import.err, dir / "second.kss" + ": 3 new, 0 already in the archive\n");
    ASSERT_EQ(runCli({"--archive", archive, "-o", dir / "all.csv"}).status, 0);
    auto stored = runtimesOf(test::readFile(dir / "all.csv"));
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int>{100, 101, 200, 201, 202}));
}

// Rows of one query on the archive file, each row's columns joined by '|'.
std::vector<std::string> queryRows(const std::string& path, const char* sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (c > 0) row += '|';
            const auto* text = sqlite3_column_text(st, c);
            if (text != nullptr) row += reinterpret_cast<const char*>(text);
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// This program's own CSV export gives no frame, and a file that gives none
// leaves no source behind; the file that gives frames is recorded as before.
TEST(CliArchive, AFileThatGivesNoFrameRecordsNoSource) {
    TempDir dir;
    const std::string archive = dir / "mission.sqlite";
    test::writeFile(dir / "pass.kss", kissLog(3, kStart, 0));
    ASSERT_EQ(runCli({dir / "pass.kss", "-o", dir / "own.csv"}).status, 0);
    test::writeFile(dir / "empty.kss", "");
    const auto run = runCli({"--archive", archive, dir / "own.csv", dir / "empty.kss", dir / "pass.kss"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(dir / "pass.kss" + ": 3 new"), std::string::npos) << run.err;
    EXPECT_EQ(queryRows(archive, "SELECT kind, name FROM sources"),
              std::vector<std::string>{"file|" + fs::canonical(dir / "pass.kss").string()});
    EXPECT_EQ(queryRows(archive, "SELECT COUNT(*) FROM frame_sources"), std::vector<std::string>{"3"});
}

// Each file of an import starts without a time: a log without time stamps
// takes none from the file before it, a beacon without a time never replaces
// a known one, and a known time replaces a missing one.
TEST(CliArchive, TimesDoNotCarryFromOneImportedFileToTheNext) {
    TempDir dir;
    auto stamped = [](std::initializer_list<std::pair<std::uint16_t, std::int64_t>> beacons) {
        std::string log;
        for (const auto& [runtime, t] : beacons) {
            const std::string text = synth::dateTimeText(t);
            synth::appendKissFrame(log, 0x00, std::vector<std::uint8_t>(text.begin(), text.end()));
            synth::appendKissFrame(log, 0x00, test::beacon(runtime));
        }
        return log;
    };
    auto unstamped = [](std::initializer_list<std::uint16_t> runtimes) {
        std::string log;
        for (const std::uint16_t r : runtimes) synth::appendKissFrame(log, 0x00, test::beacon(r));
        return log;
    };
    // Read in this order (load order is by name).
    test::writeFile(dir / "1-stamped.kss", stamped({{1, kStart}, {2, kStart + 60}}));
    test::writeFile(dir / "2-unstamped.kss", unstamped({3, 2, 4, 5}));
    test::writeFile(dir / "3-stamped.kss", stamped({{3, kStart + 600}, {4, kStart + 30}}));
    const std::string archive = dir / "mission.sqlite";
    const auto run =
        runCli({"--archive", archive, dir / "3-stamped.kss", dir / "2-unstamped.kss", dir / "1-stamped.kss"});
    ASSERT_EQ(run.status, 0) << run.err;

    struct Expected {
        int runtime;
        std::string time;
    };
    const Expected expected[] = {
        {1, synth::dateTimeText(kStart)},        // its own stamp
        {2, synth::dateTimeText(kStart + 60)},   // heard again without a time: kept
        {3, synth::dateTimeText(kStart + 600)},  // first without a time, then with one
        {4, synth::dateTimeText(kStart + 30)},   // the same, earlier than the file before
        {5, ""},                                 // never with a time
    };
    const auto rows =
        queryRows(archive, "SELECT CAST(runtime AS INTEGER), time FROM beacons ORDER BY runtime");
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], std::to_string(expected[i].runtime) + "|" + expected[i].time);
}

// What the archive holds, whatever the order its rows were written in: the
// frames with their times, receptions and values, and each station's count.
std::vector<std::string> archivedContent(const std::string& path) {
    std::vector<std::string> rows =
        queryRows(path, "SELECT hex(bytes), time_text, time_ms, receptions FROM frames ORDER BY bytes");
    for (std::string& row : queryRows(path, "SELECT * FROM beacons ORDER BY runtime"))
        rows.push_back(row.substr(row.find('|')));  // without the row id
    for (std::string& row :
         queryRows(path,
                   "SELECT b.runtime, s.kind, s.name, fs.receptions FROM frame_sources fs "
                   "JOIN sources s ON s.id = fs.source_id JOIN beacons b ON b.id = fs.frame_id "
                   "ORDER BY b.runtime, s.name"))
        rows.push_back(std::move(row));
    return rows;
}

// The SatNOGS export's current form names the station of every frame, as the
// telemetry API does: importing it gives the archive a fetch of the same
// frames gives, one frame with a reception per station.
TEST(CliArchive, ASatnogsExportWithStationsIsStoredAsAFetchOfTheSameFrames) {
    struct Row {
        std::int64_t ms;
        int runtime;  // 0: a frame of another station
        const char* observer;
        const char* time;  // as the export writes it
    };
    // Newest first, as the export and the API list them; one station lists a
    // frame twice; times in each form an export may write.
    const std::int64_t t0 = kStart * 1000;
    const Row rows[] = {
        {t0 + 300000, 3, "DL1ABC-JO62", "2026-06-09T10:18:20"},
        {t0 + 240000, 3, "N0CALL-JO21", "2026-06-09 10:17:20"},
        {t0 + 200000, 2, "N0CALL-JO21", "2026-06-09T10:16:40Z"},
        {t0 + 120000, 2, "DL1ABC-JO62", "2026-06-09 10:15:20"},
        {t0 + 100000, 0, "N0CALL-JO21", "2026-06-09 10:15:00"},
        {t0 + 60250, 2, "N0CALL-JO21", "2026-06-09T10:14:20.250000Z"},
        {t0 + 30000, 1, "", "2026-06-09 10:13:50"},
        {t0, 1, "N0CALL-JO21", "2026-06-09T10:13:20"},
    };
    TempDir dir;
    std::string csv;
    TelemetryPage page;
    int observation = 7400000;
    for (const Row& r : rows) {
        const std::string hex = r.runtime == 0
                                    ? std::string("82A0A4A6404060F0")
                                    : test::hexText(test::beacon(static_cast<std::uint16_t>(r.runtime)));
        csv +=
            std::string(r.time) + "|" + hex + "|" + std::to_string(++observation) + "|" + r.observer + "\r\n";
        page.frames.push_back(TelemetryFrame{hex, r.ms, r.observer, 0, std::nullopt});
    }
    test::writeFile(dir / "export.csv", csv);
    const auto run = runCli({"--archive", dir / "imported.sqlite", dir / "export.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, dir / "export.csv" + ": 3 new, 4 already in the archive\n");

    std::string error;
    auto fetched = MissionArchive::open(dir / "fetched.sqlite", ArchiveAccess::Write, error);
    ASSERT_TRUE(fetched) << error;
    TelemetryImportCounts counts;
    ASSERT_TRUE(importTelemetryPage(*fetched, page, 99999, std::nullopt, counts, error)) << error;
    EXPECT_EQ(counts.added, 3u);
    EXPECT_EQ(counts.repeated, 4u);
    fetched.reset();

    const std::vector<std::string> imported = archivedContent(dir / "imported.sqlite");
    EXPECT_EQ(imported, archivedContent(dir / "fetched.sqlite"));
    // And what both hold: three frames, at their earliest times, one reception per station.
    EXPECT_EQ(queryRows(dir / "imported.sqlite",
                        "SELECT CAST(runtime AS INTEGER), time, receptions FROM beacons ORDER BY runtime"),
              (std::vector<std::string>{"1|2026-06-09 10:13:20|2", "2|2026-06-09 10:14:20|2",
                                        "3|2026-06-09 10:17:20|2"}));
    EXPECT_EQ(
        queryRows(dir / "imported.sqlite", "SELECT time_ms FROM frames WHERE time_text LIKE '%10:14:20'"),
        std::vector<std::string>{std::to_string(t0 + 60250)});
    EXPECT_EQ(
        queryRows(dir / "imported.sqlite", "SELECT kind, name FROM sources ORDER BY name"),
        (std::vector<std::string>{"file|satnogs:", "file|satnogs:DL1ABC-JO62", "file|satnogs:N0CALL-JO21"}));
}

// A SatNOGS export whose times are written with a T is stored with its
// times: a range holds its frames, as the batch decoder's export shows them.
TEST(CliArchive, SatnogsTimesWithATAreKeptAsTimes) {
    TempDir dir;
    std::string csv;
    for (int i = 4; i >= 0; --i) {
        std::string t = synth::dateTimeText(kStart + 60 * i);
        t[10] = 'T';
        csv += t + "|" + test::hexText(test::beacon(static_cast<std::uint16_t>(i))) + "\r\n";
    }
    test::writeFile(dir / "export.csv", csv);
    const std::string archive = dir / "mission.sqlite";
    ASSERT_EQ(runCli({"--archive", archive, dir / "export.csv"}).status, 0);
    ASSERT_EQ(runCli({dir / "export.csv", "-o", dir / "expected.csv"}).status, 0);
    const auto run =
        runCli({"--archive", archive, "--from", synth::dateTimeText(kStart), "-o", dir / "range.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, dir / "range.csv" + " has been written (5 records)\n");
    EXPECT_TRUE(test::readFile(dir / "range.csv") == test::readFile(dir / "expected.csv"));
    EXPECT_EQ(queryRows(archive, "SELECT time_ms FROM frames ORDER BY time_ms LIMIT 1"),
              std::vector<std::string>{std::to_string(kStart * 1000)});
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
