/*
 * Holds the pieces that orlisk-cli's modes share. Signal handling turns SIGINT, SIGTERM and SIGHUP
 * into a flag plus one byte on a self-pipe. A stream buffer escapes control bytes before they
 * reach standard error. The rest writes whole outputs atomically or to standard output, and writes
 * alarm lines one at a time through LineOutput. The handler and stopSignalPipe share gStopPipe and
 * gStopSignal. The pipe is created once, and both its ends are non-blocking, so the handler never
 * waits on a full pipe.
 */
#include "cli_common.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "export/atomic_file.h"
#include "intake/conf_ini.h"

namespace orlisk::cli {

namespace {

// The write end is written from the signal handler.
int gStopPipe[2] = {-1, -1};
// Written by the handler and read by stopSignal; it holds the number of the last signal.
volatile std::sig_atomic_t gStopSignal = 0;

// errno is saved and restored because the write could change it under the interrupted code. When
// the pipe is full the byte is lost, but the flag has already recorded the signal.
extern "C" void onStopSignal(int sig) {
    gStopSignal = sig;
    if (gStopPipe[1] < 0) return;
    const int saved = errno;
    const auto b = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &b, 1);
    errno = saved;
}

class TerminalSafeBuffer : public std::streambuf {
public:
    explicit TerminalSafeBuffer(std::streambuf* to) : to_(to) {}

protected:
    // A single character goes through xsputn so that it is escaped the same way. eof tells the
    // stream that the write failed.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    // Example: the bytes 0x1B, 'A' become \x1BA; the pair 0xC2 0x85 becomes \xC2\x85; a newline
    // passes unchanged. Every other byte, including the rest of UTF-8, is copied as it is.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::string out;
        out.reserve(static_cast<std::size_t>(n));
        const auto escape = [&out](unsigned char b) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        };
        for (std::streamsize i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            const auto next = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : 0;
            if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
                escape(b);
                escape(next);
                ++i;
            } else if ((b < 0x20 && b != '\n') || b == 0x7F) {
                escape(b);
            } else {
                out += static_cast<char>(b);
            }
        }
        const auto size = static_cast<std::streamsize>(out.size());
        // Success reports all n input bytes as taken, since the stream counts its input and not
        // the longer escaped text. A short write reports 0.
        return to_->sputn(out.data(), size) == size ? n : 0;
    }

    int sync() override { return to_->pubsync(); }

private:
    std::streambuf* to_;
};

}  // namespace

void guardStandardError() {
    // Never destroyed: the streams are flushed once more after static objects go.
    static auto* const guard = new TerminalSafeBuffer(std::cerr.rdbuf());
    std::cerr.rdbuf(guard);
}

int stopSignalPipe() {
    // A second call reuses the existing pipe. SA_RESTART keeps interrupted system calls going, so
    // the signal shows only through the flag and the pipe. errno is saved across sigaction so
    // that, on -1, it still holds pipe2's reason for the caller.
    const bool piped = gStopPipe[0] >= 0 || ::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) == 0;
    const int saved = errno;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    errno = saved;
    return piped ? gStopPipe[0] : -1;
}

int stopSignal() {
    return gStopSignal;
}

// The read end is non-blocking, so the loop ends once the pipe is empty instead of waiting.
void drainStopSignals(int readFd) {
    char drained[16];
    while (::read(readFd, drained, sizeof drained) > 0) {
    }
}

void ignoreWriteSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

int usageError(const std::string& message) {
    std::cerr << "orlisk-cli: " << message << "\nTry 'orlisk-cli --help' for more information.\n";
    return 2;
}

bool writeOutput(const std::string& path, std::string_view content, bool& failed) {
    if (path == "-") {
        // Standard output is flushed here, so that a failed write is reported now rather than lost
        // at exit.
        if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
            std::fflush(stdout) != 0) {
            std::cerr << "orlisk-cli: standard output could not be written: " << std::strerror(errno) << "\n";
            failed = true;
            return false;
        }
        return true;
    }
    // A non-empty return from writeFileAtomically is the reason for the failure.
    const std::string err = writeFileAtomically(path, content);
    if (!err.empty()) {
        std::cerr << "orlisk-cli: " << path << " could not be written: " << err << "\n";
        failed = true;
        return false;
    }
    return true;
}

ConfRead readConfIni() {
    ConfRead conf = readConfSettings(confIniCandidates(programDir(), userConfigDir()));
    for (const std::string& s : conf.notices) std::cerr << "orlisk-cli: " << s << "\n";
    return conf;
}

bool hasOption(const std::vector<std::string>& args, std::string_view name) {
    for (const std::string& a : args) {
        // Everything after "--" is an operand, even when it equals name.
        if (a == "--") return false;
        if (a == name) return true;
    }
    return false;
}

// False when either path does not exist, so a file that is yet to be written never matches.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool LineOutput::open(const std::string& path, std::string& error) {
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        name_ = "standard output";
        return true;
    }
    name_ = path;
    // Without blocking: a FIFO nobody reads fails at once (ENXIO), as the
    // batch export's does, instead of holding the run before it starts, where
    // no signal could end it; a serial line without carrier does not wait.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) {
        error = path + " could not be opened: " + std::strerror(errno);
        if (errno == ENXIO) error += " (a FIFO without a reader)";
        return false;
    }
    struct stat st {};
    // A block device is closed again and refused.
    if (::fstat(fd_, &st) == 0 && S_ISBLK(st.st_mode)) {
        error = path + " is a block device; not written";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Lines then go out whole, waiting for a slow reader as any write does.
    if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    // Only a descriptor opened here is owned, so the destructor never closes standard output.
    owned_ = true;
    return true;
}

LineOutput::~LineOutput() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool LineOutput::write(std::string_view text) {
    // writeAll returns an errno value, 0 on success; the message keeps the output's name for the
    // report.
    if (const int err = writeAll(fd_, text); err != 0) {
        error_ = name_ + " could not be written: " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace orlisk::cli
