/*
 * Shows one field of a whole archive on the time axis in a top-level window, with a field box and
 * a note line above the chart. The window owns an ArchiveChartSource built from the archive it is
 * given, and each draw hands that source and the chosen field to the MultiFieldChart. Changing the
 * field box redraws; showField selects a field from outside.
 */
#include "ui/archive_chart_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "archive/archive.h"
#include "ui/archive_chart_source.h"
#include "ui/artwork.h"
#include "ui/chart_window.h"
#include "ui/field_names.h"
#include "ui/fonts.h"
#include "ui/latin1.h"

namespace orlisk::ui {

ArchiveChartWindow::ArchiveChartWindow(std::unique_ptr<MissionArchive> archive, const QString& path,
                                       const NumberFormat& fmt, int field, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::make_unique<ArchiveChartSource>(std::move(archive))) {
    setObjectName(QStringLiteral("ArchiveChartWindow"));
    // Deleted when closed, which also destroys the source and the archive it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 - Chart - Orlisk Telemetry Beacon Decoder").arg(path));
    setWindowIcon(programIcon());
    setFont(sansFont(8.25));

    fields_ = new QComboBox;
    fields_->setObjectName(QStringLiteral("ArchiveFieldBox"));
    // Each item carries its field number as data, so lookups go by field rather than by position
    // in the box.
    for (int f = 0; f < kShownFieldCount; ++f) fields_->addItem(fieldDisplayName(f), f);
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("ArchiveChartNote"));

    chart_ = new MultiFieldChart;
    chart_->setObjectName(QStringLiteral("ArchiveChart"));
    chart_->setNumberFormat(fmt);
    chart_->setMinimumSize(320, 200);
    chart_->setTimeAxis(true);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Field:")));
    top->addWidget(fields_);
    top->addWidget(note_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(chart_, 1);
    resize(980, 520);

    // The note counts the timed records; if reading the archive failed while the source was set
    // up, the error message replaces it.
    QString note = countText(static_cast<qulonglong>(source_->recordCount()), "beacon", "beacons") +
                   QStringLiteral(" with a reception time");
    if (!source_->error().empty()) note = QString::fromLocal8Bit(source_->error());
    note_->setText(note);

    // Connected before showField, so the first change of selection draws through this handler.
    connect(fields_, &QComboBox::currentIndexChanged, this,
            [this](int index) { chart_->draw(*source_, {fields_->itemData(index).toInt()}, false); });
    showField(field);
}

ArchiveChartWindow::~ArchiveChartWindow() = default;

void ArchiveChartWindow::showField(int field) {
    const int index = fields_->findData(field);
    // Changing the index emits currentIndexChanged, whose handler draws, so returning here avoids
    // a second draw.
    if (index >= 0 && index != fields_->currentIndex()) {
        fields_->setCurrentIndex(index);  // draws
        return;
    }
    // The field is already current or not in the box: no signal fires, so draw the current field
    // directly.
    chart_->draw(*source_, {fields_->currentData().toInt()}, false);
}

}  // namespace orlisk::ui
