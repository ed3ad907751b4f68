#pragma once

#include <string>
#include <string_view>

namespace orlisk {

// Writes content to a temporary file beside path and renames it over path, so
// that an interrupted write never leaves a half-written file under the real
// name. A path that names a device or FIFO (/dev/null) is written into
// instead. Returns an empty text on success, else why it failed.
std::string writeFileAtomically(const std::string& path, std::string_view content);

}  // namespace orlisk
