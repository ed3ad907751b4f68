// Fitting the window's texts into a layout drawn for a narrow font: the sizes
// the layout gives each text and the widest texts they must hold.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTabBar>

#include "model/state.h"
#include "model/value_text.h"
#include "ui/twips.h"

namespace orlisk::ui {

// Room in pixels for the texts of one field cell and the bottom row, for the
// twips factor in use; the same numbers place the controls.
struct TextRooms {
    int caption = 0;  // option button, indicator included: up to its value box
    int value = 0;    // value box, frame included
    int unit = 0;     // unit label: up to the next cell's option button
    int counter = 0;  // record counter: it may grow left up to the status line
    int time = 0;     // time label on the second tab
};
TextRooms textRooms(const Twips& tw);

// The widest texts that a field's value box can show: its extremes and a
// negative fraction, in the display kind and decimal separator given.
QStringList widestValueTexts(int field, const NumberFormat& fmt);

// The widest texts the record counter and the time label show.
inline const QString kWidestCounter = QStringLiteral("#%1 / %1").arg(RecordStore::kCapacity);
inline const QString kWidestTime = QStringLiteral("2026-12-28 20:00:00 UTC");

// What a text needs beyond its own advance inside each kind of control.
// With optionStyle, the option button as that style draws it (see rowFittedStyle).
int optionButtonExtra(const QFont& font, QStyle* optionStyle = nullptr);
int lineEditExtra(bool framed);

// A style for the option buttons of rows `rowPitch` pixels apart: the
// application's, with a radio indicator no taller than a row leaves room for.
// The indicator grows with the screen's DPI while the rows shrink with the
// layout on a small screen, and at 120 and 144 DPI on a laptop it was taller
// than its row and overlapped its neighbours and its frame.
QStyle* rowFittedStyle(int rowPitch, QObject* owner);

// Makes a tab bar no taller than `most` pixels (the tab row the layout
// drew), where the style's room around the tab texts, which grows with the
// DPI, would make it taller: the pages' captions then stay below it.
void fitTabBar(QTabBar* bar, int most, QObject* owner);

// The factor (at most 1) by which the window's point sizes are made smaller
// so that every caption, value, unit, the counter and the time text fit their
// rooms with the sans-serif the system has.
double fitFontScale(const TextRooms& rooms, const NumberFormat& fmt, QStyle* optionStyle = nullptr);

}  // namespace orlisk::ui
