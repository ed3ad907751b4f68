/*
 * Reads conf.ini's bytes into a ConfIni that starts from its defaults and the given image path.
 * parseConfIni strips a UTF-8 byte order mark, cuts the text at LF and hands each line to
 * takeLine. takeLine drops a trailing CR, skips comment lines and lines without "=", and sets the
 * field of a known key.
 */
#include "ui/conf_ini.h"

namespace orlisk {

namespace {

// Only spaces: a tab around a key makes it another key, as it always did.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The second argument must already be upper case; only ASCII letters of the first are folded, so
// "image_Path" matches "IMAGE_PATH".
bool equalsIgnoringCase(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

void takeLine(std::string_view line, ConfIni& conf) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    // The first "=" splits the line, so a value may hold "=": "IMAGE_PATH = a=b " gives the key
    // IMAGE_PATH and the value "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = trimSpaces(line.substr(0, eq));
    const std::string_view value = trimSpaces(line.substr(eq + 1));
    if (equalsIgnoringCase(key, "IMAGE_PATH"))
        conf.imagePath.assign(value);
    else if (equalsIgnoringCase(key, "SCREENSHOT"))
        conf.screenshotButton = equalsIgnoringCase(value, "YES");
}

}  // namespace

ConfIni parseConfIni(std::string_view content, std::string defaultImagePath) {
    ConfIni conf;
    conf.imagePath = std::move(defaultImagePath);
    // An editor's byte order mark is not part of the first key.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    while (!content.empty()) {
        const std::size_t nl = content.find('\n');
        takeLine(content.substr(0, nl), conf);
        // A last line without LF has just been taken, so reading ends.
        if (nl == std::string_view::npos) break;
        content.remove_prefix(nl + 1);
    }
    return conf;
}

}  // namespace orlisk
