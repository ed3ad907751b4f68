/*
 * MultiFieldChart plots up to kMaxFields fields of one ChartSource against a shared key axis, each
 * field with its own value axis, graph and limit marks; all of these are made once in the
 * constructor and are later only shown, hidden and refilled. ChartWindow wraps the chart in a
 * checkable field list and a time-axis switch, and keeps order_, the checked fields in the order
 * they were checked. It hands order_ to draw, which stores the source and the fields and redraws
 * through ChartView. With at most kWholeLineLimit records, rebuild lays every record down as
 * points. With more, the chart is folded and rangeMoved fills each graph with a low/high pair per
 * pixel column of the visible range; in both cases it fits every value axis to what is in view.
 * Tool tips go from event to recordAt and then recordToolTip, and translateKeyRange carries a key
 * range from one axis to the other.
 */
#include "ui/chart_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/artwork.h"
#include "ui/chart_limits.h"
#include "ui/field_names.h"
#include "ui/fonts.h"

namespace orlisk::ui {

namespace {

// Falls back to "Value N" when fieldTitle gives nothing, so an axis and its graph are never
// unnamed; field 12 without a title reads "Value 12".
QString titleOf(int field) {
    const QString title = fieldTitle(field);
    return title.isEmpty() ? QStringLiteral("Value %1").arg(field) : title;
}

}  // namespace

// The index is clamped to 0..kMaxFields-1 before the scheme's table is read, so -1 gives the first
// colour and 7 gives the fourth.
QColor MultiFieldChart::fieldColour(int index) {
    return houseColours().fieldColours[static_cast<std::size_t>(std::clamp(index, 0, kMaxFields - 1))];
}

// Clamped the same way as fieldColour, on the text shades.
QColor MultiFieldChart::fieldTextColour(int index) {
    return houseColours().fieldTexts[static_cast<std::size_t>(std::clamp(index, 0, kMaxFields - 1))];
}

// Axis, graph and limit marks of a slot share its index for the chart's whole life; rebuild only
// toggles their visibility and replaces their data.
MultiFieldChart::MultiFieldChart(QWidget* parent) : ChartView(parent) {
    const QFont labelFont = sansFont(8.25);
    // Two value axes on the left and two on the right, the inner ones first.
    axes_ = {yAxis, yAxis2, axisRect()->addAxis(QCPAxis::atLeft), axisRect()->addAxis(QCPAxis::atRight)};
    // Graph i is keyed on xAxis and valued on axes_[i], so slot i has its own value scale.
    for (int i = 0; i < kMaxFields; ++i) {
        QCPAxis* a = axes_[static_cast<std::size_t>(i)];
        a->setTickLabelFont(labelFont);
        a->setLabelFont(labelFont);
        a->setVisible(false);
        auto* g = new QCPGraph(xAxis, a);
        // Adaptive sampling lets QCustomPlot thin dense unfolded lines when drawing.
        g->setAdaptiveSampling(true);
        g->setVisible(false);
        graphs_.push_back(g);
    }
    for (int i = 0; i < kMaxFields; ++i)
        limitMarks_.push_back(
            std::make_unique<ChartLimits>(*this, xAxis, axes_[static_cast<std::size_t>(i)]));
    xAxis->setTickLabelFont(labelFont);
    auto ticker = QSharedPointer<QCPAxisTicker>(new QCPAxisTicker);
    setRecordTicker(ticker);
    setMouseTracking(true);
    // Applies the current scheme at once, so the new axes and graphs are coloured before the first
    // draw.
    setColours(colours());
}

MultiFieldChart::~MultiFieldChart() = default;

void MultiFieldChart::setColours(const HouseColours& colours) {
    ChartView::setColours(colours);
    // Each value axis in its field's colour, its numbers and name in a shade
    // of it that reads on the chart's background.
    for (int i = 0; i < kMaxFields; ++i) {
        QCPAxis* a = axes_[static_cast<std::size_t>(i)];
        const QColor c = colours.fieldColours[static_cast<std::size_t>(i)];
        a->setBasePen(QPen(c, 1));
        a->setTickPen(QPen(c, 1));
        a->setSubTickPen(QPen(c, 1));
        a->setTickLabelColor(colours.fieldTexts[static_cast<std::size_t>(i)]);
        a->setLabelColor(colours.fieldTexts[static_cast<std::size_t>(i)]);
        graphs_[static_cast<std::size_t>(i)]->setPen(QPen(c, 1.5));
    }
    for (const auto& marks : limitMarks_) marks->setColours(colours);
}

void MultiFieldChart::setLimits(const LimitSet& limits) {
    limits_ = limits;
    // With no source yet the limits are only stored, and the next draw picks them up; otherwise
    // the chart redraws at once with its zoom kept.
    if (source() == nullptr) return;
    redraw(true);
    replot();
}

void MultiFieldChart::draw(ChartSource& source, const std::vector<int>& fields, bool keepZoom) {
    setSource(&source);
    // Fields past kMaxFields are dropped: six fields keep their first four, and fewer are taken
    // whole.
    fields_.assign(fields.begin(), fields.begin() + std::min<std::ptrdiff_t>(kMaxFields, std::ssize(fields)));
    redraw(keepZoom);
    replot();
}

void MultiFieldChart::rebuild() {
    ChartSource* src = source();
    const int n = src != nullptr ? src->recordCount() : 0;
    // Above kWholeLineLimit records nothing is laid down here; rangeMoved builds the folded points
    // for the visible range instead.
    folded_ = n > kWholeLineLimit;
    std::vector<double> keys;
    shown_.clear();
    if (!folded_ && src != nullptr) {
        const double inf = std::numeric_limits<double>::infinity();
        // Takes every record that has a key on the current axis, at most n of them, and then reads
        // its key on that axis.
        src->recordsIn(axis(), -inf, inf, n, shown_);
        keys.reserve(shown_.size());
        for (int r : shown_) keys.push_back(*src->key(r, axis()));
    }
    // Breaks are only made on the time axis; on the record axis the infinite threshold never
    // splits the line.
    const double gap =
        axis() == ChartAxis::Time ? gapThreshold(keys) : std::numeric_limits<double>::infinity();
    QStringList titles;
    for (int field : fields_) titles << titleOf(field);
    setTitle(titles.join(QStringLiteral(", ")));
    for (int i = 0; i < kMaxFields; ++i) {
        QCPGraph* g = graphs_[static_cast<std::size_t>(i)];
        QCPAxis* a = axes_[static_cast<std::size_t>(i)];
        const bool used = i < static_cast<int>(fields_.size());
        ChartLimits& marks = *limitMarks_[static_cast<std::size_t>(i)];
        g->setVisible(used);
        a->setVisible(used);
        g->data()->clear();
        if (!used) {
            marks.hide();
            continue;
        }
        const int field = fields_[static_cast<std::size_t>(i)];
        // Only fields below kShownFieldCount, the ones the list offers, get limit marks.
        if (field < kShownFieldCount)
            marks.show(limits_.of(field), isFlagField(field));
        else
            marks.hide();
        a->setLabel(titleOf(field));
        g->setName(titleOf(field));
        // A folded graph stays empty here, since rangeMoved fills it for whatever range is in
        // view.
        if (folded_) continue;
        QVector<QCPGraphData> points;
        points.reserve(static_cast<qsizetype>(shown_.size()));
        for (std::size_t j = 0; j < shown_.size(); ++j) {
            // A key step wider than gap gets a NaN point halfway, which QCustomPlot draws as a
            // break: keys 10, 11 and 40 with gap 5 add NaN at 25.5.
            if (j > 0 && keys[j] - keys[j - 1] > gap)
                points.push_back(QCPGraphData((keys[j] + keys[j - 1]) / 2, kNaN));
            points.push_back(QCPGraphData(keys[j], src->value(shown_[j], field)));
        }
        // The points are passed as already sorted by key, so the container skips its sort.
        g->data()->set(points, true);
        marks.markPoints(*g);
    }
    // With no field the value axis still frames the plot.
    if (fields_.empty()) {
        // Every axis was hidden in the loop above, so the main value axis is shown again with a
        // bare 0..1 range.
        yAxis->setVisible(true);
        yAxis->setLabel(QString());
        yAxis->setRange(0, 1);
    }
}

// Runs for the key range now in view. It always refits every value axis, and it rebuilds the
// points only when the chart is folded.
void MultiFieldChart::rangeMoved() {
    ChartSource* src = source();
    if (src == nullptr) return;
    const QCPRange r = keyRange();
    const int columns = plotWidthPixels();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Fills spans_ with one low/high/count per pixel column between r.lower and r.upper for
        // this field.
        src->columnSpans(fields_[i], axis(), r.lower, r.upper, columns, spans_);
        double lo = 0, hi = 0;
        bool any = false;
        QVector<QCPGraphData> points;
        // Keys per pixel column: range 0..1000 over 500 columns gives 2, so column 3 is centred at
        // 0 + 3.5 * 2 = 7.
        const double perColumn = r.size() / columns;
        for (int c = 0; c < columns; ++c) {
            const ColumnSpan& s = spans_[static_cast<std::size_t>(c)];
            if (s.count == 0) {
                // On the folded time axis, an empty column becomes a NaN point, so the line breaks
                // across periods without records.
                if (folded_ && axis() == ChartAxis::Time)
                    points.push_back(QCPGraphData(r.lower + (c + 0.5) * perColumn, kNaN));
                continue;
            }
            // lo and hi gather the extremes of every column that holds records, for the axis fit
            // below.
            lo = any ? std::min(lo, s.low) : s.low;
            hi = any ? std::max(hi, s.high) : s.high;
            any = true;
            if (folded_) {
                const double k = r.lower + (c + 0.5) * perColumn;
                points.push_back(QCPGraphData(k, s.low));
                // The high point sits a thousandth of a column after the low one, so the line runs
                // up almost vertically and shows the column's spread; an equal low and high give a
                // single point.
                if (s.high != s.low) points.push_back(QCPGraphData(k + perColumn * 1e-3, s.high));
            }
        }
        // Unfolded graphs keep the points laid down in rebuild; only their axes are refitted.
        if (folded_) {
            graphs_[i]->data()->set(points, true);
            limitMarks_[i]->markPoints(*graphs_[i]);
        }
        // A flat field, or one with no record in view (lo and hi both 0), is widened to a range of
        // 2: all values 5 give 4..6.
        if (lo == hi) {
            lo -= 1;
            hi += 1;
        }
        // Pads by 5% of the span at each end: 4..6 becomes 3.9..6.1.
        const double pad = (hi - lo) * 0.05;
        axes_[i]->setRange(lo - pad, hi + pad);
    }
}

// Returns 0 when no plotted point is near pos; records count from 1, as recordToolTip's range
// check shows.
int MultiFieldChart::recordAt(const QPoint& pos) const {
    const ChartSource* src = source();
    if (src == nullptr || fields_.empty() || !axisRect()->rect().contains(pos)) return 0;
    const double key = xAxis->pixelToCoord(pos.x());
    // Width of one pixel in keys, measured from the neighbouring pixel so it holds at any zoom.
    const double keysPerPixel = std::abs(xAxis->pixelToCoord(pos.x() + 1) - key);
    // Searches 4 pixels either side, plus 0.4 of a record on the record axis: at 0.01 keys per
    // pixel the reach is 0.44, so a record at key 10 is found from 9.56 to 10.44.
    const double reach = 4 * keysPerPixel + (axis() == ChartAxis::Record ? 0.4 : 0);
    std::vector<int> candidates;
    src->recordsIn(axis(), key - reach, key + reach, std::numeric_limits<int>::max(), candidates);
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int r : candidates) {
        const double k = *src->key(r, axis());
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            // Each field's value is turned into pixels on its own value axis, since the four axes
            // scale differently.
            const double dy = std::abs(axes_[i]->coordToPixel(src->value(r, fields_[i])) - pos.y());
            // Only points within 8 pixels vertically count as hits.
            if (dy > 8) continue;
            // The distance is in pixels both ways: 3 pixels up plus a key 2 pixels aside gives 5,
            // and the smallest distance over all fields wins.
            const double distance = dy + std::abs(k - key) / std::max(keysPerPixel, 1e-9);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = r;
            }
        }
    }
    return best;
}

// Builds a "#record time" heading, then one line per field shown, with each value in the chart's
// number format.
QString MultiFieldChart::recordToolTip(int record) const {
    const ChartSource* src = source();
    // Gives an empty text for any record outside 1..recordCount.
    if (src == nullptr || record < 1 || record > src->recordCount()) return {};
    QString text = QStringLiteral("#%1   %2").arg(record).arg(QString::fromLatin1(src->timeText(record)));
    for (int field : fields_)
        text += QStringLiteral("\n%1: %2")
                    .arg(fieldDisplayName(field),
                         QString::fromLatin1(plainText(src->value(record, field), fmt_)));
    return text;
}

bool MultiFieldChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int record = recordAt(help->pos());
        if (record > 0)
            QToolTip::showText(help->globalPos(), recordToolTip(record), this);
        else
            QToolTip::hideText();
        // The tool tip event is taken here either way, so ChartView's own tool tip handling never
        // runs for it.
        return true;
    }
    return ChartView::event(event);
}

// source_ reads state.store and is owned by the window; the chart only holds a pointer to it from
// draw.
ChartWindow::ChartWindow(const AppState& state, const NumberFormat& fmt, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), source_(std::make_unique<StoreChartSource>(state.store)) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Chart - Orlisk Telemetry Beacon Decoder"));
    setWindowIcon(programIcon());
    setFont(sansFont(8.25));

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    hint_ = new QLabel(QStringLiteral("Fields (up to four):"));
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("FieldList"));
    // Row f holds field f, and the field number is also kept under Qt::UserRole for onItemChanged
    // to read.
    for (int f = 0; f < kShownFieldCount; ++f) {
        auto* item = new QListWidgetItem(fieldDisplayName(f), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, f);
    }
    timeAxis_ = new QCheckBox(QStringLiteral("Time axis"));
    timeAxis_->setObjectName(QStringLiteral("TimeAxisSwitch"));
    sideLayout->addWidget(hint_);
    sideLayout->addWidget(list_, 1);
    sideLayout->addWidget(timeAxis_);

    chart_ = new MultiFieldChart;
    chart_->setObjectName(QStringLiteral("MultiFieldChart"));
    chart_->setNumberFormat(fmt);
    chart_->setMinimumSize(320, 200);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(side);
    split->addWidget(chart_);
    split->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(split);
    // The list is as wide as its longest name in the window's font (known
    // only now that the list is in the window), so that no name is cut and
    // no sideways scroll bar shows.
    const int sideWidth = std::max(200, list_->sizeHintForColumn(0) + 2 * list_->frameWidth() +
                                            list_->verticalScrollBar()->sizeHint().width());
    // The chart takes the rest of the width, and it also takes any later growth through its
    // stretch factor of 1.
    split->setSizes({sideWidth, 760});
    resize(980, 520);

    connect(list_, &QListWidget::itemChanged, this, &ChartWindow::onItemChanged);
    // The switch drives the chart, and the chart's own toggles are echoed back below.
    connect(timeAxis_, &QCheckBox::toggled, chart_, &ChartView::setTimeAxis);
    connect(chart_, &ChartView::timeAxisToggled, timeAxis_, [this](bool on) {
        // Blocking signals keeps setChecked from firing toggled and so calling setTimeAxis back on
        // the chart.
        const QSignalBlocker quiet(timeAxis_);
        timeAxis_->setChecked(on);
    });
    connect(chart_, &ChartView::recordClicked, this, &ChartWindow::recordClicked);
}

ChartWindow::~ChartWindow() = default;

// Gives the fields in the order they were checked, not in list order; that order sets each field's
// slot and colour.
std::vector<int> ChartWindow::checkedFields() const {
    return order_;
}

// updating_ stays set while the code checks items, so onItemChanged leaves order_ alone.
void ChartWindow::setFields(const std::vector<int>& fields) {
    updating_ = true;
    order_.clear();
    // Drops fields that are out of range or repeated, and any beyond the fourth: {3, 3, 5, 9, 2,
    // 7} gives {3, 5, 9, 2} when all of them are below kShownFieldCount.
    for (int f : fields)
        if (f >= 0 && f < kShownFieldCount && std::ssize(order_) < MultiFieldChart::kMaxFields &&
            std::find(order_.begin(), order_.end(), f) == order_.end())
            order_.push_back(f);
    // Row i is field i, as the constructor built it, so the row index is compared with order_
    // directly.
    for (int i = 0; i < list_->count(); ++i) {
        const bool on = std::find(order_.begin(), order_.end(), i) != order_.end();
        list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    updating_ = false;
    // Scrolls the lowest-numbered checked field to the top of the list.
    if (!order_.empty())
        list_->scrollToItem(list_->item(*std::min_element(order_.begin(), order_.end())),
                            QAbstractItemView::PositionAtTop);
    // Draws with the zoom kept.
    chart_->draw(*source_, order_, true);
}

void ChartWindow::onItemChanged(QListWidgetItem* item) {
    // Ignores the itemChanged signals caused by setFields or by the refusal below.
    if (updating_) return;
    const int f = item->data(Qt::UserRole).toInt();
    const auto at = std::find(order_.begin(), order_.end(), f);
    if (item->checkState() == Qt::Checked) {
        // An item that is already in order_ is not added twice.
        if (at != order_.end()) return;
        if (std::ssize(order_) >= MultiFieldChart::kMaxFields) {
            // A fifth field is refused, and the list says why.
            updating_ = true;
            item->setCheckState(Qt::Unchecked);
            updating_ = false;
            hint_->setText(QStringLiteral("Fields (up to four; uncheck one first):"));
            return;
        }
        // The new field takes the next slot. Removing a field shifts the later ones down:
        // unchecking 7 in {2, 7, 4} moves 4 to the second axis and colour.
        order_.push_back(f);
    } else {
        if (at == order_.end()) return;
        order_.erase(at);
    }
    // Restores the plain hint after an earlier refusal.
    hint_->setText(QStringLiteral("Fields (up to four):"));
    chart_->draw(*source_, order_, true);
}

void ChartWindow::refresh() {
    source_->reset();
    const int n = source_->recordCount();
    // Keeps the zoom only when the record count is unchanged; lastCount_ starts at -1, so the
    // first refresh never keeps it.
    const bool keep = n == lastCount_;
    lastCount_ = n;
    chart_->draw(*source_, order_, keep);
}

void ChartWindow::recordsAppended() {
    // The chart takes in the new records itself, without a full draw.
    chart_->recordsAppended();
    // Records the new count, so a later refresh with no further change keeps the zoom.
    lastCount_ = source_->recordCount();
}

// Returns the range as it is when both axes are the same.
std::optional<QCPRange> translateKeyRange(const ChartSource& source, ChartAxis from, ChartAxis to,
                                          const QCPRange& range) {
    if (from == to) return range;
    std::vector<int> records;
    source.recordsIn(from, range.lower, range.upper, std::numeric_limits<int>::max(), records);
    // lo starts at +infinity and hi at -infinity, so a range with no mapped key leaves lo > hi.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int r : records) {
        // Records that have no key on the target axis, such as untimed ones, are skipped.
        if (const std::optional<double> k = source.key(r, to)) {
            lo = std::min(lo, *k);
            hi = std::max(hi, *k);
        }
    }
    // No record of the range maps across, so there is nothing to return.
    if (lo > hi) return std::nullopt;
    // Whole records on the record axis; a bar's width of room either side.
    return to == ChartAxis::Record ? QCPRange(lo - 0.5, hi + 0.5) : QCPRange(lo, hi);
}

}  // namespace orlisk::ui
