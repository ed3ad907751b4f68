// The one way tests run orlisk-cli: as a child process, without a shell, so
// the arguments reach it exactly as given. Collects its exit status and both
// output streams, and kills it when it runs past a deadline, so that a hang
// fails the test instead of stalling it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace orlisk::test {

struct CliRun {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
    bool timedOut = false;
    long maxRssKb = 0;  // the child's peak resident memory
};

struct CliRunOptions {
    std::string workDir;                   // empty: the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE of the child
    bool ignoreFileSizeSignal = true;      // SIGXFSZ ignored: writes past the limit fail with EFBIG
    int timeoutSeconds = 60;
    std::function<void(pid_t)> onStart;  // called once the child runs (to signal it, say)
    // Called with what the child has written so far, each time more of it
    // arrives: a test signals the child when the event it waits for shows.
    std::function<void(pid_t, const CliRun&)> onOutput;
    // The locale variables of the test are not passed on, so that the
    // decimal separator is '.' unless env sets one.
    std::vector<std::string> env;  // "NAME=value" added to the child's environment
    // Standard output is a pipe whose reader has gone: every write to it fails.
    bool closedStandardOutput = false;
    // Runs the child as this user and group (no supplementary groups); -1: as the test.
    long uid = -1;
    long gid = -1;
    std::string program;  // another program to run the same way; empty: orlisk-cli
};

inline CliRun runCli(const std::vector<std::string>& args, const CliRunOptions& opt = {}) {
    CliRun run;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return run;
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (v.rfind("LC_", 0) == 0 || v.rfind("LANG=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0 ||
            v.rfind("LOCPATH=", 0) == 0)
            continue;
        envStore.emplace_back(v);
    }
    envStore.insert(envStore.end(), opt.env.begin(), opt.env.end());
    std::vector<char*> envp;
    for (std::string& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<char*> argv;
    std::string exe = opt.program.empty() ? std::string(ORLISK_CLI_PATH) : opt.program;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (int gone[2]; opt.closedStandardOutput && ::pipe(gone) == 0) {
            ::close(gone[0]);
            ::dup2(gone[1], 1);
            ::close(gone[1]);
        }
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        if (!opt.workDir.empty() && ::chdir(opt.workDir.c_str()) != 0) ::_exit(126);
        if (opt.fileSizeLimit != RLIM_INFINITY) {
            const rlimit lim{opt.fileSizeLimit, opt.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        ::signal(SIGXFSZ, opt.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
        if (opt.uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(opt.gid)) != 0 ||
                             ::setuid(static_cast<uid_t>(opt.uid)) != 0))
            ::_exit(125);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return run;
    }
    if (opt.onStart) opt.onStart(pid);
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        const long leftMs = opt.timeoutSeconds * 1000L - elapsedMs;
        if (leftMs <= 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(leftMs)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
                if (opt.onOutput) opt.onOutput(pid, run);
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int ws = 0;
    rusage usage{};
    while (::wait4(pid, &ws, 0, &usage) < 0 && errno == EINTR) {
    }
    run.maxRssKb = usage.ru_maxrss;
    run.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return run;
}

}  // namespace orlisk::test
