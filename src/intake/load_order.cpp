/*
 * Picks a reader by file extension and orders load paths with an ASCII case-folding comparison,
 * falling back to length and then plain byte order so that the order is fixed.
 */
#include <algorithm>

#include "intake/intake.h"

namespace orlisk {

LoadKind loadKindForPath(std::string_view path) {
    if (path.size() >= 4) {
        // "scan.CSV" gives ".CSV", lowered to ".csv"; a path shorter than four characters is
        // always a KISS log.
        std::string_view ext = path.substr(path.size() - 4);
        std::string lower(ext);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (lower == ".csv") return LoadKind::SatnogsCsv;
    }
    return LoadKind::KissLog;
}

void sortLoadOrder(std::vector<std::string>& paths) {
    // Only a-z fold; bytes 128 and above compare unchanged.
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int x = fold(static_cast<unsigned char>(a[i]));
            const int y = fold(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y;
        }
        // A name that is a prefix of the other sorts first: "pass" before "pass2".
        if (a.size() != b.size()) return a.size() < b.size();
        // "Data" against "data": 'D' (0x44) is below 'd' (0x64), so the upper-case one comes
        // first.
        return a < b;  // same but for letter case: a fixed order all the same
    });
}

}  // namespace orlisk
