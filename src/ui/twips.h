// The window is laid out in twips (1/1440 inch); controls are placed in pixels
// at the screen's logical DPI, so that the layout keeps its proportions with the
// fonts on any screen (15 twips per pixel at 96 DPI).
#pragma once

#include <QRect>
#include <QSize>
#include <QtMath>

class QScreen;

namespace orlisk::ui {

class Twips {
public:
    explicit Twips(double logicalDpi = 96.0) : perTwip_(logicalDpi / 1440.0) {}
    static Twips forScreen(const QScreen* screen);
    // The screen's factor, scaled down where a layout of layoutTwips plus
    // reservedPixels (menu bar, window frame) would not fit the available
    // area; never scaled up.
    static Twips fitting(const QScreen* screen, QSize layoutTwips, QSize reservedPixels);
    static Twips fitting(double logicalDpi, QSize available, QSize layoutTwips, QSize reservedPixels);

    double pixelsPerTwip() const { return perTwip_; }
    // How much smaller than the DPI asks for: 1 when the layout fits.
    double scaleAgainst(double logicalDpi) const { return perTwip_ * 1440.0 / logicalDpi; }

    int operator()(int twips) const { return qRound(twips * perTwip_); }
    // Edges are rounded rather than sizes, so neighbours never overlap or gap.
    QRect rect(int left, int top, int width, int height) const {
        const int x = (*this)(left), y = (*this)(top);
        return {x, y, (*this)(left + width) - x, (*this)(top + height) - y};
    }
    QSize size(int width, int height) const { return {(*this)(width), (*this)(height)}; }

private:
    double perTwip_;
};

}  // namespace orlisk::ui
