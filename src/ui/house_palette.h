// The program's two palettes, light and dark, and the choice between them.
// Each is set whole on every widget, so that a desktop theme never lends its
// light text to the dark form (or the reverse). The dark one is designed,
// not inverted: every text keeps at least 4.5:1 against what it is drawn on,
// and the limit levels stay yellow and red.
//
// Widgets that paint colours of their own (value boxes, charts, error lines)
// take them from houseColours() and repaint through followTheme(), so that a
// switch at run time repaints the whole program at once.
#pragma once

#include <array>
#include <functional>

#include <QColor>
#include <QPalette>

class QObject;
class QWidget;

namespace orlisk::ui {

enum class Scheme { Light, Dark };
// View > Theme: the desktop's colour scheme, or one of the two for good.
enum class ThemeChoice { Desktop, Light, Dark };

struct HouseColours {
    QColor form;   // the window's background
    QColor field;  // input boxes, the value boxes of a record
    QColor text;
    QColor secondaryText;  // status line, frame titles, licence, chart notes
    QColor disabledText;
    QColor accentText;   // the route's call signs
    QColor errorText;    // a dialog's error lines
    QColor badField;     // the background of an input a dialog refused
    QColor highlight;    // selected items; the selected value box's outline
    QColor selectedBox;  // the selected value box's background
    // The value boxes' limit levels and the count of values out of limits.
    QColor yellowBox, yellowBoxText, redBox, redBoxText;
    QColor yellowCount, redCount;
    // Charts: the frame around the plot, the plot, axes and their numbers,
    // grid, bars, line, the marker of the record shown, limit lines.
    QColor chartBack, plotBack, axis, grid, barFill, barEdge, line, marker;
    QColor yellowLimitLine, redLimitLine;
    std::array<QColor, 4> fieldColours;  // the chart window's fields' lines, in order
    std::array<QColor, 4> fieldTexts;    // and their axes' numbers: 4.5:1 on chartBack
};

const HouseColours& houseColours(Scheme scheme);
// The colours of the scheme in use.
const HouseColours& houseColours();
QPalette housePalette(Scheme scheme);
QPalette housePalette();
Scheme schemeInUse();

// The desktop's colour scheme: Qt's own where it knows it, else whether the
// desktop's palette has a darker window than its text.
Scheme desktopScheme();
Scheme schemeFor(ThemeChoice choice);
ThemeChoice themeChoiceInUse();

// Sets the palette of `choice` for the whole program: the application, every
// widget class a platform theme may have given its own palette, and tool
// tips; then repaints everything that follows the theme. With Desktop, a
// later change of the desktop's palette is followed as well.
void useTheme(ThemeChoice choice);
// The choice in use again (Desktop at first): the first window sets it.
void useHousePalette();

// A widget's text (WindowText and Text) in colour c; its other colours as the palette has them.
void setTextColour(QWidget* w, const QColor& c);

// Calls `paint` now and after every change of the scheme, as long as `owner` lives.
void followTheme(QObject* owner, const std::function<void()>& paint);

}  // namespace orlisk::ui
