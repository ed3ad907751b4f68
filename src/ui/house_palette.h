// The program's one palette: the window's fixed light grey form with dark
// text, set whole on every widget, so that a dark desktop theme never lends
// its light text to the light form (or the reverse).
#pragma once

#include <QColor>
#include <QPalette>

namespace orlisk::ui {

// The form's background; the screenshot conversion treats it as transparent.
inline const QColor kFormBackground(240, 240, 240);
// The secondary text (status line, frame titles, licence): grey, yet dark
// enough to read at 4.5:1 on the form and on white.
inline const QColor kSecondaryText(96, 96, 96);

QPalette housePalette();
// Sets the palette for the whole program: the application, every widget
// class a platform theme may have given its own palette, and tool tips.
void useHousePalette();

}  // namespace orlisk::ui
