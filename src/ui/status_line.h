// The status line: a read-only line that shows a long text elided in the
// middle of its path, so that the outcome at its end always shows; the whole
// text is its tooltip.
#pragma once

#include <QLineEdit>

#include "ui/stretch.h"

namespace orlisk::ui {

// The status line widens with the window and keeps to its bottom row; the
// limits' count beside it takes its right end.
inline constexpr Pins kStatusPins = Pin::MoveDown | Pin::Right;

class StatusLine : public QLineEdit {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // The text; its last keepTail characters (the outcome, such as
    // " has been written") are never elided.
    void setStatus(const QString& text, qsizetype keepTail = 0);
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showElided();
    QString full_;
    qsizetype keepTail_ = 0;
};

// The text shown in `room` pixels with these metrics: whole when it fits, else
// the part before the last keepTail characters elided in the middle; where
// those characters alone do not fit, the start of them.
QString elideKeepingTail(const QFontMetrics& fm, const QString& text, qsizetype keepTail, int room);

}  // namespace orlisk::ui
