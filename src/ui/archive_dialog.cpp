/*
 * Builds the dialog asking how much of an archive to load: the newest beacons up to the store's
 * capacity, or those received between two UTC times. The constructor lays out a summary line, two
 * radio buttons and two date-time editors that are enabled only while the range button is checked.
 * choice reads them back after the dialog closes, as milliseconds since the epoch.
 */
#include "ui/archive_dialog.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/state.h"
#include "ui/latin1.h"

namespace orlisk::ui {

namespace {

// Whole seconds only, so a time read back from an editor has no milliseconds.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Every time in the dialog is UTC, both shown and read back.
QDateTime utc(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

}  // namespace

ArchiveRangeDialog::ArchiveRangeDialog(const QString& archiveName, std::int64_t beacons,
                                       std::optional<std::pair<std::int64_t, std::int64_t>> span,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ArchiveRangeDialog"));
    setWindowTitle(QStringLiteral("Open archive"));
    auto* layout = new QVBoxLayout(this);
    const QLocale c = QLocale::c();
    QString about = QStringLiteral("%1 holds %2")
                        .arg(archiveName, countText(static_cast<qulonglong>(beacons), "beacon", "beacons"));
    // Without a span the summary gives only the count.
    if (span)
        about += QStringLiteral(", received from %1 to %2 UTC")
                     .arg(utc(span->first).toString(kTimeFormat), utc(span->second).toString(kTimeFormat));
    auto* label = new QLabel(about + QLatin1Char('.'), this);
    label->setWordWrap(true);
    layout->addWidget(label);

    newest_ = new QRadioButton(
        QStringLiteral("The newest %1 beacons").arg(c.toString(RecordStore::kCapacity)), this);
    newest_->setObjectName(QStringLiteral("newestBeacons"));
    range_ = new QRadioButton(QStringLiteral("Beacons received between (UTC):"), this);
    range_->setObjectName(QStringLiteral("timeRange"));
    // Newest is the default, which is why the editors below start disabled.
    newest_->setChecked(true);
    layout->addWidget(newest_);
    layout->addWidget(range_);

    auto* form = new QFormLayout();
    auto makeEdit = [this](std::int64_t ms, const char* name) {
        auto* e = new QDateTimeEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setTimeSpec(Qt::UTC);
        e->setDisplayFormat(kTimeFormat);
        e->setCalendarPopup(true);
        e->setDateTime(utc(ms));
        e->setEnabled(false);
        return e;
    };
    // An archive without a span gives both editors the current time, so the range can still be
    // edited from there.
    const auto nowMs = QDateTime::currentMSecsSinceEpoch();
    from_ = makeEdit(span ? span->first : nowMs, "rangeFrom");
    to_ = makeEdit(span ? span->second : nowMs, "rangeTo");
    form->addRow(QStringLiteral("From"), from_);
    form->addRow(QStringLiteral("To"), to_);
    layout->addLayout(form);
    // The editors follow the range button, both enabled or both disabled.
    connect(range_, &QRadioButton::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Load"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ArchiveRangeChoice ArchiveRangeDialog::choice() const {
    ArchiveRangeChoice c;
    // fromMs and toMs are filled even when newest is chosen; they count only when it is false.
    c.newest = newest_->isChecked();
    c.fromMs = from_->dateTime().toMSecsSinceEpoch();
    // The seconds shown are whole: "to" takes in the whole of its last second.
    c.toMs = to_->dateTime().toMSecsSinceEpoch() + 999;
    // Editors set in the wrong order are swapped, never an empty range; e.g. from 12:00:10 and to
    // 12:00:05 give 12:00:05.999 to 12:00:10.000.
    if (c.toMs < c.fromMs) std::swap(c.fromMs, c.toMs);
    return c;
}

}  // namespace orlisk::ui
