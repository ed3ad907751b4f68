// Fitting the window's texts into a layout drawn for a narrow font: the sizes
// the layout gives each text and the widest texts they must hold.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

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
int optionButtonExtra(const QFont& font);
int lineEditExtra(bool framed);

// The factor (at most 1) by which the window's point sizes are made smaller
// so that every caption, value, unit, the counter and the time text fit their
// rooms with the sans-serif the system has.
double fitFontScale(const TextRooms& rooms, const NumberFormat& fmt);

}  // namespace orlisk::ui
