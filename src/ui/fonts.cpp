/*
 * Builds QFonts from ordered family lists: Qt takes the first listed family that is installed, and
 * the style hint guides its choice when none is.
 */
#include "ui/fonts.h"

#include <QStringList>

namespace orlisk::ui {

namespace {

// Sizes are fractional points; only the sans font can be bold, and the others are always regular.
QFont make(const QStringList& families, QFont::StyleHint hint, qreal pointSize, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(hint);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

}  // namespace

QFont sansFont(qreal pointSize, bool bold) {
    return make(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
         QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")},
        QFont::SansSerif, pointSize, bold);
}

QFont arialFont(qreal pointSize) {
    return make({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                 QStringLiteral("DejaVu Sans")},
                QFont::SansSerif, pointSize, false);
}

// The Monospace hint keeps the choice fixed-width even when no listed family is present.
QFont monoFont(qreal pointSize) {
    return make({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                 QStringLiteral("Liberation Mono"), QStringLiteral("Noto Mono")},
                QFont::Monospace, pointSize, false);
}

}  // namespace orlisk::ui
