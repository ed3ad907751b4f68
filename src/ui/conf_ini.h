// conf.ini beside the executable: where screenshots go and whether the
// screenshot button is shown. Plain C++ so that it can be tested and fuzzed
// without the window.
#pragma once

#include <string>
#include <string_view>

namespace orlisk {

struct ConfIni {
    std::string imagePath;         // directory prefix of screenshot files, used as given
    bool screenshotButton = true;  // Command1 shown
};

// Reads the settings from the file's bytes. Lines end in LF or CR LF, the last
// one also without a line end; "#" starts a comment line. Keys, and the value
// of SCREENSHOT, are compared ignoring letter case; the IMAGE_PATH value keeps
// its case, since file systems here tell upper and lower case apart. Other keys
// and lines without "=" are ignored; the last line of a key counts.
ConfIni parseConfIni(std::string_view content, std::string defaultImagePath);

}  // namespace orlisk
