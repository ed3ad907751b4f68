// The trend chart: chart type and pen by the switch, one row per record, the
// axis labelling above 40 rows, folding, and what hovering shows.
#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "ui/trend_chart.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

class TrendChartTest : public QObject {
    Q_OBJECT

private slots:
    void labelSpacing_data();
    void labelSpacing();
    void switchTogglesBarsAndLine();
    void loadsKeepTheOperatorsField();
    void rowLabelIsTheClockTime_data();
    void rowLabelIsTheClockTime();
    void manyRecordsFoldIntoPixelColumns();
    void barsTileWithoutGaps_data();
    void barsTileWithoutGaps();
    void hoverNamesTheRecord();
};

void TrendChartTest::labelSpacing_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("step");
    QTest::newRow("empty") << 0 << true << 1;
    QTest::newRow("40") << 40 << true << 1;
    QTest::newRow("41") << 41 << false << 1;
    QTest::newRow("59") << 59 << false << 1;
    QTest::newRow("60, 1.5 rounds up") << 60 << false << 2;
    QTest::newRow("100, 2.5 rounds down") << 100 << false << 2;
    QTest::newRow("140, 3.5 rounds up") << 140 << false << 4;
    QTest::newRow("20000") << 20000 << false << 500;
}

void TrendChartTest::labelSpacing() {
    QFETCH(int, rows);
    QFETCH(bool, automatic);
    QFETCH(int, step);
    WindowUnderTest t;
    fillStore(*t.state, rows);
    // Clicking option 0 selects field 0 and draws its chart, so the drawing read below reflects a
    // chart already built for the filled store.
    t.window->optionButton(0)->click();
    const TrendChart::Drawing& d = t.window->chart()->drawing();
    QCOMPARE(d.rowCount, rows);
    QCOMPARE(d.automaticLabels, automatic);
    if (!automatic) {
        // The expected steps follow rows/40 rounded half to even: 59 gives 1.475 and step 1, 60
        // gives 1.5 and step 2, 100 gives 2.5 and step 2, 140 gives 3.5 and step 4.
        QCOMPARE(d.labelStep, step);
        // A label and a tick on every step-th category, from the first.
        auto ticker = t.window->chart()->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
        const QList<double> keys = ticker->ticks().keys();
        // Categories are numbered from 1, so ticks sit at 1, 1+step, and so on up to the last row.
        // For example, 60 rows at step 2 gives 59/2+1 = 30 ticks, at 1, 3, …, 59.
        QCOMPARE(keys.size(), (rows - 1) / step + 1);
        for (int i = 0; i < keys.size(); ++i) QCOMPARE(keys[i], 1.0 + i * step);
        // The first tick carries the clock label of record 1, which shows that records are also
        // indexed from 1.
        QCOMPARE(ticker->ticks().value(1.0), TrendChart::rowLabel(t.state->store.record(1).time));
    }
}

void TrendChartTest::switchTogglesBarsAndLine() {
    WindowUnderTest t;
    fillStore(*t.state, 12);
    TrendChart* chart = t.window->chart();
    // Before any selection the switch charts field 0.
    t.window->barLineSwitch()->click();
    QCOMPARE(chart->drawing().type, TrendChart::ChartType::Line);
    QCOMPARE(chart->drawing().penWidth, 30);
    QCOMPARE(chart->drawing().rowCount, 12);
    QCOMPARE(t.window->selectedField(), 0);

    // Choosing another field keeps the current chart type, so the line stays until the switch is
    // pressed again.
    t.window->optionButton(61)->click();
    QCOMPARE(chart->drawing().type, TrendChart::ChartType::Line);
    t.window->barLineSwitch()->click();
    QCOMPARE(chart->drawing().type, TrendChart::ChartType::Bar);
    // Bars use a 1-pixel pen, and the wide pen applies only to the line.
    QCOMPARE(chart->drawing().penWidth, 1);
    QCOMPARE(t.window->selectedField(), 61);
}

// The first load shows field 3; once the operator has picked a field, later
// loads keep it: checked, highlighted, charted and named.
void TrendChartTest::loadsKeepTheOperatorsField() {
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString a = writeKissLog(d, "a.kss", 3, 1781000000);
    const QString b = writeKissLog(d, "b.kss", 5, 1781100000);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    w.runLoadOfFiles({a});
    QCOMPARE(w.selectedField(), 3);
    QVERIFY(w.optionButton(3)->isChecked());
    w.optionButton(61)->click();
    // Loading b and then a again checks the kept field on two separate reloads, not just one.
    for (const QString& file : {b, a}) {
        w.runLoadOfFiles({file});
        QCOMPARE(w.chart()->drawing().rowCount, t.state->store.recordCount());
        QCOMPARE(w.selectedField(), 61);
        QVERIFY(w.optionButton(61)->isChecked());
        // Box 3 is back to the same palette as box 0, so the highlight left the field the first
        // load picked and did not stay on two boxes.
        QCOMPARE(w.boxPalette(3), w.boxPalette(0));
        QVERIFY(w.boxPalette(61) != w.boxPalette(0));
        QCOMPARE(w.chart()->field(), 61);
        QCOMPARE(w.chart()->title(), QStringLiteral("Battery Volt (mV)"));
    }
}

void TrendChartTest::rowLabelIsTheClockTime_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("label");
    // The expected label is at most eight characters taken after the first eleven. Input that
    // stops at eleven characters or fewer, like " UTC" or "2026-06-09 ", yields an empty label.
    QTest::newRow("date-time") << "2026-06-09 10:13:29 UTC"
                               << "10:13:29";
    QTest::newRow("short") << "2026-06-09 10:1"
                           << "10:1";
    QTest::newRow("no clock") << " UTC"
                              << "";
    QTest::newRow("eleven characters") << "2026-06-09 "
                                       << "";
}

void TrendChartTest::rowLabelIsTheClockTime() {
    QFETCH(QString, time);
    QFETCH(QString, label);
    QCOMPARE(TrendChart::rowLabel(time.toStdString()), label);
}

void TrendChartTest::manyRecordsFoldIntoPixelColumns() {
    WindowUnderTest t;
    fillStore(*t.state, 20000);
    // A single value far below the others shows whether folding drops extremes inside a column.
    t.state->store.record(7777).values[61] = -50000;  // one low outlier
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->optionButton(61)->click();
    TrendChart* chart = t.window->chart();
    const TrendChart::Drawing& d = chart->drawing();
    QVERIFY(d.columns > 0);
    QVERIFY(d.columns <= chart->width());
    // Each pixel column contributes exactly two plotted items, so the item count depends on the
    // chart width, not on the 20000 records.
    QCOMPARE(d.plottedItems, 2 * d.columns);
    // Folding keeps extremes: the outlier still reaches the bottom of the axis.
    QVERIFY(chart->yAxis->range().lower <= -50000);
    QVERIFY(chart->yAxis->range().upper >= 20000);

    // The switch turns on line mode, which is not folded. The drawing then has no columns and
    // plots every record.
    t.window->barLineSwitch()->click();
    QCOMPARE(chart->drawing().columns, 0);
    QCOMPARE(chart->drawing().plottedItems, 20000);
}

// Bars a pixel or a few wide touch: a white column between them would read
// as records missing. Also run at a scale factor of 1.25 (see CMakeLists).
void TrendChartTest::barsTileWithoutGaps_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("width");
    // The three record counts cross three odd widths, giving nine rows. The widths make the bars
    // fall between whole pixels.
    for (int records : {20000, 700, 250})
        for (int width : {641, 797, 903})
            QTest::addRow("%d records, %d px", records, width) << records << width;
}

void TrendChartTest::barsTileWithoutGaps() {
    QFETCH(int, records);
    QFETCH(int, width);
    WindowUnderTest t;
    fillStore(*t.state, records);
    // Every bar well above the axis, so the row just above it is all bars.
    for (int r = 1; r <= records; ++r) t.state->store.record(r).values[61] = 100 + r % 7;
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    TrendChart* chart = t.window->chart();
    chart->resize(width, chart->height());
    t.window->optionButton(61)->click();
    chart->replot(QCustomPlot::rpImmediateRefresh);

    const QImage picture = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grabbed image is in device pixels, so logical plot coordinates are scaled by this ratio
    // before pixels are read.
    const qreal dpr = picture.devicePixelRatio();
    const QRect plot = chart->axisRect()->rect();
    const int y = static_cast<int>((plot.bottom() - 3) * dpr);
    // ceil keeps the first sampled column inside the plot's left border. The one-pixel insets on
    // both sides skip the axis and frame lines.
    const int first = static_cast<int>(std::ceil((plot.left() + 1) * dpr));
    const int last = static_cast<int>((plot.right() - 1) * dpr);
    // This makes sure a wide stretch of the plot is scanned, so an empty or collapsed plot cannot
    // pass with no gaps found.
    QVERIFY(last - first > width / 2);
    QList<int> gaps;
    for (int x = first; x <= last; ++x)
        if (picture.pixel(x, y) == qRgb(255, 255, 255)) gaps << x;
    QVERIFY2(gaps.isEmpty(),
             qPrintable(QStringLiteral("white at x = %1 of %2..%3").arg(gaps.value(0)).arg(first).arg(last)));
}

void TrendChartTest::hoverNamesTheRecord() {
    WindowUnderTest t;
    fillStore(*t.state, 30);
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->optionButton(0)->click();
    TrendChart* chart = t.window->chart();
    chart->replot();

    const int x = qRound(chart->xAxis->coordToPixel(17));
    // With 30 records, field 0 of record 17 is 17, so y = 8 lies inside the bar and names record
    // 17. Zero means no record.
    QCOMPARE(chart->recordAt(QPoint(x, qRound(chart->yAxis->coordToPixel(8)))), 17);
    // Above the bar's top there is nothing to name.
    QCOMPARE(chart->recordAt(QPoint(x, qRound(chart->yAxis->coordToPixel(29)))), 0);
    // The tooltip shows the record number, its clock label and its value, separated by three
    // spaces.
    QCOMPARE(chart->recordToolTip(17), QStringLiteral("#17   10:00:17   17"));

    t.window->barLineSwitch()->click();
    chart->replot();
    // In line mode a hit needs the point itself: y = 17 names the record, while y = 5, which lies
    // inside the former bar, gives 0.
    QCOMPARE(chart->recordAt(QPoint(x, qRound(chart->yAxis->coordToPixel(17)))), 17);
    QCOMPARE(chart->recordAt(QPoint(x, qRound(chart->yAxis->coordToPixel(5)))), 0);
}

// QTEST_MAIN supplies main, which creates the application and runs each private slot together with
// its _data rows.
QTEST_MAIN(TrendChartTest)
#include "tst_trend_chart.moc"
