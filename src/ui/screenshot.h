// The pieces of the screenshot that need no window: the bitmap's bytes and the
// converter's argument list.
#pragma once

#include <string>

#include <QString>
#include <QStringList>

class QImage;

namespace orlisk::ui {

// The picture as a BMP file's bytes.
std::string bitmapBytes(const QImage& picture);

// nconvert's arguments: PNG of at most 256 colours, the window's background
// RGB 240, 240, 240 transparent, quiet, the bitmap deleted once converted.
// The bitmap path is the last argument, as one argument; a path that starts
// with "-" is made "./-..." so that it cannot be taken for an option.
QStringList converterArguments(const QString& bitmapPath);

}  // namespace orlisk::ui
