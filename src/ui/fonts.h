// The window's fonts by the names it was laid out with, falling back to the
// nearest fonts present: a narrow sans-serif and a monospaced one.
#pragma once

#include <QFont>

namespace orlisk::ui {

QFont sansFont(qreal pointSize, bool bold = false);  // "MS Sans Serif"
QFont arialFont(qreal pointSize);                    // "Arial"
QFont monoFont(qreal pointSize);                     // "Consolas"

}  // namespace orlisk::ui
