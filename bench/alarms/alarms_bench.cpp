// What checking limits costs orlisk-cli: the CPU time (user + system) of
// decoding the benchmark log of 20,000 beacons (random payloads, 12 other
// frames and a text time stamp before each) into the CSV export, without
// limits and with limits on all 93 fields, and with the alarm file as well.
// The bounds sit where random values cross them often, so the check takes
// every branch. Runs alternate between the variants; medians are printed.
// Exit status 1 when --limits costs more than 10 % CPU.
//   orlisk_alarms_bench [--runs N] [--dir DIR]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_bench.h"
#include "model/beacon_layout.h"
#include "synth.h"

namespace {

// CPU seconds of one orlisk-cli run, negative when it failed.
double cpuOf(const std::vector<std::string>& args) {
    const orlisk::bench::CliRun r = orlisk::bench::runCli(args);
    return r.status == 0 ? r.cpuSeconds : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(1, std::atoi(orlisk::bench::optionValue(argc, argv, "--runs", "7").c_str()));
    const std::string work = orlisk::bench::makeScratchFolder(
        orlisk::bench::optionValue(argc, argv, "--dir", "/tmp"), "orlisk-alarms");
    if (work.empty()) return 1;
    orlisk::synth::KissOptions opt;
    opt.beacons = 20000;
    opt.otherPerBeacon = 12;
    opt.randomPayloads = true;
    std::ofstream(work + "/log.kss", std::ios::binary) << orlisk::synth::kissLog(opt);
    {
        std::ofstream ini(work + "/limits.ini");
        for (const orlisk::FieldLayout& f : orlisk::kBeaconFields) {
            ini << "[" << f.key << "]\n";
            if (f.kind == orlisk::FieldDisplayKind::Flag)
                ini << "red_when = 1\n\n";
            else
                ini << "red_low = -300\nyellow_low = -100\nyellow_high = 100\nred_high = 300\n\n";
        }
    }
    const std::vector<std::string> base{"--quiet", "-o", work + "/out.csv", work + "/log.kss"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), base.begin(), base.end());
        return extra;
    };
    const std::vector<std::vector<std::string>> variants{
        base, with({"--limits", work + "/limits.ini"}),
        with({"--limits", work + "/limits.ini", "--alarms", work + "/alarms.csv"})};
    std::vector<std::vector<double>> cpu(variants.size());
    bool ok = cpuOf(base) >= 0;  // warm-up: page cache and a check that it runs
    for (int r = 0; r < runs && ok; ++r)
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const double c = cpuOf(variants[v]);
            ok = ok && c >= 0;
            cpu[v].push_back(c);
        }
    std::error_code ec;
    const auto alarmBytes = std::filesystem::file_size(work + "/alarms.csv", ec);
    std::filesystem::remove_all(work, ec);
    if (!ok) {
        std::fprintf(stderr, "orlisk-cli failed\n");
        return 1;
    }
    const double plain = median(cpu[0]), limits = median(cpu[1]), alarms = median(cpu[2]);
    std::printf("20,000 beacons, medians of %d runs (CPU = user + system)\n", runs);
    std::printf("  without limits:             %.3f s\n", plain);
    std::printf("  --limits, all 93 fields:    %.3f s  (%+.1f %%)\n", limits, (limits / plain - 1) * 100);
    std::printf("  and --alarms (%.1f MB):     %.3f s  (%+.1f %%)\n", static_cast<double>(alarmBytes) / 1e6,
                alarms, (alarms / plain - 1) * 100);
    const bool met = limits <= plain * 1.10;
    std::printf("limit of +10 %% for --limits: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
