/*
 * Works out how much pixel room the twips layout leaves for each kind of text, then finds the
 * largest font size at which the widest captions, values, units, counter and time all fit that
 * room. textRooms gives the rooms and widestValueTexts the worst-case value strings.
 * optionButtonExtra and lineEditExtra add the room a control needs around its text. fitFontScale
 * joins them into one scale factor. FittedStyle narrows the style's radio indicators or tab
 * padding, and the style rowFittedStyle returns should also be passed to fitFontScale, so the
 * caption check measures the indicator that will actually be drawn.
 */
#include "ui/layout_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

#include "model/beacon_layout.h"
#include "model/state.h"
#include "ui/fonts.h"
#include "ui/latin1.h"

namespace orlisk::ui {

namespace {

// The layout's own point size: a scale of 1 means this size.
constexpr qreal kGridPoints = 8.25;
constexpr qreal kSmallestPoints = 5.0;  // below this a text is cut rather than unreadable

// Turns a raw coded number into the value shown, e.g. raw -1 with Div256 gives -0.00390625.
double scaled(const FieldLayout& f, double raw) {
    switch (f.scale) {
        case Scale::Times001:
            return raw * 0.01;
        case Scale::Div256:
            return raw / 256.0;
        case Scale::Div10000:
            return raw / 10000.0;
        case Scale::None:
            break;
    }
    return raw;
}

int widest(const QFontMetrics& fm, const QStringList& texts) {
    int w = 0;
    for (const QString& t : texts) w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

}  // namespace

TextRooms textRooms(const Twips& tw) {
    TextRooms r;
    // A large start, so the first column's room always replaces it.
    r.caption = r.value = r.unit = 1 << 20;
    // The three field columns lie 3360 twips apart; each room is the smallest over all columns,
    // because rounding twips to pixels can leave one column a pixel narrower.
    for (int c = 0; c < 3; ++c) {
        const int dx = 3360 * c;
        r.caption = std::min(r.caption, tw(2040 + dx) - 1 - tw(120 + dx));
        r.value = std::min(r.value, tw(2040 + dx + 735) - tw(2040 + dx));
        // The last column's units may reach the frame's edge.
        const int unitEnd = c < 2 ? tw(120 + dx + 3360) - 1 : tw(10095) - 2;
        r.unit = std::min(r.unit, unitEnd - tw(2880 + dx));
    }
    r.counter = tw(8040 + 975) - (tw(720 + 6855) + 2);
    r.time = tw(2895);
    return r;
}

QStringList widestValueTexts(int field, const NumberFormat& fmt) {
    const FieldLayout& f = kBeaconFields[static_cast<std::size_t>(field)];
    QList<double> raws;
    switch (f.coding) {
        case Coding::U16:
            // Each coding's extremes, plus -1, which after scaling gives a negative fraction whose
            // sign and decimals can make it the longest text.
            raws = {65535, 1};
            break;
        case Coding::S16:
            raws = {-32768, 32767, -1};
            break;
        case Coding::S8:
            raws = {-128, 127, -1};
            break;
        case Coding::U8:
            raws = {255, 1};
            break;
        case Coding::Flag:
            raws = {0, 1};
            break;
        case Coding::None:
            raws = {0};
            break;
    }
    QStringList texts;
    for (double raw : raws) texts << QString::fromLatin1(valueText(field, scaled(f, raw), fmt));
    return texts;
}

int optionButtonExtra(const QFont& font, QStyle* optionStyle) {
    // A throwaway button with a one-letter text; its size hint minus that letter's advance leaves
    // the indicator and its spacing.
    QRadioButton probe(QStringLiteral("M"));
    if (optionStyle != nullptr) probe.setStyle(optionStyle);
    probe.setFont(font);
    return probe.sizeHint().width() - QFontMetrics(font).horizontalAdvance(QStringLiteral("M"));
}

int lineEditExtra(bool framed) {
    // QLineEdit keeps two pixels each side inside its frame, plus a cursor's width.
    const int frame = framed ? QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    // With a frame width of 2 this gives 2*(2+2)+1 = 9 pixels.
    return 2 * (frame + 2) + 1;
}

namespace {

// The application's style with smaller radio indicators, or less room
// around a tab's text.
class FittedStyle : public QProxyStyle {
public:
    // The proxy owns its base: a style of the application's kind of its own.
    FittedStyle(int indicatorMost, int tabSpaceLess, QObject* owner)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())),
          indicatorMost_(indicatorMost),
          tabSpaceLess_(tabSpaceLess) {
        // Parented to owner, so the style is deleted with it.
        setParent(owner);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight)
            return std::min(base, indicatorMost_);
        // Never below 2 pixels, however much is taken off.
        if (metric == PM_TabBarTabVSpace) return std::max(base - tabSpaceLess_, 2);
        return base;
    }

private:
    int indicatorMost_;
    int tabSpaceLess_;
};

}  // namespace

QStyle* rowFittedStyle(int rowPitch, QObject* owner) {
    // A free pixel row between two indicators, so that they never touch.
    return new FittedStyle(std::max(rowPitch - 2, 6), 0, owner);
}

void fitTabBar(QTabBar* bar, int most, QObject* owner) {
    const int tall = bar->sizeHint().height();
    // Only a bar taller than allowed gets a style: e.g. 30 high with most 24 takes 6 off the tab's
    // vertical space and leaves the indicator uncapped.
    if (tall > most) bar->setStyle(new FittedStyle(std::numeric_limits<int>::max(), tall - most, owner));
}

double fitFontScale(const TextRooms& rooms, const NumberFormat& fmt, QStyle* optionStyle) {
    QStringList captions, units, values;
    for (int i = 0; i < kShownFieldCount; ++i) {
        const FieldLayout& f = kBeaconFields[static_cast<std::size_t>(i)];
        captions << latin1(f.caption);
        units << latin1(f.unit);
        values << widestValueTexts(i, fmt);
    }
    // Quarter points from the layout's own size down, the first size at which all fits.
    for (qreal points = kGridPoints; points >= kSmallestPoints; points -= 0.25) {
        const QFont font = sansFont(points);
        const QFontMetrics fm(font);
        const bool fits =
            widest(fm, captions) + optionButtonExtra(font, optionStyle) <= rooms.caption &&
            widest(fm, values) + lineEditExtra(true) <= rooms.value && widest(fm, units) + 2 <= rooms.unit &&
            fm.horizontalAdvance(kWidestCounter) + lineEditExtra(false) <= rooms.counter &&
            QFontMetrics(sansFont(points, true)).horizontalAdvance(kWidestTime) + 2 <= rooms.time;
        // For example, a fit at 7.5 points gives 7.5 / 8.25, about 0.909.
        if (fits) return points / kGridPoints;
    }
    // Nothing fits even at 5 points: texts stay at that size and are cut, a factor of about 0.606.
    return kSmallestPoints / kGridPoints;
}

}  // namespace orlisk::ui
