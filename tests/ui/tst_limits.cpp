// The window with field limits: the level colour, tooltip and count of the
// record shown, stepping between records out of limits, the tooltips that name
// fields, and the limits editor. Without a limits file nothing changes.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include "../cli/stand_in_tnc.h"
#include "live/live_session.h"
#include "model/field_codec.h"
#include "ui/chart_limits.h"
#include "ui/chart_window.h"
#include "ui/connect_dialog.h"
#include "ui/limit_alarms.h"
#include "ui/limits_view.h"
#include "ui/record_view.h"
#include "ui/status_line.h"
#include "ui/trend_chart.h"
#include "ui/user_settings.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

// Turns a field key into its index by subtracting the start of kBeaconFields from the descriptor
// pointer that fieldByKey returns, so the result means something only for keys whose descriptor
// lies in that array.
int field(const char* key) {
    return static_cast<int>(fieldByKey(key) - kBeaconFields.data());
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each sRGB channel in 0..1 is linearised (a linear part below 0.03928,
    // the 2.4 power curve above) and the channels are weighted, so white gives 1 and black gives
    // 0.
    auto lum = [](const QColor& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    // Lighter over darker, each plus 0.05, so the order of the arguments does not matter: white on
    // black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// fillStore gives record r the value r in every field.
constexpr const char* kLimits =
    "[runtime]\nyellow_high = 5\nred_high = 8\n"
    "[battery_volt]\nred_low = 3\n";
// The same levels with bounds between the values, so that no value is drawn on a line.
constexpr const char* kChartLimits = "[runtime]\nyellow_high = 5.5\nred_high = 8.5\n";

}  // namespace

// Qt Test runs each private slot as one test, with initTestCase first. Most slots build their own
// window from a temporary configuration folder, which may hold a limits file.
class LimitsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every other slot, so the unreachable bus address is set before any window or
    // notifier under test exists.
    void initTestCase() {
        // No notification of these tests may reach the desktop of whoever runs them.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlisk-test-no-bus");
    }
    void levelColourTooltipAndCount();
    void countKeepsBesideTheStatusLineInALargerWindow();
    void nextAndPreviousRecordOutOfLimits();
    void tooltipsNameUnitKeyAndSharedCaptions();
    void noLimitsFileChangesNothing();
    void faultsInTheFileAreShownAndValidLimitsApply();
    void editorSavesDurablyAndTheViewFollows();
    void chartsDrawLimitsAndOutOfLimitValues();
    void chartsWithoutLimitsOfTheirFieldAreUnchanged();
    void barsFoldedIntoPixelColumnsAreMarkedToo();
    void aFlagRedWhenZeroShowsOnItsBaseLine();
    void notificationsOncePerFieldAndLevelChange();
    void alarmTextsShowTheValueAsItsBoxDoes();
    void aRedValueInALivePassIsOnTheStatusLine();
    void notificationsReachAStandInService();
};

// The count label must stay right of the status line and keep to the lower right corner when the
// window grows, while the status line widens.
void LimitsTest::countKeepsBesideTheStatusLineInALargerWindow() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kLimits);
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    w.show();
    // Geometries are read only once the window is exposed, so the layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel* count = w.findChild<QLabel*>(QStringLiteral("LimitsCount"));
    QVERIFY(count != nullptr && count->isVisible());
    QWidget* client = w.centralWidget();
    const QRect status = w.statusLine()->geometry(), counted = count->geometry();
    // The two widgets must not overlap: the status line ends strictly before the count begins.
    QVERIFY(status.right() < counted.left());

    // 150 pixels wider and 90 taller than the first size.
    const QSize more(150, 90);
    const QSize base = w.size();
    w.resize(base + more);
    // The resize is carried out through events, so QTRY_COMPARE polls until the client area equals
    // the base size from twips plus the extra 150 by 90.
    QTRY_COMPARE(client->size(), w.twips().size(10530, 10170) + more);
    // The count keeps its size and moves 150 right and 90 down, so it is anchored to the lower
    // right corner.
    QCOMPARE(count->geometry(), counted.translated(more.width(), more.height()));
    // The status line moves down by 90 and widens by 150 while its left edge stays put.
    QCOMPARE(w.statusLine()->geometry(), status.translated(0, more.height()).adjusted(0, 0, more.width(), 0));
    // Going back to the first size must restore both geometries exactly, so nothing builds up from
    // one resize to the next.
    w.resize(base);
    QTRY_COMPARE(count->geometry(), counted);
    QCOMPARE(w.statusLine()->geometry(), status);
}

void LimitsTest::levelColourTooltipAndCount() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kLimits);
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    // The window is told of the ten filled records before any of them is visited.
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    const int runtime = field("runtime"), volt = field("battery_volt");
    QLabel* count = w.findChild<QLabel*>(QStringLiteral("LimitsCount"));
    QVERIFY(count != nullptr && count->isVisibleTo(&w));

    // Record r holds r in every field. With kLimits, record 1 has battery_volt 1 below 3 (red),
    // record 5 has runtime 5, not above 5 (none), record 8 has 8, not above 8 (yellow), and record
    // 9 is red. The bounds themselves are therefore still in range.
    const struct {
        int record;
        LimitLevel runtime, volt;
        const char* runtimeTip;
        const char* voltTip;
        const char* count;
    } steps[] = {
        {1, LimitLevel::None, LimitLevel::Red, "", "red: below 3\n", "1 out of limits"},
        {3, LimitLevel::None, LimitLevel::None, "", "", "0 out of limits"},
        {5, LimitLevel::None, LimitLevel::None, "", "", "0 out of limits"},
        {6, LimitLevel::Yellow, LimitLevel::None, "yellow: above 5\n", "", "1 out of limits"},
        {8, LimitLevel::Yellow, LimitLevel::None, "yellow: above 5\n", "", "1 out of limits"},
        {9, LimitLevel::Red, LimitLevel::None, "red: above 8\n", "", "1 out of limits"},
    };
    for (const auto& s : steps) {
        w.goToRecord(s.record);
        for (auto [f, level, tip] :
             {std::tuple{runtime, s.runtime, s.runtimeTip}, {volt, s.volt, s.voltTip}}) {
            // Each pass checks the record's runtime box and then its battery_volt box.
            const QLineEdit* box = w.valueBox(f);
            const QColor base = box->palette().color(QPalette::Base);
            const QColor text = box->palette().color(QPalette::Text);
            // A field in range keeps the colour of the box's own palette. A field out of range
            // takes the level background, and its text must keep a contrast of at least 4.5:1
            // against it.
            if (level == LimitLevel::None) {
                QCOMPARE(base, w.boxPalette(f).color(QPalette::Base));
            } else {
                QCOMPARE(base, RecordView::levelBackground(level));
                QVERIFY2(contrast(base, text) >= 4.5, qPrintable(QString::number(contrast(base, text))));
            }
            // The tooltip starts with the level line, which is empty for a field in range, and the
            // field caption follows it.
            QVERIFY2(box->toolTip().startsWith(QString::fromLatin1(tip) + kBeaconFields[f].caption.data()),
                     qPrintable(box->toolTip()));
        }
        // The count gives how many fields of the shown record are out of limits.
        QCOMPARE(count->text(), QString::fromLatin1(s.count));
    }
    // A selected field keeps its level colour; leaving the selection keeps it too.
    w.goToRecord(9);
    // Clicking the option button selects runtime. The red of record 9 must survive selecting it
    // and then selecting battery_volt instead.
    w.optionButton(runtime)->click();
    QCOMPARE(w.valueBox(runtime)->palette().color(QPalette::Base),
             RecordView::levelBackground(LimitLevel::Red));
    w.optionButton(volt)->click();
    QCOMPARE(w.valueBox(runtime)->palette().color(QPalette::Base),
             RecordView::levelBackground(LimitLevel::Red));
    // Record 4 holds runtime 4, which is in range, so the box returns to its palette colour.
    w.goToRecord(4);
    QCOMPARE(w.valueBox(runtime)->palette().color(QPalette::Base),
             w.boxPalette(runtime).color(QPalette::Base));
}

// With kLimits the records out of limits are 1 and 2 (battery_volt 1 and 2 below 3) and 6 to 10
// (runtime above 5). Records 3, 4 and 5 are in range.
void LimitsTest::nextAndPreviousRecordOutOfLimits() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kLimits);
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    auto* next = w.findChild<QAction*>(QStringLiteral("NextOutOfLimits"));
    auto* previous = w.findChild<QAction*>(QStringLiteral("PreviousOutOfLimits"));
    QVERIFY(next != nullptr && previous != nullptr);
    QCOMPARE(next->shortcut(), QKeySequence(Qt::Key_F8));
    QCOMPARE(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));

    // From record 3, F8 skips 4 and 5 and then steps through 6, 7, 8, 9 and 10.
    w.goToRecord(3);
    const int forward[] = {6, 7, 8, 9, 10};
    for (int expected : forward) {
        next->trigger();
        QCOMPARE(w.recordScrollBar()->value(), expected);
    }
    // With nothing after record 10 the position does not move, and the status line says why.
    next->trigger();  // none after the last: it stays and says so
    QCOMPARE(w.recordScrollBar()->value(), 10);
    QCOMPARE(w.statusText(), QStringLiteral("no later record is out of limits"));
    // From record 6, Shift+F8 skips 5, 4 and 3 and lands on 2, then on 1, and then stays at 1.
    w.goToRecord(6);
    previous->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 2);
    previous->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 1);
    previous->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 1);
    QCOMPARE(w.statusText(), QStringLiteral("no earlier record is out of limits"));
}

// With no limits file, the tooltip has three lines: caption, unit and key. Fields whose captions
// start alike are told apart by a qualifier in parentheses. The value box, option button and unit
// label all carry the same text.
void LimitsTest::tooltipsNameUnitKeyAndSharedCaptions() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    const struct {
        const char* key;
        const char* first;
    } cases[] = {
        {"angular_rate_x_adcs", "Angular Rate X (ADCS estimate)\nunit: deg\nkey: angular_rate_x_adcs"},
        {"angular_rate_x_gyro", "Angular Rate X (gyro)\nunit: deg/s\nkey: angular_rate_x_gyro"},
        {"nadir_busy_status", "Busy Status (nadir sensor)\nunit: none\nkey: nadir_busy_status"},
        {"sun_detection", "Detection (sun sensor)\nunit: none\nkey: sun_detection"},
        {"battery_volt", "Battery Volt\nunit: mV\nkey: battery_volt"},
    };
    for (const auto& c : cases) {
        const int f = field(c.key);
        QCOMPARE(w.valueBox(f)->toolTip(), QString::fromLatin1(c.first));
        QCOMPARE(w.optionButton(f)->toolTip(), QString::fromLatin1(c.first));
        QCOMPARE(w.unitLabel(f)->toolTip(), QString::fromLatin1(c.first));
    }
    // The other controls are checked only by a prefix or a word, not by their full text.
    QVERIFY(w.screenshotButton()->toolTip().startsWith(QStringLiteral("Screenshot")));
    QVERIFY(w.barLineSwitch()->toolTip().contains(QStringLiteral("bars")));
}

// The window named with exists only to measure against: it has kLimits, while t has no limits
// file.
void LimitsTest::noLimitsFileChangesNothing() {
    // With a file the count takes room from the status line ...
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kLimits);
    WindowUnderTest with(conf.path());
    // ... without one the status line keeps its width and no box changes colour.
    WindowUnderTest t;
    MainWindow& w = *t.window;
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    w.goToRecord(9);
    // Without a file the limit set is empty.
    QVERIFY(w.limitsView()->limits().empty());
    // With no file the count label is hidden, so the status line is wider than in the window that
    // has one.
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("LimitsCount"))->isVisibleTo(&w));
    QVERIFY(with.window->findChild<QLabel*>(QStringLiteral("LimitsCount"))->isVisibleTo(with.window.get()));
    QVERIFY(w.statusLine()->width() > with.window->statusLine()->width());
    // No shown box changes colour, not even at record 9.
    for (int f = 0; f < kShownFieldCount; ++f)
        QCOMPARE(w.valueBox(f)->palette().color(QPalette::Base), w.boxPalette(f).color(QPalette::Base));
    // With no limits no record counts as out of limits, so F8 leaves the position at 9.
    w.findChild<QAction*>(QStringLiteral("NextOutOfLimits"))->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 9);
}

void LimitsTest::faultsInTheFileAreShownAndValidLimitsApply() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"),
              "[runtime]\nred_high = 8,5\nyellow_high = 5\n");
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    // The fault is reported as path:line, followed by the key, the raw text and a hint about the
    // decimal point.
    QCOMPARE(w.statusText(),
             conf.path() + QStringLiteral("/limits.ini:2: red_high is not a number: '8,5' (the "
                                          "decimal point is '.')"));
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    // Record 9 shows yellow and not red: yellow_high 5 still applies, while the faulty red_high is
    // dropped.
    w.goToRecord(9);
    QCOMPARE(w.limitsView()->levelShown(field("runtime")), LimitLevel::Yellow);
}

void LimitsTest::editorSavesDurablyAndTheViewFollows() {
    // conf stays empty, so no limits file is loaded. user takes the place of the configuration
    // home.
    QTemporaryDir conf, user;
    // The saved file must not land where the other window tests look.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is changed only while the window is built and is restored right after.
    // Because the save path read later still points into user, that path is fixed when the window
    // is built.
    qputenv("XDG_CONFIG_HOME", user.path().toLocal8Bit());
    WindowUnderTest t(conf.path());
    qputenv("XDG_CONFIG_HOME", savedConfig);
    MainWindow& w = *t.window;
    // No file yet: the user's configuration folder is where it goes.
    QCOMPARE(w.limitsView()->savePath(), user.path() + QStringLiteral("/orlisk-decoder/limits.ini"));
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    w.goToRecord(2);
    // Record 2 has battery_volt 2, which is in range while there are no limits.
    QCOMPARE(w.limitsView()->levelShown(field("battery_volt")), LimitLevel::None);
    // Selecting battery_volt first makes the editor open on that field, as the combo box check
    // below confirms.
    w.optionButton(field("battery_volt"))->click();

    w.findChild<QAction*>(QStringLiteral("EditLimits"))->trigger();
    auto* dialog = w.findChild<QDialog*>(QStringLiteral("LimitsDialog"));
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("LimitsField"))->currentIndex(),
             field("battery_volt"));
    auto* redLow = dialog->findChild<QLineEdit*>(QStringLiteral("red_low"));
    auto* yellowLow = dialog->findChild<QLineEdit*>(QStringLiteral("yellow_low"));
    auto* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    auto* problem = dialog->findChild<QLabel*>(QStringLiteral("LimitsProblem"));

    // A fault is shown and nothing is saved.
    redLow->setText(QStringLiteral("3,5"));
    save->click();
    QCOMPARE(problem->text(), QStringLiteral("red_low is not a number: '3,5' (the decimal point is '.')"));
    QVERIFY(!QFile::exists(w.limitsView()->savePath()));
    // A yellow_low of 1 under a red_low of 3 lies outside its red bound. The editor rejects it,
    // and again nothing is saved.
    redLow->setText(QStringLiteral("3"));
    yellowLow->setText(QStringLiteral("1"));
    save->click();
    QCOMPARE(problem->text(),
             QStringLiteral("yellow_low 1 is outside its red bound red_low 3; it is ignored"));
    QVERIFY(!QFile::exists(w.limitsView()->savePath()));

    // 4.5 lies above red_low 3, so the problem label clears and the section is written with
    // red_low before yellow_low.
    yellowLow->setText(QStringLiteral("4.5"));
    save->click();
    QCOMPARE(problem->text(), QString());
    QFile f(w.limitsView()->savePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    QVERIFY2(saved.contains("[battery_volt]\nred_low = 3\nyellow_low = 4.5\n"), saved.constData());
    // The view follows at once: record 2 is below red_low.
    QCOMPARE(w.limitsView()->levelShown(field("battery_volt")), LimitLevel::Red);
    QCOMPARE(w.valueBox(field("battery_volt"))->palette().color(QPalette::Base),
             RecordView::levelBackground(LimitLevel::Red));
    dialog->close();
}

namespace {

// Where record r is drawn on a chart, on its current axis.
double keyOf(const ChartView& chart, int record) {
    return *chart.source()->key(record, chart.axis());
}

// The main chart as bars or a line, on the record or the time axis.
void showMainChart(MainWindow& w, bool bars, bool time) {
    // The switch is clicked only when its state differs, so calling this again with the same
    // arguments leaves it alone. The click goes through the switch's own handling.
    if (w.barLineSwitch()->isChecked() != bars) w.barLineSwitch()->click();
    w.chart()->setTimeAxis(time);
}

}  // namespace

// kChartLimits sets bounds at 5.5 and 8.5, so no integer value lies on a line. Records 6 to 8 are
// then yellow and 9 and 10 red.
void LimitsTest::chartsDrawLimitsAndOutOfLimitValues() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kChartLimits);
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    fillStore(*t.state, 10);
    const int runtime = field("runtime");
    // Runtime is selected and checked for the main chart, and the chart window is set to show only
    // runtime.
    w.selectField(runtime);
    w.optionButton(runtime)->setChecked(true);
    ChartWindow* window = w.openChartWindow();
    window->setFields({runtime});

    const QColor yellowLine = limitLineColour(LimitLevel::Yellow), redLine = limitLineColour(LimitLevel::Red);
    const QColor yellowFill = limitFillColour(LimitLevel::Yellow), redFill = limitFillColour(LimitLevel::Red);
    const struct {
        const char* name;
        bool mainChart, bars, time;
    } views[] = {
        {"main bars, record axis", true, true, false},      {"main bars, time axis", true, true, true},
        {"main line, record axis", true, false, false},     {"main line, time axis", true, false, true},
        {"chart window, record axis", false, false, false}, {"chart window, time axis", false, false, true},
    };
    for (const auto& v : views) {
        // The same checks run on the main chart, as bars or as a line, and on the chart window's
        // chart, each on both axes. The value axis differs between the two charts.
        ChartView* chart = v.mainChart ? static_cast<ChartView*>(w.chart()) : window->chart();
        if (v.mainChart)
            showMainChart(w, v.bars, v.time);
        else
            chart->setTimeAxis(v.time);
        QCPAxis* values = v.mainChart ? w.chart()->yAxis : window->chart()->valueAxis(0);
        const QImage image = renderChart(*chart);
        // Maps a data point (key, value) to its pixel in the rendered image.
        auto at = [&](double key, double value) {
            return QPoint(qRound(chart->xAxis->coordToPixel(key)), qRound(values->coordToPixel(value)));
        };
        // The bounds as lines across the plot, between records 3 and 4.
        const double between = (keyOf(*chart, 3) + keyOf(*chart, 4)) / 2;
        QVERIFY2(colourNear(image, at(between, 8.5), redLine, 2), v.name);
        QVERIFY2(colourNear(image, at(between, 5.5), yellowLine, 6), v.name);
        // Records 6..8 are yellow, 9 and 10 red, the rest as they were.
        for (int r = 1; r <= 10; ++r) {
            const LimitLevel level = r > 8 ? LimitLevel::Red : r > 5 ? LimitLevel::Yellow : LimitLevel::None;
            // A bar is sampled at 0.3 of its height, inside its fill. A line is sampled at the
            // point's own value.
            const QPoint p = v.bars ? at(keyOf(*chart, r), 0.3 * r) : at(keyOf(*chart, r), r);
            const QColor c = image.pixelColor(p);
            const QByteArray what = QByteArray(v.name) + ", record " + QByteArray::number(r);
            // A record in range must show none of the four limit colours. A marked bar must show
            // its level's fill colour, and a marked point its level's line colour.
            if (level == LimitLevel::None) {
                for (const QColor& limit : {yellowLine, redLine, yellowFill, redFill})
                    QVERIFY2(c != limit, what.constData());
            } else if (v.bars) {
                QVERIFY2(c == (level == LimitLevel::Red ? redFill : yellowFill), what.constData());
            } else {
                QVERIFY2(c == (level == LimitLevel::Red ? redLine : yellowLine), what.constData());
            }
        }
    }

    // New limits show at once in both charts: red from 7 up.
    LimitSet lower = w.limitsView()->limits();
    FieldLimits l;
    l.redHigh = 6.5;
    lower.set(runtime, l);
    w.limitsView()->setLimits(lower);
    showMainChart(w, true, false);
    QCOMPARE(w.chart()->limitMarks().markedCount(LimitLevel::Red), 4);
    QCOMPARE(w.chart()->limitMarks().markedCount(LimitLevel::Yellow), 0);
    QCOMPARE(w.chart()->limitMarks().lineCount(), 1);
    QCOMPARE(window->chart()->limitMarks(0).markedCount(LimitLevel::Red), 4);
    // Record 7 sampled at height 3.5, inside its bar of height 7, shows the red fill.
    const QImage image = renderChart(*w.chart());
    QCOMPARE(image.pixelColor(QPoint(qRound(w.chart()->xAxis->coordToPixel(7)),
                                     qRound(w.chart()->yAxis->coordToPixel(3.5)))),
             redFill);
}

// red_high 2500.5 makes records 2501 to 3000 red. A positive column count means the records are
// folded into pixel columns.
void LimitsTest::barsFoldedIntoPixelColumnsAreMarkedToo() {
    // More records than pixel columns: each column is one bar of its records.
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), "[runtime]\nred_high = 2500.5\n");
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    fillStore(*t.state, 3000);
    w.selectField(field("runtime"));
    for (bool time : {false, true}) {
        showMainChart(w, true, time);
        TrendChart& chart = *w.chart();
        QVERIFY(chart.drawing().columns > 0);
        const QImage image = renderChart(chart);
        // Samples the column holding a record at half of that record's value, inside the folded
        // bar.
        auto colourAt = [&](int record) {
            return image.pixelColor(qRound(chart.xAxis->coordToPixel(keyOf(chart, record))),
                                    qRound(chart.yAxis->coordToPixel(record / 2.0)));
        };
        QVERIFY(colourAt(2900) == limitFillColour(LimitLevel::Red));
        QVERIFY(colourAt(2000) != limitFillColour(LimitLevel::Red));
        QVERIFY(chart.limitMarks().markedCount(LimitLevel::Red) > 0);
    }
}

// red_when = 0 makes the value 0 red. The flag is overwritten with r % 2, so the five even records
// 2, 4, 6, 8 and 10 are red.
void LimitsTest::aFlagRedWhenZeroShowsOnItsBaseLine() {
    // A bar of value 0 has no height to colour: a dot on the base line tells.
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), "[antenna_enabled]\nred_when = 0\n");
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    fillStore(*t.state, 10);
    const int flag = field("antenna_enabled");
    // Overwrites only the flag field of records that fillStore already filled.
    for (int r = 1; r <= 10; ++r) t.state->store.record(r).values[static_cast<std::size_t>(flag)] = r % 2;
    w.selectField(flag);
    showMainChart(w, true, false);
    const QImage image = renderChart(*w.chart());
    const QColor red = limitLineColour(LimitLevel::Red);
    for (int r = 1; r <= 10; ++r) {
        const QPoint base(qRound(w.chart()->xAxis->coordToPixel(r)),
                          qRound(w.chart()->yAxis->coordToPixel(0)));
        // The base line pixel of each record is red exactly when that record is even, which gives
        // five red marks.
        QCOMPARE(colourNear(image, base, red, 1), r % 2 == 0);
    }
    QCOMPARE(w.chart()->limitMarks().markedCount(LimitLevel::Red), 5);
}

// All three windows get the same ten records and show runtime in both charts, so any difference
// between the images comes from the limits.
void LimitsTest::chartsWithoutLimitsOfTheirFieldAreUnchanged() {
    // The same window with limits of the field shown, of another field only,
    // and with none: the first differs, the others are drawn alike.
    QTemporaryDir shown, other;
    writeFile(QDir(shown.path()), QStringLiteral("limits.ini"), kChartLimits);
    writeFile(QDir(other.path()), QStringLiteral("limits.ini"), "[battery_volt]\nred_low = 3\n");
    WindowUnderTest withShown(shown.path()), withOther(other.path()), without;
    const int runtime = field("runtime");
    for (WindowUnderTest* t : {&withShown, &withOther, &without}) {
        fillStore(*t->state, 10);
        t->window->selectField(runtime);
        t->window->openChartWindow()->setFields({runtime});
    }
    for (bool bars : {true, false}) {
        for (bool time : {false, true}) {
            std::vector<QImage> main, window;
            for (WindowUnderTest* t : {&withShown, &withOther, &without}) {
                showMainChart(*t->window, bars, time);
                main.push_back(renderChart(*t->window->chart()));
                t->window->chartWindow()->chart()->setTimeAxis(time);
                window.push_back(renderChart(*t->window->chartWindow()->chart()));
            }
            // For every mix of bars or line and record or time axis, limits of the shown field
            // change the image, and limits of another field only leave it pixel for pixel the same
            // as having no file.
            QVERIFY(main[0] != main[2]);
            QVERIFY(main[1] == main[2]);
            QVERIFY(window[0] != window[2]);
            QVERIFY(window[1] == window[2]);
        }
    }
}

namespace {

// Counts what it is handed instead of showing it.
struct CountingNotifier : AlarmNotifier {
    std::shared_ptr<QStringList> shown = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> bodies = std::make_shared<QStringList>();
    void notify(const QString& summary, const QString& body, LimitLevel) override {
        *shown << summary;
        *bodies << body;
    }
};

// The list handle is taken before the notifier is moved into the alarms, because the local
// unique_ptr is empty after the move.
std::shared_ptr<QStringList> countNotifications(LimitAlarms& alarms) {
    auto counting = std::make_unique<CountingNotifier>();
    auto shown = counting->shown;
    alarms.setNotifier(std::move(counting));
    return shown;
}

// A default record with only runtime and battery_volt set. The other fields keep whatever
// BeaconRecord gives them by default.
BeaconRecord beaconWith(double runtime, double volt) {
    BeaconRecord r;
    r.values[static_cast<std::size_t>(field("runtime"))] = runtime;
    r.values[static_cast<std::size_t>(field("battery_volt"))] = volt;
    return r;
}

}  // namespace

void LimitsTest::notificationsOncePerFieldAndLevelChange() {
    QTemporaryDir dir;
    // The same settings file is used in every round, so the notification switch carries from one
    // round to the next.
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    LimitSet limits = parseLimits(kLimits, "limits.ini").limits;
    // runtime: yellow above 5, red above 8; battery_volt: red below 3.
    const struct {
        double runtime, volt;
        QStringList more;  // the notifications this beacon adds
    } pass[] = {
        {4, 4, {}},
        {9, 4, {"runtime red"}},
        {9, 4, {}},
        {10, 4, {}},  // another red value of the same field
        {6, 4, {"runtime yellow"}},
        {9, 4, {"runtime red"}},
        {4, 4, {}},               // back in range: no notification ...
        {9, 4, {"runtime red"}},  // ... and red again is a new change
        {9, 2, {"battery_volt red"}},
        {9, 2, {}},
    };
    // The rounds run on, off, on. Each round reads the value the previous one stored with
    // setNotificationsOn(!on), and the first round gets the default, which is on.
    for (bool on : {true, false, true}) {
        UserSettings kept(settings);
        LimitAlarms alarms(kept);
        QCOMPARE(alarms.notificationsOn(), on);  // as the last one left it; on at first
        alarms.setLimits(limits);
        const auto shown = countNotifications(alarms);
        alarms.startPass();
        QStringList expected;
        // A notification comes only when a field's level changes to yellow or red. A repeated red
        // value, including 10 after 9, adds nothing. Dropping back into range adds nothing, but
        // the next red counts again. When notifications are off nothing is expected, yet levels
        // are still tracked.
        for (const auto& b : pass) {
            alarms.observe(beaconWith(b.runtime, b.volt));
            if (on) expected += b.more;
            QCOMPARE(*shown, expected);
        }
        // After beacon (9, 2) the status note lists both fields in field order. The value carries
        // its unit where the field has one, here mV for battery_volt.
        QCOMPARE(
            alarms.statusNote(),
            QStringLiteral("out of limits: runtime = 9 (red: above 8), battery_volt = 2 mV (red: below 3)"));
        // A beacon fully in range clears the note.
        alarms.observe(beaconWith(4, 4));
        QCOMPARE(alarms.statusNote(), QString());
        alarms.setNotificationsOn(!on);  // kept for the next
    }
    // A new pass starts with no levels: a value still red notifies again.
    UserSettings kept(settings);
    LimitAlarms alarms(kept);
    alarms.setNotificationsOn(true);
    alarms.setLimits(limits);
    const auto shown = countNotifications(alarms);
    // The first observe comes before any startPass. startPass then forgets the levels, so the same
    // red value notifies a second time.
    alarms.observe(beaconWith(9, 4));
    alarms.startPass();
    alarms.observe(beaconWith(9, 4));
    QCOMPARE(*shown, QStringList({"runtime red", "runtime red"}));
}

// A value of 1/256 steps reads as its box shows it (67.18, not 67.1796875),
// and each popup, which replaces the one before, names the other fields
// still out of limits.
void LimitsTest::alarmTextsShowTheValueAsItsBoxDoes() {
    // The settings file is a temporary one, so no user settings are touched.
    QTemporaryDir dir;
    UserSettings kept(dir.filePath(QStringLiteral("settings.ini")));
    LimitAlarms alarms(kept);
    alarms.setNotificationsOn(true);
    // mcu_temperature red_high 60 is added to kLimits, so two fields of one beacon turn red at
    // once.
    alarms.setLimits(
        parseLimits(std::string(kLimits) + "[mcu_temperature]\nred_high = 60\n", "limits.ini").limits);
    auto counting = std::make_unique<CountingNotifier>();
    const auto bodies = counting->bodies;
    alarms.setNotifier(std::move(counting));
    BeaconRecord r = beaconWith(9, 4);
    r.values[static_cast<std::size_t>(field("mcu_temperature"))] = 17198 / 256.0;  // 67.1796875
    alarms.startPass();
    alarms.observe(r);
    // One body per field, in field order. Each body gives the caption and the rounded value, then
    // the level line, then the other fields still out of limits.
    QCOMPARE(*bodies,
             QStringList({"Runtime: 9\nred: above 8\nAlso out of limits: mcu_temperature red",
                          "MCU Temperature: 67.18\nred: above 60\nAlso out of limits: runtime red"}));
    QCOMPARE(
        alarms.statusNote(),
        QStringLiteral("out of limits: runtime = 9 (red: above 8), mcu_temperature = 67.18 (red: above 60)"));
}

// Runs once with the counting notifier and once with the window's own notifier, which cannot reach
// a bus because initTestCase pointed the session bus at a path that does not exist.
void LimitsTest::aRedValueInALivePassIsOnTheStatusLine() {
    // Counted notifications, and the desktop's own with no bus to reach:
    // the status line tells in both.
    for (bool counted : {true, false}) {
        QTemporaryDir dir, conf;
        writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kLimits);
        // Shared with the StandInTnc script, which polls it to release its next step.
        std::atomic<int> stage{0};
        orlisk::test::StandInTnc tnc({[&](auto& c) {
            // Beacons 3, 9 and 9 arrive first. Beacon 4 is sent only after stage 1, and the script
            // ends after stage 2.
            c.send(kissBeaconFrame(3) + kissBeaconFrame(9) + kissBeaconFrame(9));
            while (stage < 1) c.wait(10);
            c.send(kissBeaconFrame(4));
            while (stage < 2) c.wait(10);
        }});
        WindowUnderTest t(conf.path());
        MainWindow& w = *t.window;
        std::shared_ptr<QStringList> shown;
        if (counted) shown = countNotifications(*w.limitsView()->alarms());
        // The Settings menu switches notifications; on unless turned off.
        auto* notify = w.findChild<QAction*>(QStringLiteral("LimitNotifications"));
        // Triggering the action twice returns notifications to on, and each toggle is passed
        // through to the alarms.
        QVERIFY(notify != nullptr && notify->isChecked());
        notify->trigger();
        QVERIFY(!w.limitsView()->alarms()->notificationsOn());
        notify->trigger();
        QVERIFY(w.limitsView()->alarms()->notificationsOn());
        ConnectChoice choice;
        // Connects to StandInTnc on the loopback address and writes the capture into the temporary
        // folder.
        choice.target.host = QStringLiteral("127.0.0.1");
        choice.target.port = tnc.port();
        choice.captureFolder = dir.path();
        w.connectToTnc(choice);
        // Waits up to 5 seconds for the three beacons. The status line then ends with runtime's
        // red note.
        QTRY_COMPARE_WITH_TIMEOUT(t.state->store.recordCount(), 3, 5000);
        QTRY_VERIFY2(w.statusText().endsWith(QStringLiteral("; out of limits: runtime = 9 (red: above 8)")),
                     qPrintable(w.statusText()));
        QVERIFY2(w.statusText().startsWith(QStringLiteral("connected to 127.0.0.1")),
                 qPrintable(w.statusText()));
        {
            // A line too narrow for it all (a laptop's) shortens the rest, never the alarm.
            StatusLine* line = w.statusLine();
            const QString alarm = QStringLiteral("; out of limits: runtime = 9 (red: above 8)");
            // The line is made only 60 pixels wider than the alarm text. The text must then show
            // an ellipsis and still end with the whole alarm.
            line->resize(line->fontMetrics().horizontalAdvance(alarm) + 60, line->height());
            const QString shown = line->text();
            QVERIFY2(shown.contains(QChar(0x2026)) && shown.endsWith(alarm), qPrintable(shown));
        }
        // Two red beacons in a row give one notification.
        if (counted) QCOMPARE(*shown, QStringList{QStringLiteral("runtime red")});
        // Releases beacon 4, whose runtime 4 is in range, so the note leaves the status line.
        stage = 1;
        QTRY_COMPARE_WITH_TIMEOUT(t.state->store.recordCount(), 4, 5000);
        QTRY_VERIFY2(!w.statusText().contains(QStringLiteral("out of limits")), qPrintable(w.statusText()));
        // Lets the script finish before the window disconnects.
        stage = 2;
        w.disconnectFromTnc();
    }
}

// A stand-in for the desktop's notification service.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Summaries of every call in order, with the hints and application name of the last one.
    QStringList summaries;
    QVariantMap lastHints;
    QString lastApp;
    // Popups currently shown, by id. A replaced id keeps only its newest summary.
    QMap<uint, QString> popups;  // what the desktop shows, by id

public slots:
    // Matches the Notify call of the freedesktop notification interface: application name, id to
    // replace, icon, summary, body, actions, hints and timeout. It returns the popup id.
    uint Notify(const QString& app, uint replaces, const QString&, const QString& summary, const QString&,
                const QStringList&, const QVariantMap& hints, int) {
        summaries << summary;
        lastHints = hints;
        lastApp = app;
        // As the freedesktop notification service does: an id that is shown is
        // replaced in place, any other asks for a new popup.
        const uint id = popups.contains(replaces) ? replaces : static_cast<uint>(summaries.size()) + 100;
        popups[id] = summary;
        return id;
    }
};

void LimitsTest::notificationsReachAStandInService() {
    // The test is skipped rather than failed where no dbus-daemon is installed.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed (Debian package dbus)");
    // A private bus, so nothing reaches the desktop of whoever runs this, and
    // with no service files, so that no real notification service is started.
    QTemporaryDir dir;
    // A session-type bus that listens on a socket in the temporary folder and uses EXTERNAL
    // authentication. The policy lets any connection send, eavesdrop and own names.
    const QString config =
        writeFile(QDir(dir.path()), QStringLiteral("bus.conf"),
                  "<busconfig><type>session</type><listen>unix:tmpdir=" + dir.path().toStdString() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                      "<allow own=\"*\"/></policy>"
                      "</busconfig>\n");
    // --nofork keeps the daemon as this process's child so that it can be terminated.
    // --print-address=1 writes its address to standard output.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    QVERIFY(daemon.waitForStarted(10000));
    // The first line the daemon prints is the bus address.
    QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 10000);
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Two named connections to the private bus: one owns the service and one is used by the
        // notifier. The names let both be closed by name at the end.
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
        QVERIFY2(service.isConnected(), qPrintable(service.lastError().message()));
        StandInNotifications stand;
        // ExportAllSlots makes the Notify slot callable over the bus.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &stand,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("client")));
        notifier.notify(QStringLiteral("runtime red"), QStringLiteral("Runtime: 9\nred: above 8"),
                        LimitLevel::Red);
        // Notifications reach the service asynchronously, so the summaries are polled for up to
        // ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(stand.summaries, QStringList{QStringLiteral("runtime red")}, 10000);
        QCOMPARE(stand.lastApp, QStringLiteral("Orlisk Telemetry Beacon Decoder"));
        // Urgency 2 (critical) is sent for red, and urgency 1 (normal) for yellow, as the later
        // check shows.
        QCOMPARE(stand.lastHints.value(QStringLiteral("urgency")).toInt(), 2);
        QVERIFY(!notifier.serviceMissing());

        // A burst, as a replayed pass gives: the service is reached again
        // (more than the first call), yet the desktop shows one popup, the newest.
        for (int i = 1; i <= 13; ++i)
            notifier.notify(QStringLiteral("change %1").arg(i), QString(), LimitLevel::Yellow);
        // After the burst of thirteen yellow changes the newest has arrived. The service was
        // reached more than once, yet each call replaced the shown popup, so only change 13
        // remains.
        QTRY_COMPARE_WITH_TIMEOUT(stand.summaries.last(), QStringLiteral("change 13"), 10000);
        QVERIFY(stand.summaries.size() > 1);
        QCOMPARE(stand.popups.values(), QStringList{QStringLiteral("change 13")});
        QCOMPARE(stand.lastHints.value(QStringLiteral("urgency")).toInt(), 1);

        // The service gone: the notification is lost quietly, once noted.
        QVERIFY(service.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
        notifier.notify(QStringLiteral("runtime yellow"), QString(), LimitLevel::Yellow);
        const qsizetype before = stand.summaries.size();
        QTRY_VERIFY_WITH_TIMEOUT(notifier.serviceMissing(), 10000);
        QCOMPARE(stand.summaries.size(), before);
    }
    // The connections are closed by name after the block has destroyed StandInNotifications, and
    // then the daemon is stopped and awaited.
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    daemon.terminate();
    QVERIFY(daemon.waitForFinished(10000));
}

// QTEST_MAIN supplies main, which builds the Qt application and runs the slots. The moc file
// included after it is needed because both Q_OBJECT classes are declared in this source file.
QTEST_MAIN(LimitsTest)
#include "tst_limits.moc"
