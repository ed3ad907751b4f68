#include "ui/screenshot.h"

#include <QBuffer>
#include <QImage>

namespace orlisk::ui {

std::string bitmapBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) return {};
    return bytes.toStdString();
}

QStringList converterArguments(const QString& bitmapPath) {
    QString path = bitmapPath;
    if (path.startsWith(QLatin1Char('-'))) path.prepend(QStringLiteral("./"));
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            path};
}

}  // namespace orlisk::ui
