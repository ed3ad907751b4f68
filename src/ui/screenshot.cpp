/*
 * Turns a captured window picture into file bytes and a palette image. bitmapBytes writes a 32-bit
 * BMP into memory. reducedToPalette counts every colour and keeps the most frequent ones, the
 * transparent colour first. Where there are too many colours it adds a colour cube, then maps each
 * pixel to its nearest table entry and clears the alpha of the transparent entry. pngBytes encodes
 * any image, such as that result, as PNG, and converterArguments builds the external converter's
 * command line.
 */
#include "ui/screenshot.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QHash>
#include <QImage>

namespace orlisk::ui {

std::string bitmapBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is made 32-bit RGB before saving. A failed write gives an empty string, never
    // part of a file.
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) return {};
    return bytes.toStdString();
}

QImage reducedToPalette(const QImage& picture, QRgb transparent) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    constexpr int kColours = 256;
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // OR-ing in full alpha makes every key an opaque colour, the form qRgb() gives the cube
        // colours below.
        for (int x = 0; x < rgb.width(); ++x) ++counts[line[x] | 0xFF000000u];
    }
    // The most frequent colours kept exactly, the background always among
    // them; where there are more than 256, a 5 x 5 x 5 cube of colours takes
    // the rest, so that no pixel is far from one of the palette's colours.
    std::vector<std::pair<qint64, QRgb>> byCount;
    byCount.reserve(static_cast<std::size_t>(counts.size()));
    // The transparent colour gets the largest possible count, so the sort always puts it first and
    // it is kept exactly, however few pixels have it.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(it.key() == transparent ? std::numeric_limits<qint64>::max() : it.value(),
                             it.key());
    constexpr int kCubeLevels = 5;
    const bool many = byCount.size() > static_cast<std::size_t>(kColours);
    // With more than 256 colours, 256 - 125 = 131 are kept exactly and the 125 cube colours fill
    // the rest. Otherwise every colour is kept; 40 colours give a 40-entry table.
    const auto kept = std::min<std::size_t>(
        byCount.size(), many ? kColours - kCubeLevels * kCubeLevels * kCubeLevels : kColours);
    // Ties go by colour, so that the same picture gives the same palette.
    std::partial_sort(byCount.begin(), byCount.begin() + static_cast<std::ptrdiff_t>(kept), byCount.end(),
                      [](const auto& a, const auto& b) {
                          // The higher count comes first; equal counts go by the smaller QRgb
                          // value.
                          return a.first != b.first ? a.first > b.first : a.second < b.second;
                      });
    QList<QRgb> table;
    for (std::size_t i = 0; i < kept; ++i) table << byCount[i].second;
    if (many) {
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b) {
                    // Each channel's levels are 0, 63, 127, 191 and 255, from integer i * 255 / 4.
                    // A cube colour already kept is not added twice, so the table stays at 256
                    // entries or fewer and every index fits a uchar.
                    const QRgb c = qRgb(r * 255 / (kCubeLevels - 1), g * 255 / (kCubeLevels - 1),
                                        b * 255 / (kCubeLevels - 1));
                    if (!table.contains(c)) table << c;
                }
    }

    // Caches each distinct colour's index, so the linear search of nearest() runs once per colour,
    // not once per pixel.
    QHash<QRgb, uchar> index;
    // Squared RGB distance. The strict < keeps the earliest entry on a tie, so a colour kept
    // exactly (distance 0) maps to its own entry.
    auto nearest = [&table](QRgb c) {
        int best = 0;
        long bestDistance = std::numeric_limits<long>::max();
        for (int i = 0; i < table.size(); ++i) {
            const long dr = qRed(c) - qRed(table[i]), dg = qGreen(c) - qGreen(table[i]),
                       db = qBlue(c) - qBlue(table[i]);
            const long d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) bestDistance = d, best = i;
        }
        return static_cast<uchar>(best);
    };
    QImage out(rgb.size(), QImage::Format_Indexed8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* to = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = in[x] | 0xFF000000u;
            auto it = index.constFind(c);
            if (it == index.cend()) it = index.insert(c, nearest(c));
            to[x] = it.value();
        }
    }
    // Alpha is cleared only after every pixel is mapped, so nearest() compared opaque entries;
    // only the entry equal to `transparent` changes.
    for (QRgb& c : table)
        if (c == transparent) c = qRgba(qRed(c), qGreen(c), qBlue(c), 0);
    out.setColorTable(table);
    return out;
}

std::string pngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is saved as given, with no format conversion; a failure gives an empty string.
    if (!picture.save(&buffer, "PNG")) return {};
    return bytes.toStdString();
}

QStringList converterArguments(const QString& bitmapPath) {
    QString path = bitmapPath;
    // A path such as "-x.bmp" becomes "./-x.bmp", which the converter reads as a file, not an
    // option.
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
