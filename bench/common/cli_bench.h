// What the benchmarks that time orlisk-cli share: their "--name value"
// options, a scratch folder of their own, and one run of orlisk-cli with its
// exit status, wall-clock time, CPU time and peak memory.
#pragma once

#include <string>
#include <vector>

namespace orlisk::bench {

// The value of `--name value` among the arguments; `fallback` when not given.
std::string optionValue(int argc, char** argv, const char* name, const std::string& fallback);

// A new empty folder `prefix-XXXXXX` in `dir`; empty (and the reason on
// standard error) when it cannot be made.
std::string makeScratchFolder(const std::string& dir, const char* prefix);

struct CliRun {
    int status = -1;  // exit status; 128 + signal; -1 when it could not be started
    double seconds = 0;
    double cpuSeconds = 0;  // user + system
    double peakMB = 0;      // peak resident set
};

// Runs the orlisk-cli named at build time with these arguments, standard
// output thrown away.
CliRun runCli(const std::vector<std::string>& args);

}  // namespace orlisk::bench
