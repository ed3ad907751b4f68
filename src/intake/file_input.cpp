#include "intake/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace orlisk {

int openInputFile(const std::string& path, std::string& error) {
    // Non-blocking open: a FIFO without a writer must not hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = path + " could not be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = path + " could not be opened: " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + (S_ISDIR(st.st_mode) ? " is a directory, not a file" : " is not a regular file");
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool readWholeFile(const std::string& path, std::string& content, std::string& error) {
    content.clear();
    const int fd = openInputFile(path, error);
    if (fd < 0) return false;
    struct stat st {};
    // A file larger than the memory there is to hold it is an error, not a crash.
    // The bytes are read straight into the text, which grows only if the file does.
    try {
        std::size_t used = 0;
        const std::size_t expected =
            ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
        content.resize(expected + 1);  // one more byte shows the end without another call
        for (;;) {
            if (used == content.size()) content.resize(used + used / 2 + (1 << 16));
            const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                error = path + " could not be read: " + std::strerror(errno);
                ::close(fd);
                content.clear();
                return false;
            }
            used += static_cast<std::size_t>(n);
        }
        content.resize(used);
    } catch (const std::bad_alloc&) {
        error = path + " could not be read: too large to hold in memory";
        ::close(fd);
        std::string().swap(content);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace orlisk
