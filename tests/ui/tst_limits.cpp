// The window with field limits: the level colour, tooltip and count of the
// record shown, stepping between records out of limits, the tooltips that name
// fields, and the limits editor. Without a limits file nothing changes.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "model/field_codec.h"
#include "ui/limits_view.h"
#include "ui/status_line.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

int field(const char* key) {
    return static_cast<int>(fieldByKey(key) - kBeaconFields.data());
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// fillStore gives record r the value r in every field.
constexpr const char* kLimits =
    "[runtime]\nyellow_high = 5\nred_high = 8\n"
    "[battery_volt]\nred_low = 3\n";

}  // namespace

class LimitsTest : public QObject {
    Q_OBJECT

private slots:
    void levelColourTooltipAndCount();
    void nextAndPreviousRecordOutOfLimits();
    void tooltipsNameUnitKeyAndSharedCaptions();
    void noLimitsFileChangesNothing();
    void faultsInTheFileAreShownAndValidLimitsApply();
    void editorSavesDurablyAndTheViewFollows();
};

void LimitsTest::levelColourTooltipAndCount() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kLimits);
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    const int runtime = field("runtime"), volt = field("battery_volt");
    QLabel* count = w.findChild<QLabel*>(QStringLiteral("LimitsCount"));
    QVERIFY(count != nullptr && count->isVisibleTo(&w));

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
            const QLineEdit* box = w.valueBox(f);
            const QColor base = box->palette().color(QPalette::Base);
            const QColor text = box->palette().color(QPalette::Text);
            if (level == LimitLevel::None) {
                QCOMPARE(base, w.boxPalette(f).color(QPalette::Base));
            } else {
                QCOMPARE(base, LimitsView::levelBackground(level));
                QVERIFY2(contrast(base, text) >= 4.5, qPrintable(QString::number(contrast(base, text))));
            }
            QVERIFY2(box->toolTip().startsWith(QString::fromLatin1(tip) + kBeaconFields[f].caption.data()),
                     qPrintable(box->toolTip()));
        }
        QCOMPARE(count->text(), QString::fromLatin1(s.count));
    }
    // A selected field keeps its level colour; leaving the selection keeps it too.
    w.goToRecord(9);
    w.optionButton(runtime)->click();
    QCOMPARE(w.valueBox(runtime)->palette().color(QPalette::Base),
             LimitsView::levelBackground(LimitLevel::Red));
    w.optionButton(volt)->click();
    QCOMPARE(w.valueBox(runtime)->palette().color(QPalette::Base),
             LimitsView::levelBackground(LimitLevel::Red));
    w.goToRecord(4);
    QCOMPARE(w.valueBox(runtime)->palette().color(QPalette::Base),
             w.boxPalette(runtime).color(QPalette::Base));
}

void LimitsTest::nextAndPreviousRecordOutOfLimits() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"), kLimits);
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    auto* next = w.findChild<QAction*>(QStringLiteral("MnuNextOutOfLimits"));
    auto* previous = w.findChild<QAction*>(QStringLiteral("MnuPreviousOutOfLimits"));
    QVERIFY(next != nullptr && previous != nullptr);
    QCOMPARE(next->shortcut(), QKeySequence(Qt::Key_F8));
    QCOMPARE(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));

    w.goToRecord(3);
    const int forward[] = {6, 7, 8, 9, 10};
    for (int expected : forward) {
        next->trigger();
        QCOMPARE(w.recordScrollBar()->value(), expected);
    }
    next->trigger();  // none after the last: it stays and says so
    QCOMPARE(w.recordScrollBar()->value(), 10);
    QCOMPARE(w.statusText(), QStringLiteral("no later record is out of limits"));
    w.goToRecord(6);
    previous->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 2);
    previous->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 1);
    previous->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 1);
    QCOMPARE(w.statusText(), QStringLiteral("no earlier record is out of limits"));
}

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
    QVERIFY(w.screenshotButton()->toolTip().startsWith(QStringLiteral("Screenshot")));
    QVERIFY(w.barLineSwitch()->toolTip().contains(QStringLiteral("bars")));
}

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
    QVERIFY(w.limitsView()->limits().empty());
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("LimitsCount"))->isVisibleTo(&w));
    QVERIFY(with.window->findChild<QLabel*>(QStringLiteral("LimitsCount"))->isVisibleTo(with.window.get()));
    QVERIFY(w.statusLine()->width() > with.window->statusLine()->width());
    for (int f = 0; f < kShownFieldCount; ++f)
        QCOMPARE(w.valueBox(f)->palette().color(QPalette::Base), w.boxPalette(f).color(QPalette::Base));
    w.findChild<QAction*>(QStringLiteral("MnuNextOutOfLimits"))->trigger();
    QCOMPARE(w.recordScrollBar()->value(), 9);
}

void LimitsTest::faultsInTheFileAreShownAndValidLimitsApply() {
    QTemporaryDir conf;
    writeFile(QDir(conf.path()), QStringLiteral("limits.ini"),
              "[runtime]\nred_high = 8,5\nyellow_high = 5\n");
    WindowUnderTest t(conf.path());
    MainWindow& w = *t.window;
    QCOMPARE(w.statusText(),
             conf.path() + QStringLiteral("/limits.ini:2: red_high is not a number: '8,5' (the "
                                          "decimal point is '.')"));
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    w.goToRecord(9);
    QCOMPARE(w.limitsView()->levelShown(field("runtime")), LimitLevel::Yellow);
}

void LimitsTest::editorSavesDurablyAndTheViewFollows() {
    QTemporaryDir conf, user;
    // The saved file must not land where the other window tests look.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", user.path().toLocal8Bit());
    WindowUnderTest t(conf.path());
    qputenv("XDG_CONFIG_HOME", savedConfig);
    MainWindow& w = *t.window;
    // No file yet: the user's configuration folder is where it goes.
    QCOMPARE(w.limitsView()->savePath(), user.path() + QStringLiteral("/orlisk-decoder/limits.ini"));
    fillStore(*t.state, 10);
    w.onRecordScrollChange();
    w.goToRecord(2);
    QCOMPARE(w.limitsView()->levelShown(field("battery_volt")), LimitLevel::None);
    w.optionButton(field("battery_volt"))->click();

    w.findChild<QAction*>(QStringLiteral("MnuLimits"))->trigger();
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
    redLow->setText(QStringLiteral("3"));
    yellowLow->setText(QStringLiteral("1"));
    save->click();
    QCOMPARE(problem->text(),
             QStringLiteral("yellow_low 1 is outside its red bound red_low 3; it is ignored"));
    QVERIFY(!QFile::exists(w.limitsView()->savePath()));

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
             LimitsView::levelBackground(LimitLevel::Red));
    dialog->close();
}

QTEST_MAIN(LimitsTest)
#include "tst_limits.moc"
