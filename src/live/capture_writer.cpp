#include "live/capture_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "export/atomic_file.h"
#include "model/record_time.h"

namespace orlisk::live {

namespace {

constexpr std::uint8_t FEND = 0xC0;
constexpr std::uint8_t FESC = 0xDB;
constexpr std::uint8_t TFEND = 0xDC;
constexpr std::uint8_t TFESC = 0xDD;

}  // namespace

void appendKissFramed(std::string& out, std::span<const std::uint8_t> frame) {
    out += static_cast<char>(FEND);
    for (std::uint8_t b : frame) {
        if (b == FEND) {
            out += static_cast<char>(FESC);
            out += static_cast<char>(TFEND);
        } else if (b == FESC) {
            out += static_cast<char>(FESC);
            out += static_cast<char>(TFESC);
        } else {
            out += static_cast<char>(b);
        }
    }
    out += static_cast<char>(FEND);
}

CaptureWriter::~CaptureWriter() {
    close();
}

std::string CaptureWriter::fileNameFor(std::int64_t epochMs) {
    // The record's form of the time, "YYYY-MM-DD HH:MM:SS", as YYYYMMDD-HHMMSS.
    std::string name = "orlisk-";
    for (const char c : formatRecordTime(epochMs))
        if (c == ' ')
            name += '-';
        else if (c >= '0' && c <= '9')
            name += c;
    return name + ".kss";
}

bool CaptureWriter::fail(const std::string& what, int err) {
    error_ = what + ": " + std::strerror(err);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
}

bool CaptureWriter::open(const std::string& path) {
    close();
    path_ = path;
    error_.clear();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) return fail(path + " could not be opened", errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(path + " could not be opened", errno);
    if (!S_ISREG(st.st_mode)) return fail(path + " is not a regular file", EINVAL);
    // Back to blocking writes: O_NONBLOCK only kept a FIFO from holding up the open.
    ::fcntl(fd_, F_SETFL, O_APPEND);
    return true;
}

bool CaptureWriter::openNew(const std::string& dir, std::int64_t epochMs) {
    close();
    error_.clear();
    const std::string name = fileNameFor(epochMs);
    const std::string stem = name.substr(0, name.size() - 4);
    for (int n = 1; n < 1000; ++n) {
        path_ = dir + "/" + (n == 1 ? name : stem + "-" + std::to_string(n) + ".kss");
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd_ >= 0) return true;
        if (errno != EEXIST) return fail(path_ + " could not be created", errno);
    }
    return fail(dir + "/" + name + " could not be created", EEXIST);
}

bool CaptureWriter::append(std::span<const std::uint8_t> stampFrame, std::span<const std::uint8_t> frame) {
    if (fd_ < 0) return false;
    buf_.clear();
    appendKissFramed(buf_, stampFrame);
    appendKissFramed(buf_, frame);
    // Where the file ends now: the end of the last whole frame, to go back to
    // when this write is cut short.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(path_ + " could not be written", errno);
    // A full disk may take part of the frame: a capture that ended inside a
    // frame would read back as a bogus beacon.
    bool cutFailed = false;
    if (const int err = appendWhole(fd_, buf_, st.st_size, cutFailed); err != 0)
        return fail(path_ + (cutFailed ? " could not be written, and a cut frame is left at its end"
                                       : " could not be written"),
                    err);
    dirty_ = true;
    ++frames_;
    return true;
}

bool CaptureWriter::sync() {
    if (fd_ < 0 || !dirty_) return fd_ >= 0;
    dirty_ = false;
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        return fail(path_ + " could not be written", errno);
    return true;
}

void CaptureWriter::close() {
    if (fd_ < 0) return;
    sync();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace orlisk::live
