// The pieces of the screenshot that need no window: the bitmap's bytes and the
// converter's argument list.
#pragma once

#include <string>

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace orlisk::ui {

// The picture as a BMP file's bytes.
std::string bitmapBytes(const QImage& picture);

// What the converter is asked for, done in-process where it cannot be
// started: at most 256 colours (the most frequent ones kept exactly, the rest
// drawn in the nearest of them) with the window's background colour
// transparent, as a PNG file's bytes; empty when it cannot be encoded.
inline constexpr QRgb kTransparentBackground = 0xFFF0F0F0;  // RGB 240, 240, 240
QImage reducedToPalette(const QImage& picture, QRgb transparent = kTransparentBackground);
std::string pngBytes(const QImage& picture);

// nconvert's arguments: PNG of at most 256 colours, the window's background
// RGB 240, 240, 240 transparent, quiet, the bitmap deleted once converted.
// The bitmap path is the last argument, as one argument; a path that starts
// with "-" is made "./-..." so that it cannot be taken for an option.
QStringList converterArguments(const QString& bitmapPath);

}  // namespace orlisk::ui
