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

}  // namespace orlisk::ui
