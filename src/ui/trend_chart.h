// The trend chart: one field over all records, one category per
// record labelled with its clock time, as bars or as a line. On top of that:
// zoom and pan, a click to show a record, the record marker and the time axis.
#pragma once

#include <memory>
#include <vector>

#include "model/field_limits.h"
#include "model/state.h"
#include "model/value_text.h"
#include "ui/chart_view.h"

namespace orlisk::ui {

class ChartLimits;

class TrendChart : public ChartView {
    Q_OBJECT

public:
    enum class ChartType { Bar, Line };

    // What the last drawing set, for whoever needs to check it.
    struct Drawing {
        ChartType type = ChartType::Bar;
        int penWidth = 1;  // in the chart's own unit: 1 for bars, 30 for the line
        int rowCount = 0;
        bool automaticLabels = true;  // up to 40 rows the chart spaces its labels itself
        int labelStep = 1;            // a label and a tick on every labelStep-th category
        int columns = 0;              // pixel columns the bars were folded into; 0 when not folded
        int plottedItems = 0;         // bars or points handed to the plot
    };

    // The automatic labelling covers up to this many rows.
    static constexpr int kAutomaticLabelRows = 40;

    explicit TrendChart(QWidget* parent = nullptr);
    ~TrendChart() override;

    void setNumberFormat(const NumberFormat& fmt) {
        fmt_ = fmt;
        followNumberFormat(fmt);
    }
    // The field's caption and unit: the heading and the bars' or line's name.
    void setTitle(const QString& title) override;
    void setColours(const HouseColours& colours) override;
    // The limits drawn for the field shown; redraws at once.
    void setLimits(const LimitSet& limits);
    const ChartLimits& limitMarks() const { return *limitMarks_; }

    // Redraws the chart for value index `field` over records 1..recordCount.
    // A zoom is kept while the record count stays what it was.
    void drawTrendChart(const RecordStore& store, int field, bool bars);
    // The same over another source, such as an archive; not owned.
    void drawTrendChart(ChartSource& source, int field, bool bars);

    const Drawing& drawing() const { return drawing_; }
    int field() const { return field_; }

    int recordAt(const QPoint& pos) const override;
    QString recordToolTip(int record) const;
    // Characters 12 to 19 of a record's time: its clock time.
    static QString rowLabel(const std::string& time);
    // Rows per label above the automatic range: n / 40, rounded half to even.
    static int manualLabelStep(int rows);

protected:
    bool event(QEvent* event) override;
    void rebuild() override;
    void rangeMoved() override;

private:
    void plotBars();
    void placeLabels();
    void fitValueAxis();
    void showFieldLimits();

    NumberFormat fmt_;
    Drawing drawing_;
    int field_ = 0;
    std::unique_ptr<StoreChartSource> storeSource_;
    int lastCount_ = -1;
    bool lineFolded_ = false;    // the line drawn per pixel column, for sources too large to hand over whole
    double low_ = 0, high_ = 0;  // lowest and highest value shown
    std::vector<ColumnSpan> spans_;
    std::vector<int> shown_;

    QCPBars* bars_ = nullptr;
    QCPBars* barsBelow_ = nullptr;  // folded columns: the part of a column below its highest bar
    QCPGraph* line_ = nullptr;
    QSharedPointer<QCPAxisTickerText> ticker_;
    LimitSet limits_;
    std::unique_ptr<ChartLimits> limitMarks_;  // above the bars and the line
};

}  // namespace orlisk::ui
