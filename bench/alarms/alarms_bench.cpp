// What checking limits costs orlisk-cli: the CPU time (user + system) of
// decoding the benchmark log of 20,000 beacons (random payloads, 12 other
// frames and a text time stamp before each) into the CSV export, without
// limits and with limits on all 93 fields, and with the alarm file as well.
// The bounds sit where random values cross them often, so the check takes
// every branch. Runs alternate between the variants; medians are printed.
// Exit status 1 when --limits costs more than 10 % CPU.
//   orlisk_alarms_bench [--runs N] [--dir DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/beacon_layout.h"
#include "synth.h"

namespace {

// CPU seconds of one orlisk-cli run, negative when it failed.
double cpuOf(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::string exe = ORLISK_CLI_PATH;
    std::vector<char*> argv{exe.data()};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int ws = 0;
    rusage ru{};
    if (pid < 0 || ::wait4(pid, &ws, 0, &ru) != pid) return -1;
    const int status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128;
    if (status != 0) return -1;
    const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::string dir = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
    }
    char templ[4096];
    std::snprintf(templ, sizeof templ, "%s/orlisk-alarms-XXXXXX", dir.c_str());
    if (::mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = templ;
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
