#include "ui/startup_paths.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orlisk::ui {

QStringList confIniCandidates(const QString& exeDir, const QString& userConfigDir) {
    QStringList paths{exeDir + QStringLiteral("/conf.ini")};
    if (!userConfigDir.isEmpty()) paths << userConfigDir + QStringLiteral("/orlisk-decoder/conf.ini");
    return paths;
}

QString findConfIni(const QStringList& candidates) {
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return path;
    return {};
}

QString defaultImageDir(const QString& exeDir, const QString& picturesDir) {
    // access() asks the kernel, so that ACLs, read-only mounts and root count.
    const bool writable = ::access(QFile::encodeName(exeDir).constData(), W_OK) == 0;
    const QString dir = writable || picturesDir.isEmpty() ? exeDir : picturesDir;
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString userConfigDir() {
    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString userPicturesDir() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

}  // namespace orlisk::ui
