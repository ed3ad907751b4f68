#include "ui/trend_chart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QHelpEvent>
#include <QToolTip>

#include "ui/fonts.h"

namespace orlisk::ui {

namespace {

const QColor kBarFill(40, 100, 170);
const QColor kBarEdge(20, 55, 110);
const QColor kLine(40, 100, 170);

// The chart's pen widths are in its own unit; on screen 1 stays a hairline
// and 30 becomes a line clearly heavier than the bars' edges.
qreal penPixels(int chartWidth) {
    return chartWidth >= 30 ? 3.0 : 1.0;
}

}  // namespace

TrendChart::TrendChart(QWidget* parent) : QCustomPlot(parent), ticker_(new QCPAxisTickerText) {
    setBackground(QColor(240, 240, 240));
    axisRect()->setBackground(Qt::white);

    bars_ = new QCPBars(xAxis, yAxis);
    barsBelow_ = new QCPBars(xAxis, yAxis);
    line_ = new QCPGraph(xAxis, yAxis);
    for (QCPBars* b : {bars_, barsBelow_}) {
        b->setAntialiased(false);
        b->setBrush(kBarFill);
    }
    barsBelow_->setPen(Qt::NoPen);
    line_->setLineStyle(QCPGraph::lsLine);
    line_->setAdaptiveSampling(true);
    line_->setVisible(false);
    barsBelow_->setVisible(false);

    ticker_->setSubTickCount(0);
    xAxis->setTicker(ticker_);
    xAxis->setSubTicks(false);
    const QFont labelFont = sansFont(7.5);
    xAxis->setTickLabelFont(labelFont);
    yAxis->setTickLabelFont(labelFont);
    xAxis->setRange(0.5, 1.5);
    yAxis->setRange(0, 1);
    setMouseTracking(true);
}

int TrendChart::manualLabelStep(int rows) {
    const int q = rows / kAutomaticLabelRows;
    const int twiceRest = 2 * (rows % kAutomaticLabelRows);
    if (twiceRest > kAutomaticLabelRows || (twiceRest == kAutomaticLabelRows && q % 2 == 1)) return q + 1;
    return std::max(q, 1);
}

QString TrendChart::rowLabel(const std::string& time) {
    if (time.size() < 12) return {};
    return QString::fromLatin1(time.data() + 11,
                               static_cast<qsizetype>(std::min<std::size_t>(8, time.size() - 11)));
}

int TrendChart::plotWidthPixels() const {
    const int w = axisRect()->width();
    // Before the first layout the axis rect has no size yet; the widget's
    // width less room for the value axis is close enough until then.
    return w > 0 ? w : std::max(1, width() - 60);
}

void TrendChart::drawTrendChart(const RecordStore& store, int field, bool bars) {
    drawing_ = Drawing{};
    drawing_.type = bars ? ChartType::Bar : ChartType::Line;
    drawing_.penWidth = bars ? 1 : 30;
    drawing_.rowCount = std::clamp(store.recordCount(), 0, RecordStore::kCapacity);
    const int n = drawing_.rowCount;

    values_.resize(static_cast<std::size_t>(n));
    clocks_.resize(static_cast<std::size_t>(n));
    low_ = std::numeric_limits<double>::infinity();
    high_ = -low_;
    const bool validField = field >= 0 && field < kValueCount;
    for (int r = 1; r <= n; ++r) {
        const BeaconRecord& rec = store.record(r);
        const double v = validField ? rec.values[static_cast<std::size_t>(field)] : 0.0;
        values_[static_cast<std::size_t>(r - 1)] = v;
        if (std::isfinite(v)) {
            low_ = std::min(low_, v);
            high_ = std::max(high_, v);
        }
        Clock& c = clocks_[static_cast<std::size_t>(r - 1)];
        c.fill('\0');
        if (rec.time.size() > 11) rec.time.copy(c.data(), 8, 11);
    }
    if (low_ > high_) low_ = high_ = 0;

    plotData();
    placeLabels();
    fitValueAxis();
    replot();
}

void TrendChart::plotData() {
    const int n = drawing_.rowCount;
    if (drawing_.type == ChartType::Line) {
        bars_->data()->clear();
        barsBelow_->data()->clear();
        bars_->setVisible(false);
        barsBelow_->setVisible(false);
        QVector<QCPGraphData> points(n);
        for (int i = 0; i < n; ++i) points[i] = QCPGraphData(i + 1, values_[static_cast<std::size_t>(i)]);
        line_->data()->set(points, true);
        line_->setPen(QPen(kLine, penPixels(drawing_.penWidth)));
        line_->setVisible(true);
        drawing_.plottedItems = n;
        columnLow_.clear();
        columnHigh_.clear();
        return;
    }

    line_->data()->clear();
    line_->setVisible(false);
    bars_->setVisible(true);
    const int columns = plotWidthPixels();
    if (n <= columns) {
        // Bars at least a pixel wide: one bar per record.
        QVector<QCPBarsData> data(n);
        for (int i = 0; i < n; ++i) data[i] = QCPBarsData(i + 1, values_[static_cast<std::size_t>(i)]);
        bars_->data()->set(data, true);
        bars_->setWidthType(QCPBars::wtPlotCoords);
        bars_->setWidth(0.8);
        bars_->setPen(QPen(kBarEdge, penPixels(drawing_.penWidth)));
        barsBelow_->data()->clear();
        barsBelow_->setVisible(false);
        drawing_.plottedItems = n;
        columnLow_.clear();
        columnHigh_.clear();
        return;
    }

    // Thinner than a pixel: one bar per pixel column spanning the lowest and
    // highest value of its records, so the drawing costs the same for any count.
    columnLow_.assign(static_cast<std::size_t>(columns), 0.0);
    columnHigh_.assign(static_cast<std::size_t>(columns), 0.0);
    QVector<QCPBarsData> high(columns), low(columns);
    for (int c = 0; c < columns; ++c) {
        const int first = static_cast<int>(static_cast<long long>(c) * n / columns);
        const int last = static_cast<int>(static_cast<long long>(c + 1) * n / columns);  // exclusive
        double lo = values_[static_cast<std::size_t>(first)], hi = lo;
        for (int i = first + 1; i < last; ++i) {
            lo = std::min(lo, values_[static_cast<std::size_t>(i)]);
            hi = std::max(hi, values_[static_cast<std::size_t>(i)]);
        }
        columnLow_[static_cast<std::size_t>(c)] = lo;
        columnHigh_[static_cast<std::size_t>(c)] = hi;
        const double key = (first + 1 + last) / 2.0;
        high[c] = QCPBarsData(key, hi);
        low[c] = QCPBarsData(key, lo);
    }
    bars_->data()->set(high, true);
    barsBelow_->data()->set(low, true);
    for (QCPBars* b : {bars_, barsBelow_}) {
        b->setWidthType(QCPBars::wtAbsolute);
        b->setWidth(1);
    }
    bars_->setPen(Qt::NoPen);
    barsBelow_->setVisible(true);
    drawing_.columns = columns;
    drawing_.plottedItems = 2 * columns;
}

void TrendChart::placeLabels() {
    const int n = drawing_.rowCount;
    ticker_->clear();
    xAxis->setRange(0.5, std::max(n, 1) + 0.5);
    const QFontMetrics fm(xAxis->tickLabelFont());
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 8;
    const int labelHeight = fm.height() + 2;
    const double perRow = double(plotWidthPixels()) / std::max(n, 1);

    if (n <= kAutomaticLabelRows) {
        drawing_.automaticLabels = true;
        drawing_.labelStep =
            perRow >= labelWidth ? 1 : std::max(1, static_cast<int>(std::ceil(labelHeight / perRow)));
    } else {
        drawing_.automaticLabels = false;
        drawing_.labelStep = manualLabelStep(n);
    }
    const int step = drawing_.labelStep;
    QVector<double> ticks;
    QVector<QString> labels;
    for (int r = 1; r <= n; r += step) {
        const Clock& c = clocks_[static_cast<std::size_t>(r - 1)];
        ticks.push_back(r);
        labels.push_back(QString::fromLatin1(c.data(), static_cast<qsizetype>(strnlen(c.data(), c.size()))));
    }
    ticker_->addTicks(ticks, labels);
    // Upright labels where they fit side by side, turned a quarter otherwise.
    xAxis->setTickLabelRotation(step * perRow >= labelWidth ? 0 : -90);
}

void TrendChart::fitValueAxis() {
    double lo = low_, hi = high_;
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
    yAxis->setRange(barsFromZero && lo == 0 ? 0 : lo - pad, barsFromZero && hi == 0 ? 0 : hi + pad);
}

int TrendChart::recordAt(const QPoint& pos) const {
    const int n = drawing_.rowCount;
    if (n == 0 || !axisRect()->rect().contains(pos)) return 0;
    const double key = xAxis->pixelToCoord(pos.x());
    const double keysPerPixel = std::abs(xAxis->pixelToCoord(pos.x() + 1) - key);
    const bool bars = drawing_.type == ChartType::Bar;
    const double reach = bars ? std::max(0.4, 0.5 * keysPerPixel) : 4 * std::max(keysPerPixel, 0.1);
    const int first = std::max(1, static_cast<int>(std::ceil(key - reach)));
    const int last = std::min(n, static_cast<int>(std::floor(key + reach)));
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int r = first; r <= last; ++r) {
        const double v = values_[static_cast<std::size_t>(r - 1)];
        double distance;
        if (bars) {
            const double top = yAxis->coordToPixel(std::max(v, 0.0));
            const double bottom = yAxis->coordToPixel(std::min(v, 0.0));
            if (pos.y() < top - 3 || pos.y() > bottom + 3) continue;
            distance = std::abs(r - key);
        } else {
            const double dy = std::abs(yAxis->coordToPixel(v) - pos.y());
            if (dy > 8) continue;
            distance = dy + std::abs(r - key) / std::max(keysPerPixel, 1e-9);
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
    }
    return best;
}

QString TrendChart::recordToolTip(int record) const {
    if (record < 1 || record > drawing_.rowCount) return {};
    const Clock& c = clocks_[static_cast<std::size_t>(record - 1)];
    const QString clock = QString::fromLatin1(c.data(), static_cast<qsizetype>(strnlen(c.data(), c.size())));
    const QString value = QString::fromLatin1(plainText(values_[static_cast<std::size_t>(record - 1)], fmt_));
    return QStringLiteral("#%1   %2   %3").arg(record).arg(clock, value);
}

bool TrendChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int record = recordAt(help->pos());
        QToolTip::showText(help->globalPos(), record > 0 ? recordToolTip(record) : toolTip(), this);
        return true;
    }
    return QCustomPlot::event(event);
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    // Folded columns and label spacing follow the plot's width.
    if (drawing_.rowCount > 0) {
        plotData();
        placeLabels();
        replot(rpQueuedReplot);
    }
}

}  // namespace orlisk::ui
