// The main window: its state at start-up, the one field selection over three
// frames, and paging through the records.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>

#include "ui/about_window.h"
#include "ui/house_palette.h"
#include "ui/trend_chart.h"
#include "ui/twips.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

// Background of every value box before any field has been selected.
const QColor kStartGrey(240, 240, 240);
// The selected field's box: blue, never a limit level's yellow.
const QColor kSelected(214, 232, 255);
// Background of every box other than the selected one once a selection exists.
const QColor kWhite(255, 255, 255);

// Reads the Base role, which a line edit uses for its field background.
QColor boxColour(const MainWindow& w, int field) {
    return w.valueBox(field)->palette().color(QPalette::Base);
}

QString frameTitle(const MainWindow& w) {
    return w.findChild<QGroupBox*>("ChartFrame")->title();
}
// Tries a line edit first and falls back to a label, so one helper reads the counter and status
// line as well as the labels.
QString text(const MainWindow& w, const char* name) {
    if (auto* e = w.findChild<QLineEdit*>(name)) return e->text();
    return w.findChild<QLabel*>(name)->text();
}

// Counts checked options over all fields in all three frames, so a result of 1 proves a single
// selection across them.
int checkedOptions(const MainWindow& w) {
    int n = 0;
    for (int i = 0; i < kShownFieldCount; ++i) n += w.optionButton(i)->isChecked() ? 1 : 0;
    return n;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsEmptyOnTheSecondTab();
    void layoutFollowsTheTwipsGrid();
    void menusCarryTheirNames();
    void aboutWindowIsModelessAndSingle();
    void selectionIsOneAcrossTheThreeFrames();
    void selectingBeforeAnyLoadShowsTheEmptySlot();
    void scrollingShowsEachRecord();
    void scrollBarAnswersTheKeyboard();
    void loweredMaximumMovesThePosition();
    void idListsScrollTogether();
};

void MainWindowTest::startsEmptyOnTheSecondTab() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Orlisk Telemetry Beacon Decoder"));
    // Laid out at its least size; it may grow and be maximised.
    QCOMPARE(w.minimumSize(), w.size());
    QVERIFY(w.maximumSize().width() > w.width() && w.maximumSize().height() > w.height());
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);

    auto* tabs = w.findChild<QTabWidget*>("FieldTabs");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Orlisk Status"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("EPS/ADCS"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Mask/Telemetry"));
    // Index 1 is the second tab, "EPS/ADCS".
    QCOMPARE(tabs->currentIndex(), 1);

    for (int i = 0; i < kShownFieldCount; ++i) {
        QVERIFY(w.valueBox(i)->text().isEmpty());
        QVERIFY(w.valueBox(i)->isReadOnly());
        QCOMPARE(boxColour(w, i), kStartGrey);
        QCOMPARE(w.optionButton(i)->text(), QString::fromStdString(t.state->catalogue.caption(i)));
        QCOMPARE(w.unitLabel(i)->text(), QString::fromStdString(t.state->catalogue.unit(i)));
    }
    QCOMPARE(checkedOptions(w), 0);
    // With no option checked, the selected field still reads 0.
    QCOMPARE(t.window->selectedField(), 0);
    QCOMPARE(t.state->store.recordCount(), 0);
    QVERIFY(frameTitle(w).isEmpty());
    for (const char* name : {"RecordCounter", "StatusLine", "RouteLabel", "TimeLabel", "MaskLabel"})
        QVERIFY2(text(w, name).isEmpty(), name);
    QCOMPARE(w.findChild<QLabel*>("MaskCaption")->text(), QStringLiteral("mask:"));
    QVERIFY(w.findChild<QListWidget*>("IdList")->count() == 0);
    QVERIFY(w.findChild<QListWidget*>("SelectionList")->isHidden());
    QVERIFY(w.barLineSwitch()->isChecked());
    QCOMPARE(w.barLineSwitch()->text(), QStringLiteral("B"));
    QCOMPARE(w.screenshotButton()->text(), QStringLiteral("S"));
    QCOMPARE(w.chart()->toolTip(), QStringLiteral("graphical value"));
    // The scroll bar starts at position 1 even when no records are loaded.
    QCOMPARE(w.recordScrollBar()->minimum(), 1);
    QCOMPARE(w.recordScrollBar()->value(), 1);
    QVERIFY(w.statusLine()->isReadOnly());
    // Grey, yet dark enough to read on the form.
    QCOMPARE(w.statusLine()->palette().color(QPalette::Text), houseColours().secondaryText);
    QCOMPARE(w.findChild<QLabel*>("RouteLabel")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    // QFontInfo describes the font actually matched, not just the one requested, so this checks
    // that a fixed-pitch font was really found.
    QVERIFY(QFontInfo(w.findChild<QListWidget*>("IdLines")->font()).fixedPitch());
}

void MainWindowTest::layoutFollowsTheTwipsGrid() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    const Twips& tw = w.twips();
    // Each expected geometry is given in twips, and tw converts it to pixels the same way the
    // window does.
    QCOMPARE(w.centralWidget()->size(), tw.size(10530, 10170));
    QCOMPARE(w.findChild<QTabWidget*>("FieldTabs")->geometry(), tw.rect(120, 120, 10335, 5295));
    QCOMPARE(w.findChild<QGroupBox*>("ChartFrame")->geometry(), tw.rect(120, 5520, 10335, 4095));
    QCOMPARE(w.recordScrollBar()->geometry(), tw.rect(9120, 9720, 1335, 375));
    // Rows of three: field 7 of "Status" is row 2, column 1; field 53 the
    // second of "EPS"'s first row; field 78 row 4, column 2 of "ADCS".
    QCOMPARE(w.optionButton(7)->parentWidget()->objectName(), QStringLiteral("StatusFrame"));
    // Field 7, row 2 and column 1 counted from 0, sits one column pitch of 3360 twips to the right
    // and two rows of 240 twips below the first row at 360.
    QCOMPARE(w.optionButton(7)->pos(), tw.rect(120 + 3360, 360 + 2 * 240, 1, 1).topLeft());
    QCOMPARE(w.valueBox(7)->geometry(), tw.rect(2040 + 3360, 360 + 2 * 240, 735, 285));
    QCOMPARE(w.optionButton(53)->parentWidget()->objectName(), QStringLiteral("EpsFrame"));
    // EPS rows start at 240, not at 360 as in the Status frame; field 53 is one column right.
    QCOMPARE(w.valueBox(53)->geometry(), tw.rect(2040 + 3360, 240, 735, 285));
    QCOMPARE(w.optionButton(78)->parentWidget()->objectName(), QStringLiteral("AdcsFrame"));
    // 6720 is two column pitches and 4 * 240 is four rows down.
    QCOMPARE(w.valueBox(78)->geometry(), tw.rect(2040 + 6720, 240 + 4 * 240, 735, 285));
    QCOMPARE(w.unitLabel(52)->pos(), tw.rect(2880, 240, 1, 1).topLeft());
    // Only a lower bound is checked for this unit label's width.
    QVERIFY(w.unitLabel(76)->width() >= tw(495));
}

void MainWindowTest::menusCarryTheirNames() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    auto* file = w.findChild<QMenu*>("FileMenu");
    auto* tlm = w.findChild<QMenu*>("TlmFileMenu");
    QVERIFY(file && tlm);
    QCOMPARE(file->title(), QStringLiteral("File"));
    QCOMPARE(tlm->title(), QStringLiteral("TLM File"));
    // The two load items first, Exit last; the recent runs, the archive's and
    // the live pass's items between.
    QList<QAction*> items;
    // Separators are skipped, so the indices below count only real items.
    for (QAction* a : file->actions())
        if (!a->isSeparator()) items << a;
    QVERIFY(items.size() >= 5);
    QCOMPARE(items[0]->objectName(), QStringLiteral("OpenKissfile"));
    QCOMPARE(items[0]->text(), QStringLiteral("Open Kissfile"));
    QCOMPARE(items[1]->objectName(), QStringLiteral("OpenSatnogsCsv"));
    QCOMPARE(items[1]->text(), QStringLiteral("Open SatNOGS CSV"));
    // "Recent files" must be a submenu, not a plain command.
    const auto recent = std::find_if(items.begin(), items.end(), [](QAction* a) {
        return a->text() == QStringLiteral("Recent files") && a->menu() != nullptr;
    });
    QVERIFY(recent != items.end());
    const auto has = [&items](const QString& text) {
        return std::any_of(items.begin(), items.end(), [&text](QAction* a) { return a->text() == text; });
    };
    QVERIFY(has(QStringLiteral("Connect to TNC...")));
    QVERIFY(has(QStringLiteral("Disconnect")));
    QCOMPARE(items.last()->objectName(), QStringLiteral("Exit"));
    QCOMPARE(items.last()->text(), QStringLiteral("Exit"));
    // The TLM menu is not filtered, so its first two actions must themselves be the two write
    // commands.
    QCOMPARE(tlm->actions().at(0)->objectName(), QStringLiteral("WriteCsvFile"));
    QCOMPARE(tlm->actions().at(0)->text(), QStringLiteral("Write CSV File"));
    QCOMPARE(tlm->actions().at(1)->objectName(), QStringLiteral("WriteTlmFile"));
    QCOMPARE(tlm->actions().at(1)->text(), QStringLiteral("Write TLM File"));
    // "Info" is a command on the menu bar itself, not a menu.
    auto* info = w.findChild<QAction*>("Info");
    QVERIFY(info);
    QCOMPARE(info->text(), QStringLiteral("Info"));
    QVERIFY(info->menu() == nullptr);
    QVERIFY(w.menuBar()->actions().contains(info));
}

void MainWindowTest::aboutWindowIsModelessAndSingle() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    // Shows and exposes the window, because activating the About window and sending it keys need
    // real windows.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.findChild<QAction*>("Info")->trigger();
    QList<AboutWindow*> about;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<AboutWindow*>(top); a && a->isVisible()) about << a;
    QCOMPARE(about.size(), 1);
    QCOMPARE(about[0]->objectName(), QStringLiteral("Info"));
    QCOMPARE(about[0]->windowTitle(), QStringLiteral("Info"));
    QVERIFY(!about[0]->isModal());
    // Adjacent string literals join the version macro between "Version " and four spaces and an
    // opening bracket.
    QVERIFY(AboutWindow::versionLine().startsWith(QStringLiteral("Version " ORLISK_VERSION "    (")));
    // A second trigger brings back the open window instead of opening another, so only one is
    // found visible.
    w.findChild<QAction*>("Info")->trigger();
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += qobject_cast<AboutWindow*>(top) && top->isVisible();
    QCOMPARE(shown, 1);
    // The main window goes on working while it is open.
    w.optionButton(52)->click();
    QCOMPARE(frameTitle(w), QStringLiteral("5V ADCS Curr (mA)"));

    // Esc closes it, and so does its Close button.
    QPointer<AboutWindow> open = about[0];
    open->activateWindow();
    // Waits until the window is active, so the Escape key reaches it.
    QVERIFY(QTest::qWaitForWindowActive(open.data()));
    QTest::keyClick(open.data(), Qt::Key_Escape);
    QTRY_VERIFY(open == nullptr || !open->isVisible());
    w.findChild<QAction*>("Info")->trigger();
    // Searches again, because the earlier window may have been deleted.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<AboutWindow*>(top); a && a->isVisible()) open = a;
    QVERIFY(open != nullptr && open->isVisible());
    open->findChild<QPushButton*>("CloseButton")->click();
    QTRY_VERIFY(open == nullptr || !open->isVisible());
}

void MainWindowTest::selectionIsOneAcrossTheThreeFrames() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    // Fills five records and brings the view up to date with them before any selection.
    fillStore(*t.state, 5);
    w.onRecordScrollChange();

    const struct {
        int field;
        const char* title;
    } steps[] = {{52, "5V ADCS Curr (mA)"},
                 {3, "GPS 3V3 enabled"},
                 {90, "Sun Centr Y (deg)"},
                 {90, "Sun Centr Y (deg)"}};
    for (const auto& s : steps) {
        w.optionButton(s.field)->click();
        QCOMPARE(frameTitle(w), QString::fromLatin1(s.title));
        QCOMPARE(t.window->selectedField(), s.field);
        QVERIFY(w.optionButton(s.field)->isChecked());
        QCOMPARE(checkedOptions(w), 1);
        for (int i = 0; i < kShownFieldCount; ++i)
            QCOMPARE(boxColour(w, i), i == s.field ? kSelected : kWhite);
        QCOMPARE(w.chart()->drawing().rowCount, 5);
    }

    // The program's own selection unchecks the others without checking its
    // field; the load run checks it after.
    w.selectField(64);
    QCOMPARE(checkedOptions(w), 0);
    QCOMPARE(frameTitle(w), QStringLiteral("Roll Angle (deg)"));
}

void MainWindowTest::selectingBeforeAnyLoadShowsTheEmptySlot() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    w.optionButton(0)->click();
    // With no records, each box shows its field's empty value in the field's own form: "0",
    // "False" or "0.00".
    QCOMPARE(w.valueBox(0)->text(), QStringLiteral("0"));
    QCOMPARE(w.valueBox(1)->text(), QStringLiteral("False"));
    QCOMPARE(w.valueBox(33)->text(), QStringLiteral("0.00"));
    QCOMPARE(w.valueBox(61)->text(), QStringLiteral("0"));
    for (const char* name : {"RouteLabel", "TimeLabel", "MaskLabel", "RecordCounter"})
        QVERIFY2(text(w, name).isEmpty(), name);
    QCOMPARE(w.chart()->drawing().rowCount, 0);
    QVERIFY(w.chart()->drawing().automaticLabels);
}

void MainWindowTest::scrollingShowsEachRecord() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    fillStore(*t.state, 340);
    w.optionButton(61)->click();
    w.onRecordScrollChange();
    QCOMPARE(text(w, "RecordCounter"), QStringLiteral("#1 / 340"));
    // Keeps the chart's drawing so the check after scrolling can show it was not replaced.
    const TrendChart::Drawing before = w.chart()->drawing();

    w.recordScrollBar()->setValue(340);
    QCOMPARE(text(w, "RecordCounter"), QStringLiteral("#340 / 340"));
    QCOMPARE(w.recordScrollBar()->maximum(), 340);
    QCOMPARE(w.valueBox(61)->text(), QStringLiteral("340"));
    QCOMPARE(w.valueBox(5)->text(), QStringLiteral("True"));
    QCOMPARE(w.valueBox(33)->text(), QStringLiteral("340.00"));
    QCOMPARE(text(w, "TimeLabel"), QString::fromStdString(t.state->store.record(340).time));
    QCOMPARE(text(w, "RouteLabel"), QStringLiteral("QX4TLM -> QY07GS"));
    // Each mask byte is written as two hex digits followed by a space, so the text ends with a
    // space.
    QCOMPARE(text(w, "MaskLabel"), QStringLiteral("70 06 A8 25 18 00 40 00 00 00 "));

    // Selection, highlight, title and chart stay as they were.
    QCOMPARE(t.window->selectedField(), 61);
    QCOMPARE(boxColour(w, 61), kSelected);
    QCOMPARE(frameTitle(w), QStringLiteral("Battery Volt (mV)"));
    QCOMPARE(w.chart()->drawing().rowCount, before.rowCount);
}

void MainWindowTest::scrollBarAnswersTheKeyboard() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    fillStore(*t.state, 340);
    w.onRecordScrollChange();
    QScrollBar* bar = w.recordScrollBar();
    // The Tab-focus bit lets the keyboard reach the scroll bar.
    QCOMPARE(bar->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    const struct {
        Qt::Key key;
        const char* counter;
    } keys[] = {{Qt::Key_End, "#340 / 340"}, {Qt::Key_Left, "#339 / 340"}, {Qt::Key_PageUp, "#329 / 340"},
                {Qt::Key_Home, "#1 / 340"},  {Qt::Key_Right, "#2 / 340"},  {Qt::Key_PageDown, "#12 / 340"}};
    for (const auto& k : keys) {
        QTest::keyClick(bar, k.key);
        QCOMPARE(text(w, "RecordCounter"), QString::fromLatin1(k.counter));
    }
    QCOMPARE(w.valueBox(0)->text(), QStringLiteral("12"));
}

void MainWindowTest::loweredMaximumMovesThePosition() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    fillStore(*t.state, 340);
    w.onRecordScrollChange();
    w.recordScrollBar()->setValue(300);
    // Shrinks the store under the view while the position is at 300.
    t.state->store.resize(100);
    w.onRecordScrollChange();
    // With the maximum lowered to 100, position 300 moves to 100 and that record is shown.
    QCOMPARE(text(w, "RecordCounter"), QStringLiteral("#100 / 100"));
    QCOMPARE(w.valueBox(0)->text(), QStringLiteral("100"));

    // An empty store only lowers the maximum: counter and boxes keep their texts.
    t.state->store.resize(0);
    w.onRecordScrollChange();
    QCOMPARE(text(w, "RecordCounter"), QStringLiteral("#100 / 100"));
    QCOMPARE(w.valueBox(0)->text(), QStringLiteral("100"));
    // Only the scroll position changes, ending at 1.
    QCOMPARE(w.recordScrollBar()->value(), 1);
}

void MainWindowTest::idListsScrollTogether() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    auto* ids = w.findChild<QListWidget*>("IdList");
    auto* lines = w.findChild<QListWidget*>("IdLines");
    // 200 rows, more than the lists can show at once, so both must scroll.
    for (int i = 0; i < 200; ++i) {
        ids->addItem(QString::number(100 + i));
        lines->addItem(QStringLiteral("slot line of ID %1").arg(100 + i));
    }
    // Opens the third tab, "Mask/Telemetry", so the lists are laid out and indexAt can find their
    // rows.
    w.findChild<QTabWidget*>("FieldTabs")->setCurrentIndex(2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Row for row, side by side, whichever list is scrolled.
    auto levelAt = [&](int row) {
        return ids->indexAt(QPoint(2, 2)).row() == row && lines->indexAt(QPoint(2, 2)).row() == row;
    };
    lines->verticalScrollBar()->setValue(150);
    QVERIFY(levelAt(150));
    ids->verticalScrollBar()->setValue(40);
    QVERIFY(levelAt(40));
    lines->scrollToBottom();
    QCOMPARE(ids->verticalScrollBar()->value(), lines->verticalScrollBar()->value());
    // At the bottom, the last rows line up to the pixel, not only the scroll values.
    QCOMPARE(ids->visualItemRect(ids->item(199)).top(), lines->visualItemRect(lines->item(199)).top());
    ids->setCurrentRow(7);
    // Choosing a row in the ID list chooses the same row in the line list.
    QCOMPARE(lines->currentRow(), 7);
    QVERIFY(!ids->verticalScrollBar()->isVisible());  // the line list's bar serves both
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
