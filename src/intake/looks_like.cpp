#include <algorithm>

#include "intake/intake.h"

namespace orlisk {

std::optional<LoadKind> looksLike(std::string_view head) {
    // FEND never stands in a text file followed by a NUL; a KISS log opens
    // every data frame so.
    if (head.find(std::string_view("\xC0\x00", 2)) != std::string_view::npos) return LoadKind::KissLog;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    // A line cut where the head ends still shows its header.
    while (!head.empty()) {
        const std::size_t end = std::min(head.find('\n'), head.size());
        const std::string_view line = head.substr(0, end);
        if (line.size() > 20 && startsWithBeaconHeader(line.substr(20))) return LoadKind::SatnogsCsv;
        head.remove_prefix(std::min(end + 1, head.size()));
    }
    return std::nullopt;
}

}  // namespace orlisk
