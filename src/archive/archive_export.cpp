#include "archive/archive_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "export/exports.h"

namespace orlisk {

namespace {

// Output in large blocks to a descriptor, with the first error kept.
class BlockWriter {
public:
    explicit BlockWriter(int fd) : fd_(fd) { buffer_.reserve(kBlock + 4096); }
    std::string& buffer() { return buffer_; }
    void maybeFlush() {
        if (buffer_.size() >= kBlock) flush();
    }
    bool flush() {
        const char* p = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0 && err_ == 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno != EINTR) err_ = errno;
                continue;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        buffer_.clear();
        return err_ == 0;
    }
    int error() const { return err_; }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    int fd_;
    int err_ = 0;
    std::string buffer_;
};

std::string tempNameFor(const std::string& path) {
    std::random_device rd;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(rd()));
    return path + suffix;
}

}  // namespace

bool exportArchiveCsv(MissionArchive& archive, const ArchiveRange& range, const NumberFormat& fmt,
                      const std::string& path, std::int64_t& records, std::string& error) {
    records = 0;
    if (path.empty()) {
        error = "no output file name";
        return false;
    }
    int fd = -1;
    std::string tmp;
    struct stat st {};
    if (path == "-") {
        fd = STDOUT_FILENO;
    } else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A terminal or pipe is written into; a disk or directory never.
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            error = path + " could not be written: not a regular file, terminal or pipe";
            return false;
        }
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            tmp = tempNameFor(path);
            fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
    }
    if (fd < 0) {
        error = path + " could not be written: " + std::strerror(errno);
        return false;
    }

    BlockWriter out(fd);
    std::string& buf = out.buffer();
    buf += "time;";
    for (const FieldLayout& f : kBeaconFields) {
        buf += f.caption;
        buf += ';';
    }
    buf += "\r\n";
    BeaconRecord rec;
    std::string readError;
    const bool read = archive.forEachFrame(
        range, 0, false,
        [&](const ArchivedFrame& f) {
            decodeArchivedFrame(f.ax25, f.timeText, rec);
            appendCsvRecord(buf, rec, fmt);
            ++records;
            out.maybeFlush();
            return out.error() == 0;
        },
        readError);
    out.flush();
    int err = out.error();
    if (fd != STDOUT_FILENO && ::close(fd) != 0 && err == 0) err = errno;
    if (read && err == 0 && !tmp.empty() && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (!read || err != 0) {
        if (!tmp.empty()) ::unlink(tmp.c_str());
        error = !read ? readError : path + " could not be written: " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace orlisk
