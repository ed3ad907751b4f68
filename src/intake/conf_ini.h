// conf.ini: the one settings file of the window and orlisk-cli. Where it is
// found, how its lines split into keys and values, and the window's own keys
// (where screenshots go and whether the screenshot button is shown). Plain
// C++ so that it can be tested and fuzzed without the window; sharing reads
// its keys through forEachConfSetting too.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlisk {

// Calls `take` with each setting of the file's bytes, in order. Lines end in
// LF or CR LF, the last one also without a line end; an editor's byte order
// mark before the first is skipped; "#" starts a comment line; lines without
// "=" are ignored. Key and value are trimmed of spaces only: a tab beside a
// key makes it another key, as it always did.
void forEachConfSetting(std::string_view content,
                        const std::function<void(std::string_view key, std::string_view value)>& take);

// Whether `a` equals `upper` (written in capitals) ignoring ASCII letter case.
bool equalsIgnoringCase(std::string_view a, std::string_view upper);

struct ConfIni {
    std::string imagePath;         // directory prefix of screenshot files, used as given
    bool screenshotButton = true;  // Command1 shown
};

// The window's settings. Keys, and the value of SCREENSHOT, are compared
// ignoring letter case; the IMAGE_PATH value keeps its case, since file
// systems here tell upper and lower case apart. Other keys are ignored; the
// last line of a key counts.
ConfIni parseConfIni(std::string_view content, std::string defaultImagePath);

// Where conf.ini is looked for, in order: in `programDir` (beside the
// executable), then under orlisk-decoder/ in the user's configuration folder
// when there is one.
std::vector<std::string> confIniCandidates(const std::string& programDir, const std::string& userConfigDir);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config; empty without either.
std::string userConfigDir();

// The folder of the running executable; empty when it cannot be told.
std::string programDir();

// The largest conf.ini read; the rest of a bigger file is not looked at.
inline constexpr std::size_t kMaxConfIniBytes = 1 << 20;

// Reads the first candidate that is a regular file (a folder or a device of
// that name is passed over): its path into `path` and up to kMaxConfIniBytes
// of its bytes as the result. Both empty when there is none.
std::string readConfIni(const std::vector<std::string>& candidates, std::string& path);

}  // namespace orlisk
