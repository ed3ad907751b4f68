/*
 * Shared helpers for the benchmarks that drive orlisk-cli. They read "--name value" pairs from
 * argv, make a unique scratch folder with mkdtemp, and run the CLI in a forked child. The wall
 * time is taken around fork and wait; CPU time and peak memory come from the resource usage wait4
 * returns.
 */
#include "cli_bench.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace orlisk::bench {

std::string optionValue(int argc, char** argv, const char* name, const std::string& fallback) {
    // Arguments are read as pairs from position 1, so a name is found only at an odd position, and
    // a name in last place with no value gives the fallback.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

std::string makeScratchFolder(const std::string& dir, const char* prefix) {
    std::string templ = dir + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the returned string is the folder's real name.
    if (::mkdtemp(templ.data()) == nullptr) {
        std::perror(("mkdtemp " + templ).c_str());
        return {};
    }
    return templ;
}

CliRun runCli(const std::vector<std::string>& args) {
    // execv wants non-const char*, so the arguments are copied into writable strings.
    std::vector<std::string> copy = args;
    std::string exe = ORLISK_CLI_PATH;
    std::vector<char*> argv{exe.data()};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CliRun r;
    int ws = 0;
    rusage ru{};
    if (pid > 0 && ::wait4(pid, &ws, 0, &ru) == pid) {
        // A child killed by SIGKILL (9) reports 137, and a failed execv reports 127; if fork or
        // wait4 fails, status stays -1 but seconds is still set.
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        r.cpuSeconds = sec(ru.ru_utime) + sec(ru.ru_stime);
        // On Linux ru_maxrss is in KiB, so 51200 gives 52.4 MB (decimal).
        r.peakMB = static_cast<double>(ru.ru_maxrss) * 1024 / 1e6;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

}  // namespace orlisk::bench
