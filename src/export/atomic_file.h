#pragma once

#include <string>
#include <string_view>

namespace orlisk {

namespace detail {

// The steps that make the write durable, in the order they run. The tests put
// a recorder (or a failing disk) here; everything else calls the system.
class DurableSteps {
public:
    virtual ~DurableSteps() = default;
    virtual int syncFile(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int syncDirectory(int fd);
};

}  // namespace detail

// Who may read the file written. UserOnly is for secrets: the file is 0600
// whether new or replaced, and it is never written into a terminal or pipe.
enum class FileAccess { AsUmask, UserOnly };

// Writes one file whole, in pieces, so that the file under path is, at any
// moment and after a power cut, either the old file whole or the new one whole:
// - the content goes to a temporary file made with mkostemps in the target's
//   directory, which is flushed to disk (fsync) before it is renamed over the
//   target, and the directory is flushed after the rename;
// - a file that is replaced keeps its permission bits (and, where the system
//   allows, its owner); a new file gets 0666 less the umask;
// - a path that is a symbolic link keeps the link: the file it leads to is
//   the one replaced;
// - a path that names a terminal or FIFO (/dev/null, a pipe) is written into
//   instead; other device nodes are refused.
// Every call returns an empty text on success, else why it failed (the
// system's error text). After a failure, or when the writer goes without
// commit(), the old file is untouched and no temporary file remains.
class DurableFile {
public:
    DurableFile() : steps_(&ownSteps_) {}
    explicit DurableFile(detail::DurableSteps& steps) : steps_(&steps) {}
    ~DurableFile() { abandon(); }
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    std::string open(const std::string& path, FileAccess access = FileAccess::AsUmask);
    // Writes into a descriptor the caller owns (standard output): nothing to
    // rename, and the descriptor stays open.
    void openDescriptor(int fd);
    std::string write(std::string_view chunk);
    std::string commit();
    // Drops what was written; the target stays as it was.
    void abandon();
    bool isOpen() const { return fd_ >= 0; }

private:
    std::string fail(int err);

    detail::DurableSteps ownSteps_;
    detail::DurableSteps* steps_;
    int fd_ = -1;
    bool ownsFd_ = false;
    std::string tmp_;     // empty when written in place
    std::string target_;  // the file the links lead to
    std::string error_;   // the first failure, repeated by later calls
};

// Writes all of content to the descriptor, again where a signal cut a write
// short; 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view content);

// Appends all of content to a file whose end is at `end` (-1: unknown). A
// write that fails part-way (a full disk, the file size limit) is cut back
// off, and the cut flushed, so that the file never ends in a piece of
// content. 0, or the errno of the write that failed; cutFailed is set when
// the piece could not be cut off.
int appendWhole(int fd, std::string_view content, long long end, bool& cutFailed);

// The whole content in one piece, as above.
std::string writeFileAtomically(const std::string& path, std::string_view content,
                                FileAccess access = FileAccess::AsUmask);

namespace detail {
std::string writeFileAtomically(const std::string& path, std::string_view content, DurableSteps& steps,
                                FileAccess access = FileAccess::AsUmask);
}  // namespace detail

}  // namespace orlisk
