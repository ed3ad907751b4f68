/*
 * Draws a field's limits on a QCustomPlot: four straight lines for the bounds and, per level, a
 * QCPBars and a QCPGraph that repeat out-of-limit data in the level's colour. The constructor
 * creates these once on the given axes and hides them; show stores the limits and setVisible turns
 * them into lines. The chart calls markBars or markPoints after setting its own data, so the marks
 * copy it. Slots in bars_ and points_ are fixed, 0 for yellow and 1 for red, and values are
 * checked through a one-field LimitSet.
 */
#include "ui/chart_limits.h"

#include <cmath>

namespace orlisk::ui {

QColor limitLineColour(LimitLevel level, const HouseColours& colours) {
    return level == LimitLevel::Red ? colours.redLimitLine : colours.yellowLimitLine;
}

QColor limitFillColour(LimitLevel level, const HouseColours& colours) {
    return level == LimitLevel::Red ? colours.redBox : colours.yellowBox;
}

namespace {

// Yellow first: red's plottables are created later, so they are drawn over yellow's.
constexpr std::array<LimitLevel, 2> kLevels{LimitLevel::Yellow, LimitLevel::Red};

std::size_t slot(LimitLevel level) {
    return level == LimitLevel::Red ? 1 : 0;
}

}  // namespace

ChartLimits::ChartLimits(QCustomPlot& plot, QCPAxis* keyAxis, QCPAxis* valueAxis) {
    for (LimitLevel level : kLevels) {
        auto* bars = new QCPBars(keyAxis, valueAxis);
        bars->setAntialiased(false);
        bars->removeFromLegend();
        auto* points = new QCPGraph(keyAxis, valueAxis);
        points->setLineStyle(QCPGraph::lsNone);
        points->removeFromLegend();
        bars_[slot(level)] = bars;
        points_[slot(level)] = points;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto* line = new QCPItemStraightLine(&plot);
        // Clipped to the axis rect, so the endless lines stop at the plot area's edge.
        line->setClipAxisRect(keyAxis->axisRect());
        // Both points take axis coordinates, so setCoords below takes key and value.
        for (QCPItemPosition* p : {line->point1, line->point2}) p->setAxes(keyAxis, valueAxis);
        line->setSelectable(false);
        line->setAntialiased(false);  // level lines, crisp at any scale
        lines_[i] = line;
    }
    // colours_ holds the default scheme here, so every part has a pen and brush before anything is
    // shown.
    setColours(*colours_);
    // limits_ is still empty, so every line and mark starts hidden.
    setVisible(false);
}

void ChartLimits::setColours(const HouseColours& colours) {
    colours_ = &colours;
    for (LimitLevel level : kLevels) {
        const QColor line = limitLineColour(level, colours);
        bars_[slot(level)]->setBrush(limitFillColour(level, colours));
        // Only bars that already have an edge get it recoloured; markBars decides which have
        // edges.
        if (bars_[slot(level)]->pen().style() != Qt::NoPen)
            bars_[slot(level)]->setPen(QPen(line, bars_[slot(level)]->pen().widthF()));
        points_[slot(level)]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, line, line, 6));
    }
    // The same order as the bounds in setVisible: red low, yellow low, yellow high, red high.
    const std::array<LimitLevel, 4> lineLevels{LimitLevel::Red, LimitLevel::Yellow, LimitLevel::Yellow,
                                               LimitLevel::Red};
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        QPen pen(limitLineColour(lineLevels[i], colours), 2);
        // Yellow dashed and red solid, so the levels differ beyond colour.
        if (lineLevels[i] == LimitLevel::Yellow) pen.setStyle(Qt::DashLine);
        lines_[i]->setPen(pen);
    }
}

LimitLevel ChartLimits::levelOf(double value) const {
    // one_ holds limits_ as field 0, kept equal to it by show.
    return one_.check(0, value).level;
}

void ChartLimits::setVisible(bool on) {
    const std::array<double, 4> bounds{limits_.redLow, limits_.yellowLow, limits_.yellowHigh,
                                       limits_.redHigh};
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // A line only for a bound that is set; a flag's limit is no bound.
        const bool shown = on && !flag_ && std::isfinite(bounds[i]);
        lines_[i]->setVisible(shown);
        if (shown) {
            // Horizontal: two points at the bound's value.
            lines_[i]->point1->setCoords(0, bounds[i]);
            lines_[i]->point2->setCoords(1, bounds[i]);
        }
    }
    // Hiding also drops the marks; showing leaves them to the next markBars or markPoints.
    if (!on) clearMarks();
}

void ChartLimits::show(const FieldLimits& limits, bool flag) {
    limits_ = limits;
    flag_ = flag;
    one_.set(0, limits);
    // Lines appear only if some limit is set; otherwise everything, marks included, is hidden.
    setVisible(limits.any());
}

void ChartLimits::clearMarks() {
    for (QCPBars* b : bars_) {
        b->data()->clear();
        b->setVisible(false);
    }
    for (QCPGraph* g : points_) {
        g->data()->clear();
        g->setVisible(false);
    }
}

void ChartLimits::markBars(const QCPBars& from, const QCPBars* below) {
    // Old marks go first, so a view without limits or with hidden bars ends with none.
    clearMarks();
    if (!active() || !from.visible()) return;
    std::array<QVector<QCPBarsData>, 2> marked;
    std::array<QVector<QCPGraphData>, 2> flat;
    // Both halves of folded columns are checked; the dot test compares with from's base value for
    // either.
    for (const QCPBars* source : {&from, below}) {
        if (source == nullptr || !source->visible()) continue;
        for (const QCPBarsData& d : *source->data()) {
            const LimitLevel level = levelOf(d.value);
            if (level == LimitLevel::None) continue;
            marked[slot(level)].push_back(d);
            // A bar of no height shows no colour (a flag red when 0): a dot
            // on the base line does.
            if (d.value == from.baseValue()) flat[slot(level)].push_back(QCPGraphData(d.key, d.value));
        }
    }
    for (LimitLevel level : kLevels) {
        QCPGraph* g = points_[slot(level)];
        g->data()->set(flat[slot(level)], true);
        g->setVisible(!flat[slot(level)].isEmpty());
    }
    for (LimitLevel level : kLevels) {
        QCPBars* b = bars_[slot(level)];
        // Width and width type are copied so each mark covers its bar exactly.
        b->setWidthType(from.widthType());
        b->setWidth(from.width());
        // An edge where the bars have one, in the level's darker colour.
        b->setPen(from.pen().style() == Qt::NoPen
                      ? QPen(Qt::NoPen)
                      : QPen(limitLineColour(level, *colours_), from.pen().widthF()));
        b->data()->set(marked[slot(level)], true);
        b->setVisible(!marked[slot(level)].isEmpty());
    }
}

void ChartLimits::markPoints(const QCPGraph& from) {
    clearMarks();
    if (!active() || !from.visible()) return;
    std::array<QVector<QCPGraphData>, 2> marked;
    // Each point out of limits is repeated in its level's graph, with its key and value unchanged.
    for (const QCPGraphData& d : *from.data()) {
        const LimitLevel level = levelOf(d.value);
        if (level != LimitLevel::None) marked[slot(level)].push_back(d);
    }
    for (LimitLevel level : kLevels) {
        QCPGraph* g = points_[slot(level)];
        g->data()->set(marked[slot(level)], true);
        g->setVisible(!marked[slot(level)].isEmpty());
    }
}

int ChartLimits::lineCount() const {
    int n = 0;
    for (const QCPItemStraightLine* l : lines_) n += l->visible() ? 1 : 0;
    return n;
}

int ChartLimits::markedCount(LimitLevel level) const {
    if (level == LimitLevel::None) return 0;
    // Bars of no height are counted once, as bars.
    const std::size_t s = slot(level);
    // When a level's bars are shown, its dots are flat bars already among them; e.g. 5 red bars, 2
    // of them flat, give 5, not 7. After markPoints no bars are shown and the dots are counted.
    return bars_[s]->visible() ? bars_[s]->dataCount() : points_[s]->visible() ? points_[s]->dataCount() : 0;
}

}  // namespace orlisk::ui
