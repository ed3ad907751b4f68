// A field over the whole mission archive on the time axis: zoomed out it
// reads the archive's period summaries, zoomed in the frames themselves, so
// that years of beacons chart without loading them into the store.
#pragma once

#include <memory>

#include <QWidget>

#include "model/state.h"
#include "model/value_text.h"
#include "ui/archive_chart_source.h"

class QComboBox;
class QLabel;

namespace orlisk::ui {

class MultiFieldChart;

class ArchiveChartWindow : public QWidget {
    Q_OBJECT

public:
    // Takes the archive, opened for reading; shows field first.
    ArchiveChartWindow(std::unique_ptr<MissionArchive> archive, const QString& path, const NumberFormat& fmt,
                       int field, QWidget* parent = nullptr);
    ~ArchiveChartWindow() override;

    MultiFieldChart* chart() const { return chart_; }
    QComboBox* fieldBox() const { return fields_; }
    ArchiveChartSource& source() const { return *source_; }

    void showField(int field);

private:
    std::unique_ptr<ArchiveChartSource> source_;
    MultiFieldChart* chart_ = nullptr;
    QComboBox* fields_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace orlisk::ui
