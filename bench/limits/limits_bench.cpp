// Runs orlisk-cli on the large hostile files a user can hand it and reports
// time and peak memory of each run:
//   - a 1 GB KISS log of mostly other stations' traffic: below 100 MB above
//     the program's idle size;
//   - 200 MB of KISS bytes without any FEND, and one KISS frame of 200 MB:
//     done in seconds;
//   - a 200 MB SatNOGS CSV export and one with a single 50 MB line: no more
//     than a small multiple (3x) of the file size.
// The files are generated into a scratch directory (default /tmp) and removed
// afterwards. Exit status 1 when a limit is not met.
//   orlisk_limits_bench [--dir DIR] [--scale F]   (F < 1 for a quick look)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli_bench.h"
#include "synth.h"

namespace {

using namespace orlisk;
using bench::CliRun;
constexpr double kMB = 1e6;

// Writes `total` bytes to path by repeating what `block` returns, cut to size.
bool writeRepeated(const std::string& path, std::size_t total, const std::string& head,
                   const std::string& block, const std::string& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    auto put = [&](const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    bool ok = put(head.data(), head.size());
    std::size_t left = total - head.size() - tail.size();
    while (ok && left > 0) {
        const std::size_t n = std::min(left, block.size());
        ok = put(block.data(), n);
        left -= n;
    }
    ok = ok && put(tail.data(), tail.size());
    return ::close(fd) == 0 && ok;
}

std::string bytesWithout(std::uint8_t avoid, std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>((i * 131 + 7) % 256);
        s[i] = static_cast<char>(b == avoid ? b + 1 : b);
    }
    return s;
}

struct Case {
    const char* name;
    const char* file;
    std::size_t bytes;
    std::function<bool(const std::string&, std::size_t)> make;
    const char* kind;                                                                   // --kiss or --satnogs
    std::function<std::string(const CliRun&, double idleMB, std::size_t bytes)> check;  // empty text: met
};

std::string belowAboveIdle(const CliRun& r, double idleMB, double limitMB) {
    return r.peakMB - idleMB < limitMB
               ? ""
               : "peak memory " + std::to_string(r.peakMB - idleMB) + " MB above idle";
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = std::atof(bench::optionValue(argc, argv, "--scale", "1").c_str());
    const std::string work =
        bench::makeScratchFolder(bench::optionValue(argc, argv, "--dir", "/tmp"), "orlisk-limits");
    if (work.empty()) return 1;
    auto sized = [&](double mb) { return static_cast<std::size_t>(mb * kMB * scale); };

    // Traffic of a busy frequency: many other frames per beacon, text time stamps.
    synth::KissOptions traffic;
    traffic.beacons = 200;
    traffic.otherPerBeacon = 40;
    traffic.otherLength = 120;
    const std::string kissBlock = synth::kissLog(traffic);
    synth::CsvOptions csvOpt;
    csvOpt.beacons = 200;
    csvOpt.otherLines = 2000;
    const std::string csvBlock = synth::satnogsCsv(csvOpt);
    const std::string noFend = bytesWithout(0xC0, 1 << 20);
    std::string beaconHead = "\xC0";
    beaconHead += '\0';
    for (std::uint8_t b : synth::beaconAx25(synth::BeaconValues{}, 129)) beaconHead += static_cast<char>(b);
    const std::string hexBlock = [] {
        std::string s;
        for (int i = 0; i < 4096; ++i) s += "0123456789ABCDEF";
        return s;
    }();

    const Case cases[] = {
        {"KISS log, mostly other traffic", "busy.kss", sized(1000),
         [&](const std::string& p, std::size_t n) { return writeRepeated(p, n, "", kissBlock, ""); },
         "--kiss", [](const CliRun& r, double idle, std::size_t) { return belowAboveIdle(r, idle, 100); }},
        {"KISS bytes without any FEND", "nofend.kss", sized(200),
         [&](const std::string& p, std::size_t n) { return writeRepeated(p, n, "", noFend, ""); }, "--kiss",
         [](const CliRun& r, double idle, std::size_t) { return belowAboveIdle(r, idle, 100); }},
        {"one KISS beacon frame", "oneframe.kss", sized(200),
         [&](const std::string& p, std::size_t n) { return writeRepeated(p, n, beaconHead, noFend, "\xC0"); },
         "--kiss", [](const CliRun& r, double idle, std::size_t) { return belowAboveIdle(r, idle, 100); }},
        {"SatNOGS CSV export", "big.csv", sized(200),
         [&](const std::string& p, std::size_t n) { return writeRepeated(p, n, "", csvBlock, "\r\n"); },
         "--satnogs",
         [](const CliRun& r, double idle, std::size_t n) {
             return r.peakMB - idle <= 3.0 * static_cast<double>(n) / kMB
                        ? ""
                        : std::string("more than 3x the file");
         }},
        {"SatNOGS CSV, one line", "oneline.csv", sized(50),
         [&](const std::string& p, std::size_t n) {
             return writeRepeated(
                 p, n, "2026-06-09 10:00:00|A2B068A8989AE0A2B2606E8EA66103F0FF7006A825180040000000", hexBlock,
                 "\r\n");
         },
         "--satnogs",
         [](const CliRun& r, double idle, std::size_t n) {
             return r.peakMB - idle <= 3.0 * static_cast<double>(n) / kMB
                        ? ""
                        : std::string("more than 3x the file");
         }},
    };

    const std::string empty = work + "/empty.kss";
    writeRepeated(empty, 0, "", "", "");
    const CliRun idle = bench::runCli({"--quiet", "-o", work + "/idle.csv", empty});
    std::printf("idle: orlisk-cli on an empty file, peak %.1f MB\n\n", idle.peakMB);
    std::printf("%-32s %9s %8s %10s %11s %9s  %s\n", "case", "MB", "seconds", "MB/s", "peak MB", "+idle MB",
                "limit");
    bool allMet = idle.status == 0;
    for (const Case& c : cases) {
        const std::string path = work + "/" + c.file;
        if (!c.make(path, c.bytes)) {
            std::printf("%-32s could not be written\n", c.name);
            allMet = false;
            continue;
        }
        const CliRun r = bench::runCli({c.kind, "--quiet", "-o", work + "/out.csv", path});
        std::string verdict =
            r.status == 0 ? c.check(r, idle.peakMB, c.bytes) : "exit status " + std::to_string(r.status);
        if (r.seconds > 30) verdict += (verdict.empty() ? "" : ", ") + std::string("slower than 30 s");
        std::printf("%-32s %9.0f %8.2f %10.0f %11.1f %9.1f  %s\n", c.name, static_cast<double>(c.bytes) / kMB,
                    r.seconds, static_cast<double>(c.bytes) / kMB / r.seconds, r.peakMB,
                    r.peakMB - idle.peakMB, verdict.empty() ? "met" : verdict.c_str());
        allMet = allMet && verdict.empty();
        ::unlink(path.c_str());
    }
    ::unlink((work + "/out.csv").c_str());
    ::unlink((work + "/idle.csv").c_str());
    ::unlink(empty.c_str());
    ::rmdir(work.c_str());
    return allMet ? 0 : 1;
}
