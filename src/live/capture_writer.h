// The capture of a live pass: a KISS log of every frame received, each one
// after a time-stamp frame that the KISS reader takes, so that loading the
// capture later gives the records that were shown live.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orlisk::live {

class CaptureWriter {
public:
    CaptureWriter() = default;
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // "orlisk-YYYYMMDD-HHMMSS.kss" for the UTC time given in ms since 1970.
    static std::string fileNameFor(std::int64_t epochMs);

    // Appends to path, creating it when missing: an earlier capture of the same
    // name is kept, never overwritten. Only regular files are written.
    bool open(const std::string& path);
    // A new file in dir named for the time; "-2", "-3" ... before ".kss" when
    // that name is taken.
    bool openNew(const std::string& dir, std::int64_t epochMs);

    // Writes the time-stamp frame and the frame, KISS-framed, in one write. The
    // data reaches the kernel before this returns; sync() puts it on the disk.
    // A write that fails part way (a full disk) is taken back: the capture
    // always ends after a whole frame.
    bool append(std::span<const std::uint8_t> stampFrame, std::span<const std::uint8_t> frame);
    bool sync();
    void close();

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Why the last open, write or sync failed; the writer is closed then.
    const std::string& error() const { return error_; }
    std::uint64_t framesWritten() const { return frames_; }

private:
    bool fail(const std::string& what, int err);

    int fd_ = -1;
    bool dirty_ = false;
    std::string path_;
    std::string error_;
    std::string buf_;
    std::uint64_t frames_ = 0;
};

// A frame KISS-framed: FEND, the bytes with FEND and FESC escaped, FEND.
void appendKissFramed(std::string& out, std::span<const std::uint8_t> frame);

}  // namespace orlisk::live
