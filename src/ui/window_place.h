// Where the program's windows appear: on a screen there is, and the
// windows it opens near the main window.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace orlisk::ui {

// `saved` moved (and made smaller where needed) so that it lies on one of
// the screens' available areas, never smaller than `minimum`: a place
// remembered on a monitor that is gone, or a larger one, comes back into
// view. A place whose top-left corner is on a screen stays where it is when
// it fits there.
QRect placeOnScreen(QRect saved, const QList<QRect>& available, QSize minimum);

// Moves the not yet shown top-level `window` a little below and right of
// `anchor`'s top-left corner, on the anchor's screen and wholly on it where
// it fits, so that it never opens at the screen's corner or off screen.
void placeNear(QWidget* window, const QWidget* anchor);

}  // namespace orlisk::ui
