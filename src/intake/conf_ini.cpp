/*
 * Reads conf.ini and limits files. findConfigFile walks the candidate paths and `look` reads the
 * first regular file with a bounded read. parseConfSettings splits the bytes into key and value
 * lines through forEachSetting and fills ConfSettings, noting bad values and unknown keys.
 * readConfSettings joins these steps and gathers notices, and limitsOf hands a read file to
 * parseLimits or turns the failure into one error.
 */
#include "intake/conf_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orlisk {

namespace {

// Strips spaces only, not tabs, so a key or value keeps a tab that stands next to it.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// Only `a` is upper-cased, so `upper` must be written in capitals: "Sids" matches "SIDS", but
// nothing matches "Sids" given as the second argument.
bool equalsIgnoringCase(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

namespace {

// Calls take(key, value, line number) with each setting of the bytes, in order.
template <typename Take>
void forEachSetting(std::string_view content, Take take) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    // The count runs over every line, blank and comment lines too, so a message names the line an
    // editor shows.
    for (int number = 1; !content.empty(); ++number) {
        const std::size_t nl = content.find('\n');
        std::string_view line = content.substr(0, nl);
        // A last line without a line end is still read; content then becomes empty and the loop
        // ends.
        content = nl == std::string_view::npos ? std::string_view() : content.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A comment needs '#' as the very first character; after a space the line is read as a
        // setting.
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Splits at the first '=', so a value may hold more of them: "A = b=c" gives key A and
        // value "b=c".
        take(trimSpaces(line.substr(0, eq)), trimSpaces(line.substr(eq + 1)), number);
    }
}

// Unlike trimSpaces, this also strips tabs; it is used for degree values.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Leading zeros pass as long as some digit is not 0: "0042" is a number, while "000" and any
// ten-digit text are not.
bool isNoradCatalogueNumber(std::string_view id) {
    if (id.empty() || id.size() > 9) return false;
    bool nonZero = false;
    for (char c : id) {
        if (c < '0' || c > '9') return false;
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

std::optional<double> parseDegrees(std::string_view text, bool longitude) {
    text = trimBlanks(text);
    double sign = 1.0;
    if (!text.empty()) {
        const char last = upper(text.back());
        const char pos = longitude ? 'E' : 'N';
        const char neg = longitude ? 'W' : 'S';
        // A trailing hemisphere letter sets the sign and is removed. When a latitude ends in E or
        // W, the letter stays and then fails the number parse.
        if (last == pos || last == neg) {
            sign = last == neg ? -1.0 : 1.0;
            text = trimBlanks(text.substr(0, text.size() - 1));
            // A sign together with a letter is refused: "-12W" gives nothing.
            if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
        }
    }
    // from_chars takes no leading '+', so it is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0.0;
    // The fixed format reads no exponent, so "1e2" stops early and fails the end check below.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // The whole text must be the number: "12.5x" stops before the end and gives nothing.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    v *= sign;
    // The range applies after the sign: "12.5 W" as a longitude gives -12.5, and "190E" gives
    // nothing.
    if (std::fabs(v) > (longitude ? 180.0 : 90.0)) return std::nullopt;
    return v;
}

ConfSettings parseConfSettings(std::string_view content, std::string_view path) {
    ConfSettings c;
    // Adds one message per unreadable sharing value; the setting keeps the value earlier lines
    // gave it.
    auto problem = [&c](std::string_view key, std::string_view value, std::string_view why) {
        std::string p = "conf.ini: ";
        p += key;
        p += " = ";
        p += value;
        p += ": ";
        p += why;
        c.valueProblems.push_back(std::move(p));
    };
    forEachSetting(content, [&](std::string_view key, std::string_view value, int line) {
        if (equalsIgnoringCase(key, "IMAGE_PATH")) {
            c.imagePath.emplace(value);
        } else if (equalsIgnoringCase(key, "SCREENSHOT")) {
            // Any value other than YES, in any case, turns the button off.
            c.screenshotButton = equalsIgnoringCase(value, "YES");
        } else if (equalsIgnoringCase(key, "SIDS")) {
            if (equalsIgnoringCase(value, "YES"))
                c.sids = true;
            else if (equalsIgnoringCase(value, "NO"))
                c.sids = false;
            else
                problem(key, value, "YES or NO expected");
        } else if (equalsIgnoringCase(key, "SIDS_URL")) {
            c.sidsUrl.emplace(value);
        } else if (equalsIgnoringCase(key, "NORAD_ID")) {
            if (isNoradCatalogueNumber(value))
                c.noradId.emplace(value);
            else
                problem(key, value, "not a NORAD catalogue number");
        } else if (equalsIgnoringCase(key, "CALLSIGN")) {
            c.callsign.emplace(value);
        } else if (equalsIgnoringCase(key, "LATITUDE") || equalsIgnoringCase(key, "LONGITUDE")) {
            const bool lon = equalsIgnoringCase(key, "LONGITUDE");
            if (const auto deg = parseDegrees(value, lon))
                (lon ? c.longitude : c.latitude) = *deg;
            else
                problem(key, value,
                        lon ? "not a longitude (-180 to 180, or E/W)" : "not a latitude (-90 to 90, or N/S)");
        } else if (equalsIgnoringCase(key, "SATNOGS_TOKEN")) {
            c.satnogsToken.assign(value);
        } else {
            // Unknown keys are named with the file and line, as "conf.ini:7: unknown key 'X';
            // ignored".
            std::string u(path);
            u += ':';
            u += std::to_string(line);
            u += ": unknown key '";
            u += key;
            u += "'; ignored";
            c.unknownKeys.push_back(std::move(u));
        }
    });
    return c;
}

ConfIni windowConf(const ConfSettings& settings, std::string defaultImagePath) {
    // The default is used only when no IMAGE_PATH line was read.
    return ConfIni{settings.imagePath.value_or(std::move(defaultImagePath)), settings.screenshotButton};
}

ConfIni parseConfIni(std::string_view content, std::string defaultImagePath) {
    // Messages from this parse name the file by the default path "conf.ini".
    return windowConf(parseConfSettings(content), std::move(defaultImagePath));
}

std::vector<std::string> configFileCandidates(const std::string& name, const std::string& programDir,
                                              const std::string& userConfigDir) {
    // The program folder always comes first; the user folder is added only when it is known.
    std::vector<std::string> paths{programDir + "/" + name};
    if (!userConfigDir.empty()) paths.push_back(userConfigDir + "/orlisk-decoder/" + name);
    return paths;
}

std::vector<std::string> confIniCandidates(const std::string& programDir, const std::string& userConfigDir) {
    return configFileCandidates("conf.ini", programDir, userConfigDir);
}

std::string userConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
    if (xdg != nullptr && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.config";
    return {};
}

std::string programDir() {
    std::error_code ec;
    // Reads the /proc/self/exe link that Linux provides; any failure gives an empty text.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "something else";
}

// The outcome of `look`: Missing and NotRegular let findConfigFile try the next candidate, while
// Read and Failed end the search.
enum class Look { Read, Missing, NotRegular, Failed };

// Reads path when it is a regular file. The type is asked before the open,
// so that opening a device never wakes it, and again of what was opened
// (without blocking), so that a FIFO put there meanwhile cannot hang the read.
Look look(const std::string& path, std::size_t maxBytes, ConfigFile& out, std::string& kind) {
    // Failed also sets path, so the caller reports the file that stopped the search.
    const auto failed = [&](int err) {
        out.path = path;
        out.error = path + ": cannot be read: " + std::strerror(err);
        return Look::Failed;
    };
    struct stat st {};
    // A candidate that cannot even be looked at (a folder the user may not
    // enter) is as good as missing; a named one says why.
    if (::stat(path.c_str(), &st) != 0) {
        // Missing leaves path unset; findConfigFile drops this message, and readConfigFile keeps
        // it.
        out.error = path + ": cannot be read: " + std::strerror(errno);
        return Look::Missing;
    }
    if (!S_ISREG(st.st_mode)) {
        kind = kindOf(st.st_mode);
        return Look::NotRegular;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; reads of a regular file are
    // unaffected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return failed(errno);
    // The opened file is checked again, since the path may name something else by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        kind = kindOf(st.st_mode);
        ::close(fd);
        return Look::NotRegular;
    }
    // One byte more than maxBytes shows a bigger file without reading all of it. With maxBytes at
    // 1 MiB, a 3 MiB file stops after 1 MiB + 1 bytes, is marked tooLarge and is cut to 1 MiB.
    std::string content(maxBytes + 1, '\0');
    std::size_t have = 0;
    while (have < content.size()) {
        const ssize_t n = ::read(fd, content.data() + have, content.size() - have);
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failed(err);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.tooLarge = have > maxBytes;
    content.resize(std::min(have, maxBytes));
    out.content = std::move(content);
    out.path = path;
    return Look::Read;
}

}  // namespace

ConfigFile findConfigFile(const std::vector<std::string>& candidates, std::size_t maxBytes) {
    ConfigFile file;
    for (const std::string& c : candidates) {
        std::string kind;
        switch (look(c, maxBytes, file, kind)) {
            case Look::Missing:
                // A missing candidate leaves no message behind.
                file.error.clear();
                continue;
            case Look::NotRegular:
                // `file` is carried across candidates, so skipped keeps every one passed over.
                file.skipped.push_back(c + " is " + kind + ", not a regular file; skipped");
                continue;
            case Look::Read:
            case Look::Failed:
                return file;
        }
    }
    // When no candidate was read, path, content and error are all empty; only skipped may hold
    // lines.
    return file;
}

ConfigFile readConfigFile(const std::string& path, std::size_t maxBytes) {
    ConfigFile file;
    std::string kind;
    switch (look(path, maxBytes, file, kind)) {
        case Look::NotRegular:
            // A named file that is no regular file is an error here, not a skip.
            file.error = path + ": is " + kind + ", not a regular file";
            break;
        case Look::Missing:
        case Look::Read:
        case Look::Failed:
            break;
    }
    return file;
}

ConfRead readConfSettings(const std::vector<std::string>& candidates) {
    const ConfigFile file = findConfigFile(candidates, kMaxConfIniBytes);
    ConfRead read;
    read.path = file.path;
    read.notices = file.skipped;
    if (!file.error.empty()) read.notices.push_back(file.error);
    // Parsed even when no file was found, which gives the defaults.
    read.settings = parseConfSettings(file.content, file.path);
    read.notices.insert(read.notices.end(), read.settings.unknownKeys.begin(),
                        read.settings.unknownKeys.end());
    return read;
}

LimitsParse limitsOf(const ConfigFile& file) {
    // A read error is reported ahead of tooLarge; either one gives read = false and no limits.
    if (file.error.empty() && !file.tooLarge) return parseLimits(file.content, file.path);
    LimitsParse r;
    r.errors.push_back(!file.error.empty()
                           ? file.error
                           : file.path + ": larger than " + std::to_string(kMaxLimitsFileBytes) +
                                 " bytes; not a limits file");
    r.read = false;
    return r;
}

LimitsParse readLimitsFile(const std::string& path) {
    return limitsOf(readConfigFile(path, kMaxLimitsFileBytes));
}

}  // namespace orlisk
