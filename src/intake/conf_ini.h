// conf.ini: the one settings file of the window and orlisk-cli. Where it is
// found, how its lines split into keys and values, and every key either
// program knows, read once into one struct (ConfSettings) that both take
// their settings from. Plain C++ so that it can be tested and fuzzed without
// the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_limits.h"

namespace orlisk {

// Whether `a` equals `upper` (written in capitals) ignoring ASCII letter case.
bool equalsIgnoringCase(std::string_view a, std::string_view upper);

// Every setting of conf.ini. A key the file does not give is unset (or keeps
// the default shown); the last line of a key counts, and a value that cannot
// be read leaves the setting as the lines before it made it.
struct ConfSettings {
    // The window: the directory prefix of screenshot files, used as given,
    // and whether the screenshot button is shown (SCREENSHOT = YES).
    std::optional<std::string> imagePath;
    bool screenshotButton = true;
    // Sharing with a SiDS server: SIDS (YES or NO), SIDS_URL, NORAD_ID,
    // CALLSIGN, LATITUDE, LONGITUDE.
    std::optional<bool> sids;
    std::optional<std::string> sidsUrl;
    std::optional<std::string> noradId;
    std::optional<std::string> callsign;
    std::optional<double> latitude;
    std::optional<double> longitude;
    // Fetching from SatNOGS DB: the API token (SATNOGS_TOKEN); empty when none.
    std::string satnogsToken;

    // Sharing values that could not be read, one "conf.ini: KEY = VALUE: why"
    // each; they matter only where sharing is on.
    std::vector<std::string> valueProblems;
    // Keys neither program knows, one "PATH:LINE: unknown key 'KEY'; ignored"
    // each, said alike by orlisk-cli and the window.
    std::vector<std::string> unknownKeys;
};

// Reads every setting of a file's bytes. Lines end in LF or CR LF, the last
// one also without a line end; an editor's byte order mark before the first
// is skipped; "#" starts a comment line; lines without "=" are ignored. Key
// and value are trimmed of spaces only: a tab beside a key makes it another
// key, as it always did. Keys, and the values YES and NO, are compared
// ignoring letter case; every other value keeps its case (a path, a URL, a
// call sign as the operator wrote it). path names the file in messages.
ConfSettings parseConfSettings(std::string_view content, std::string_view path = "conf.ini");

// The window's part of them, with the screenshot folder when none is given.
struct ConfIni {
    std::string imagePath;         // directory prefix of screenshot files, used as given
    bool screenshotButton = true;  // the screenshot button shown
};
ConfIni windowConf(const ConfSettings& settings, std::string defaultImagePath);
ConfIni parseConfIni(std::string_view content, std::string defaultImagePath);

// A latitude or longitude as the operator types it: decimal degrees with '.'
// and an optional sign, or a trailing N/S (E/W for a longitude), any case.
std::optional<double> parseDegrees(std::string_view text, bool longitude);
// Whether a text is a NORAD catalogue number: 1 to 9 digits, not all 0.
bool isNoradCatalogueNumber(std::string_view id);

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

// conf.ini found among the candidates (confIniCandidates) and read once.
struct ConfRead {
    std::string path;  // the file read; empty when none was found
    ConfSettings settings;
    // What is worth a word, alike in orlisk-cli and the window: the
    // candidates passed over, why the file could not be read, and its
    // unknown keys, in that order.
    std::vector<std::string> notices;
};
ConfRead readConfSettings(const std::vector<std::string>& candidates);

// The limits of a limits.ini found or named as above. A file that could not
// be read, or is too large for one, gives an empty set and one message
// naming the file and the reason.
LimitsParse limitsOf(const ConfigFile& file);
// The same of a limits file named by the user.
LimitsParse readLimitsFile(const std::string& path);

}  // namespace orlisk
