// The conf.ini parser under arbitrary bytes, against a line-by-line reference
// written here, and with settings appended after the content, which must
// always win: whatever the content, a later line of a key counts.
#include <string>

#include "fuzz_check.h"
#include "intake/conf_ini.h"

namespace {

// Upper-cases ASCII letters only; every other byte passes through, so case folding does not depend
// on locale.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Strips spaces only, not tabs; an empty or all-space view gives an empty view.
std::string_view trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

orlisk::ConfIni reference(std::string_view content, const std::string& def) {
    orlisk::ConfIni c;
    c.imagePath = def;
    // A UTF-8 byte order mark is skipped only at the very start.
    if (content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        // A last line without a newline still counts: end becomes the size, and start then passes
        // it.
        start = end + 1;
        // Only one trailing CR is dropped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The first "=" splits the line, so "IMAGE_PATH = a=b" gives the path "a=b".
        const std::string key = upper(trim(line.substr(0, eq)));
        const std::string_view value = trim(line.substr(eq + 1));
        if (key == "IMAGE_PATH")
            c.imagePath = std::string(value);
        else if (key == "SCREENSHOT")
            c.screenshotButton = upper(value) == "YES";
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string def = "/opt/orlisk/";
    const orlisk::ConfIni got = orlisk::parseConfIni(in, def);
    const orlisk::ConfIni want = reference(in, def);
    FUZZ_CHECK_MSG(got.imagePath == want.imagePath, got.imagePath + " vs " + want.imagePath);
    FUZZ_CHECK(got.screenshotButton == want.screenshotButton);
    FUZZ_CHECK(got.imagePath.find('\n') == std::string::npos);

    std::string more(in);
    // The leading newline closes an unfinished last input line, so the appended settings are read
    // as lines of their own and, coming last, override the content.
    more += "\nimage_path = /shots/Pass 1/\r\n  Screenshot=no  \n";
    const orlisk::ConfIni after = orlisk::parseConfIni(more, def);
    FUZZ_CHECK_MSG(after.imagePath == "/shots/Pass 1/", after.imagePath);
    FUZZ_CHECK(!after.screenshotButton);
    return 0;
}
