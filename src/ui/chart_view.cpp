#include "ui/chart_view.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTimeZone>

#include "export/atomic_file.h"

#include "ui/house_palette.h"

namespace orlisk::ui {

namespace {

// The narrowest span a zoom goes down to: a few records, or a minute.
constexpr double kMinRecordSpan = 4;
constexpr double kMinTimeSpan = 60;
// Within this many pixels a press and its release are a click, not a drag.
constexpr int kClickSlop = 3;

QDate utcDate(double seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)), QTimeZone::utc()).date();
}

// Time ticks that show the clock alone; the date is the axis label's, and a
// tick on another day than the tick before it carries its own date beneath.
class DayTicker : public QCPAxisTickerDateTime {
public:
    void setDatesWhereTheDayChanges(bool on) { dayChanges_ = on; }

protected:
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision) override {
        QVector<QString> labels =
            QCPAxisTickerDateTime::createLabelVector(ticks, locale, formatChar, precision);
        if (!dayChanges_) return labels;
        for (qsizetype i = 1; i < ticks.size() && i < labels.size(); ++i)
            if (utcDate(ticks[i]) != utcDate(ticks[i - 1]))
                labels[i] += QLatin1Char('\n') + utcDate(ticks[i]).toString(Qt::ISODate);
        return labels;
    }

private:
    bool dayChanges_ = false;
};

}  // namespace

ChartView::ChartView(QWidget* parent)
    : QCustomPlot(parent), recordTicker_(new QCPAxisTicker), timeTicker_(new DayTicker) {
    timeTicker_->setDateTimeSpec(Qt::UTC);
    timeTicker_->setTickCount(6);

    // The marker and the note on a layer of their own above the data, so that
    // moving the marker repaints that layer only.
    addLayer(QStringLiteral("marker"), layer(QStringLiteral("main")), limAbove);
    overlay_ = layer(QStringLiteral("marker"));
    overlay_->setMode(QCPLayer::lmBuffered);
    marker_ = new QCPItemStraightLine(this);
    marker_->setLayer(overlay_);
    marker_->setClipToAxisRect(true);
    marker_->setSelectable(false);
    marker_->setVisible(false);
    note_ = new QCPItemText(this);
    note_->setLayer(overlay_);
    note_->position->setType(QCPItemPosition::ptAxisRectRatio);
    note_->position->setCoords(0.99, 0.02);
    note_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    note_->setSelectable(false);
    note_->setVisible(false);

    // Lines of many points are drawn as one polyline, not segment by segment.
    setPlottingHint(QCP::phFastPolylines, true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setRangeZoomAxes(xAxis, nullptr);
    axisRect()->setRangeDragAxes(xAxis, nullptr);
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &ChartView::onRangeChanged);

    // The value axis' labels set the plot's width, known only once laid out:
    // a fold made for another width is made again before it is drawn.
    connect(this, &QCustomPlot::afterLayout, this, [this] {
        if (source_ != nullptr && axisRect()->width() > 0 && axisRect()->width() != movedAtWidth_)
            moveRange();
    });

    followTheme(this, [this] {
        setColours(houseColours());
        replot();
    });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = buildContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(pos));
    });
}

void ChartView::setColours(const HouseColours& c) {
    colours_ = &c;
    setBackground(c.chartBack);
    axisRect()->setBackground(c.plotBack);
    for (QCPAxis* a : axisRect()->axes()) {
        for (auto set : {&QCPAxis::setBasePen, &QCPAxis::setTickPen, &QCPAxis::setSubTickPen})
            (a->*set)(QPen(c.axis, 0, Qt::SolidLine, Qt::SquareCap));
        a->setTickLabelColor(c.axis);
        a->setLabelColor(c.axis);
        a->grid()->setPen(QPen(c.grid, 0, Qt::DotLine));
        a->grid()->setSubGridPen(QPen(c.grid, 0, Qt::DotLine));
        a->grid()->setZeroLinePen(QPen(c.grid, 0, Qt::SolidLine));
    }
    marker_->setPen(QPen(c.marker, 2));
    note_->setColor(c.secondaryText);
    legend->setBrush(c.plotBack);
    legend->setBorderPen(QPen(c.axis, 0));
    legend->setTextColor(c.text);
}

void ChartView::setRecordTicker(QSharedPointer<QCPAxisTicker> ticker) {
    recordTicker_ = std::move(ticker);
    if (axis_ == ChartAxis::Record) xAxis->setTicker(recordTicker_);
}

void ChartView::setTimeAxis(bool on) {
    const ChartAxis axis = on ? ChartAxis::Time : ChartAxis::Record;
    if (axis == axis_) return;
    axis_ = axis;
    xAxis->setTicker(on ? QSharedPointer<QCPAxisTicker>(timeTicker_) : recordTicker_);
    redraw(false);
    // Every layer again: the marker's alone would be placed by time over
    // bars still drawn by record number.
    replot(rpQueuedReplot);
    emit timeAxisToggled(on);
}

QCPRange ChartView::wholeRange() const {
    if (axis_ == ChartAxis::Record) return QCPRange(0.5, std::max(extent_.records, 1) + 0.5);
    if (extent_.records == 0) return QCPRange(0, 3600);
    // Room at both ends for the first and last bar.
    const double pad = std::max((extent_.last - extent_.first) * 0.02, 30.0);
    return QCPRange(extent_.first - pad, extent_.last + pad);
}

QCPRange ChartView::clamped(QCPRange r) const {
    const QCPRange whole = wholeRange();
    const double minSpan = std::min(whole.size(), axis_ == ChartAxis::Record ? kMinRecordSpan : kMinTimeSpan);
    if (!std::isfinite(r.lower) || !std::isfinite(r.upper) || r.size() >= whole.size()) return whole;
    if (r.size() < minSpan) {
        const double c = r.center();
        r = QCPRange(c - minSpan / 2, c + minSpan / 2);
    }
    if (r.lower < whole.lower) r += whole.lower - r.lower;
    if (r.upper > whole.upper) r -= r.upper - whole.upper;
    return r;
}

void ChartView::showWhole() {
    applyRange(wholeRange(), true);
}

void ChartView::setKeyRange(const QCPRange& range) {
    applyRange(range, false);
}

void ChartView::applyRange(const QCPRange& range, bool byUser) {
    const QCPRange r = clamped(range);
    adjusting_ = true;
    xAxis->setRange(r);
    adjusting_ = false;
    const QCPRange whole = wholeRange();
    zoomed_ = r.lower > whole.lower || r.upper < whole.upper;
    updateTimeLabels();
    moveRange();
    replot(rpQueuedReplot);
    if (byUser) emit keyRangeChanged(axis_, r);
}

void ChartView::moveRange() {
    movedAtWidth_ = axisRect()->width();
    rangeMoved();
}

void ChartView::onRangeChanged(const QCPRange& range) {
    // Ranges set here arrive in applyRange; these come from a drag or the wheel.
    if (adjusting_) return;
    applyRange(range, true);
}

void ChartView::redraw(bool keepZoom) {
    if (source_ != nullptr)
        extent_ = source_->extent(axis_);
    else
        extent_ = KeyExtent{};
    rebuild();
    const QCPRange shown = keyRange();
    adjusting_ = true;
    xAxis->setRange(keepZoom && zoomed_ ? clamped(shown) : wholeRange());
    adjusting_ = false;
    const QCPRange whole = wholeRange();
    zoomed_ = keyRange().lower > whole.lower || keyRange().upper < whole.upper;
    updateTimeLabels();
    moveRange();
    updateNote();
    placeMarker();
}

void ChartView::recordsAppended() {
    if (source_ == nullptr) return;
    source_->recordsAppended();
    const bool whole = !zoomed_;
    extent_ = source_->extent(axis_);
    rebuild();
    adjusting_ = true;
    xAxis->setRange(whole ? wholeRange() : clamped(keyRange()));
    adjusting_ = false;
    updateTimeLabels();
    moveRange();
    updateNote();
    placeMarker();
    replot(rpQueuedReplot);
}

int ChartView::plotWidthPixels() const {
    const int w = axisRect()->width();
    // Before the first layout the axis rect has no size yet; the widget's
    // width less room for the value axis is close enough until then.
    return w > 0 ? w : std::max(1, width() - 60);
}

double ChartView::pixelsPerKey() const {
    const double span = keyRange().size();
    return span > 0 ? plotWidthPixels() / span : 1.0;
}

double ChartView::gapThreshold(const std::vector<double>& keys) {
    std::vector<double> steps;
    steps.reserve(keys.size());
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i] > keys[i - 1]) steps.push_back(keys[i] - keys[i - 1]);
    if (steps.empty()) return std::numeric_limits<double>::infinity();
    auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    // Ten beacon intervals without a beacon, and at least two minutes: the
    // satellite has left the station's sky.
    return std::max(10 * *mid, 120.0);
}

void ChartView::followNumberFormat(const NumberFormat& fmt) {
    // Any locale with that decimal separator; no digit grouping, as in the boxes.
    QLocale l = fmt.decimalSeparator == ',' ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(l);
    replot(rpQueuedReplot);
}

void ChartView::updateTimeLabels() {
    if (axis_ != ChartAxis::Time) {
        xAxis->setLabel(QString());
        return;
    }
    // Dates for days and more, the time of day below that, seconds when a
    // few minutes fill the axis. The date is said once, in the axis label,
    // and under a tick only where the day changes.
    const QCPRange r = keyRange();
    const double span = r.size();
    auto* ticker = static_cast<DayTicker*>(timeTicker_.data());
    ticker->setDatesWhereTheDayChanges(span <= 3 * 86400.0);
    if (span > 3 * 86400.0)
        ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd"));
    else
        ticker->setDateTimeFormat(span > 20 * 60.0 ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm:ss"));
    QString label = QStringLiteral("UTC");
    if (span <= 3 * 86400.0) {
        // The days of the records in view; the padding at the ends counts not.
        double lo = r.lower, hi = r.upper;
        if (extent_.records > 0 && std::max(lo, extent_.first) <= std::min(hi, extent_.last)) {
            lo = std::max(lo, extent_.first);
            hi = std::min(hi, extent_.last);
        }
        const QDate first = utcDate(lo), last = utcDate(hi);
        label = first == last ? QStringLiteral("%1 (UTC)").arg(first.toString(Qt::ISODate))
                              : QStringLiteral("%1 to %2 (UTC)")
                                    .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate));
    }
    xAxis->setLabelFont(xAxis->tickLabelFont());
    xAxis->setLabel(label);
}

QString ChartView::leftOutNote() const {
    const int n = extent_.leftOut;
    if (axis_ != ChartAxis::Time || n == 0) return {};
    // An empty time axis is no fault of the chart's: the log has no time stamps.
    if (extent_.records == 0) return QStringLiteral("no record has a time");
    return n == 1 ? QStringLiteral("1 record without a time left out")
                  : QStringLiteral("%1 records without a time left out").arg(n);
}

void ChartView::updateNote() {
    const QString text = leftOutNote();
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

void ChartView::markRecord(int record) {
    marked_ = record;
    placeMarker();
    if (marker_->visible() && zoomed_) {
        const double k = markerKey();
        const QCPRange r = keyRange();
        if (k < r.lower || k > r.upper) {
            applyRange(QCPRange(k - r.size() / 2, k + r.size() / 2), true);
            return;
        }
    }
    overlay_->replot();
}

void ChartView::placeMarker() {
    std::optional<double> k;
    if (source_ != nullptr && marked_ >= 1 && marked_ <= source_->recordCount())
        k = source_->key(marked_, axis_);
    marker_->setVisible(k.has_value());
    if (k) {
        marker_->point1->setCoords(*k, 0);
        marker_->point2->setCoords(*k, 1);
    }
}

bool ChartView::markerShown() const {
    return marker_->visible();
}

double ChartView::markerKey() const {
    return marker_->point1->coords().x();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressPos_ = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       (event->pos() - pressPos_).manhattanLength() <= kClickSlop;
    pressed_ = false;
    QCustomPlot::mouseReleaseEvent(event);
    if (click) {
        // Shown at once: a double-click that follows resets the zoom and
        // leaves the record its first click showed.
        if (const int record = recordAt(event->pos()); record > 0) emit recordClicked(record);
    }
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed_ = false;  // its release is no second click
    QCustomPlot::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) showWhole();
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    // Folded columns and label spacing follow the plot's width.
    if (source_ != nullptr && source_->recordCount() > 0) {
        moveRange();
        replot(rpQueuedReplot);
    }
}

QMenu* ChartView::buildContextMenu() {
    auto* menu = new QMenu(this);
    QAction* time = menu->addAction(QStringLiteral("Time axis"));
    time->setObjectName(QStringLiteral("TimeAxis"));
    time->setCheckable(true);
    time->setChecked(timeAxis());
    connect(time, &QAction::toggled, this, &ChartView::setTimeAxis);
    QAction* whole = menu->addAction(QStringLiteral("Whole store"));
    whole->setObjectName(QStringLiteral("WholeStore"));
    whole->setEnabled(zoomed_);
    connect(whole, &QAction::triggered, this, &ChartView::showWhole);
    bool separated = false;
    for (const QPointer<QAction>& a : menuActions_) {
        if (a.isNull()) continue;
        if (!separated) menu->addSeparator();
        separated = true;
        menu->addAction(a.data());
    }
    menu->addSeparator();
    for (const char* suffix : {"png", "svg", "pdf"}) {
        const QString s = QString::fromLatin1(suffix);
        QAction* save = menu->addAction(QStringLiteral("Save as %1...").arg(s.toUpper()));
        save->setObjectName(QStringLiteral("SaveAs") + s.toUpper());
        connect(save, &QAction::triggered, this, [this, s] { exportFromMenu(s); });
    }
    return menu;
}

void ChartView::exportFromMenu(const QString& suffix) {
    const QString filter = QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart"), QString(), filter);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
    const QString error = exportTo(path);
    if (!error.isEmpty()) QMessageBox::warning(this, window()->windowTitle(), error);
}

bool ChartView::drawVector(QPaintDevice& device) {
    QCPPainter painter;
    if (!painter.begin(&device)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    // The chart's own pixels span the whole page, whatever the writer's
    // resolution; fonts scale with them, as they stand on screen.
    painter.setWindow(rect());
    toPainter(&painter, width(), height());
    return painter.end();
}

namespace {

// A picture taken away from the window needs what the window says around
// the chart: a title above the plot and a legend of what is drawn. Both are
// there while the picture is drawn only.
class ExportHeading {
public:
    explicit ExportHeading(ChartView& chart) : chart_(chart) {
        QCPLegend* legend = chart.legend;
        legend->clearItems();
        for (int i = 0; i < chart.plottableCount(); ++i) {
            QCPAbstractPlottable* p = chart.plottable(i);
            if (p->visible() && !p->name().isEmpty()) p->addToLegend();
        }
        legend->setFont(chart.xAxis->tickLabelFont());
        legend->setVisible(legend->itemCount() > 0);
        QString text = chart.title();
        if (text.isEmpty()) text = chart.window()->windowTitle();
        chart.plotLayout()->insertRow(0);
        QFont font = chart.xAxis->tickLabelFont();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.25);
        title_ = new QCPTextElement(&chart, text, font);
        title_->setTextColor(chart.colours().text);
        chart.plotLayout()->addElement(0, 0, title_);
    }
    ~ExportHeading() {
        chart_.legend->setVisible(false);
        chart_.plotLayout()->remove(title_);
        chart_.plotLayout()->simplify();
        chart_.replot(QCustomPlot::rpQueuedReplot);
    }
    ExportHeading(const ExportHeading&) = delete;
    ExportHeading& operator=(const ExportHeading&) = delete;

private:
    ChartView& chart_;
    QCPTextElement* title_ = nullptr;
};

// The chart in the colours it is exported in while the picture is drawn.
class ExportColours {
public:
    explicit ExportColours(ChartView& chart) : chart_(chart), shown_(chart.colours()) {
        if (!ChartView::darkExports()) chart.setColours(houseColours(Scheme::Light));
    }
    ~ExportColours() {
        chart_.setColours(shown_);
        chart_.replot(QCustomPlot::rpQueuedReplot);
    }
    ExportColours(const ExportColours&) = delete;
    ExportColours& operator=(const ExportColours&) = delete;

private:
    ChartView& chart_;
    const HouseColours& shown_;
};

}  // namespace

QString ChartView::exportTo(const QString& path) {
    const QFileInfo target(path);
    const QString suffix = target.suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf"))
        return QStringLiteral("%1: choose a name ending in .png, .svg or .pdf").arg(path);
    if (target.exists() && !target.isFile()) return QStringLiteral("%1 is not a regular file").arg(path);
    if (!target.dir().exists()) return QStringLiteral("%1: the folder does not exist").arg(path);

    // Drawn into memory first, then written by the durable writer, so that a
    // failed export never leaves a cut picture under the name, and a link or
    // the mode of a file it replaces is kept.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ExportColours exportColours(*this);
    const ExportHeading heading(*this);
    bool drawn = false;
    if (suffix == QLatin1String("png")) {
        drawn = toPixmap(width(), height()).toImage().save(&buffer, "PNG");
    } else if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(&buffer);
        // Text sized at the screen's resolution, so that it keeps its size
        // beside the plot; the page is as many points as the chart has pixels.
        pdf.setResolution(logicalDpiY());
        pdf.setCreator(QCoreApplication::applicationName());
        pdf.setTitle(window()->windowTitle());
        QPageLayout layout;
        layout.setMode(QPageLayout::FullPageMode);
        layout.setOrientation(QPageLayout::Portrait);
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        layout.setPageSize(
            QPageSize(QSizeF(width(), height()), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageLayout(layout);
        drawn = drawVector(pdf);
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size());
        svg.setViewBox(rect());
        svg.setTitle(window()->windowTitle());
        drawn = drawVector(svg);
    }
    if (!drawn || buffer.data().isEmpty()) return QStringLiteral("%1 could not be written").arg(path);
    const QByteArray& bytes = buffer.data();
    const std::string err =
        writeFileAtomically(QFile::encodeName(path).toStdString(),
                            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!err.empty())
        return QStringLiteral("%1 could not be written: %2").arg(path, QString::fromLocal8Bit(err));
    return {};
}

}  // namespace orlisk::ui
