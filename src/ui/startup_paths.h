// Where the window puts screenshots by default, so that it works from the
// build folder and installed under /usr alike. conf.ini is found as
// orlisk-cli finds it (intake/conf_ini.h).
#pragma once

#include <QString>

namespace orlisk::ui {

// The screenshot folder when conf.ini names none, with a trailing "/": the
// executable's folder where the user may write there (a build or a private
// install), else the user's pictures folder (an install under /usr).
QString defaultImageDir(const QString& exeDir, const QString& picturesDir);

// The same from the user's environment.
QString userPicturesDir();

// Where a load run writes the decode dump (`name`): the working directory,
// where it always went, unless the window was started from a desktop entry
// (whose working directory is the user's home, not a place of their
// choosing) or the working directory cannot be written; then `dataDir`,
// made when missing.
QString decodeDumpPath(const QString& name, const QString& workingDir, bool fromDesktopEntry,
                       const QString& dataDir);
// The same from the environment: GIO_LAUNCHED_DESKTOP_FILE(_PID) tells a
// start from a desktop entry, and the data folder is
// ~/.local/share/orlisk-decoder.
QString userDecodeDumpPath(const QString& name);

}  // namespace orlisk::ui
