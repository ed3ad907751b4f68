#include "intake/conf_ini.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orlisk {

namespace {

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

void forEachConfSetting(std::string_view content,
                        const std::function<void(std::string_view key, std::string_view value)>& take) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    while (!content.empty()) {
        const std::size_t nl = content.find('\n');
        std::string_view line = content.substr(0, nl);
        content = nl == std::string_view::npos ? std::string_view() : content.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        take(trimSpaces(line.substr(0, eq)), trimSpaces(line.substr(eq + 1)));
    }
}

ConfIni parseConfIni(std::string_view content, std::string defaultImagePath) {
    ConfIni conf;
    conf.imagePath = std::move(defaultImagePath);
    forEachConfSetting(content, [&conf](std::string_view key, std::string_view value) {
        if (equalsIgnoringCase(key, "IMAGE_PATH"))
            conf.imagePath.assign(value);
        else if (equalsIgnoringCase(key, "SCREENSHOT"))
            conf.screenshotButton = equalsIgnoringCase(value, "YES");
    });
    return conf;
}

std::vector<std::string> confIniCandidates(const std::string& programDir, const std::string& userConfigDir) {
    std::vector<std::string> paths{programDir + "/conf.ini"};
    if (!userConfigDir.empty()) paths.push_back(userConfigDir + "/orlisk-decoder/conf.ini");
    return paths;
}

std::string userConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.config";
    return {};
}

std::string programDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string readConfIni(const std::vector<std::string>& candidates, std::string& path) {
    for (const std::string& c : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(c, ec)) continue;
        std::ifstream in(c, std::ios::binary);
        if (!in) continue;
        std::string content(kMaxConfIniBytes, '\0');
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        content.resize(static_cast<std::size_t>(in.gcount()));
        path = c;
        return content;
    }
    path.clear();
    return {};
}

}  // namespace orlisk
