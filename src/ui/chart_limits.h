// A field's limits drawn into a chart: a horizontal line at each bound on the
// field's value axis, and the bars or points out of limits again on top in
// the level's colour. Both chart kinds draw limits through this, so that the
// main chart, the chart window and the whole-archive chart look alike.
// Without limits for the field nothing is added to the plot.
#pragma once

#include <array>
#include <vector>

#include <qcustomplot.h>
#include <QColor>

#include "model/field_limits.h"
#include "ui/house_palette.h"

namespace orlisk::ui {

// The colours a limit is drawn in, in the scheme in use unless given. The
// lines and edges keep a contrast of at least 3:1 against the plot area of
// their scheme, and the fills are the value boxes' own level colours.
QColor limitLineColour(LimitLevel level, const HouseColours& colours = houseColours());
QColor limitFillColour(LimitLevel level, const HouseColours& colours = houseColours());

class ChartLimits {
public:
    ChartLimits(QCustomPlot& plot, QCPAxis* keyAxis, QCPAxis* valueAxis);
    ChartLimits(const ChartLimits&) = delete;
    ChartLimits& operator=(const ChartLimits&) = delete;

    // The limits of the field shown; a flag field gets no lines (its limit is
    // a value, not a bound), only its marked bars or points.
    void show(const FieldLimits& limits, bool flag);
    void hide() { show(FieldLimits{}, false); }
    bool active() const { return limits_.any(); }

    // Draws the bars of `from` that are out of limits again in the level
    // colour, with its width and edge, and a dot for those of no height;
    // `below` is the other half of folded columns (may be nullptr).
    void markBars(const QCPBars& from, const QCPBars* below);
    // Marks the points of `from` that are out of limits with a dot.
    void markPoints(const QCPGraph& from);
    void clearMarks();
    // The lines and marks in another scheme's colours (a chart exported light).
    void setColours(const HouseColours& colours);

    // What is drawn, for whoever needs to check it.
    int lineCount() const;
    int markedCount(LimitLevel level) const;

private:
    LimitLevel levelOf(double value) const;
    void setVisible(bool on);

    const HouseColours* colours_ = &houseColours();
    FieldLimits limits_;
    LimitSet one_;  // limits_ as field 0 of a set, to check values as everywhere else
    bool flag_ = false;
    std::array<QCPItemStraightLine*, 4> lines_{};  // red_low, yellow_low, yellow_high, red_high
    std::array<QCPBars*, 2> bars_{};               // yellow, red
    std::array<QCPGraph*, 2> points_{};            // yellow, red
};

}  // namespace orlisk::ui
