// The trend chart MSChart1: one field over all records, one category per
// record labelled with its clock time, as bars or as a line.
#pragma once

#include <array>
#include <vector>

#include <qcustomplot.h>

#include "model/state.h"
#include "model/value_text.h"

namespace orlisk::ui {

class TrendChart : public QCustomPlot {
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

    void setNumberFormat(const NumberFormat& fmt) { fmt_ = fmt; }

    // Redraws the chart for value index `field` over records 1..recordCount.
    void drawTrendChart(const RecordStore& store, int field, bool bars);

    const Drawing& drawing() const { return drawing_; }

    // The record drawn under a point of the widget, 0 for none.
    int recordAt(const QPoint& pos) const;
    QString recordToolTip(int record) const;
    // Characters 12 to 19 of a record's time: its clock time.
    static QString rowLabel(const std::string& time);
    // Rows per label above the automatic range: n / 40, rounded half to even.
    static int manualLabelStep(int rows);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Clock = std::array<char, 8>;

    int plotWidthPixels() const;
    void plotData();
    void placeLabels();
    void fitValueAxis();

    NumberFormat fmt_;
    Drawing drawing_;
    std::vector<double> values_;  // what was drawn, record r at r - 1
    std::vector<Clock> clocks_;
    double low_ = 0, high_ = 0;
    // Per pixel column when the bars are folded: lowest and highest value.
    std::vector<double> columnLow_, columnHigh_;

    QCPBars* bars_ = nullptr;
    QCPBars* barsBelow_ = nullptr;  // folded columns: the part of a column below its highest bar
    QCPGraph* line_ = nullptr;
    QSharedPointer<QCPAxisTickerText> ticker_;
};

}  // namespace orlisk::ui
