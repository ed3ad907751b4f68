// The window's controls sit at fixed places (twips); when the window grows,
// a few of them are pinned to their parent's right or bottom edge so that
// they move or grow with it, while every other control keeps its geometry.
#pragma once

#include <QFlags>
#include <QRect>
#include <QSize>

class QWidget;

namespace orlisk::ui {

enum class Pin { Right = 1, Bottom = 2, MoveRight = 4, MoveDown = 8 };
Q_DECLARE_FLAGS(Pins, Pin)

// Keeps `child` where it is now at the parent size `parentBase` (the parent's
// present size when empty): Right/Bottom stretch its right/bottom edge with
// the parent's, MoveRight/MoveDown move it whole. Never below its base size.
void pinToParent(QWidget* child, Pins pins, QSize parentBase = QSize());

// Gives `child` the geometry `now` at its parent's present size, pinned by
// `pins` from then on (replacing how it was pinned): for a control placed or
// moved after the window may have grown.
void placePinned(QWidget* child, const QRect& now, Pins pins);

// Where a child pinned so goes for a parent of size `parent`; exposed for
// the tests.
QRect pinnedGeometry(const QRect& base, Pins pins, QSize parentBase, QSize parent);

}  // namespace orlisk::ui

// At global scope: declared inside the namespace, this operator| would hide
// Qt's own ones (QCP::Interactions, Qt::Alignment) for all code there.
Q_DECLARE_OPERATORS_FOR_FLAGS(orlisk::ui::Pins)
