#include "ui/status_line.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyle>

namespace orlisk::ui {

QString elideKeepingTail(const QFontMetrics& fm, const QString& text, qsizetype keepTail, int room) {
    if (fm.horizontalAdvance(text) <= room) return text;
    keepTail = std::clamp<qsizetype>(keepTail, 0, text.size());
    const QString tail = text.right(keepTail);
    const int headRoom = room - fm.horizontalAdvance(tail);
    // An outcome (an alarm) wider than the line itself: as much of its start
    // as fits, which says what it is about.
    if (headRoom < fm.horizontalAdvance(QStringLiteral("/…/"))) {
        const QString dots = QStringLiteral("…");
        return dots + fm.elidedText(tail, Qt::ElideRight, room - fm.horizontalAdvance(dots));
    }
    return fm.elidedText(text.left(text.size() - keepTail), Qt::ElideMiddle, headRoom) + tail;
}

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
}

void StatusLine::setStatus(const QString& text, qsizetype keepTail) {
    full_ = text;
    keepTail_ = keepTail;
    setToolTip(text);
    showElided();
}

void StatusLine::showElided() {
    // QLineEdit keeps two pixels each side and a cursor's width inside its frame.
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const int room =
        contentsRect().width() - textMargins().left() - textMargins().right() - 2 * (frame + 2) - 1;
    setText(elideKeepingTail(fontMetrics(), full_, keepTail_, room));
    setCursorPosition(0);
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    showElided();
}

void StatusLine::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) showElided();
}

}  // namespace orlisk::ui
