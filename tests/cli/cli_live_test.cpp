// orlisk-cli's live mode end to end against a stand-in TNC on loopback: the
// CSV lines as beacons arrive, the capture that reproduces them, reconnecting
// after a TNC hangs up, the faults a TNC can show, signals, exit statuses and
// usage errors.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "export/exports.h"
#include "intake/intake.h"
#include "run_cli.h"
#include "stand_in_tnc.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::beacon;
using test::CliRun;
using test::runCli;
using test::StandInTnc;

// Well below the 34 MB the stream carries (about 13 MB are used); AddressSanitizer's shadow memory
// and quarantine get their share on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKb = 400 * 1024;
#else
constexpr long kMemoryBoundKb = 60 * 1024;
#endif

std::string frame(std::uint16_t runtime, std::uint8_t command = 0) {
    return test::kissFrame(command, beacon(runtime));
}

// Sends SIGTERM to the CLI once a flag is set and a grace period has passed,
// so that a run ends when the TNC's part is done however fast the build is.
class TermWhen {
public:
    TermWhen(const std::atomic<bool>& flag, int graceMs) : flag_(flag), graceMs_(graceMs) {}
    ~TermWhen() { finished(); }
    TermWhen(const TermWhen&) = delete;
    TermWhen& operator=(const TermWhen&) = delete;
    void attach(test::CliRunOptions& opt) {
        opt.onStart = [this](pid_t pid) {
            thread_ = std::thread([this, pid] {
                while (!flag_ && !done_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                for (int t = 0; t < graceMs_ && !done_; t += 20)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!done_) ::kill(pid, SIGTERM);
            });
        };
    }
    // Call as soon as the CLI has ended.
    void finished() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    const std::atomic<bool>& flag_;
    int graceMs_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The runtimes (field 0) of a CSV export's records, checking its shape.
std::vector<int> runtimesOf(const std::string& csv) {
    std::vector<int> out;
    const auto lines = test::crlfLines(csv);
    EXPECT_FALSE(lines.empty());
    for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(std::stoi(test::cells(lines[i]).at(1)));
    return out;
}

// The batch decoder's export of a KISS log.
std::string exportOf(const std::string& kissPath, const test::TempDir& dir) {
    const CliRun r = runCli({"--quiet", "--kiss", "-o", dir / "replay.csv", kissPath});
    EXPECT_EQ(r.status, 0) << r.err;
    return test::readFile(dir / "replay.csv");
}

TEST(CliLive, WritesEachBeaconAndReconnectsAfterTheTncHangsUp) {
    test::TempDir dir;
    std::atomic<bool> lastSent{false};
    const std::string third = frame(3);
    StandInTnc tnc({
        [&](auto& c) {
            c.send("garbage" + frame(1) + test::kissFrame(0, std::vector<std::uint8_t>(20, 0x41)) + frame(2));
            c.wait(300);
            c.send(third.substr(0, 70));  // hangs up inside a frame
        },
        [&](auto& c) {
            c.send(third.substr(70) + frame(4));
            const std::string fifth = frame(5);
            c.send(fifth.substr(0, fifth.find(static_cast<char>(0xDB)) + 1));  // inside an escape
        },
        [&](auto& c) {
            c.send(frame(6));
            lastSent = true;
        },
    });
    TermWhen term(lastSent, 2000);  // time for one refused attempt after the hang-up
    test::CliRunOptions opt;
    term.attach(opt);
    const CliRun r = runCli(
        {"--kiss-tcp", tnc.address(), "--for", "60", "--capture", dir / "pass.kss", "-o", dir / "live.csv"},
        opt);
    term.finished();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string live = test::readFile(dir / "live.csv");
    EXPECT_EQ(runtimesOf(live), (std::vector<int>{1, 2, 4, 6}));
    EXPECT_EQ(exportOf(dir / "pass.kss", dir), live);
    EXPECT_EQ(tnc.accepted(), 3);
    EXPECT_EQ(tnc.received(), "") << "a live client sends nothing to the TNC";
    EXPECT_NE(r.err.find("disconnected from " + tnc.address() +
                         " (the TNC closed the connection), retrying in 1 s"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("retrying in 2 s"), std::string::npos) << r.err;
}

TEST(CliLive, StandardOutputIsTheDefaultAndSigtermEndsTheRunCleanly) {
    test::TempDir dir;
    std::atomic<pid_t> child{0};
    StandInTnc tnc({[&](auto& c) {
        c.send(frame(11) + frame(12));
        c.wait(500);
        ::kill(child, SIGTERM);  // connected, both beacons on their way
        c.wait(20000);           // a TNC that stays connected and quiet
    }});
    test::CliRunOptions opt;
    opt.timeoutSeconds = 30;
    opt.onStart = [&](pid_t pid) { child = pid; };
    const auto start = std::chrono::steady_clock::now();
    const CliRun r = runCli({"--kiss-tcp", tnc.address(), "--capture", dir / "c.kss"}, opt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{11, 12}));
    EXPECT_EQ(exportOf(dir / "c.kss", dir), r.out);
}

TEST(CliLive, HostileStreamsLeaveTheProcessSmallAndDecodeWhatIsWhole) {
    // Garbage, 24 MB without a FEND, a 10 MB frame that looks like a beacon,
    // then a beacon: only the last one is a record.
    auto huge = beacon(99);
    huge.resize(10 << 20, 0x33);
    std::atomic<bool> sent{false};
    StandInTnc tnc({[&](auto& c) {
        std::string noise(1 << 20, '\0');
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
        c.send(noise);
        c.send(std::string(1, static_cast<char>(0xC0)));
        for (int i = 0; i < 24; ++i) c.send(std::string(1 << 20, 'x'));
        c.send(test::kissFrame(0, huge));
        c.send(frame(21));
        sent = true;
        c.wait(30000);
    }});
    // Ends the run once everything is sent and a little more time has passed
    // for the last bytes in the socket buffers, however fast the build is.
    TermWhen term(sent, 1500);
    test::CliRunOptions opt;
    term.attach(opt);
    const CliRun r = runCli({"--kiss-tcp", tnc.address(), "--for", "60"}, opt);
    term.finished();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{21}));
    EXPECT_NE(r.err.find("oversized frames dropped"), std::string::npos) << r.err;
    EXPECT_LT(r.maxRssKb, kMemoryBoundKb) << "memory must not follow the stream";
}

TEST(CliLive, NoConnectionAtAllIsExitStatusOne) {
    int port = 0;
    {
        StandInTnc closed({});  // listens, then refuses at once
        port = closed.port();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const CliRun r = runCli({"--kiss-tcp", "127.0.0.1:" + std::to_string(port), "--for", "1.2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no connection to 127.0.0.1:" + std::to_string(port) + " could be made"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::crlfLines(r.out).size(), 1u) << "the header alone";
}

TEST(CliLive, ReadsAPseudoTerminalAndReportsALostDevice) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);  // bytes written before the client sets the line up stay bytes
    ::tcsetattr(slave, TCSANOW, &raw);
    ::close(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);  // the child must not keep the device alive
    std::thread feeder([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const std::string bytes = frame(31) + frame(32);
        [[maybe_unused]] ssize_t n = ::write(master, bytes.data(), bytes.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ::close(master);  // the device goes away
    });
    const CliRun r = runCli({"--kiss-serial", std::string(name) + ":115200", "--for", "2.5"});
    feeder.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{31, 32}));
    EXPECT_NE(r.err.find("disconnected from " + std::string(name) + " at 115200 bd"), std::string::npos)
        << r.err;
}

TEST(CliLive, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--kiss-tcp", "127.0.0.1:8001", "pass.kss"}, "no file arguments"},
        {{"--kiss-tcp"}, "--kiss-tcp needs HOST:PORT"},
        {{"--kiss-tcp", "localhost"}, "is not HOST:PORT"},
        {{"--kiss-tcp", "localhost:0"}, "is not a port from 1 to 65535"},
        {{"--kiss-tcp", "localhost:70000"}, "is not a port from 1 to 65535"},
        {{"--kiss-tcp", "a:1", "--kiss-serial", "/dev/ttyS0"}, "once"},
        {{"--kiss-serial", "/dev/ttyS0:fast"}, "is not a baud rate"},
        {{"--kiss-tcp", "a:1", "--for", "0"}, "--for needs a number of seconds above 0"},
        {{"--kiss-tcp", "a:1", "--for", "soon"}, "--for needs a number of seconds above 0"},
        {{"--kiss-tcp", "a:1", "--tlm", "1"}, "does not go with"},
        {{"--kiss-tcp", "a:1", "-o", "x.csv", "--capture", "x.csv"}, "different files"},
        {{"--kiss-tcp", "a:1", "--bogus"}, "unknown option"},
        {{"--kiss-tcp", "a:1", "--archive"}, "--archive needs a file name"},
        {{"--kiss-tcp", "a:1", "--capture", "m.sqlite", "--archive", "m.sqlite"}, "a file of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The live import: every beacon goes into the archive once, also when the TNC
// repeats frames after a reconnect or the archive already holds some of them,
// and the archive's export then matches the run's own CSV lines.
TEST(CliLive, ArchiveHoldsEveryBeaconOnce) {
    test::TempDir dir;
    const std::string archive = dir / "mission.sqlite";
    std::atomic<bool> lastSent{false};
    StandInTnc tnc({
        [&](auto& c) {
            c.send(frame(21) + frame(22) + frame(21));  // a repeated frame
            c.wait(300);
        },
        [&](auto& c) {
            c.send(frame(22) + frame(23));
            lastSent = true;
        },
    });
    TermWhen term(lastSent, 1500);
    test::CliRunOptions opt;
    term.attach(opt);
    const CliRun r = runCli(
        {"--kiss-tcp", tnc.address(), "--for", "60", "--archive", archive, "-o", dir / "live.csv"}, opt);
    term.finished();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(archive + ": 3 new, 2 already in the archive"), std::string::npos) << r.err;
    EXPECT_EQ(runtimesOf(test::readFile(dir / "live.csv")), (std::vector<int>{21, 22, 21, 22, 23}));

    const CliRun exported = runCli({"--archive", archive, "-o", dir / "archive.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::vector<int> stored = runtimesOf(test::readFile(dir / "archive.csv"));
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int>{21, 22, 23}));

    // A second run into the same archive adds nothing it already holds.
    std::atomic<bool> againSent{false};
    StandInTnc again({[&](auto& c) {
        c.send(frame(23) + frame(24));
        againSent = true;
    }});
    TermWhen term2(againSent, 1000);
    test::CliRunOptions opt2;
    term2.attach(opt2);
    const CliRun r2 =
        runCli({"--kiss-tcp", again.address(), "--for", "60", "--archive", archive, "-o", "-"}, opt2);
    term2.finished();
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_NE(r2.err.find(archive + ": 1 new, 1 already in the archive"), std::string::npos) << r2.err;
}

// An archive that cannot be used ends the run before it connects, and a file
// that is no archive is left as it was.
TEST(CliLive, AnUnusableArchiveEndsTheRunBeforeItStarts) {
    test::TempDir dir;
    test::writeFile(dir / "notes.txt", "not an archive\n");
    const CliRun r =
        runCli({"--kiss-tcp", "127.0.0.1:9", "--archive", dir / "notes.txt", "-o", dir / "o.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not an Orlisk archive"), std::string::npos) << r.err;
    EXPECT_EQ(test::readFile(dir / "notes.txt"), "not an archive\n");
}

TEST(CliLive, ACaptureThatCannotBeOpenedEndsTheRunBeforeItStarts) {
    test::TempDir dir;
    const CliRun r = runCli({"--kiss-tcp", "127.0.0.1:9", "--capture", dir / "no/such/dir.kss"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no/such/dir.kss could not be opened"), std::string::npos) << r.err;
}

// Alarm lines leave as their beacon arrives: the first is in the file while
// the TNC still holds back the second beacon.
TEST(CliLive, AlarmLinesAreWrittenAsBeaconsArrive) {
    test::TempDir dir;
    test::writeFile(dir / "l.ini", "[runtime]\nyellow_high = 0\nred_high = 1\n");
    const std::string alarms = dir / "alarms.csv";
    std::atomic<bool> firstSeen{false}, lastSent{false};
    StandInTnc tnc({[&](auto& c) {
        c.send(frame(1));
        for (int waited = 0; waited < 30000 && !firstSeen; waited += 20) {
            c.wait(20);
            firstSeen = test::readFile(alarms).find(";1;runtime;1.00;yellow;0.00\r\n") != std::string::npos;
        }
        c.send(frame(2) + frame(0));
        lastSent = true;
        c.wait(30000);
    }});
    TermWhen term(lastSent, 1500);
    test::CliRunOptions opt;
    term.attach(opt);
    const CliRun r = runCli({"--kiss-tcp", tnc.address(), "--for", "60", "--limits", dir / "l.ini",
                             "--alarms", alarms, "--fail-on", "red", "-o", dir / "live.csv"},
                            opt);
    term.finished();
    EXPECT_TRUE(firstSeen) << "the first alarm line was not written before the next beacon";
    EXPECT_EQ(r.status, 3) << r.err;
    const auto lines = test::crlfLines(test::readFile(alarms));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "time;record;field;value;level;limit");
    EXPECT_EQ(lines[2].substr(lines[2].find(';')), ";2;runtime;2.00;red;1.00");
    EXPECT_NE(r.err.find("runtime: 1 red, 1 yellow; first #1"), std::string::npos) << r.err;
    EXPECT_EQ(runtimesOf(test::readFile(dir / "live.csv")), (std::vector<int>{1, 2, 0}));
}

// The alarms cannot share standard output with the CSV lines (its default).
TEST(CliLive, AlarmsAndCsvLinesNeedTwoOutputs) {
    test::TempDir dir;
    test::writeFile(dir / "l.ini", "[runtime]\nred_high = 1\n");
    const CliRun r = runCli({"--kiss-tcp", "127.0.0.1:9", "--limits", dir / "l.ini", "--alarms", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot both go to standard output"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orlisk
