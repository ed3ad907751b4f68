// Dire Wolf as the TNC: beacon frames become audio with gen_packets, Dire Wolf
// decodes the audio from standard input and serves the frames on its KISS TCP
// port and its KISS pseudo-terminal, and orlisk-cli must get every beacon
// exactly once with the values that reading the same frames from a file gives.
// Dire Wolf listens on all interfaces, so it and its client run in a network
// namespace of their own with only loopback up, and Dire Wolf alone in a mount
// namespace with a /tmp of its own, where it puts its /tmp/kisstnc link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "run_cli.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A user who is not root gets a network and mount namespace of its own
// inside a user namespace, where it may bring up loopback and mount a /tmp.
std::string unshareNet() {
    return geteuid() == 0 ? "unshare -n" : "unshare -r -n";
}

bool canUnshare() {
    return std::system((unshareNet() + " -m sh -c 'ip link set lo up' >/dev/null 2>&1").c_str()) == 0;
}

// A beacon in the monitor format gen_packets reads: control bytes, '<' and
// DEL as <0xNN>, everything else as itself.
std::string tnc2Line(const std::vector<std::uint8_t>& ax25) {
    std::string line = "QY07GS>QX4TLM:";
    char buf[8];
    for (std::size_t i = 16; i < ax25.size(); ++i) {
        const std::uint8_t b = ax25[i];
        if (b < 0x20 || b == '<' || b == 0x7F) {
            std::snprintf(buf, sizeof buf, "<0x%02x>", b);
            line += buf;
        } else {
            line += static_cast<char>(b);
        }
    }
    return line;
}

// The cells of a CSV export after the time, one string per record.
std::vector<std::string> valuesOf(const std::string& csv) {
    std::vector<std::string> out;
    const auto lines = test::crlfLines(csv);
    for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(lines[i].substr(lines[i].find(';')));
    return out;
}

struct DireWolfCase {
    const char* name;
    int baud;
    bool pty;
    int beacons;
};

void PrintTo(const DireWolfCase& c, std::ostream* os) {
    *os << c.name;
}

class CliDireWolf : public ::testing::TestWithParam<DireWolfCase> {};

TEST_P(CliDireWolf, EveryBeaconArrivesOnceWithTheFileValues) {
    const DireWolfCase& c = GetParam();
    if (!haveCommand("direwolf") || !haveCommand("gen_packets"))
        GTEST_SKIP() << "direwolf and gen_packets are not installed (Debian package direwolf)";
    if (!canUnshare())
        GTEST_SKIP()
            << "unshare -n -m (or -r -n -m) is not permitted here: Dire Wolf is not run off loopback";

    test::TempDir dir;
    std::mt19937 rng(static_cast<std::uint32_t>(c.baud));
    std::string tnc2;
    std::string log;
    for (int i = 0; i < c.beacons; ++i) {
        const auto ax25 =
            synth::beaconAx25(synth::plausibleBeacon(rng, static_cast<std::uint32_t>(60 * i)), 129);
        const std::string line = tnc2Line(ax25);
        ASSERT_LT(line.size(), 399u) << "gen_packets cuts longer lines";
        tnc2 += line + "\n";
        synth::appendKissFrame(log, 0, ax25);
    }
    test::writeFile(dir / "beacons.txt", tnc2);
    test::writeFile(dir / "beacons.kss", log);
    test::writeFile(dir / "dw.conf", "ADEVICE stdin null\nARATE 48000\nMODEM " + std::to_string(c.baud) +
                                         "\nAGWPORT 0\nKISSPORT 8001\n");
    const std::string gen = "cd '" + dir.path() + "' && gen_packets -r 48000 -B " + std::to_string(c.baud) +
                            " -o beacons.wav beacons.txt >gen.log 2>&1";
    ASSERT_EQ(std::system(gen.c_str()), 0) << test::readFile(dir / "gen.log");

    // Dire Wolf reads the audio from a FIFO that is fed only once orlisk-cli
    // is connected (and, over TCP, Dire Wolf has said so); the run ends once
    // Dire Wolf has decoded everything and exited and every beacon is a CSV
    // line. Two seconds of silence after the audio let it finish the last
    // frame before the end of its input. Dire Wolf gets a /tmp of its own for
    // its /tmp/kisstnc link, which it would otherwise put on the machine's
    // /tmp; the pseudo-terminal's name is read from its log, so orlisk-cli
    // keeps the machine's /tmp, and a build tree there stays in sight.
    const std::string waitFor =
        "n=0; until grep -q \"$2\" \"$1\" 2>/dev/null; do n=$((n+1)); [ $n -lt 300 ] || exit 9; sleep 0.1; "
        "done; ";
    const std::string script =
        "set -e; ip link set lo up; mkfifo audio; "
        "wait_for() { " +
        waitFor +
        "}; "
        "unshare -m sh -c 'mount -t tmpfs tmpfs /tmp && exec direwolf -c dw.conf -r 48000 -t 0 " +
        (c.pty ? "-p " : "") + "- <audio' >dw.log 2>&1 & dw=$!; exec 3>audio; " +
        (c.pty ? "wait_for dw.log 'Virtual KISS TNC is available on /'; "
                 "source=\"--kiss-serial $(sed -n 's/^Virtual KISS TNC is available on //p' dw.log)\"; "
               : "source='--kiss-tcp 127.0.0.1:8001'; ") +
        "'" ORLISK_CLI_PATH
        "' $source --for 60 -o live.csv --capture live.kss 2>cli.err 3>&- & cli=$!; "
        "wait_for cli.err '^orlisk-cli: connected'; " +
        (c.pty ? "" : "wait_for dw.log '^Attached to KISS TCP client'; ") +
        "cat beacons.wav >&3; head -c 192000 /dev/zero >&3; exec 3>&-; wait $dw || true; "
        "n=0; until [ $(grep -c '' live.csv) -gt " +
        std::to_string(c.beacons) +
        " ]; do n=$((n+1)); [ $n -lt 300 ] || break; sleep 0.1; done; "
        "kill -TERM $cli; wait $cli";
    test::writeFile(dir / "run.sh", script);
    const std::string run =
        "cd '" + dir.path() + "' && timeout 90 " + unshareNet() + " sh run.sh >run.log 2>&1";
    const int rc = std::system(run.c_str());
    const auto show = [&](const char* f) {
        try {
            return std::string(f) + ":\n" + test::readFile(dir / f);
        } catch (...) {
            return std::string(f) + ": (none)";
        }
    };
    ASSERT_EQ(rc, 0) << show("run.log") << show("cli.err") << show("dw.log");

    const test::CliRun file =
        test::runCli({"--quiet", "--kiss", "-o", dir / "file.csv", dir / "beacons.kss"});
    ASSERT_EQ(file.status, 0) << file.err;
    const std::string live = test::readFile(dir / "live.csv");
    EXPECT_EQ(valuesOf(live), valuesOf(test::readFile(dir / "file.csv")))
        << show("cli.err") << show("dw.log");
    // The capture gives back the live lines, times included.
    const test::CliRun replay =
        test::runCli({"--quiet", "--kiss", "-o", dir / "replay.csv", dir / "live.kss"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(test::readFile(dir / "replay.csv"), live);
}

INSTANTIATE_TEST_SUITE_P(Modems, CliDireWolf,
                         ::testing::Values(DireWolfCase{"Tcp9600", 9600, false, 6},
                                           DireWolfCase{"Tcp1200", 1200, false, 3},
                                           DireWolfCase{"Pty9600", 9600, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlisk
