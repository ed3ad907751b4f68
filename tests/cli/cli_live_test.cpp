// orlisk-cli's live mode end to end against a stand-in TNC on loopback: the
// CSV lines as beacons arrive, the capture that reproduces them, reconnecting
// after a TNC hangs up, the faults a TNC can show, signals, exit statuses and
// usage errors.
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "export/exports.h"
#include "intake/intake.h"
#include "model/count_text.h"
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
#if defined(ORLISK_SANITIZED)
constexpr long kMemoryBoundKb = 400 * 1024;
#else
constexpr long kMemoryBoundKb = 60 * 1024;
#endif

std::string frame(std::uint16_t runtime, std::uint8_t command = 0) {
    return test::kissFrame(command, beacon(runtime));
}

// The complete CSV lines (header included) in what the CLI has written so far.
std::size_t csvLines(const std::string& out) {
    std::size_t n = 0;
    for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at + 2)) ++n;
    return n;
}

// Sends sig to the CLI once what it has written shows the event the test
// waits for: a run ends when its work has visibly been done, however slow the
// machine, never after a guessed time.
void signalWhen(test::CliRunOptions& opt, std::function<bool(const CliRun&)> seen, int sig = SIGTERM) {
    auto sent = std::make_shared<bool>(false);
    opt.onOutput = [sent, seen = std::move(seen), sig](pid_t pid, const CliRun& sofar) {
        if (*sent || !seen(sofar)) return;
        *sent = true;
        ::kill(pid, sig);
    };
}

// ... once its standard output holds `lines` CSV lines, the header included.
void signalAfterLines(test::CliRunOptions& opt, std::size_t lines, int sig = SIGTERM) {
    signalWhen(
        opt, [lines](const CliRun& r) { return csvLines(r.out) >= lines; }, sig);
}

// A reconnect back-off short enough for a test that goes through several.
const std::string kFastReconnect = "ORLISK_TEST_RECONNECT_MS=50";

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
    const std::string third = frame(3);
    StandInTnc tnc({
        [&](auto& c) {
            c.send("garbage" + frame(1) + test::kissFrame(0, std::vector<std::uint8_t>(20, 0x41)) + frame(2));
            c.send(third.substr(0, 70));  // hangs up inside a frame
        },
        [&](auto& c) {
            c.send(third.substr(70) + frame(4));
            const std::string fifth = frame(5);
            c.send(fifth.substr(0, fifth.find(static_cast<char>(0xDB)) + 1));  // inside an escape
        },
        [&](auto& c) { c.send(frame(6)); },
    });
    test::CliRunOptions opt;
    opt.env = {kFastReconnect};
    // The last beacon is out and, the TNC gone for good, a refused attempt
    // has doubled the back-off.
    signalWhen(opt, [](const CliRun& r) {
        return csvLines(r.out) >= 5 && r.err.find("retrying in 0.1 s") != std::string::npos;
    });
    const CliRun r = runCli({"--kiss-tcp", tnc.address(), "--capture", dir / "pass.kss"}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{1, 2, 4, 6}));
    EXPECT_EQ(exportOf(dir / "pass.kss", dir), r.out);
    EXPECT_EQ(tnc.accepted(), 3);
    EXPECT_NE(r.err.find("disconnected from " + tnc.address() +
                         " (the TNC closed the connection), retrying in 0.05 s"),
              std::string::npos)
        << r.err;

    // A live client sends nothing to the TNC; the stand-in would have kept it.
    EXPECT_EQ(tnc.received(), "");
    StandInTnc control({[](auto& c) { c.waitForClient(30000); }});
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(control.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::send(fd, "x", 1, MSG_NOSIGNAL), 1);
    for (int i = 0; i < 3000 && control.received().empty(); ++i) ::usleep(10000);
    ::close(fd);
    EXPECT_EQ(control.received(), "x");
}

TEST(CliLive, StandardOutputIsTheDefaultAndSigtermEndsTheRunCleanly) {
    test::TempDir dir;
    StandInTnc tnc({[&](auto& c) {
        c.send(frame(11) + frame(12));
        c.wait(60000);  // a TNC that stays connected and quiet
    }});
    test::CliRunOptions opt;
    opt.timeoutSeconds = 60;
    signalAfterLines(opt, 3);
    const CliRun r = runCli({"--kiss-tcp", tnc.address(), "--capture", dir / "c.kss"}, opt);
    EXPECT_FALSE(r.timedOut) << "SIGTERM must end a run whose TNC is quiet";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{11, 12}));
    EXPECT_EQ(exportOf(dir / "c.kss", dir), r.out);
}

// However a live run is ended (Ctrl-C, a kill, the terminal closing, a CSV
// reader that goes away), it ends with its summary and the archive holds
// every beacon it decoded.
TEST(CliLive, EveryWayOfEndingARunKeepsTheSummaryAndTheArchive) {
    struct Case {
        const char* name;
        int signal;  // 0: the CSV reader closes its end of the pipe
        int status;
    };
    for (const Case& c : {Case{"SIGINT", SIGINT, 0}, Case{"SIGTERM", SIGTERM, 0}, Case{"SIGHUP", SIGHUP, 0},
                          Case{"closed pipe", 0, 1}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string archive = dir / "m.sqlite";
        const std::string fifo = dir / "csv.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opened before the CLI, so that its open for writing does not wait.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        StandInTnc tnc({[&](auto& conn) {
            if (c.signal == 0) {
                // The header is written before the CLI connects; then the reader goes.
                std::string got;
                for (int i = 0; i < 6000 && got.find("\r\n") == std::string::npos; ++i) {
                    char buf[4096];
                    const ssize_t n = ::read(reader, buf, sizeof buf);
                    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
                    conn.wait(10);
                }
                ::close(reader);
            }
            // One beacon for the broken pipe, whose first line ends the run.
            conn.send(frame(41) + (c.signal != 0 ? frame(42) : std::string()));
            conn.wait(60000);
        }});
        test::CliRunOptions opt;
        std::vector<std::string> args = {"--kiss-tcp", tnc.address(), "--archive", archive};
        if (c.signal != 0) {
            ::close(reader);
            signalAfterLines(opt, 3, c.signal);
        } else {
            args.insert(args.end(), {"-o", fifo});
        }
        const CliRun r = runCli(args, opt);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::vector<int> sent = c.signal != 0 ? std::vector<int>{41, 42} : std::vector<int>{41};
        const std::string n = std::to_string(sent.size());
        if (c.signal != 0)
            EXPECT_EQ(runtimesOf(r.out), sent);
        else
            EXPECT_NE(r.err.find(fifo + " could not be written: Broken pipe"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(orlisk::countText(sent.size(), "frame", "frames") + " received, " +
                             orlisk::countText(sent.size(), "beacon", "beacons") + " decoded"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(archive + ": " + n + " new, 0 already in the archive"), std::string::npos)
            << r.err;

        const CliRun exported = runCli({"--archive", archive, "-o", dir / "archive.csv"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        std::vector<int> stored = runtimesOf(test::readFile(dir / "archive.csv"));
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, sent);
    }
}

TEST(CliLive, HostileStreamsLeaveTheProcessSmallAndDecodeWhatIsWhole) {
    // Garbage, 24 MB without a FEND, a 10 MB frame that looks like a beacon,
    // then a beacon: only the last one is a record.
    auto huge = beacon(99);
    huge.resize(10 << 20, 0x33);
    StandInTnc tnc({[&](auto& c) {
        std::string noise(1 << 20, '\0');
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
        c.send(noise);
        c.send(std::string(1, static_cast<char>(0xC0)));
        for (int i = 0; i < 24; ++i) c.send(std::string(1 << 20, 'x'));
        c.send(test::kissFrame(0, huge));
        c.send(frame(21));
        c.wait(60000);
    }});
    test::CliRunOptions opt;
    signalAfterLines(opt, 2);  // the last beacon is through
    const CliRun r = runCli({"--kiss-tcp", tnc.address()}, opt);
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
    }
    test::CliRunOptions opt;
    opt.env = {kFastReconnect};
    // Ends once the attempts have visibly been made and refused.
    signalWhen(opt, [](const CliRun& r) { return r.err.find("retrying in 0.1 s") != std::string::npos; });
    const CliRun r = runCli({"--kiss-tcp", "127.0.0.1:" + std::to_string(port)}, opt);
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
    // The bytes go out once the CLI has the device open, the device goes
    // away once both beacons are through, and the run ends once the CLI has
    // said that it lost the device.
    const std::string bytes = frame(31) + frame(32);
    const std::string lost = "disconnected from " + std::string(name) + " at 115200 bd";
    bool written = false;
    test::CliRunOptions opt;
    opt.onOutput = [&](pid_t pid, const CliRun& sofar) {
        if (!written && sofar.err.find("orlisk-cli: connected to") != std::string::npos) {
            written = true;
            ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        }
        if (master >= 0 && csvLines(sofar.out) >= 3) {
            ::close(master);
            master = -1;
        }
        if (sofar.err.find(lost) != std::string::npos) ::kill(pid, SIGTERM);
    };
    const CliRun r = runCli({"--kiss-serial", std::string(name) + ":115200"}, opt);
    if (master >= 0) ::close(master);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{31, 32}));
    EXPECT_NE(r.err.find(lost), std::string::npos) << r.err;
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
    StandInTnc tnc({
        [&](auto& c) { c.send(frame(21) + frame(22) + frame(21)); },  // a repeated frame, then a hang-up
        [&](auto& c) {
            c.send(frame(22) + frame(23));
            c.wait(60000);
        },
    });
    test::CliRunOptions opt;
    opt.env = {kFastReconnect};
    signalAfterLines(opt, 6);
    const CliRun r = runCli({"--kiss-tcp", tnc.address(), "--archive", archive}, opt);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(archive + ": 3 new, 2 already in the archive"), std::string::npos) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{21, 22, 21, 22, 23}));

    const CliRun exported = runCli({"--archive", archive, "-o", dir / "archive.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::vector<int> stored = runtimesOf(test::readFile(dir / "archive.csv"));
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int>{21, 22, 23}));

    // A second run into the same archive adds nothing it already holds.
    StandInTnc again({[&](auto& c) {
        c.send(frame(23) + frame(24));
        c.wait(60000);
    }});
    test::CliRunOptions opt2;
    signalAfterLines(opt2, 3);
    const CliRun r2 = runCli({"--kiss-tcp", again.address(), "--archive", archive, "-o", "-"}, opt2);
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

// A capture that hits a full disk (here the file size limit) stops after the
// last whole frame: read back, it gives the first records of the run and no
// bogus one made of a cut frame, while decoding goes on.
TEST(CliLive, ACaptureThatCannotBeWrittenEndsAfterItsLastWholeFrame) {
    test::TempDir dir;
    StandInTnc tnc({[&](auto& c) {
        c.send(frame(61) + frame(62) + frame(63) + frame(64));
        c.wait(60000);
    }});
    test::CliRunOptions opt;
    // Two frames with their stamps fit; the third is cut well past its 100th
    // byte. The limit's signal is left as a shell leaves it: it must not end the run.
    opt.fileSizeLimit = 500;
    opt.ignoreFileSizeSignal = false;
    signalAfterLines(opt, 5);
    const CliRun r = runCli({"--kiss-tcp", tnc.address(), "--capture", dir / "c.kss"}, opt);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("capture stopped: " + (dir / "c.kss") + " could not be written: File too large"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{61, 62, 63, 64}));

    const std::string capture = test::readFile(dir / "c.kss");
    ASSERT_FALSE(capture.empty());
    EXPECT_EQ(capture.back(), static_cast<char>(0xC0));
    const auto lines = test::crlfLines(r.out);
    EXPECT_EQ(exportOf(dir / "c.kss", dir), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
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
    std::atomic<bool> firstSeen{false};
    StandInTnc tnc({[&](auto& c) {
        c.send(frame(1));
        for (int waited = 0; waited < 30000 && !firstSeen; waited += 20) {
            c.wait(20);
            firstSeen = test::readFile(alarms).find(";1;runtime;1.00;yellow;0.00\r\n") != std::string::npos;
        }
        c.send(frame(2) + frame(0));
        c.wait(30000);
    }});
    test::CliRunOptions opt;
    signalAfterLines(opt, 4);
    const CliRun r = runCli(
        {"--kiss-tcp", tnc.address(), "--limits", dir / "l.ini", "--alarms", alarms, "--fail-on", "red"},
        opt);
    EXPECT_TRUE(firstSeen) << "the first alarm line was not written before the next beacon";
    EXPECT_EQ(r.status, 3) << r.err;
    const auto lines = test::crlfLines(test::readFile(alarms));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "time;record;field;value;level;limit");
    EXPECT_EQ(lines[2].substr(lines[2].find(';')), ";2;runtime;2.00;red;1.00");
    EXPECT_NE(r.err.find("runtime: 1 red, 1 yellow; first #1"), std::string::npos) << r.err;
    EXPECT_EQ(runtimesOf(r.out), (std::vector<int>{1, 2, 0}));
}

// The alarms cannot share standard output with the CSV lines (its default).
TEST(CliLive, AlarmsAndCsvLinesNeedTwoOutputs) {
    test::TempDir dir;
    test::writeFile(dir / "l.ini", "[runtime]\nred_high = 1\n");
    const CliRun r = runCli({"--kiss-tcp", "127.0.0.1:9", "--limits", dir / "l.ini", "--alarms", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot both go to standard output"), std::string::npos) << r.err;
}

// An output that is a FIFO nobody reads ends the run at once, before it
// connects, instead of holding it in open() where no signal ends it; read,
// the same FIFO gets its header.
TEST(CliLive, AFifoOutputWithoutAReaderEndsTheRunAtOnce) {
    test::TempDir dir;
    test::writeFile(dir / "l.ini", "[runtime]\nred_high = 1\n");
    const std::string fifo = dir / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> outputs;
        const char* header;
    };
    const Case cases[] = {
        {{"-o", fifo}, "time;"},
        {{"--limits", dir / "l.ini", "--alarms", fifo, "-o", dir / "o.csv"}, "time;record;field"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--kiss-tcp", "127.0.0.1:9", "--for", "0.2"};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        test::CliRunOptions opt;
        opt.timeoutSeconds = 30;
        CliRun r = runCli(args, opt);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(fifo + " could not be opened: No such device or address"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("no connection"), std::string::npos) << "it must end before it connects";

        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        r = runCli(args, opt);
        std::string got(4096, '\0');
        const ssize_t n = ::read(reader, got.data(), got.size());
        ::close(reader);
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(got.rfind(c.header, 0), 0u) << got;
        EXPECT_NE(r.err.find("no connection"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace orlisk
