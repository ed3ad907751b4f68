#pragma once

#include <string>
#include <string_view>

namespace orlisk {

// Writes content so that the file under path is, at any moment and after a
// power cut, either the old file whole or the new one whole:
// - the content goes to a temporary file made with mkostemps in the target's
//   directory, which is flushed to disk (fsync) before it is renamed over the
//   target, and the directory is flushed after the rename;
// - a file that is replaced keeps its permission bits (and, where the system
//   allows, its owner); a new file gets 0666 less the umask;
// - a path that is a symbolic link keeps the link: the file it leads to is
//   the one replaced;
// - a path that names a terminal or FIFO (/dev/null, a pipe) is written into
//   instead; other device nodes are refused.
// Returns an empty text on success, else why it failed (the system's error
// text); on failure the old file is untouched and no temporary file remains.
std::string writeFileAtomically(const std::string& path, std::string_view content);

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

std::string writeFileAtomically(const std::string& path, std::string_view content, DurableSteps& steps);

}  // namespace detail

}  // namespace orlisk
