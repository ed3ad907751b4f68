// The chart as an analysis tool: zoom and pan, a click that shows its record,
// the record marker, the time axis (records without a time, reversed order,
// gaps between passes, tick labels), the chart window kept in step with the
// main window, records appended, and the export of a chart as shown.
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "model/record_time.h"
#include "ui/chart_window.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

constexpr double kT0 = 1781000000;  // 2026-06-09 10:13:20 UTC

QString timeText(double seconds) {
    return QString::fromStdString(formatRecordTime(static_cast<std::int64_t>(seconds) * 1000) + " UTC");
}

// Records as a SatNOGS export gives them, newest first: two passes of five
// beacons ten seconds apart, two hours between the passes; records 3 (before
// any time stamp) and 8 (cut short) have no time, and the even ones have
// their time with a T, as newer exports write it. Record r holds the value
// 100 + r in every field.
void fillReversedPasses(AppState& state) {
    fillStore(state, 12);
    const double times[12] = {kT0 + 7250, kT0 + 7240, 0,        kT0 + 7220, kT0 + 7210, kT0 + 7200,
                              kT0 + 40,   0,          kT0 + 20, kT0 + 10,   kT0,        kT0 - 10};
    for (int r = 1; r <= 12; ++r) {
        BeaconRecord& rec = state.store.record(r);
        rec.values.fill(100 + r);
        rec.time = times[r - 1] == 0 ? std::string(" UTC") : timeText(times[r - 1]).toStdString();
        if (r % 2 == 0 && times[r - 1] != 0) rec.time[10] = 'T';
    }
    state.store.record(8).time = "2026-06-09 10:1";
}

// The texts drawn on the chart: its visible text items.
QStringList chartTexts(QCustomPlot* chart) {
    QStringList out;
    for (int i = 0; i < chart->itemCount(); ++i)
        if (auto* text = qobject_cast<QCPItemText*>(chart->item(i)); text && text->visible())
            out << text->text();
    return out;
}

QAction* menuItem(ChartView* chart, const char* name) {
    QMenu* menu = chart->buildContextMenu();
    menu->deleteLater();
    return menu->findChild<QAction*>(QLatin1String(name));
}

void wheel(QWidget* w, QPoint at, int steps) {
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

QPoint pointOf(const ChartView* chart, double key, double value, const QCPAxis* valueAxis = nullptr) {
    return QPoint(qRound(chart->xAxis->coordToPixel(key)),
                  qRound((valueAxis ? valueAxis : chart->yAxis)->coordToPixel(value)));
}

// Where an image has pixels that pass `take`, and how many.
struct Coverage {
    QRect box;
    int pixels = 0;
};
template <typename Take>
Coverage coverage(const QImage& image, Take take) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (take(image.pixelColor(x, y))) {
                c.box |= QRect(x, y, 1, 1);
                ++c.pixels;
            }
    return c;
}

struct Shown {
    WindowUnderTest t;
    explicit Shown(int records) {
        fillStore(*t.state, records);
        t.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
        t.window->optionButton(0)->click();
        t.window->onRecordScrollChange();
        t.window->chart()->replot();
    }
    TrendChart* chart() const { return t.window->chart(); }
    QScrollBar* bar() const { return t.window->recordScrollBar(); }
};

}  // namespace

class ChartLinksTest : public QObject {
    Q_OBJECT

private slots:
    void clickShowsTheRecordAndMarksIt();
    void wheelZoomsDragPansDoubleClickReturns();
    void zoomedViewFollowsTheRecordShown();
    void timeAxisPlacesRecordsAtTheirTime();
    void timeAxisSwitchRedrawsAtOnce();
    void timeAxisWithoutAnyTimeSaysSo();
    void timeAxisTickLabelsFollowTheZoom();
    void chartWindowKeepsInStep();
    void chartWindowTakesUpToFourFields();
    void appendedRecordsExtendTheCharts();
    void storeEmptiedUnderTheChart();
    void exportsWriteWhatIsShown();
    void pdfExportFillsItsPageAsThePictureDoes();
    void fieldsSharingACaptionAreToldApart();
    void axisNumbersFollowTheDecimalSeparator();
    void exportRefusesAndKeepsExistingFile();
};

void ChartLinksTest::clickShowsTheRecordAndMarksIt() {
    Shown s(30);
    TrendChart* chart = s.chart();
    QVERIFY(s.bar()->value() == 1);
    QVERIFY(chart->markerShown());
    QCOMPARE(chart->markerKey(), 1.0);

    // A bar: its record is shown at once, before any other event runs (no
    // wait for a double-click that may follow); the scroll bar moves, the
    // marker follows.
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(chart, 17, 8));
    QCOMPARE(s.bar()->value(), 17);
    QCOMPARE(s.t.window->findChild<QLineEdit*>("RecordCounter")->text(), QStringLiteral("#17 / 30"));
    QCOMPARE(s.t.window->valueBox(0)->text(), QStringLiteral("17"));
    QCOMPARE(chart->markerKey(), 17.0);
    // Above a bar's top there is no record: nothing changes.
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(chart, 4, 25));
    QCOMPARE(s.bar()->value(), 17);

    // A point of the line.
    s.t.window->barLineSwitch()->click();
    chart->replot();
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(chart, 23, 23));
    QCOMPARE(s.bar()->value(), 23);
    QCOMPARE(chart->markerKey(), 23.0);
    // A drag is not a click.
    const QPoint from = pointOf(chart, 9, 9);
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, from + QPoint(30, 0));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, from + QPoint(30, 0));
    QCOMPARE(s.bar()->value(), 23);
}

void ChartLinksTest::wheelZoomsDragPansDoubleClickReturns() {
    Shown s(20000);
    TrendChart* chart = s.chart();
    const QCPRange whole = chart->keyRange();
    QCOMPARE(whole.lower, 0.5);
    QCOMPARE(whole.upper, 20000.5);
    QVERIFY(!chart->zoomed());
    const int columns = chart->drawing().columns;
    QVERIFY(columns > 0);

    // The wheel zooms along the record axis around the pointer; the value
    // axis follows the records shown (record r holds r).
    const QPoint at = pointOf(chart, 10000, 100);
    for (int i = 0; i < 35; ++i) wheel(chart, at, 1);
    const QCPRange zoomed = chart->keyRange();
    QVERIFY(chart->zoomed());
    QVERIFY(zoomed.size() < 200);
    QVERIFY(zoomed.contains(10000));
    QVERIFY(chart->yAxis->range().upper < zoomed.upper * 1.1);
    QVERIFY(chart->yAxis->range().upper >= zoomed.upper - 1);
    // Few records shown: a bar each again, labelled by their own spacing.
    QCOMPARE(chart->drawing().columns, 0);
    QVERIFY(chart->drawing().plottedItems < 210);

    // Dragging pans, the span stays.
    const QPoint from = pointOf(chart, zoomed.center(), 100);
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, from + QPoint(100, 0));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, from + QPoint(100, 0));
    QVERIFY(chart->keyRange().lower < zoomed.lower - 5);
    QCOMPARE(qRound(chart->keyRange().size()), qRound(zoomed.size()));

    // Never past the ends of the store.
    chart->setKeyRange(QCPRange(-500, -400));
    QCOMPARE(chart->keyRange().lower, 0.5);
    chart->setKeyRange(QCPRange(19990, 30000));
    QCOMPARE(chart->keyRange().upper, 20000.5);

    // A click on a bar shows its record...
    const QCPRange zoomedAgain = chart->keyRange();
    const QPoint onBar = pointOf(chart, zoomedAgain.center(), 5);
    const int barRecord = chart->recordAt(onBar);
    QVERIFY(barRecord > 0 && barRecord != s.bar()->value());
    QTest::mouseClick(chart, Qt::LeftButton, {}, onBar);
    QCOMPARE(s.bar()->value(), barRecord);
    QCOMPARE(chart->keyRange(), zoomedAgain);
    s.t.window->goToRecord(1);
    QCOMPARE(s.bar()->value(), 1);
    chart->setKeyRange(zoomedAgain);  // record 1 has panned the view to it
    // ...a double-click there (a click, then the double-click and its
    // release, as the window system sends them) returns to the whole store,
    // folded as before; its first click has shown the bar's record, which
    // stays shown.
    QTest::mouseClick(chart, Qt::LeftButton, {}, onBar);
    QTest::mouseDClick(chart, Qt::LeftButton, {}, onBar);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, onBar);
    QCOMPARE(chart->keyRange(), whole);
    QVERIFY(!chart->zoomed());
    QCOMPARE(chart->drawing().columns, columns);
    QCOMPARE(chart->drawing().labelStep, 500);
    QVERIFY(chart->yAxis->range().upper >= 20000);
    QCOMPARE(s.bar()->value(), barRecord);
    QCOMPARE(chart->markerKey(), double(barRecord));

    // Whole store, from the Chart menu or the chart's own menu, returns to
    // the whole store and leaves the record shown where it is.
    for (const bool inChartMenu : {true, false}) {
        chart->setKeyRange(zoomedAgain);
        QVERIFY(chart->zoomed());
        s.t.window->goToRecord(barRecord + 3);
        QAction* item =
            inChartMenu ? s.t.window->findChild<QAction*>("WholeStore") : menuItem(chart, "WholeStore");
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(chart->keyRange(), whole);
        QCOMPARE(s.bar()->value(), barRecord + 3);
        QCOMPARE(chart->markerKey(), double(barRecord + 3));
    }
}

void ChartLinksTest::zoomedViewFollowsTheRecordShown() {
    Shown s(2000);
    TrendChart* chart = s.chart();
    chart->setKeyRange(QCPRange(100.5, 200.5));
    s.bar()->setValue(150);
    QCOMPARE(chart->keyRange(), QCPRange(100.5, 200.5));  // inside: the view stays
    s.bar()->setValue(1500);
    QVERIFY(chart->keyRange().contains(1500));
    QCOMPARE(qRound(chart->keyRange().size()), 100);
    QCOMPARE(chart->markerKey(), 1500.0);
    // Another field keeps the zoom; another count of records starts whole.
    s.t.window->optionButton(61)->click();
    QVERIFY(chart->keyRange().contains(1500));
    QVERIFY(chart->zoomed());
    fillStore(*s.t.state, 2100);
    s.t.window->optionButton(61)->click();
    QVERIFY(!chart->zoomed());
}

void ChartLinksTest::timeAxisPlacesRecordsAtTheirTime() {
    WindowUnderTest t;
    fillReversedPasses(*t.state);
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->optionButton(0)->click();
    t.window->barLineSwitch()->click();  // the line
    TrendChart* chart = t.window->chart();

    QAction* time = menuItem(chart, "TimeAxis");
    QVERIFY(time && time->isCheckable() && !time->isChecked());
    time->trigger();
    QVERIFY(chart->timeAxis());
    QVERIFY(t.window->findChild<QAction*>("TimeAxis")->isChecked());
    QCOMPARE(chart->leftOut(), 2);
    QCOMPARE(chart->leftOutNote(), QStringLiteral("2 records without a time left out"));

    // In time order whatever the store's order, broken once between the passes.
    const QCPGraph* line = chart->graph(0);
    QVector<double> keys, values;
    for (auto it = line->data()->constBegin(); it != line->data()->constEnd(); ++it) {
        keys << it->key;
        values << it->value;
    }
    QCOMPARE(keys.size(), 10 + 1);
    QVERIFY(std::is_sorted(keys.begin(), keys.end()));
    QCOMPARE(keys.front(), kT0 - 10);
    QCOMPARE(values.front(), 112.0);
    QCOMPARE(values.back(), 101.0);
    QCOMPARE(std::count_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), 1);
    QVERIFY(std::isnan(values[5]));  // after kT0 + 40, before kT0 + 7200

    // Clicks and the marker go by time.
    chart->setKeyRange(QCPRange(kT0 - 20, kT0 + 50));
    chart->replot();
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(chart, kT0 + 10, 110));
    QCOMPARE(t.window->recordScrollBar()->value(), 10);
    QCOMPARE(chart->markerKey(), kT0 + 10);
    QVERIFY(chart->markerShown());
    // A record without a time has no place: no marker.
    t.window->goToRecord(3);
    QVERIFY(!chart->markerShown());

    // The bars of the time axis: one per record, none for the records left out.
    t.window->barLineSwitch()->click();
    chart->showWhole();
    QCOMPARE(chart->drawing().plottedItems, 10);
    QCOMPARE(chart->drawing().rowCount, 12);

    // Back on the record axis everything is there again.
    menuItem(chart, "TimeAxis")->trigger();
    QVERIFY(!chart->timeAxis());
    QCOMPARE(chart->leftOutNote(), QString());
    QCOMPARE(chart->drawing().plottedItems, 12);
}

// Either way of switching the axis redraws the chart at once: what the
// widget shows is the new axis' whole drawing, the marker on its record's time.
void ChartLinksTest::timeAxisSwitchRedrawsAtOnce() {
    WindowUnderTest t;
    fillReversedPasses(*t.state);  // newest first: the time axis turns the bars round
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->optionButton(0)->click();
    t.window->goToRecord(10);
    TrendChart* chart = t.window->chart();
    chart->replot(QCustomPlot::rpImmediateRefresh);
    const auto shown = [chart] { return chart->grab().toImage().convertToFormat(QImage::Format_RGB32); };

    for (const bool inChartMenu : {true, false}) {
        QAction* item = inChartMenu ? t.window->findChild<QAction*>("TimeAxis") : menuItem(chart, "TimeAxis");
        const bool toTime = !chart->timeAxis();
        const QImage before = shown();
        item->trigger();
        QCOMPARE(chart->timeAxis(), toTime);
        QTRY_VERIFY(shown() != before);
        // Nothing of the other axis stays: a full drawing now changes nothing.
        const QImage after = shown();
        chart->replot(QCustomPlot::rpImmediateRefresh);
        QVERIFY(shown() == after);
        // The marker stands on record 10's place on this axis.
        const double key = toTime ? kT0 + 10 : 10;
        QCOMPARE(chart->markerKey(), key);
        const qreal dpr = after.devicePixelRatio();
        const int y = qRound(chart->axisRect()->center().y() * dpr);
        int reddest = -1, best = -1;
        for (int x = qRound(chart->axisRect()->left() * dpr); x < qRound(chart->axisRect()->right() * dpr);
             ++x) {
            const QColor c = after.pixelColor(x, y);
            const int redness = c.red() - (c.green() + c.blue()) / 2;
            if (redness > best) {
                best = redness;
                reddest = x;
            }
        }
        QVERIFY2(best > 80, qPrintable(QString::number(best)));
        QVERIFY2(std::abs(reddest / dpr - chart->xAxis->coordToPixel(key)) <= 2,
                 qPrintable(QStringLiteral("marker at %1, record 10 at %2")
                                .arg(reddest / dpr)
                                .arg(chart->xAxis->coordToPixel(key))));
    }
}

// A log without time stamps: the time axis has nothing to place, says so in
// the chart, and the item goes on switching back and forth.
void ChartLinksTest::timeAxisWithoutAnyTimeSaysSo() {
    QTemporaryDir dir;
    const QString log =
        writeKissLog(QDir(dir.path()), "untimed.kss", 6, static_cast<std::int64_t>(kT0), false);
    WindowUnderTest t;
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->runLoadOfFiles({log});
    QCOMPARE(t.state->store.recordCount(), 6);
    TrendChart* chart = t.window->chart();
    QCOMPARE(chart->drawing().plottedItems, 6);  // the record axis shows them all
    auto* item = t.window->findChild<QAction*>("TimeAxis");
    for (int round = 0; round < 2; ++round) {
        item->trigger();
        QVERIFY(item->isChecked() && item->isEnabled());
        QVERIFY(chart->timeAxis());
        QCOMPARE(chart->leftOut(), 6);
        QCOMPARE(chart->leftOutNote(), QStringLiteral("no record has a time"));
        QCOMPARE(chart->drawing().plottedItems, 0);
        QVERIFY(chartTexts(chart).contains(QStringLiteral("no record has a time")));
        item->trigger();
        QVERIFY(!item->isChecked() && !chart->timeAxis());
        QCOMPARE(chart->leftOutNote(), QString());
        QCOMPARE(chart->drawing().plottedItems, 6);
        QVERIFY(!chartTexts(chart).contains(QStringLiteral("no record has a time")));
    }
}

void ChartLinksTest::timeAxisTickLabelsFollowTheZoom() {
    WindowUnderTest t;
    fillStore(*t.state, 20000);           // one a second from 10:00:01, five and a half hours
    for (int r = 10001; r <= 20000; ++r)  // the second half three days later
        t.state->store.record(r).time = timeText(kT0 + 3 * 86400 + r).toStdString();
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->optionButton(0)->click();
    TrendChart* chart = t.window->chart();
    chart->setTimeAxis(true);
    auto ticker = chart->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    QVERIFY(ticker);
    QCOMPARE(ticker->dateTimeSpec(), Qt::UTC);
    QCOMPARE(ticker->dateTimeFormat(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(chart->xAxis->label(), QStringLiteral("UTC"));
    // The gap of three days stays empty: no folded column there.
    QVERIFY(chart->drawing().plottedItems < 2 * chart->drawing().columns);
    const QCPRange day = QCPRange(kT0 + 3 * 86400 + 10001, kT0 + 3 * 86400 + 20000);
    // Within a day the ticks show the clock, the axis label the date, once.
    const auto ticks = [chart] {
        chart->replot();
        return chart->xAxis->tickVectorLabels();
    };
    chart->setKeyRange(day);
    QCOMPARE(ticker->dateTimeFormat(), QStringLiteral("hh:mm"));
    QCOMPARE(chart->xAxis->label(), QStringLiteral("2026-06-12 (UTC)"));
    QVERIFY(ticks().size() >= 3);
    for (const QString& tick : ticks())
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d$").match(tick).hasMatch(), qPrintable(tick));
    chart->setKeyRange(QCPRange(day.lower, day.lower + 300));
    QCOMPARE(ticker->dateTimeFormat(), QStringLiteral("hh:mm:ss"));
    QCOMPARE(chart->xAxis->label(), QStringLiteral("2026-06-12 (UTC)"));
    // The value axis follows what is shown: values 10001 to 10300.
    QVERIFY(chart->yAxis->range().upper >= 10300 && chart->yAxis->range().upper < 11000);
    // Over midnight the label gives both days, and the first tick of the new
    // day its date.
    const double midnight = 1781049600;  // 2026-06-10 00:00:00 UTC
    chart->setKeyRange(QCPRange(midnight - 1800, midnight + 1800));
    QCOMPARE(chart->xAxis->label(), QStringLiteral("2026-06-09 to 2026-06-10 (UTC)"));
    QStringList dated;
    for (const QString& tick : ticks())
        if (tick.contains('\n')) dated << tick;
    QCOMPARE(dated, QStringList{QStringLiteral("00:00\n2026-06-10")});
    // The record axis has no time to label.
    chart->setTimeAxis(false);
    QCOMPARE(chart->xAxis->label(), QString());
}

void ChartLinksTest::chartWindowKeepsInStep() {
    Shown s(400);
    MainWindow& w = *s.t.window;
    w.optionButton(61)->click();
    w.findChild<QAction*>("OpenChartWindow")->trigger();
    ChartWindow* cw = w.chartWindow();
    QVERIFY(cw && cw->isVisible());
    QVERIFY(cw->isWindow());
    QCOMPARE(cw->checkedFields(), std::vector<int>{61});
    MultiFieldChart* chart = cw->chart();
    QVERIFY(QTest::qWaitForWindowExposed(cw));
    chart->replot();

    // The record shown, both ways.
    s.bar()->setValue(120);
    QCOMPARE(chart->markerKey(), 120.0);
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(chart, 250, 250, chart->valueAxis(0)));
    QCOMPARE(s.bar()->value(), 250);
    QCOMPARE(s.chart()->markerKey(), 250.0);

    // The zoom, both ways; on the time axis the same records.
    wheel(s.chart(), pointOf(s.chart(), 250, 10), 5);
    QVERIFY(s.chart()->zoomed());
    QCOMPARE(chart->keyRange(), s.chart()->keyRange());
    chart->setKeyRange(QCPRange(300.5, 350.5));
    wheel(chart, pointOf(chart, 325, 325, chart->valueAxis(0)), -1);  // a user's step in the window
    QCOMPARE(s.chart()->keyRange(), chart->keyRange());
    cw->timeAxisSwitch()->setChecked(true);
    QVERIFY(chart->timeAxis());
    const QCPRange r = s.chart()->keyRange();
    const int first = qCeil(r.lower), last = qFloor(r.upper);
    const double t1 = *chart->source()->key(first, ChartAxis::Time),
                 t2 = *chart->source()->key(last, ChartAxis::Time);
    // Their times, widened to the narrowest span of a minute where they take less.
    QVERIFY(chart->keyRange().contains(t1) && chart->keyRange().contains(t2));
    QVERIFY(chart->keyRange().size() <= std::max(t2 - t1, 60.0) + 1e-6);
    QTest::mouseDClick(s.chart(), Qt::LeftButton, {}, pointOf(s.chart(), r.center(), 1));
    QVERIFY(!chart->zoomed());

    // A new drawing in the main window (a load) redraws the window.
    fillStore(*s.t.state, 500);
    w.optionButton(3)->click();
    QCOMPARE(chart->source()->recordCount(), 500);
    QCOMPARE(chart->graphOf(0)->data()->size(), 500);
}

void ChartLinksTest::chartWindowTakesUpToFourFields() {
    Shown s(50);
    ChartWindow* cw = s.t.window->openChartWindow();
    cw->setFields({61, 58, 70, 72, 64});
    QCOMPARE(cw->checkedFields(), (std::vector<int>{61, 58, 70, 72}));
    MultiFieldChart* chart = cw->chart();
    for (int i = 0; i < 4; ++i) {
        QVERIFY(chart->valueAxis(i)->visible());
        QCOMPARE(chart->graphOf(i)->pen().color(), MultiFieldChart::fieldColour(i));
        QCOMPARE(chart->valueAxis(i)->labelColor(), MultiFieldChart::fieldTextColour(i));
    }
    QCOMPARE(chart->valueAxis(0)->label(), QStringLiteral("Battery Volt (mV)"));
    QVERIFY(chart->valueAxis(0)->axisType() != chart->valueAxis(1)->axisType());
    // Picked from the list: a fifth is refused, a freed place taken.
    QListWidget* list = cw->fieldList();
    QCOMPARE(list->count(), kShownFieldCount);
    QCOMPARE(list->item(61)->text(), QStringLiteral("Battery Volt"));
    list->item(64)->setCheckState(Qt::Checked);
    QCOMPARE(list->item(64)->checkState(), Qt::Unchecked);
    QCOMPARE(cw->checkedFields().size(), 4u);
    list->item(58)->setCheckState(Qt::Unchecked);
    list->item(64)->setCheckState(Qt::Checked);
    QCOMPARE(cw->checkedFields(), (std::vector<int>{61, 70, 72, 64}));
    QCOMPARE(chart->valueAxis(3)->label(), QStringLiteral("Roll Angle (deg)"));
    // Each value axis fits its own field (all hold r here: 1..50).
    for (int i = 0; i < 4; ++i)
        QVERIFY(chart->valueAxis(i)->range().contains(1) && chart->valueAxis(i)->range().contains(50));
    // The window is the same one when opened again.
    QCOMPARE(s.t.window->openChartWindow(), cw);
}

void ChartLinksTest::appendedRecordsExtendTheCharts() {
    Shown s(100);
    ChartWindow* cw = s.t.window->openChartWindow();
    fillStore(*s.t.state, 150);  // records 101..150 arrive
    s.t.window->recordsAppended();
    QCOMPARE(s.chart()->drawing().rowCount, 150);
    QCOMPARE(s.chart()->keyRange(), QCPRange(0.5, 150.5));
    QCOMPARE(cw->chart()->graphOf(0)->data()->size(), 150);
    // A zoomed view stays where it is.
    s.chart()->setKeyRange(QCPRange(10.5, 40.5));
    s.t.state->store.resize(160);
    s.t.window->recordsAppended();
    QCOMPARE(s.chart()->keyRange(), QCPRange(10.5, 40.5));
    QCOMPARE(s.chart()->drawing().rowCount, 160);
}

void ChartLinksTest::storeEmptiedUnderTheChart() {
    // A load run empties the store and lets events run before its first file
    // is drawn: zooming, hovering and clicking then find no records.
    Shown s(300);
    ChartWindow* cw = s.t.window->openChartWindow();
    s.t.state->store.empty();
    TrendChart* chart = s.chart();
    chart->setKeyRange(QCPRange(100.5, 140.5));
    QCOMPARE(chart->recordToolTip(120), QString());
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(chart, 120, 0));
    QCOMPARE(s.bar()->value(), 1);
    cw->chart()->setKeyRange(QCPRange(100.5, 140.5));
    chart->replot();
    cw->chart()->replot();
    // The next drawing shows the empty store.
    s.t.window->optionButton(3)->click();
    QCOMPARE(chart->drawing().rowCount, 0);
    QVERIFY(!chart->markerShown());
}

void ChartLinksTest::exportsWriteWhatIsShown() {
    Shown s(300);
    ChartWindow* cw = s.t.window->openChartWindow();
    cw->setFields({61, 58});
    QVERIFY(QTest::qWaitForWindowExposed(cw));
    QTemporaryDir dir;
    for (ChartView* chart : {static_cast<ChartView*>(s.chart()), static_cast<ChartView*>(cw->chart())}) {
        for (const char* name : {"chart.png", "chart.svg", "chart.pdf"}) {
            const QString path = dir.filePath(QLatin1String(name));
            QFile::remove(path);
            QCOMPARE(chart->exportTo(path), QString());
            QVERIFY2(QFileInfo(path).size() > 0, name);
        }
        const QImage png(dir.filePath("chart.png"));
        QVERIFY(!png.isNull());
        QCOMPARE(png.size(), chart->size());
        QSvgRenderer svg(dir.filePath("chart.svg"));
        QVERIFY(svg.isValid());
        // Away from the window, the picture names what it shows: a title
        // above the plot and a legend, neither of which stays on screen.
        QFile svgFile(dir.filePath("chart.svg"));
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        const QString svgText = QString::fromUtf8(svgFile.readAll());
        QStringList names;
        for (int i = 0; i < chart->plottableCount(); ++i)
            if (chart->plottable(i)->visible() && !chart->plottable(i)->name().isEmpty())
                names << chart->plottable(i)->name().toHtmlEscaped();
        QVERIFY(!names.isEmpty());
        QVERIFY2(svgText.contains(">" + chart->title().toHtmlEscaped() + "<"), qPrintable(chart->title()));
        // Each name in the legend, beside the title (and an axis label of its own).
        const int elsewhere = chart == s.chart() ? 1 : 2;
        for (const QString& name : names) QVERIFY2(svgText.count(name) >= elsewhere + 1, qPrintable(name));
        QVERIFY(!chart->legend->visible());
        QCOMPARE(chart->plotLayout()->rowCount(), 1);
        QFile pdf(dir.filePath("chart.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        // No temporary file is left beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        // The context menu offers the three.
        for (const char* item : {"SaveAsPNG", "SaveAsSVG", "SaveAsPDF"}) QVERIFY(menuItem(chart, item));
    }
}

// The PDF is the chart as the PNG shows it, filling its page: rendered at a
// pixel a point, the plotted colour and the dark text and axes cover the same
// places as in the PNG.
void ChartLinksTest::pdfExportFillsItsPageAsThePictureDoes() {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    QVERIFY2(!pdftoppm.isEmpty(), "pdftoppm (poppler-utils) renders the PDF");
    Shown s(300);
    ChartWindow* cw = s.t.window->openChartWindow();
    cw->setFields({61});
    QVERIFY(QTest::qWaitForWindowExposed(cw));
    QTemporaryDir dir;
    const struct {
        ChartView* chart;
        QColor plotted;
    } charts[] = {{s.chart(), static_cast<QCPBars*>(s.chart()->plottable(0))->brush().color()},
                  {cw->chart(), cw->chart()->graphOf(0)->pen().color()}};
    for (const auto& c : charts) {
        QCOMPARE(c.chart->exportTo(dir.filePath("chart.png")), QString());
        QCOMPARE(c.chart->exportTo(dir.filePath("chart.pdf")), QString());
        QProcess render;
        render.start(pdftoppm,
                     {"-r", "72", "-png", "-singlefile", dir.filePath("chart.pdf"), dir.filePath("page")});
        QVERIFY(render.waitForFinished(60000));
        QVERIFY2(render.exitStatus() == QProcess::NormalExit && render.exitCode() == 0,
                 render.readAllStandardError().constData());
        const QImage png = QImage(dir.filePath("chart.png")).convertToFormat(QImage::Format_RGB32);
        const QImage page = QImage(dir.filePath("page.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(page.size(), png.size());

        const auto plotted = [&c](const QColor& p) {
            return std::abs(p.red() - c.plotted.red()) + std::abs(p.green() - c.plotted.green()) +
                       std::abs(p.blue() - c.plotted.blue()) <
                   60;
        };
        const auto dark = [](const QColor& p) { return std::max({p.red(), p.green(), p.blue()}) < 90; };
        const QString name = c.chart->objectName();
        const int slack = std::max(4, png.width() / 50);
        for (const auto& [what, inPng, onPage] :
             {std::tuple{"plotted", coverage(png, plotted), coverage(page, plotted)},
              std::tuple{"dark", coverage(png, dark), coverage(page, dark)}}) {
            const QString why = QStringLiteral("%1, %2: PNG %3,%4 %5x%6 (%7 px), PDF %8,%9 %10x%11 (%12 px)")
                                    .arg(name, QLatin1String(what))
                                    .arg(inPng.box.x())
                                    .arg(inPng.box.y())
                                    .arg(inPng.box.width())
                                    .arg(inPng.box.height())
                                    .arg(inPng.pixels)
                                    .arg(onPage.box.x())
                                    .arg(onPage.box.y())
                                    .arg(onPage.box.width())
                                    .arg(onPage.box.height())
                                    .arg(onPage.pixels);
            QVERIFY2(inPng.pixels > 200, qPrintable(why));
            const QMargins apart(onPage.box.left() - inPng.box.left(), onPage.box.top() - inPng.box.top(),
                                 onPage.box.right() - inPng.box.right(),
                                 onPage.box.bottom() - inPng.box.bottom());
            for (int d : {apart.left(), apart.top(), apart.right(), apart.bottom()})
                QVERIFY2(std::abs(d) <= slack, qPrintable(why));
            QVERIFY2(onPage.pixels > inPng.pixels * 2 / 3 && onPage.pixels < inPng.pixels * 3 / 2,
                     qPrintable(why));
        }
    }
}

// Captions two fields share are told apart wherever a field is named away
// from its own button, by the names its tooltip gives: in the chart window's
// list, axis and legend, and in the heading of an exported chart.
void ChartLinksTest::fieldsSharingACaptionAreToldApart() {
    Shown s(20);
    ChartWindow* cw = s.t.window->openChartWindow();
    QListWidget* list = cw->fieldList();
    QSet<QString> names;
    for (int i = 0; i < list->count(); ++i) names.insert(list->item(i)->text());
    QCOMPARE(names.size(), list->count());
    const struct {
        int field;
        const char* name;
        const char* title;
    } shared[] = {{67, "Angular Rate X (ADCS estimate)", "Angular Rate X (ADCS estimate) (deg)"},
                  {76, "Angular Rate X (gyro)", "Angular Rate X (gyro) (deg/s)"},
                  {78, "Angular Rate Z (gyro)", "Angular Rate Z (gyro) (deg/s)"},
                  {87, "Busy Status (nadir sensor)", "Busy Status (nadir sensor)"},
                  {91, "Busy Status (sun sensor)", "Busy Status (sun sensor)"},
                  {92, "Detection (sun sensor)", "Detection (sun sensor)"},
                  {61, "Battery Volt", "Battery Volt (mV)"}};
    QTemporaryDir dir;
    for (const auto& f : shared) {
        const QString name = QLatin1String(f.name), title = QLatin1String(f.title);
        QCOMPARE(list->item(f.field)->text(), name);
        QVERIFY2(s.t.window->optionButton(f.field)->toolTip().startsWith(name + '\n'),
                 qPrintable(s.t.window->optionButton(f.field)->toolTip()));
        cw->setFields({f.field});
        QCOMPARE(cw->chart()->title(), title);
        QCOMPARE(cw->chart()->graphOf(0)->name(), title);
        QCOMPARE(cw->chart()->valueAxis(0)->label(), title);
        s.t.window->optionButton(f.field)->click();
        QCOMPARE(s.chart()->title(), title);
        QCOMPARE(s.chart()->exportTo(dir.filePath("chart.svg")), QString());
        QFile svg(dir.filePath("chart.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(svg.readAll()).contains('>' + title + '<'), f.title);
    }
}

void ChartLinksTest::axisNumbersFollowTheDecimalSeparator() {
    Shown s(3);  // values 1 to 3: the value axes tick at halves
    ChartWindow* cw = s.t.window->openChartWindow();
    QVERIFY(QTest::qWaitForWindowExposed(cw));
    for (const char separator : {',', '.'}) {
        const NumberFormat fmt{separator};
        s.chart()->setNumberFormat(fmt);
        cw->chart()->setNumberFormat(fmt);
        for (QCPAxis* axis : {s.chart()->yAxis, cw->chart()->valueAxis(0)}) {
            axis->parentPlot()->replot();
            const QStringList labels = axis->tickVectorLabels();
            // 1.5 as the value boxes write it.
            const QString half = QString::fromStdString(plainText(1.5, fmt));
            QVERIFY2(labels.contains(half), qPrintable(labels.join(' ') + " / " + half));
            for (const QString& label : labels)
                QVERIFY2(!label.contains(separator == ',' ? '.' : ','), qPrintable(label));
        }
    }
}

void ChartLinksTest::exportRefusesAndKeepsExistingFile() {
    Shown s(20);
    QTemporaryDir dir;
    const QString keep = writeFile(QDir(dir.path()), "kept.png", "not yet a picture");
    QVERIFY(s.chart()->exportTo(dir.filePath("chart.gif")).contains(QStringLiteral(".png, .svg or .pdf")));
    QVERIFY(!s.chart()->exportTo(dir.filePath("missing/chart.png")).isEmpty());
    QVERIFY(!s.chart()->exportTo(dir.path() + "/").isEmpty());
    QVERIFY(QDir(dir.path()).mkdir("folder.png"));
    QVERIFY(s.chart()->exportTo(dir.filePath("folder.png")).contains(QStringLiteral("not a regular file")));
    QFile f(keep);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not yet a picture"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // An existing file is replaced whole when the export succeeds, keeping its
    // mode, and through a link the file it leads to is replaced.
    QVERIFY(QFile::setPermissions(keep, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::link(keep, dir.filePath("link.png")));
    QCOMPARE(s.chart()->exportTo(dir.filePath("link.png")), QString());
    QVERIFY(QFileInfo(dir.filePath("link.png")).isSymLink());
    QVERIFY(!QImage(keep).isNull());
    QCOMPARE(QFile::permissions(keep), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser);
}

QTEST_MAIN(ChartLinksTest)
#include "tst_chart_links.moc"
