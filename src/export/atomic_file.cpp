#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace orlisk {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit (ELOOP)
// Room for the temporary name's own characters within a file name of 255 bytes.
constexpr std::size_t kMaxTempStem = 200;

std::string errorText(int err) {
    return std::strerror(err);
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path leads to through any symbolic links, the last one allowed
// to dangle: writing then creates the file it names. 0 or the errno.
int resolveLinks(std::string& path) {
    for (int hop = 0;; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (hop == kMaxLinkHops) return ELOOP;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= buf.size()) return ENAMETOOLONG;  // changed under us
        const std::string target(buf.data(), static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
}

// The mode a newly created file gets: 0666 less the umask. The umask is read
// from /proc, since reading it through umask() means setting it.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            unsigned mask = 0;
            std::istringstream in(line.substr(6));
            if (in >> std::oct >> mask) return static_cast<mode_t>(0666 & ~mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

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

int appendWhole(int fd, std::string_view content, long long end, bool& cutFailed) {
    cutFailed = false;
    const int err = writeAll(fd, content);
    if (err == 0 || end < 0) return err;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size == end) return err;  // nothing of it went in
    if (::ftruncate(fd, static_cast<off_t>(end)) != 0)
        cutFailed = true;
    else
        ::fdatasync(fd);
    return err;
}

namespace detail {

int DurableSteps::syncFile(int fd) {
    return ::fsync(fd);
}
int DurableSteps::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int DurableSteps::syncDirectory(int fd) {
    return ::fsync(fd);
}

std::string writeFileAtomically(const std::string& path, std::string_view content, DurableSteps& steps,
                                FileAccess access) {
    DurableFile file(steps);
    if (std::string err = file.open(path, access); !err.empty()) return err;
    if (std::string err = file.write(content); !err.empty()) return err;
    return file.commit();
}

}  // namespace detail

std::string DurableFile::fail(int err) {
    abandon();
    error_ = errorText(err);
    return error_;
}

void DurableFile::abandon() {
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    // Whatever fails, the temporary file goes and the real name is untouched.
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

void DurableFile::openDescriptor(int fd) {
    abandon();
    error_.clear();
    target_.clear();
    fd_ = fd;
}

std::string DurableFile::open(const std::string& path, FileAccess access) {
    abandon();
    error_.clear();
    if (path.empty()) return error_ = "no file name";
    target_ = path;
    if (const int err = resolveLinks(target_); err != 0) return fail(err);

    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // Whatever link leads there, a disk is never written into, nor a
        // secret into anything another program may read from.
        if (access == FileAccess::UserOnly) return error_ = "not a regular file";
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
            return error_ = "not a regular file, terminal or pipe";
        // A device or FIFO (/dev/null, a terminal, a pipe) is written into: a
        // rename over it would put a plain file in place of the node. Opened
        // without blocking, so that a FIFO nobody reads fails at once instead
        // of hanging.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return fail(errno);
        ownsFd_ = true;
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        return {};
    }

    // mkostemps picks a name nobody can guess and creates it exclusively,
    // 0600; the temporary must live in the target's directory for rename to
    // be atomic. Hidden, and ending in ".part", so that one a killed process
    // leaves behind is recognised as such.
    static constexpr std::string_view kSuffix = ".part";
    std::string tmp = directoryOf(target_) + "/." + fileNameOf(target_).substr(0, kMaxTempStem) + ".XXXXXX" +
                      std::string(kSuffix);
    const int fd = ::mkostemps(tmp.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    if (fd < 0) return fail(errno);
    fd_ = fd;
    ownsFd_ = true;
    tmp_ = std::move(tmp);

    const bool replacing = exists && S_ISREG(st.st_mode);
    if (replacing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Best effort: root keeps a user's file theirs, others at least its group.
        const bool kept =
            ::fchown(fd_, st.st_uid, st.st_gid) == 0 || ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) == 0;
        (void)kept;
    }
    const mode_t mode = access == FileAccess::UserOnly ? static_cast<mode_t>(0600)
                        : replacing                    ? static_cast<mode_t>(st.st_mode & 0777)
                                                       : newFileMode();
    if (::fchmod(fd_, mode) != 0) return fail(errno);
    return {};
}

std::string DurableFile::write(std::string_view chunk) {
    if (!error_.empty()) return error_;
    if (fd_ < 0) return error_ = "no file is open";
    if (const int err = writeAll(fd_, chunk); err != 0) return fail(err);
    return {};
}

std::string DurableFile::commit() {
    if (!error_.empty()) return error_;
    if (fd_ < 0) return error_ = "no file is open";
    if (tmp_.empty()) {
        // Written in place: a descriptor of the caller stays open.
        const int fd = fd_;
        const bool owned = ownsFd_;
        fd_ = -1;
        ownsFd_ = false;
        if (owned && ::close(fd) != 0) return error_ = errorText(errno);
        return {};
    }
    // On disk before it takes the name: a power cut cannot leave an empty file.
    if (steps_->syncFile(fd_) != 0) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    ownsFd_ = false;
    if (::close(fd) != 0) return fail(errno);
    if (steps_->rename(tmp_.c_str(), target_.c_str()) != 0) return fail(errno);
    tmp_.clear();

    // The rename itself reaches the disk with the directory. The new file is in
    // place whatever happens here, so a directory that cannot be flushed (some
    // file systems refuse) does not turn the write into a failure.
    const int dirFd = ::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        steps_->syncDirectory(dirFd);
        ::close(dirFd);
    }
    return {};
}

std::string writeFileAtomically(const std::string& path, std::string_view content, FileAccess access) {
    detail::DurableSteps steps;
    return detail::writeFileAtomically(path, content, steps, access);
}

}  // namespace orlisk
