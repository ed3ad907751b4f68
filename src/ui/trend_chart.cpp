/*
 * Draws one field of a chart source as bars or as a line, keyed either by record number or by time
 * as axis() reports. drawTrendChart picks the source, field and chart type and asks for a redraw.
 * rebuild fills the line with every record's point, or marks it folded when the source is too
 * large. rangeMoved then sums the visible key range into per-pixel ColumnSpans, which set low_ and
 * high_ and feed plotBars, the folded line, the record labels and the value axis. Tooltips run
 * from event through recordAt to recordToolTip.
 */
#include "ui/trend_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QHelpEvent>
#include <QToolTip>

#include "ui/chart_limits.h"
#include "ui/fonts.h"

namespace orlisk::ui {

namespace {

// The chart's pen widths are in its own unit; on screen 1 stays a hairline
// and 30 becomes a line clearly heavier than the bars' edges.
qreal penPixels(int chartWidth) {
    // drawTrendChart sets 1 for bars and 30 for the line, so any width from 30 up gives 3 pixels
    // and anything below gives 1.
    return chartWidth >= 30 ? 3.0 : 1.0;
}

// Bars closer than this many pixels are drawn without a gap between them,
// each reaching this far over the next: a bar edge at a fraction of a device
// pixel is rounded on its own (a scale factor of 1.25 puts most there), and
// an exact fit would leave white columns that read as missing records.
constexpr double kGapFromPixels = 5.0;
// Also added to each folded column's width in plotBars, after converting it from pixels to key
// units.
constexpr double kOverlapPixels = 2.0;

}  // namespace

TrendChart::TrendChart(QWidget* parent) : ChartView(parent), ticker_(new QCPAxisTickerText) {
    bars_ = new QCPBars(xAxis, yAxis);
    barsBelow_ = new QCPBars(xAxis, yAxis);
    line_ = new QCPGraph(xAxis, yAxis);
    // Without antialiasing each bar edge snaps to a whole device pixel; kGapFromPixels and
    // kOverlapPixels allow for that rounding.
    for (QCPBars* b : {bars_, barsBelow_}) b->setAntialiased(false);
    // barsBelow_ only fills the lower part of a folded column, so a pen would draw an edge across
    // the middle of the column.
    barsBelow_->setPen(Qt::NoPen);
    line_->setLineStyle(QCPGraph::lsLine);
    line_->setAdaptiveSampling(true);
    line_->setVisible(false);
    barsBelow_->setVisible(false);
    limitMarks_ = std::make_unique<ChartLimits>(*this, xAxis, yAxis);

    // Ticks and labels come only from the text ticker that placeLabels fills, one per labelled
    // record.
    ticker_->setSubTickCount(0);
    setRecordTicker(ticker_);
    xAxis->setSubTicks(false);
    const QFont labelFont = sansFont(7.5);
    xAxis->setTickLabelFont(labelFont);
    yAxis->setTickLabelFont(labelFont);
    // Before any data the view holds one record slot centred on record 1, with the value range
    // fitValueAxis gives when there are no rows.
    xAxis->setRange(0.5, 1.5);
    yAxis->setRange(0, 1);
    setMouseTracking(true);
    // Must come after limitMarks_ is created, because setColours passes the colours on to it.
    setColours(colours());
}

TrendChart::~TrendChart() = default;

void TrendChart::setColours(const HouseColours& c) {
    ChartView::setColours(c);
    for (QCPBars* b : {bars_, barsBelow_}) b->setBrush(c.barFill);
    // While bars are folded plotBars leaves bars_ with no pen, and this check keeps a colour
    // change from bringing edges back; pen widths are kept.
    if (bars_->pen().style() != Qt::NoPen) bars_->setPen(QPen(c.barEdge, bars_->pen().widthF()));
    line_->setPen(QPen(c.line, line_->pen().widthF()));
    limitMarks_->setColours(c);
}

void TrendChart::setTitle(const QString& title) {
    ChartView::setTitle(title);
    bars_->setName(title);
    line_->setName(title);
}

// Applies only above kAutomaticLabelRows; it rounds rows/40 half to even. For 100 rows q=2 and
// twiceRest=40 with q even, giving 2. For 140 rows q=3 is odd, giving 4. For 61 rows twiceRest=42,
// giving 2.
int TrendChart::manualLabelStep(int rows) {
    const int q = rows / kAutomaticLabelRows;
    const int twiceRest = 2 * (rows % kAutomaticLabelRows);
    if (twiceRest > kAutomaticLabelRows || (twiceRest == kAutomaticLabelRows && q % 2 == 1)) return q + 1;
    return std::max(q, 1);
}

// Takes up to 8 characters starting at index 11; a time shorter than 12 characters gives an empty
// label.
QString TrendChart::rowLabel(const std::string& time) {
    if (time.size() < 12) return {};
    return QString::fromLatin1(time.data() + 11,
                               static_cast<qsizetype>(std::min<std::size_t>(8, time.size() - 11)));
}

void TrendChart::drawTrendChart(const RecordStore& store, int field, bool bars) {
    // The store's source is built again only for a different store, so redrawing the same store
    // reuses the one owned by storeSource_.
    if (!storeSource_ || &storeSource_->store() != &store)
        storeSource_ = std::make_unique<StoreChartSource>(store);
    drawTrendChart(*storeSource_, field, bars);
}

void TrendChart::setLimits(const LimitSet& limits) {
    limits_ = limits;
    // With nothing drawn yet the limits are only stored; the next drawTrendChart shows them
    // through showFieldLimits.
    if (source() == nullptr) return;
    showFieldLimits();
    redraw(true);
    replot();
}

void TrendChart::showFieldLimits() {
    // A field outside 0..kShownFieldCount-1, such as a negative index, hides every limit mark.
    if (field_ >= 0 && field_ < kShownFieldCount)
        limitMarks_->show(limits_.of(field_), isFlagField(field_));
    else
        limitMarks_->hide();
}

void TrendChart::drawTrendChart(ChartSource& source, int field, bool bars) {
    setSource(&source);
    field_ = field;
    showFieldLimits();
    // Resets every Drawing member, so label and column values from the previous drawing never
    // carry over.
    drawing_ = Drawing{};
    drawing_.type = bars ? ChartType::Bar : ChartType::Line;
    drawing_.penWidth = bars ? 1 : 30;
    source.reset();
    const int n = source.recordCount();
    // Another field or chart type keeps the zoom; other records start whole.
    const bool keepZoom = n == lastCount_;
    lastCount_ = n;
    redraw(keepZoom);
    replot();
}

void TrendChart::rebuild() {
    ChartSource* src = source();
    const int n = src != nullptr ? src->recordCount() : 0;
    drawing_.rowCount = n;
    lineFolded_ = false;
    // Bars are filled in rangeMoved from the visible range; here only the line is emptied and
    // hidden.
    if (drawing_.type == ChartType::Bar) {
        line_->data()->clear();
        line_->setVisible(false);
        bars_->setVisible(true);
        return;
    }
    bars_->data()->clear();
    barsBelow_->data()->clear();
    bars_->setVisible(false);
    barsBelow_->setVisible(false);
    line_->setPen(QPen(colours().line, penPixels(drawing_.penWidth)));
    line_->setVisible(true);
    // Past kWholeLineLimit no points are handed over here; rangeMoved builds one or two points per
    // pixel column instead.
    if (n > kWholeLineLimit) {
        lineFolded_ = true;
        line_->data()->clear();
        return;
    }
    QVector<QCPGraphData> points;
    points.reserve(n);
    if (axis() == ChartAxis::Record) {
        for (int r = 1; r <= n; ++r) points.push_back(QCPGraphData(r, src->value(r, field_)));
    } else {
        // In time order, broken where a pass ends and the next begins.
        shown_.clear();
        const double inf = std::numeric_limits<double>::infinity();
        // Asks for up to n records over an unbounded time range, which gives every record in time
        // order.
        src->recordsIn(ChartAxis::Time, -inf, inf, n, shown_);
        std::vector<double> keys;
        keys.reserve(shown_.size());
        for (int r : shown_) keys.push_back(*src->key(r, ChartAxis::Time));
        const double gap = gapThreshold(keys);
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            if (i > 0 && keys[i] - keys[i - 1] > gap)
                points.push_back(QCPGraphData((keys[i] + keys[i - 1]) / 2, kNaN));
            points.push_back(QCPGraphData(keys[i], src->value(shown_[i], field_)));
        }
    }
    // The data is passed as already sorted: record keys ascend, and the time keys come in order
    // with each break key between its neighbours.
    line_->data()->set(points, true);
    drawing_.plottedItems = static_cast<int>(points.size());
    limitMarks_->markPoints(*line_);
}

void TrendChart::rangeMoved() {
    ChartSource* src = source();
    const int n = drawing_.rowCount;
    drawing_.columns = 0;
    // With no records both stay 0; fitValueAxis then shows 0..1, because rowCount is 0.
    low_ = high_ = 0;
    if (src == nullptr || n == 0) {
        bars_->data()->clear();
        barsBelow_->data()->clear();
        barsBelow_->setVisible(false);
        if (drawing_.type == ChartType::Bar) drawing_.plottedItems = 0;
        limitMarks_->clearMarks();
        if (axis() == ChartAxis::Record) placeLabels();
        fitValueAxis();
        return;
    }
    const QCPRange r = keyRange();
    const int columns = plotWidthPixels();
    src->columnSpans(field_, axis(), r.lower, r.upper, columns, spans_);
    bool any = false;
    for (const ColumnSpan& s : spans_) {
        if (s.count == 0) continue;
        // The first non-empty column seeds the bounds; empty columns never pull them toward 0.
        low_ = any ? std::min(low_, s.low) : s.low;
        high_ = any ? std::max(high_, s.high) : s.high;
        any = true;
    }

    if (drawing_.type == ChartType::Bar) {
        plotBars();
    } else if (lineFolded_) {
        // Each pixel column from its lowest to its highest value; empty
        // columns break the line.
        QVector<QCPGraphData> points;
        // For the range 0.5..100.5 over 200 pixels, perColumn is 0.5 and column 3 is keyed at 0.5
        // + 3.5 × 0.5 = 2.25.
        const double perColumn = r.size() / columns;
        for (int c = 0; c < columns; ++c) {
            const ColumnSpan& s = spans_[static_cast<std::size_t>(c)];
            const double k = r.lower + (c + 0.5) * perColumn;
            if (s.count == 0) {
                // Only the time axis breaks the line at empty columns; by record, the line joins
                // across them.
                if (axis() == ChartAxis::Time) points.push_back(QCPGraphData(k, kNaN));
                continue;
            }
            points.push_back(QCPGraphData(k, s.low));
            // The high point sits a thousandth of a column to the right, so the line draws a
            // near-vertical stroke from low to high while the keys stay ascending.
            if (s.high != s.low) points.push_back(QCPGraphData(k + perColumn * 1e-3, s.high));
        }
        line_->data()->set(points, true);
        drawing_.plottedItems = static_cast<int>(points.size());
        limitMarks_->markPoints(*line_);
    }
    if (axis() == ChartAxis::Record) {
        placeLabels();
    } else {
        xAxis->setTickLabelRotation(0);
    }
    fitValueAxis();
}

void TrendChart::plotBars() {
    ChartSource* src = source();
    const QCPRange r = keyRange();
    const int columns = static_cast<int>(spans_.size());
    const bool byRecord = axis() == ChartAxis::Record;
    // Bars at the edges reach into the range from outside.
    const double margin = byRecord ? 1.0 : 8.0 / pixelsPerKey();
    shown_.clear();
    // recordsIn gets the column count as its limit; when it returns true, shown_ lists the records
    // and each gets its own bar, otherwise the bars are folded below.
    if (src->recordsIn(axis(), r.lower - margin, r.upper + margin, columns, shown_)) {
        // Bars at least a pixel wide: one bar per record.
        QVector<QCPBarsData> data;
        data.reserve(static_cast<qsizetype>(shown_.size()));
        double step = std::numeric_limits<double>::infinity();
        double last = kNaN;
        for (int rec : shown_) {
            const double k = *src->key(rec, axis());
            // last starts as NaN, so the first comparison fails and step becomes the smallest
            // positive gap between successive keys. Keys 10, 12, 15 give a step of 2; a single
            // record leaves it infinite.
            if (k > last) step = std::min(step, k - last);
            last = k;
            data.push_back(QCPBarsData(k, src->value(rec, field_)));
        }
        bars_->data()->set(data, true);
        // Bars a few pixels apart touch: a gap narrower than a pixel would
        // come and go with the rounding and look like missing records.
        const double stepPixels = (byRecord ? 1.0 : step) * pixelsPerKey();
        const bool touch = std::isfinite(stepPixels) && stepPixels < kGapFromPixels;
        // At 3 pixels per step the bars touch: 3 + 2 = 5 pixels wide, overlapping by 2. At 10
        // pixels they are 8 pixels wide with a 2-pixel gap.
        const double barPixels = touch ? stepPixels + kOverlapPixels : 0.8 * stepPixels;
        if (byRecord) {
            bars_->setWidthType(QCPBars::wtPlotCoords);
            bars_->setWidth(barPixels / pixelsPerKey());
        } else {
            bars_->setWidthType(QCPBars::wtAbsolute);
            // Time bars are sized in pixels, kept between 1 and 40; with an infinite step (one
            // record) they are 8 pixels wide.
            bars_->setWidth(std::clamp(std::isfinite(step) ? barPixels : 8.0, 1.0, 40.0));
        }
        // Restores the edge pen that a folded drawing removed.
        bars_->setPen(QPen(colours().barEdge, penPixels(drawing_.penWidth)));
        barsBelow_->data()->clear();
        barsBelow_->setVisible(false);
        drawing_.plottedItems = static_cast<int>(shown_.size());
        limitMarks_->markBars(*bars_, nullptr);
        return;
    }

    // Thinner than a pixel: one bar per pixel column spanning the lowest and
    // highest value of its records, so the drawing costs the same for any count.
    QVector<QCPBarsData> high, low;
    high.reserve(columns);
    low.reserve(columns);
    const double perColumn = r.size() / columns;
    for (int c = 0; c < columns; ++c) {
        const ColumnSpan& s = spans_[static_cast<std::size_t>(c)];
        if (s.count == 0) continue;
        const double k = r.lower + (c + 0.5) * perColumn;
        high.push_back(QCPBarsData(k, s.high));
        low.push_back(QCPBarsData(k, s.low));
    }
    bars_->data()->set(high, true);
    barsBelow_->data()->set(low, true);
    // A column wide in the key's own units and a little more: the bars
    // overlap, so they tile the plot whatever its width in pixels and the
    // screen's scale factor.
    for (QCPBars* b : {bars_, barsBelow_}) {
        b->setWidthType(QCPBars::wtPlotCoords);
        // For example, with perColumn 0.5 and 4 pixels per key, each width is 0.5 + 0.5 = 1 key,
        // overlapping the next column by 2 pixels.
        b->setWidth(perColumn + kOverlapPixels / pixelsPerKey());
    }
    bars_->setPen(Qt::NoPen);
    barsBelow_->setVisible(true);
    drawing_.columns = columns;
    // Counts the high and the low bar of every non-empty column.
    drawing_.plottedItems = 2 * static_cast<int>(high.size());
    limitMarks_->markBars(*bars_, barsBelow_);
}

void TrendChart::placeLabels() {
    const int n = drawing_.rowCount;
    ticker_->clear();
    // The labels of the records shown: all of them until the user zooms in.
    const QCPRange r = keyRange();
    // Only whole record numbers inside the range count: 0.5..100.5 gives first 1, last 100 and
    // visible 100.
    const int first = std::max(1, static_cast<int>(std::ceil(r.lower)));
    const int last = std::min(n, static_cast<int>(std::floor(r.upper)));
    const int visible = std::max(last - first + 1, 0);
    const QFontMetrics fm(xAxis->tickLabelFont());
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 8;
    const int labelHeight = fm.height() + 2;
    const double perRow = double(plotWidthPixels()) / std::max(visible, 1);

    if (visible <= kAutomaticLabelRows) {
        drawing_.automaticLabels = true;
        drawing_.labelStep =
            perRow >= labelWidth ? 1 : std::max(1, static_cast<int>(std::ceil(labelHeight / perRow)));
    } else {
        drawing_.automaticLabels = false;
        drawing_.labelStep = manualLabelStep(visible);
    }
    const int step = drawing_.labelStep;
    QVector<double> ticks;
    QVector<QString> labels;
    // On every step-th record counted from the first, so that panning moves
    // the labels with their records.
    for (int rec = first + ((step - (first - 1) % step) % step); rec <= last; rec += step) {
        ticks.push_back(rec);
        labels.push_back(rowLabel(source()->timeText(rec)));
    }
    ticker_->addTicks(ticks, labels);
    // Upright labels where they fit side by side, turned a quarter otherwise.
    xAxis->setTickLabelRotation(step * perRow >= labelWidth ? 0 : -90);
}

void TrendChart::fitValueAxis() {
    double lo = low_, hi = high_;
    // Bars grow from zero, so the range always takes in 0.
    if (drawing_.type == ChartType::Bar) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    if (drawing_.rowCount == 0) {
        lo = 0;
        hi = 1;
    } else if (lo == hi) {
        lo -= 1;
        hi += 1;
    }
    const double pad = (hi - lo) * 0.05;
    const bool barsFromZero = drawing_.type == ChartType::Bar;
    // An end resting at exactly 0 gets no padding, so bars sit on the axis edge. Values 2..10 as
    // bars give 0..10.5; equal values of 5 as a line give 3.9..6.1.
    yAxis->setRange(barsFromZero && lo == 0 ? 0 : lo - pad, barsFromZero && hi == 0 ? 0 : hi + pad);
}

int TrendChart::recordAt(const QPoint& pos) const {
    const ChartSource* src = source();
    const int n = drawing_.rowCount;
    // Returns 0 for no record: no source, no rows, or a point outside the plot.
    if (src == nullptr || n == 0 || !axisRect()->rect().contains(pos)) return 0;
    const double key = xAxis->pixelToCoord(pos.x());
    const double keysPerPixel = std::abs(xAxis->pixelToCoord(pos.x() + 1) - key);
    const bool bars = drawing_.type == ChartType::Bar;
    double reach;
    if (axis() == ChartAxis::Record) {
        // By record, bars reach half a record (at least 0.4), and the line reaches 4 pixels (at
        // least 0.4 records).
        reach = bars ? std::max(0.4, 0.5 * keysPerPixel) : 4 * std::max(keysPerPixel, 0.1);
    } else {
        const double halfBar = bars && bars_->widthType() == QCPBars::wtAbsolute ? bars_->width() / 2 : 0.5;
        reach = bars ? std::max(halfBar, 0.5) * keysPerPixel : 4 * keysPerPixel;
    }
    std::vector<int> candidates;
    src->recordsIn(axis(), key - reach, key + reach, std::numeric_limits<int>::max(), candidates);
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int r : candidates) {
        const double v = src->value(r, field_);
        const double k = *src->key(r, axis());
        double distance;
        if (bars) {
            const double top = yAxis->coordToPixel(std::max(v, 0.0));
            const double bottom = yAxis->coordToPixel(std::min(v, 0.0));
            // A bar is hit only within its vertical extent plus 3 pixels; among hits the nearest
            // key wins, and on a tie the first found is kept.
            if (pos.y() < top - 3 || pos.y() > bottom + 3) continue;
            distance = std::abs(k - key);
        } else {
            const double dy = std::abs(yAxis->coordToPixel(v) - pos.y());
            if (dy > 8) continue;
            // Combines vertical and horizontal distance in pixels; the 1e-9 floor avoids dividing
            // by zero.
            distance = dy + std::abs(k - key) / std::max(keysPerPixel, 1e-9);
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
    }
    return best;
}

QString TrendChart::recordToolTip(int record) const {
    const ChartSource* src = source();
    // Checks the record against both the drawn row count and the source's present count.
    if (src == nullptr || record < 1 || record > std::min(drawing_.rowCount, src->recordCount())) return {};
    const QString clock = rowLabel(src->timeText(record));
    const QString value = QString::fromLatin1(plainText(src->value(record, field_), fmt_));
    return QStringLiteral("#%1   %2   %3").arg(record).arg(clock, value);
}

bool TrendChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int record = recordAt(help->pos());
        // Away from any record the widget's own tooltip shows; returning true keeps the event from
        // going further.
        QToolTip::showText(help->globalPos(), record > 0 ? recordToolTip(record) : toolTip(), this);
        return true;
    }
    return ChartView::event(event);
}

}  // namespace orlisk::ui
