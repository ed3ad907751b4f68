#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace orlisk {

namespace {

std::string tempNameFor(const std::string& path, unsigned attempt) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%u.part", static_cast<unsigned>(rng()), attempt);
    // The temporary file must live in the target's directory for rename to be atomic.
    return path + suffix;
}

// Writes all of content; 0 or the errno of the failed write.
int writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A device or FIFO (/dev/null, a terminal, a pipe) is written into: a rename
// over it would put a plain file in place of the node.
std::string writeInPlace(const std::string& path, std::string_view content) {
    // Non-blocking open: a FIFO that nobody reads fails at once instead of hanging.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int err = writeAll(fd, content);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err == 0 ? std::string() : std::strerror(err);
}

}  // namespace

std::string writeFileAtomically(const std::string& path, std::string_view content) {
    if (path.empty()) return "no file name";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // Whatever link leads there, a disk is never written into.
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return "not a regular file, terminal or pipe";
        return writeInPlace(path, content);
    }
    std::string tmp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = tempNameFor(path, attempt);
        // 0666 less the umask, as any newly created file.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return std::strerror(errno);
    }
    if (fd < 0) return std::strerror(EEXIST);
    // Whatever fails, the temporary file goes and the real name is untouched.
    auto fail = [&tmp](int err) {
        ::unlink(tmp.c_str());
        return std::string(std::strerror(err));
    };
    if (const int err = writeAll(fd, content); err != 0) {
        ::close(fd);
        return fail(err);
    }
    if (::close(fd) != 0) return fail(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace orlisk
