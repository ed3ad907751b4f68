#include "ui/startup_paths.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace orlisk::ui {

QString defaultImageDir(const QString& exeDir, const QString& picturesDir) {
    // access() asks the kernel, so that ACLs, read-only mounts and root count.
    const bool writable = ::access(QFile::encodeName(exeDir).constData(), W_OK) == 0;
    const QString dir = writable || picturesDir.isEmpty() ? exeDir : picturesDir;
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString userPicturesDir() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString decodeDumpPath(const QString& name, const QString& workingDir, bool fromDesktopEntry,
                       const QString& dataDir) {
    const bool writable = ::access(QFile::encodeName(workingDir).constData(), W_OK) == 0;
    if ((writable && !fromDesktopEntry) || dataDir.isEmpty() || !QDir().mkpath(dataDir)) return name;
    return QDir(dataDir).filePath(name);
}

QString userDecodeDumpPath(const QString& name) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // GIO names the process it started; a terminal started from a desktop
    // entry passes the variable on to what runs in it, but not its own PID.
    const bool fromDesktopEntry =
        qEnvironmentVariableIsSet("GIO_LAUNCHED_DESKTOP_FILE") &&
        qEnvironmentVariableIntValue("GIO_LAUNCHED_DESKTOP_FILE_PID") == static_cast<int>(::getpid());
    return decodeDumpPath(name, QDir::currentPath(), fromDesktopEntry,
                          base.isEmpty() ? QString() : base + QStringLiteral("/orlisk-decoder"));
}

}  // namespace orlisk::ui
