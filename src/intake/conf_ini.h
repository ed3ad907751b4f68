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

#include "model/field_limits.h"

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
    bool screenshotButton = true;  // the screenshot button shown
};

// The window's settings. Keys, and the value of SCREENSHOT, are compared
// ignoring letter case; the IMAGE_PATH value keeps its case, since file
// systems here tell upper and lower case apart. Other keys are ignored; the
// last line of a key counts.
ConfIni parseConfIni(std::string_view content, std::string defaultImagePath);

// Where a configuration file `name` (conf.ini, limits.ini) is looked for, in
// order: in `programDir` (beside the executable), then under orlisk-decoder/
// in the user's configuration folder when there is one.
std::vector<std::string> configFileCandidates(const std::string& name, const std::string& programDir,
                                              const std::string& userConfigDir);
std::vector<std::string> confIniCandidates(const std::string& programDir, const std::string& userConfigDir);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config; empty without either.
std::string userConfigDir();

// The folder of the running executable; empty when it cannot be told.
std::string programDir();

// The largest conf.ini read; the rest of a bigger file is not looked at.
inline constexpr std::size_t kMaxConfIniBytes = 1 << 20;

// A configuration file found or named, and read.
struct ConfigFile {
    std::string path;       // the file read (or that failed to); empty when none was found
    std::string content;    // up to the size asked for
    bool tooLarge = false;  // the file holds more than that
    // "PATH: cannot be read: REASON" when the file could not be read, or
    // "PATH: is a FIFO, not a regular file" when a named one is none.
    std::string error;
    // Candidates passed over because they are no regular file, each as
    // "PATH is a folder, not a regular file; skipped".
    std::vector<std::string> skipped;
};

// The one way orlisk-cli and the window find a configuration file: the first
// candidate that is there. Only a regular file is read: a folder, FIFO,
// device or socket of that name is passed over with a word in `skipped`, as
// a FIFO nobody writes would hold up the start for good and a folder would
// fail every run. A regular file that cannot be read ends the search with
// `error`: the file meant is that one, not a later candidate.
ConfigFile findConfigFile(const std::vector<std::string>& candidates, std::size_t maxBytes);

// A configuration file named by the user (--limits FILE): anything but a
// readable regular file is an error.
ConfigFile readConfigFile(const std::string& path, std::size_t maxBytes);

// The limits of a limits.ini found or named as above. A file that could not
// be read, or is too large for one, gives an empty set and one message
// naming the file and the reason.
LimitsParse limitsOf(const ConfigFile& file);
// The same of a limits file named by the user.
LimitsParse readLimitsFile(const std::string& path);

}  // namespace orlisk
