// Where the window looks for conf.ini and puts screenshots by default, so
// that it works from the build folder and installed under /usr alike.
#pragma once

#include <QString>
#include <QStringList>

namespace orlisk::ui {

// conf.ini beside the executable first, then in the user's configuration
// folder ($XDG_CONFIG_HOME, by default ~/.config) under orlisk-decoder/.
QStringList confIniCandidates(const QString& exeDir, const QString& userConfigDir);
// The first candidate that exists as a file, empty when none does.
QString findConfIni(const QStringList& candidates);

// The screenshot folder when conf.ini names none, with a trailing "/": the
// executable's folder where the user may write there (a build or a private
// install), else the user's pictures folder (an install under /usr).
QString defaultImageDir(const QString& exeDir, const QString& picturesDir);

// The same from the running program and the user's environment.
QString userConfigDir();
QString userPicturesDir();

}  // namespace orlisk::ui
