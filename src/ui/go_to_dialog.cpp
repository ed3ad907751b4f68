/*
 * Turns the user's text into a record number, in a small dialog that stays open until the text
 * resolves. resolveGoTo accepts a record number or a UTC time; for a time it finds the record
 * whose time key lies nearest. Record 0 with an error text means nothing matched. GoToDialog calls
 * it on OK and accepts only when it has a record, which it keeps in record_.
 */
#include "ui/go_to_dialog.h"

#include <cmath>
#include <limits>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "model/record_time.h"
#include "ui/house_palette.h"

namespace orlisk::ui {

// shown is the record now on screen, counted from 1, and is used only for the date of a time typed
// without one.
GoToResult resolveGoTo(const QString& text, const ChartSource& source, int shown) {
    const int n = source.recordCount();
    if (n == 0) return {0, QStringLiteral("No records are loaded.")};
    const QString t = text.trimmed();
    const QString usage =
        QStringLiteral("Enter a record number from 1 to %1 or a UTC time as YYYY-MM-DD HH:MM:SS.").arg(n);

    // An optional "#" and up to nine digits, so the value fits an int: "#42" gives 42, while "0"
    // or n+1 gives an error.
    static const QRegularExpression number(QStringLiteral("^#?\\s*(\\d{1,9})$"));
    if (const QRegularExpressionMatch m = number.match(t); m.hasMatch()) {
        const int r = m.captured(1).toInt();
        if (r < 1 || r > n) return {0, QStringLiteral("There is no record %1. ").arg(m.captured(1)) + usage};
        return {r, {}};
    }

    // The date and the seconds are optional, and a trailing "UTC" may be in any case: "12:30" and
    // "YYYY-MM-DD 12:30:15 utc" both match.
    static const QRegularExpression dateTime(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}\\s+)?(\\d{2}:\\d{2})(:\\d{2})?(\\s+UTC)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = dateTime.match(t);
    if (!m.hasMatch()) return {0, usage};
    QString date = m.captured(1).trimmed();
    if (date.isEmpty()) {
        // A time of day lies on the date of the record shown, or of the first record with a time.
        std::string base = shown >= 1 && shown <= n ? source.timeText(shown) : std::string();
        // The shown record is tried first, then each record from 1, until a time text parses; its
        // first ten characters are the date, YYYY-MM-DD.
        for (int r = 1; r <= n && !parseRecordTime(base); ++r) base = source.timeText(r);
        if (!parseRecordTime(base)) return {0, QStringLiteral("No record has a time.")};
        date = QString::fromLatin1(base.substr(0, 10));
    }
    // Missing seconds become ":00", so "12:30" turns into "date 12:30:00"; an impossible date or
    // time fails parseRecordTime below.
    const QString full = date + QLatin1Char(' ') + m.captured(2) +
                         (m.captured(3).isEmpty() ? QStringLiteral(":00") : m.captured(3));
    const std::optional<std::int64_t> ms = parseRecordTime(full.toStdString());
    if (!ms) return {0, QStringLiteral("%1 is not a valid time. ").arg(t) + usage};

    // Milliseconds are turned into seconds to compare with the Time key.
    const double want = static_cast<double>(*ms) / 1000.0;
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The nearest record wins by absolute difference, and records without a time key are skipped.
    // On a tie the earlier record stays, since only a strictly smaller distance replaces it.
    for (int r = 1; r <= n; ++r) {
        const std::optional<double> k = source.key(r, ChartAxis::Time);
        if (!k) continue;
        const double d = std::abs(*k - want);
        if (d < bestDistance) {
            bestDistance = d;
            best = r;
        }
    }
    if (best == 0) return {0, QStringLiteral("No record has a time.")};
    return {best, {}};
}

GoToDialog::GoToDialog(const ChartSource& source, int shown, QWidget* parent)
    : QDialog(parent), source_(source), shown_(shown) {
    setObjectName(QStringLiteral("GoToDialog"));
    setWindowTitle(QStringLiteral("Go to record"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Record number, or UTC time (YYYY-MM-DD HH:MM:SS):")));
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("GoToInput"));
    layout->addWidget(input_);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("GoToError"));
    error_->setWordWrap(true);
    // The error colour is applied again whenever the theme changes.
    followTheme(error_, [this] { setTextColour(error_, houseColours().errorText); });
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(380);
}

void GoToDialog::tryAccept() {
    const GoToResult r = resolveGoTo(input_->text(), source_, shown_);
    if (r.record == 0) {
        error_->setText(r.error);
        error_->show();
        // A wrapped text needs more height than the dialog's minimum says:
        // the dialog grows to show all of it at the current width.
        layout()->activate();
        if (const int h = layout()->totalHeightForWidth(width()); h > height()) resize(width(), h);
        // The text is selected and focused so that the next attempt replaces it.
        input_->selectAll();
        input_->setFocus();
        return;
    }
    record_ = r.record;
    accept();
}

}  // namespace orlisk::ui
