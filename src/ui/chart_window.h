// The chart window: up to four fields of the same records at once, each
// with its own value axis and colour, on the record or the time axis; kept
// in step with the main window's record, zoom and records.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "model/field_limits.h"
#include "model/state.h"
#include "model/value_text.h"
#include "ui/chart_view.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace orlisk::ui {

class ChartLimits;

class MultiFieldChart : public ChartView {
    Q_OBJECT

public:
    static constexpr int kMaxFields = 4;

    explicit MultiFieldChart(QWidget* parent = nullptr);
    ~MultiFieldChart() override;

    void setNumberFormat(const NumberFormat& fmt) {
        fmt_ = fmt;
        followNumberFormat(fmt);
    }
    // Draws the fields (at most four, in this order) over the source; not owned.
    void draw(ChartSource& source, const std::vector<int>& fields, bool keepZoom);
    const std::vector<int>& fields() const { return fields_; }
    QCPAxis* valueAxis(int index) const { return axes_[static_cast<std::size_t>(index)]; }
    QCPGraph* graphOf(int index) const { return graphs_[static_cast<std::size_t>(index)]; }
    // The line of the field shown `index`th, and its axis' numbers and name,
    // in the scheme in use.
    static QColor fieldColour(int index);
    static QColor fieldTextColour(int index);
    void setColours(const HouseColours& colours) override;
    // The limits drawn for each field shown, on its own value axis; redraws at once.
    void setLimits(const LimitSet& limits);
    const ChartLimits& limitMarks(int index) const { return *limitMarks_[static_cast<std::size_t>(index)]; }

    int recordAt(const QPoint& pos) const override;
    QString recordToolTip(int record) const;

protected:
    bool event(QEvent* event) override;
    void rebuild() override;
    void rangeMoved() override;

private:
    NumberFormat fmt_;
    std::vector<int> fields_;
    std::vector<QCPAxis*> axes_;
    std::vector<QCPGraph*> graphs_;
    LimitSet limits_;
    std::vector<std::unique_ptr<ChartLimits>> limitMarks_;  // one per graph, above the graphs
    std::vector<ColumnSpan> spans_;
    std::vector<int> shown_;
    bool folded_ = false;
};

class ChartWindow : public QWidget {
    Q_OBJECT

public:
    ChartWindow(const AppState& state, const NumberFormat& fmt, QWidget* parent = nullptr);
    ~ChartWindow() override;

    MultiFieldChart* chart() const { return chart_; }
    QListWidget* fieldList() const { return list_; }
    QCheckBox* timeAxisSwitch() const { return timeAxis_; }

    // Checks exactly these fields (at most four) and draws them.
    void setFields(const std::vector<int>& fields);
    std::vector<int> checkedFields() const;

    // The store changed (a new drawing in the main window): draw again.
    void refresh();
    void recordsAppended();
    void markRecord(int record) { chart_->markRecord(record); }

signals:
    void recordClicked(int record);

private:
    void onItemChanged(QListWidgetItem* item);

    const AppState& state_;
    std::unique_ptr<StoreChartSource> source_;
    MultiFieldChart* chart_ = nullptr;
    QListWidget* list_ = nullptr;
    QCheckBox* timeAxis_ = nullptr;
    QLabel* hint_ = nullptr;
    std::vector<int> order_;  // checked fields in the order they were checked
    int lastCount_ = -1;
    bool updating_ = false;
};

// A key range of one axis on the other: the records of a record range span
// the times of their timed records, the records of a time range their
// record numbers. None when no record of the range has a key on the other axis.
std::optional<QCPRange> translateKeyRange(const ChartSource& source, ChartAxis from, ChartAxis to,
                                          const QCPRange& range);

}  // namespace orlisk::ui
