/*
 * Turns a screen's logical DPI into pixels per twip, using 96 when there is no screen or the DPI
 * is not positive. fitting lowers the DPI so that a layout in twips plus reserved pixels fits the
 * screen's available area.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace orlisk::ui {

namespace {

double dpiOf(const QScreen* screen) {
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace

Twips Twips::forScreen(const QScreen* screen) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return Twips(dpiOf(screen));
}

Twips Twips::fitting(const QScreen* screen, QSize layoutTwips, QSize reservedPixels) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return Twips();
    return fitting(dpiOf(screen), screen->availableGeometry().size(), layoutTwips, reservedPixels);
}

Twips Twips::fitting(double logicalDpi, QSize available, QSize layoutTwips, QSize reservedPixels) {
    double dpi = logicalDpi;
    if (available.isValid() && layoutTwips.width() > 0 && layoutTwips.height() > 0) {
        const QSize room = available - reservedPixels;
        // Twips are edges rounded to whole pixels: one pixel of slack each way.
        const double w = 1440.0 * std::max(room.width() - 1, 1) / layoutTwips.width();
        const double h = 1440.0 * std::max(room.height() - 1, 1) / layoutTwips.height();
        dpi = std::min({dpi, w, h});
    }
    return Twips(dpi);
}

}  // namespace orlisk::ui
