#include "ui/startup_paths.h"

#include <unistd.h>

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

}  // namespace orlisk::ui
