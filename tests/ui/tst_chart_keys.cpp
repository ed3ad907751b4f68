// Shortcut keys, Ctrl+G to a record by number or time, and the recent runs
// kept in the settings (a file of each test's own, never the user's).
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/go_to_dialog.h"
#include "ui/recent_runs.h"
#include "ui/trend_chart.h"
#include "ui/user_settings.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

// Gathers the captions of the recent-run entries in the window's recent-files menu, in menu order.
// Only actions whose object name starts with RecentRun_ count, so other actions in that menu never
// reach the comparisons below.
QStringList recentCaptions(const MainWindow& w) {
    QStringList out;
    for (QAction* a : w.recentFilesMenu()->actions())
        if (a->objectName().startsWith(QLatin1String("RecentRun_"))) out << a->text();
    return out;
}

}  // namespace

// Each private slot is a test case that QTEST_MAIN runs in declaration order; goToResolves runs
// once for each row that goToResolves_data adds.
class ChartKeysTest : public QObject {
    Q_OBJECT

private slots:
    void shortcutKeys();
    void escapeStopsARunBetweenFiles();
    void goToResolves_data();
    void goToResolves();
    void goToDialogStaysOpenOnBadInput();
    void recentRunsAreRememberedAndRunAgain();
    void recentRunsKeepEightAndSkipBadEntries();
};

void ChartKeysTest::shortcutKeys() {
    WindowUnderTest t;
    // findChild looks actions up by objectName, so a renamed action fails at QVERIFY2, which
    // prints the missing name.
    const struct {
        const char* action;
        QKeySequence keys;
    } cases[] = {
        {"OpenKissfile", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"OpenSatnogsCsv", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {"WriteCsvFile", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"WriteTlmFile", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"GoToRecord", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"StopLoading", QKeySequence(Qt::Key_Escape)},
    };
    for (const auto& c : cases) {
        auto* a = t.window->findChild<QAction*>(QLatin1String(c.action));
        QVERIFY2(a, c.action);
        QCOMPARE(a->shortcut(), c.keys);
    }
    // The key works in the window: Ctrl+O asks for files.
    t.window->show();
    // The window is shown, exposed and activated first because a key press only reaches a
    // window-level action shortcut in the active window.
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->activateWindow();
    QTest::keyClick(t.window.get(), Qt::Key_O, Qt::ControlModifier);
    // The fake seam counts file dialogs, so one dialog proves the key reached OpenKissfile.
    QCOMPARE(t.seam.dialogs, 1);
}

void ChartKeysTest::escapeStopsARunBetweenFiles() {
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QStringList files = {writeKissLog(d, "a.kss", 3, 1781000000),
                               writeKissLog(d, "b.kss", 4, 1781000000),
                               writeKissLog(d, "c.kss", 5, 1781000000)};
    WindowUnderTest t;
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QAction* stop = t.window->findChild<QAction*>("StopLoading");
    QVERIFY(stop);
    // Esc outside a run does nothing to the next one.
    stop->trigger();
    // Pressed while the run lets events run after the first file.
    bool pressed = false;
    // The seam calls onPump each time the load lets events run. Exactly 3 records means a.kss is
    // in and b.kss is not, and the pressed flag makes the stop fire only once.
    t.seam.onPump = [&] {
        if (!pressed && t.state->store.recordCount() == 3) {
            pressed = true;
            stop->trigger();
        }
    };
    t.seam.answers.push_back(chosen(files));
    t.window->findChild<QAction*>("OpenKissfile")->trigger();
    QVERIFY(pressed);
    QCOMPARE(t.state->store.recordCount(), 3);  // a.kss kept, b.kss and c.kss not read
    // Three files were chosen and one was read: "1 of 3", with a.kss's 3 records kept.
    QCOMPARE(t.window->statusText(), QStringLiteral("Loading stopped after 1 of 3 files: 3 records kept"));
    // The value boxes still show a record from the kept file.
    QCOMPARE(t.window->valueBox(3)->text().isEmpty(), false);
    QVERIFY(!t.window->loadRunning());
    // The next run reads everything again.
    t.seam.onPump = nullptr;
    t.seam.answers.push_back(chosen(files));
    t.window->findChild<QAction*>("OpenKissfile")->trigger();
    // 3 + 4 + 5 = 12, so the earlier stop does not carry into this run, and the new run replaces
    // the store rather than adding to the 3 records already there.
    QCOMPARE(t.state->store.recordCount(), 12);
}

void ChartKeysTest::goToResolves_data() {
    // The columns are the typed text, the record currently shown, the record expected (0 when
    // resolving fails), and a fragment that the error must contain.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("error");
    // fillStore: record r at 2026-06-09 10:00:00 plus r seconds.
    QTest::newRow("number") << "17" << 1 << 17 << "";
    QTest::newRow("with # and spaces") << "  #250 " << 1 << 250 << "";
    QTest::newRow("last") << "300" << 1 << 300 << "";
    QTest::newRow("zero") << "0" << 1 << 0 << "There is no record 0";
    QTest::newRow("past the end") << "301" << 1 << 0 << "There is no record 301";
    // 10:01:40 is 100 seconds after 10:00:00, so it resolves to record 100. Likewise 10:02 is 120
    // seconds, and 10:03:00 is 180.
    QTest::newRow("date and time") << "2026-06-09 10:01:40" << 1 << 100 << "";
    QTest::newRow("with UTC") << "2026-06-09 10:01:40 utc" << 1 << 100 << "";
    QTest::newRow("minutes only") << "2026-06-09 10:02" << 1 << 120 << "";
    QTest::newRow("time of day") << "10:03:00" << 5 << 180 << "";
    // A time outside the store resolves to the nearest record instead of failing: record 1 before
    // the start, record 300 after the end.
    QTest::newRow("before the first: nearest") << "2026-06-08 23:00:00" << 1 << 1 << "";
    QTest::newRow("after the last: nearest") << "2027-01-01 00:00:00" << 1 << 300 << "";
    QTest::newRow("impossible date") << "2026-02-30 10:00:00" << 1 << 0 << "is not a valid time";
    QTest::newRow("words") << "yesterday" << 1 << 0 << "Enter a record number from 1 to 300";
    QTest::newRow("empty") << "" << 1 << 0 << "Enter a record number";
}

void ChartKeysTest::goToResolves() {
    QFETCH(QString, text);
    QFETCH(int, shown);
    QFETCH(int, record);
    QFETCH(QString, error);
    AppState state;
    fillStore(state, 300);
    StoreChartSource source(state.store);
    const GoToResult r = resolveGoTo(text, source, shown);
    QCOMPARE(r.record, record);
    // Errors are matched with contains, so a row needs only the distinctive part of the message.
    if (error.isEmpty())
        QVERIFY(r.error.isEmpty());
    else
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
}

void ChartKeysTest::goToDialogStaysOpenOnBadInput() {
    AppState state;
    fillStore(state, 10);
    // Record 4's time becomes an empty time carrying only the zone, so it has no place in time.
    state.store.record(4).time = " UTC";
    StoreChartSource source(state.store);
    GoToDialog d(source, 1);
    d.show();
    d.input()->setText(QStringLiteral("11"));
    // Record 11 is one past the end of a 10-record store. The dialog refuses it and stays open
    // with its error label showing.
    d.tryAccept();
    QVERIFY(d.isVisible());
    QVERIFY(d.errorLabel()->isVisibleTo(&d));
    QVERIFY(d.errorLabel()->text().contains(QStringLiteral("1 to 10")));
    d.input()->setText(QStringLiteral("2026-06-09 10:00:04"));  // record 4 has no time: 3 and 5 are as near
    d.tryAccept();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // With records 3 and 5 equally near 10:00:04, the earlier record wins the tie.
    QCOMPARE(d.record(), 3);

    // An empty store has nothing to go to.
    AppState empty;
    StoreChartSource none(empty.store);
    QVERIFY(resolveGoTo(QStringLiteral("1"), none, 1).error.contains(QStringLiteral("No records")));
    // And the window takes the record as the scroll bar would.
    WindowUnderTest t;
    fillStore(*t.state, 40);
    // Field 0 holds r for record r, so value box 0 reads the record number.
    t.window->optionButton(0)->click();
    t.window->goToRecord(33);
    QCOMPARE(t.window->recordScrollBar()->value(), 33);
    QCOMPARE(t.window->valueBox(0)->text(), QStringLiteral("33"));
    QCOMPARE(t.window->chart()->markerKey(), 33.0);
    t.window->goToRecord(41);  // not there: nothing moves
    QCOMPARE(t.window->recordScrollBar()->value(), 33);
}

void ChartKeysTest::recentRunsAreRememberedAndRunAgain() {
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString a = writeKissLog(d, "a.kss", 3, 1781000000);
    const QString b = writeKissLog(d, "b.kss", 2, 1781000000);
    const QString csv = writeSatnogsCsv(d, "c.csv", 4, 1781000000);
    const QString settings = d.filePath("settings.ini");
    {
        AppState state;
        FakeSeam seam;
        MainWindow w(state, seam, WindowOptions{d.filePath("no-conf"), settings});
        QCOMPARE(recentCaptions(w), QStringList());
        // The answers are queued in the order the dialogs will ask. Files chosen as b, a are
        // remembered as a, b (see below), so a run keeps its files sorted.
        seam.answers.push_back(chosen({b, a}));
        w.findChild<QAction*>("OpenKissfile")->trigger();
        seam.answers.push_back(chosen({csv}));
        w.findChild<QAction*>("OpenSatnogsCsv")->trigger();
        // Captions are numbered from 1, newest first, with & making the number the menu mnemonic.
        // A run of several files names its first file and counts the rest.
        QCOMPARE(recentCaptions(w),
                 (QStringList{"&1 c.csv (SatNOGS CSV)", "&2 a.kss and 1 more (Kissfile)"}));
        // A cancelled dialog reads the selection again but is no new run.
        w.findChild<QAction*>("OpenKissfile")->trigger();
        QCOMPARE(recentCaptions(w).size(), 2);
    }
    // Remembered in the settings file, read by the next window.
    AppState state;
    FakeSeam seam;
    MainWindow w(state, seam, WindowOptions{d.filePath("no-conf"), settings});
    // Index 1 is the older Kissfile run, because the SatNOGS run was added after it.
    QCOMPARE(w.recentRuns().runs().size(), 2);
    QCOMPARE(w.recentRuns().runs()[1].files, (QStringList{a, b}));
    QCOMPARE(w.recentRuns().runs()[1].kind, std::optional<LoadKind>(LoadKind::KissLog));
    // Choosing one runs it again, with its kind, and moves it to the top.
    w.recentFilesMenu()->findChild<QAction*>("RecentRun_1")->trigger();
    // Choosing an entry rebuilds the menu. The old actions are only deleted later, so this flush
    // keeps findChild from meeting two entries with the same name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the menu's old items
    // Running the remembered Kissfile run again reads a.kss and b.kss: 3 + 2 = 5 records, with no
    // dialog opened.
    QCOMPARE(state.store.recordCount(), 5);
    QCOMPARE(w.selectionList(), (QStringList{a, b}));
    QCOMPARE(seam.dialogs, 0);
    QCOMPARE(recentCaptions(w).front(), QStringLiteral("&1 a.kss and 1 more (Kissfile)"));
    // Its files as the tooltip.
    QCOMPARE(w.recentFilesMenu()->findChild<QAction*>("RecentRun_0")->toolTip(), a + "\n" + b);
}

void ChartKeysTest::recentRunsKeepEightAndSkipBadEntries() {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        // The settings are written directly, and the scope closes the QSettings so that the file
        // is complete before UserSettings reads it.
        QSettings s(file, QSettings::IniFormat);
        s.beginWriteArray("recentRuns");
        // Entry 1 has an unknown kind and entry 2 an empty file list, and both are dropped. The
        // entry marked byName is kept with no kind, so its caption gets no kind suffix.
        const char* kinds[] = {"kiss", "martian", "satnogs", "byName"};
        const QStringList files[] = {{"/x/one.kss"}, {"/x/two.kss"}, {}, {"/x/four.kss", "/x/f&ve.csv"}};
        for (int i = 0; i < 4; ++i) {
            s.setArrayIndex(i);
            s.setValue("kind", kinds[i]);
            s.setValue("files", files[i]);
        }
        s.endArray();
    }
    UserSettings settings(file);
    RecentRuns runs(settings);
    QCOMPARE(runs.runs().size(), 2);  // an unknown kind and an empty list are dropped
    QCOMPARE(runs.runs()[1].kind, std::nullopt);
    QCOMPARE(RecentRuns::caption(2, runs.runs()[1]), QStringLiteral("&2 four.kss and 1 more"));
    // A literal & in a file name is doubled so that it shows as text instead of marking a
    // mnemonic.
    QCOMPARE(RecentRuns::caption(3, {LoadKind::KissLog, {"/x/r&d.kss"}}),
             QStringLiteral("&3 r&&d.kss (Kissfile)"));

    // Ten runs are added on top of the two read from the file. Only the newest kMaxRuns survive:
    // run9 down to run2, pushing out run0, run1 and both older entries.
    for (int i = 0; i < 10; ++i) runs.add({LoadKind::KissLog, {QStringLiteral("/x/run%1.kss").arg(i)}});
    QCOMPARE(runs.runs().size(), RecentRuns::kMaxRuns);
    QCOMPARE(runs.runs().front().files, QStringList{"/x/run9.kss"});
    QCOMPARE(runs.runs().back().files, QStringList{"/x/run2.kss"});
    // The same run again moves up; it does not appear twice.
    runs.add({LoadKind::KissLog, {"/x/run5.kss"}});
    QCOMPARE(runs.runs().size(), RecentRuns::kMaxRuns);
    QCOMPARE(runs.runs().front().files, QStringList{"/x/run5.kss"});
    // A fresh RecentRuns built on the same settings sees the same list, so each add is saved at
    // once. Clearing is saved the same way.
    QCOMPARE(RecentRuns(settings).runs(), runs.runs());
    runs.clear();
    QCOMPARE(RecentRuns(settings).runs().size(), 0);
}

// QTEST_MAIN creates the application object that the widgets need and runs the slots. The moc
// include compiles Q_OBJECT for a class declared in a .cpp file.
QTEST_MAIN(ChartKeysTest)
#include "tst_chart_keys.moc"
