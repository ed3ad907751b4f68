// Load runs: files read in sorted order with the view brought up to date after
// each, the dialog's cancel and refusal, files that cannot be opened, dropped
// files and a run that refuses to start inside another.
#include <sys/stat.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "decode/decoder.h"
#include "synth.h"
#include "ui/command_line.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

// Seconds in one day, used to space the generated logs a whole day apart so each file's records
// fall on a date of their own.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kDay1 = 1781006400;  // 2026-06-09 12:00:00 UTC

// Keeps the first ten characters of the record's time text, so records are compared by their day
// rather than by their clock time.
QString dateOf(const BeaconRecord& r) {
    return QString::fromStdString(r.time.substr(0, 10));
}
// Day numbers count from 1: day(1) is kDay1's date and day(3) is the date two days later, at kDay1
// + 2 * kDay.
QString day(int n) {
    return QString::fromStdString(synth::dateTimeText(kDay1 + (n - 1) * kDay).substr(0, 10));
}
// Reads the record counter, which shows "#position / count", or stays empty until a run or a
// scroll first writes it.
QString counter(const MainWindow& w) {
    return w.findChild<QLineEdit*>("RecordCounter")->text();
}
QString frameTitle(const MainWindow& w) {
    return w.findChild<QGroupBox*>("ChartFrame")->title();
}
// Builds a 73-character file name, for example i = 7 gives "pass-007-", then 60 x's, then ".kss";
// forty of them exceed the 2048-character limit however the directory is counted.
QString longName(int i) {
    return QStringLiteral("pass-%1-").arg(i, 3, 10, QChar('0')) + QString(60, 'x') + ".kss";
}

// Sends a drag-enter event before the drop, so the window can accept the drag first; both go
// through sendEvent and are handled before this returns.
void drop(MainWindow& w, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &dropped);
}

}  // namespace

// Every slot builds its own WindowUnderTest, but slots that use dir_ share one directory, so each
// of them writes files under names of its own.
class LoadRunTest : public QObject {
    Q_OBJECT

private slots:
    void readsFilesInSortedOrder();
    void cancelAtFirstRunReadsNothing();
    void cancelChangesNothing();
    void tooManyFilesAreRefused();
    void emptyLoadLeavesNothingStale_data();
    void emptyLoadLeavesNothingStale();
    void returnedNamesAreCounted_data();
    void returnedNamesAreCounted();
    void fileThatCannotBeOpened_data();
    void fileThatCannotBeOpened();
    void droppedFilesAreReadByTheirKind();
    void commandLineFilesAreOneRun_data();
    void commandLineFilesAreOneRun();
    void runRefusesToStartInsideAnother();
    void recordLimitIsReported();

private:
    // Lives as long as the test object and is removed with it, so files written by one slot are
    // still on disk in the next.
    QTemporaryDir dir_;
};

// The chosen files are handed over unsorted and under names whose sorted order differs from the
// order they were written in.
void LoadRunTest::readsFilesInSortedOrder() {
    const QDir d(dir_.path());
    // c holds 3 records from day 3, a holds 2 from day 1 and b holds 4 from day 2: nine in all,
    // and the dates show the order they were read in.
    const QString c = writeKissLog(d, "c.kss", 3, kDay1 + 2 * kDay);
    const QString a = writeKissLog(d, "A.kss", 2, kDay1);
    const QString b = writeKissLog(d, "b.kss", 4, kDay1 + kDay);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    t.seam.answers.push_back(chosen({c, a, b}));
    QStringList statusAtPump;
    // Called each time the run lets events run; with one pump per file, this captures the status
    // shown while each file is read.
    t.seam.onPump = [&] { statusAtPump << w.statusText(); };
    // Removes any earlier dump, so the later exists() check can pass only if this run wrote the
    // file.
    QFile::remove(kDecodeDumpName);

    w.runLoad(LoadKind::KissLog);

    QCOMPARE(w.selectionList(), (QStringList{a, b, c}));
    QCOMPARE(statusAtPump, (QStringList{a, b, c}));
    QCOMPARE(t.state->store.recordCount(), 9);
    // After sorting, a, b and c give 2 records of day 1, 4 of day 2 and 3 of day 3, which are
    // stored in the order they were read.
    const QString expected[] = {day(1), day(1), day(2), day(2), day(2), day(2), day(3), day(3), day(3)};
    for (int r = 1; r <= 9; ++r) QCOMPARE(dateOf(t.state->store.record(r)), expected[r - 1]);
    // The current input is the last file the run read, not the first one chosen.
    QCOMPARE(w.currentInputPath(), c);
    // The generated files begin with the same beacons: b and c repeat frames of a and b.
    QCOMPARE(w.statusText(), c + ": 5 repeated frames");
    // After a run, field 3 is selected and its option checked, so the frame shows that field's
    // caption.
    QCOMPARE(frameTitle(w), QStringLiteral("GPS 3V3 enabled"));
    QVERIFY(w.optionButton(3)->isChecked());
    QCOMPARE(counter(w), QStringLiteral("#1 / 9"));
    QCOMPARE(w.chart()->drawing().rowCount, 9);
    QVERIFY(!w.valueBox(0)->text().isEmpty());
    QVERIFY(w.findChild<QListWidget*>("IdList")->count() > 0);
    // The ID list and its slot lines are filled row for row, so their counts must match.
    QCOMPARE(w.findChild<QListWidget*>("IdLines")->count(), w.findChild<QListWidget*>("IdList")->count());
    QVERIFY(QFile::exists(kDecodeDumpName));
    QVERIFY(t.seam.messages.isEmpty());
}

// Cancelling in the first dialog leaves the start-up state untouched: even the counter stays empty
// rather than reading "#0 / 0" as it does after a load that finds nothing.
void LoadRunTest::cancelAtFirstRunReadsNothing() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    t.seam.answers.push_back(cancelled());
    w.runLoad(LoadKind::KissLog);
    QCOMPARE(t.seam.dialogs, 1);
    // No pump shows that no file was opened at all.
    QCOMPARE(t.seam.pumps, 0);
    QCOMPARE(t.state->store.recordCount(), 0);
    QVERIFY(w.statusText().isEmpty());
    QVERIFY(counter(w).isEmpty());
    QVERIFY(frameTitle(w).isEmpty());
    QVERIFY(w.valueBox(3)->text().isEmpty());
}

void LoadRunTest::cancelChangesNothing() {
    const QDir d(dir_.path());
    const QString a = writeKissLog(d, "again-a.kss", 3, kDay1);
    const QString b = writeKissLog(d, "again-b.kss", 2, kDay1 + kDay);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    // One real selection followed by two cancels, one for each of the dialog kinds tried below.
    t.seam.answers = {chosen({b, a}), cancelled(), cancelled()};
    w.runLoad(LoadKind::KissLog);
    QCOMPARE(t.state->store.recordCount(), 5);
    // Picks a field and a record position away from the defaults, so a cancel that reset the view
    // would show up in the snapshot.
    w.optionButton(10)->click();
    w.recordScrollBar()->setValue(4);
    const QString status = w.statusText(), shown = counter(w), box = w.valueBox(0)->text();
    const int pumps = t.seam.pumps;

    // Cancel in either dialog, after KISS files: the pass stays as it was.
    for (LoadKind kind : {LoadKind::KissLog, LoadKind::SatnogsCsv}) {
        w.runLoad(kind);
        QCOMPARE(t.state->store.recordCount(), 5);
        // Sorted, again-a's 3 records of day 1 come first, so record 5 is the second of again-b's
        // day-2 records.
        QCOMPARE(dateOf(t.state->store.record(5)), day(2));
        QCOMPARE(w.selectionList(), (QStringList{a, b}));
        QCOMPARE(w.currentInputPath(), b);
        QCOMPARE(w.selectedField(), 10);
        QCOMPARE(w.recordScrollBar()->value(), 4);
        QCOMPARE(counter(w), shown);
        QCOMPARE(w.valueBox(0)->text(), box);
        QCOMPARE(w.statusText(), status);
        QCOMPARE(w.chart()->drawing().rowCount, 5);
        QCOMPARE(t.seam.pumps, pumps);  // nothing read
    }
    // One dialog for the load and one for each cancel; the cancels open their dialogs but read
    // nothing.
    QCOMPARE(t.seam.dialogs, 3);
}

void LoadRunTest::tooManyFilesAreRefused() {
    const QDir d(dir_.path());
    const QString one = writeKissLog(d, "one.kss", 2, kDay1);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    QStringList many;
    // These forty files are never created: the refusal comes before any of them is opened.
    for (int i = 0; i < 40; ++i) many << d.filePath(longName(i));
    // The answers are used in order: one file, a cancel, the over-long selection, then only the
    // first of those names.
    t.seam.answers = {chosen({one}), cancelled(), chosen(many), chosen(many.mid(0, 1))};
    w.runLoad(LoadKind::KissLog);
    QCOMPARE(t.state->store.recordCount(), 2);
    // Moves to record 2, so the value box and counter in the snapshot hold non-default texts.
    w.recordScrollBar()->setValue(2);
    // The defaulted == compares every member in turn, so a change in any shown part fails the
    // check.
    struct Shown {
        int records;
        QString value, counter, status, input;
        QStringList selection;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [&] {
        return Shown{t.state->store.recordCount(), w.valueBox(0)->text(), counter(w), w.statusText(),
                     w.currentInputPath(),         w.selectionList()};
    };
    const Shown before = shown();

    // Cancel, then too many files: both leave the loaded pass as it was.
    w.runLoad(LoadKind::KissLog);
    QVERIFY(shown() == before);
    w.runLoad(LoadKind::KissLog);
    QVERIFY(shown() == before);
    // Only the refusal shows a message; the cancel before it shows none.
    QCOMPARE(t.seam.messages.size(), 1);
    const QStringList lines = t.seam.messages[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
    QVERIFY2(lines[1].contains("2048 characters") && lines[1].contains("Open fewer files") &&
                 lines[1].contains("command line"),
             qPrintable(lines[1]));
    // The message box carries the window's title.
    QCOMPARE(t.seam.messages[0].title, w.windowTitle());

    // And the next selection loads as usual: the refusal held nothing back.
    w.runLoad(LoadKind::KissLog);
    QCOMPARE(w.selectionList(), many.mid(0, 1));
    // The chosen file does not exist, so the new load reads nothing, yet it still replaces the
    // earlier pass.
    QCOMPARE(t.state->store.recordCount(), 0);
    // A file that cannot be opened is reported in the status line only, with no further message
    // box.
    QCOMPARE(t.seam.messages.size(), 1);
}

void LoadRunTest::emptyLoadLeavesNothingStale_data() {
    QTest::addColumn<QString>("kind");
    // The status column holds only what follows the file path, and the test function adds the
    // fixed text around it.
    QTest::addColumn<QString>("status");  // after the path of the file, where there is one
    QTest::newRow("no beacon") << "no beacon"
                               << ": no frame from QY07GS";
    QTest::newRow("not a KISS log") << "not a KISS log"
                                    << ": no KISS frame (no 0xC0 byte)";
    // For this row no file is written, so empty.kss is absent when it is chosen.
    QTest::newRow("cannot be opened") << "missing"
                                      << ": could not be opened";
    QTest::newRow("a SatNOGS export") << "a SatNOGS export"
                                      << ": no KISS frame (no 0xC0 byte); the file looks like a SatNOGS CSV "
                                         "export (use File > Open SatNOGS CSV)";
}

void LoadRunTest::emptyLoadLeavesNothingStale() {
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // Each data row uses a directory of its own; in the shared dir_, an empty.kss left by an
    // earlier row would be present for the "missing" row.
    QTemporaryDir tmp;
    const QDir d(tmp.path());
    const QString good = writeKissLog(d, "good.kss", 3, kDay1);
    QString empty = d.filePath("empty.kss");
    // A single KISS frame, delimited by 0xC0 bytes, whose payload is 30 letters rather than an
    // Orlisk beacon.
    if (kind == "no beacon")  // one frame of another station
        writeFile(d, "empty.kss", std::string("\xC0\x00", 2) + std::string(30, 'A') + "\xC0");
    if (kind == "not a KISS log") writeFile(d, "empty.kss", "just some text\n");
    // A SatNOGS-style line holds no 0xC0 byte, so the KISS reader finds no frame, yet the reader
    // recognises the line's form and names the other menu item.
    if (kind == "a SatNOGS export")
        writeFile(d, "empty.kss", "2026-06-09 10:00:00|" + std::string(kSatnogsBeaconHeader) + "00\r\n");
    const QStringList chosenFiles{empty};

    WindowUnderTest t;
    MainWindow& w = *t.window;
    t.seam.answers = {chosen({good}), chosen(chosenFiles)};
    w.runLoad(LoadKind::KissLog);
    // Selects field 52 and moves to record 2, so there are shown values that the empty load must
    // clear.
    w.optionButton(52)->click();
    w.recordScrollBar()->setValue(2);
    QVERIFY(!w.valueBox(52)->text().isEmpty());
    QVERIFY(w.findChild<QListWidget*>("IdList")->count() > 0);

    w.runLoad(LoadKind::KissLog);
    QCOMPARE(t.state->store.recordCount(), 0);
    for (int i = 0; i < kShownFieldCount; ++i)
        QVERIFY2(w.valueBox(i)->text().isEmpty(), qPrintable(QString::number(i)));
    for (const char* name : {"RouteLabel", "TimeLabel", "MaskLabel"})
        QVERIFY2(w.findChild<QLabel*>(name)->text().isEmpty(), name);
    for (const char* name : {"IdList", "IdLines"}) QCOMPARE(w.findChild<QListWidget*>(name)->count(), 0);
    // An empty load writes "#0 / 0", while a cancel leaves the counter blank.
    QCOMPARE(counter(w), QStringLiteral("#0 / 0"));
    QCOMPARE(w.chart()->drawing().rowCount, 0);
    QCOMPARE(w.statusText(), "no Orlisk beacon in " + empty + status);

    // Nothing of the earlier file is written under this load's name.
    w.findChild<QAction*>("WriteTlmFile")->trigger();
    {
        QCOMPARE(w.statusText(), d.filePath("empty.tlm") + " not written: no records");
        QVERIFY(!QFile::exists(d.filePath("empty.tlm")));
        // Unlike the TLM file, the CSV is written even with no records.
        w.findChild<QAction*>("WriteCsvFile")->trigger();
        QCOMPARE(w.statusText(), d.filePath("empty_tlm.csv") + " has been written (0 records)");
        QFile csv(d.filePath("empty_tlm.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("time;Runtime;"));
        // A single newline means the file holds the header line and no record rows.
        QCOMPARE(bytes.count('\n'), 1);  // the header alone
    }
    // good.kss was loaded earlier, but no TLM file was ever written under its name.
    QVERIFY(!QFile::exists(d.filePath("good.tlm")));
}

void LoadRunTest::returnedNamesAreCounted_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("one path and its end") << QStringList{"/d/a.kss"} << qsizetype(9);
    // A single path counts its length plus one (8 + 1 = 9); several paths count the directory and
    // each name, each plus one: "/d" 2 + 1, "a.kss" 5 + 1, "bb.kss" 6 + 1.
    QTest::newRow("directory and two names") << QStringList{"/d/a.kss", "/d/bb.kss"} << qsizetype(3 + 6 + 7);
    // A directory of 47 characters and two names of 999 fill the 2048 exactly.
    const QString dirName = "/" + QString(46, 'd');
    // 47 + 1 for the directory and 999 + 1 for each name give 48 + 1000 + 1000 = 2048.
    const QStringList at{dirName + "/" + QString(999, 'a'), dirName + "/" + QString(999, 'b')};
    // One character more in the second name gives 48 + 1000 + 1001 = 2049.
    const QStringList over{dirName + "/" + QString(999, 'a'), dirName + "/" + QString(1000, 'b')};
    QTest::newRow("at the limit") << at << qsizetype(2048);
    QTest::newRow("over the limit") << over << qsizetype(2049);
}

void LoadRunTest::returnedNamesAreCounted() {
    QFETCH(QStringList, paths);
    QFETCH(qsizetype, length);
    QCOMPARE(returnedNamesLength(paths), length);
    // A length of exactly 2048 is accepted; only a longer one is refused.
    QCOMPARE(returnedNamesLength(paths) > kMaxReturnedNames, length > 2048);
}

void LoadRunTest::fileThatCannotBeOpened_data() {
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("lastRead");  // index of currentInputPath among a, b, c
    QTest::addColumn<QString>("gap");   // what stands at the second path
    // A KISS run ends at the file; a CSV run reads on. Both name it. A FIFO
    // is refused at once instead of waiting for a writer.
    for (const char* gap : {"missing", "directory", "fifo"}) {
        // KISS stops at the gap: only gap-a's 3 records, with the gap path current. CSV reads on:
        // 3 + 4 = 7, with gap-c current.
        QTest::addRow("KISS log, %s", gap) << false << 3 << 1 << QString::fromLatin1(gap);
        QTest::addRow("SatNOGS CSV, %s", gap) << true << 7 << 2 << QString::fromLatin1(gap);
    }
}

void LoadRunTest::fileThatCannotBeOpened() {
    QFETCH(bool, csv);
    QFETCH(int, records);
    QFETCH(int, lastRead);
    QFETCH(QString, gap);
    QTemporaryDir tmp;
    const QDir d(tmp.path());
    const QString ext = csv ? ".csv" : ".kss";
    // The lambda fixes writeKissLog to four arguments (elsewhere it is called with five), so that
    // both arms of the conditional share writeSatnogsCsv's function type.
    auto write = csv ? writeSatnogsCsv : [](const QDir& dir, const QString& name, int n, std::int64_t start) {
        return writeKissLog(dir, name, n, start);
    };
    // Nothing is written at gap-b's path; the rows below put a directory or a FIFO there, or leave
    // it absent.
    const QStringList paths{write(d, "gap-a" + ext, 3, kDay1), d.filePath("gap-b" + ext),
                            write(d, "gap-c" + ext, 4, kDay1 + kDay)};
    if (gap == "directory") QVERIFY(d.mkdir(QFileInfo(paths[1]).fileName()));
    // mkfifo returns 0 on success; mode 0600 gives the owner read and write access.
    if (gap == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(paths[1]).constData(), 0600), 0);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    // Chosen in reverse order; the run sorts them to gap-a, gap-b, gap-c.
    t.seam.answers.push_back(chosen({paths[2], paths[1], paths[0]}));
    w.runLoad(csv ? LoadKind::SatnogsCsv : LoadKind::KissLog);
    QCOMPARE(t.state->store.recordCount(), records);
    QCOMPARE(dateOf(t.state->store.record(1)), day(1));
    QCOMPARE(w.currentInputPath(), paths[lastRead]);
    // A CSV run reads on: gap-c repeats frames of gap-a (generated alike).
    QCOMPARE(w.statusText(), paths[1] + " could not be opened" + (csv ? ": 2 repeated frames" : ""));
    QCOMPARE(counter(w), QStringLiteral("#1 / %1").arg(records));
    // The unopened file appears only in the status line, never in a message box.
    QVERIFY(t.seam.messages.isEmpty());
}

void LoadRunTest::droppedFilesAreReadByTheirKind() {
    const QDir d(dir_.path());
    // The CSV holds 3 records of day 2 and the KISS log 2 of day 1; each is read by the reader for
    // its own kind, with no dialog.
    const QString csv = writeSatnogsCsv(d, "drop-z.csv", 3, kDay1 + kDay);
    const QString kss = writeKissLog(d, "drop-y.kss", 2, kDay1);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    // The wait pointer shows while a reader works: the CSV reader lets events
    // run once inside it, the run once before each file.
    QStringList pointer;
    t.seam.onPump = [&] {
        const QCursor* c = QGuiApplication::overrideCursor();
        pointer << (c != nullptr && c->shape() == Qt::WaitCursor ? "wait" : "default");
    };
    // The CSV is dropped first, but "drop-y" sorts before "drop-z", so the KISS log is read first.
    drop(w, {csv, kss});
    // The dropped files are read later, from the event loop, so the count is polled until it
    // arrives.
    QTRY_COMPARE(t.state->store.recordCount(), 5);
    // Traced: before drop-y the run pumps (default), before drop-z it pumps again (default), then
    // the CSV reader pumps under the wait pointer.
    QCOMPARE(pointer, (QStringList{"default", "default", "wait"}));
    // The override cursor is removed once the run ends.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(w.selectionList(), (QStringList{kss, csv}));
    QCOMPARE(dateOf(t.state->store.record(1)), day(1));
    // Record 3 is the first CSV record, right after the KISS log's two records of day 1.
    QCOMPARE(dateOf(t.state->store.record(3)), day(2));
    QCOMPARE(t.seam.dialogs, 0);
    QCOMPARE(frameTitle(w), QStringLiteral("GPS 3V3 enabled"));
}

void LoadRunTest::runRefusesToStartInsideAnother() {
    const QDir d(dir_.path());
    const QString a = writeKissLog(d, "inner-a.kss", 3, kDay1);
    const QString b = writeKissLog(d, "inner-b.kss", 2, kDay1 + kDay);
    // This file's 7 records must never reach the store; the run started inside the first one is
    // refused.
    const QString other = writeKissLog(d, "inner-other.kss", 7, kDay1);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    auto* openKiss = w.findChild<QAction*>("OpenKissfile");
    auto* openCsv = w.findChild<QAction*>("OpenSatnogsCsv");
    // Only the first answer is used: because the inner attempts are refused, no second dialog is
    // shown.
    t.seam.answers = {chosen({a, b}), chosen({other})};
    QStringList seen;
    t.seam.onPump = [&] {
        // The second pump comes before inner-b is read, while the run is still inside its
        // selection.
        if (t.seam.pumps != 2) return;  // before the second file
        seen << (openKiss->isEnabled() ? "kiss on" : "kiss off")
             << (openCsv->isEnabled() ? "csv on" : "csv off") << (w.acceptDrops() ? "drops on" : "drops off");
        openKiss->trigger();
        w.runLoad(LoadKind::SatnogsCsv);
        drop(w, {other});
        // Lets a queued drop load run now, so the later count shows that none was started.
        QCoreApplication::processEvents();
        // Scrolling and selecting work on the records read so far.
        w.optionButton(0)->click();
        seen << frameTitle(w) << counter(w);
    };
    w.runLoad(LoadKind::KissLog);

    QCOMPARE(seen, (QStringList{"kiss off", "csv off", "drops off", "Runtime", "#1 / 3"}));
    QCOMPARE(t.seam.dialogs, 1);
    // 3 + 2 from the outer run; none of other's 7 were added.
    QCOMPARE(t.state->store.recordCount(), 5);
    QCOMPARE(w.selectionList(), (QStringList{a, b}));
    // The load actions and drops are enabled again once the run finishes.
    QVERIFY(openKiss->isEnabled() && openCsv->isEnabled() && w.acceptDrops());
    QCoreApplication::processEvents();
    QCOMPARE(t.state->store.recordCount(), 5);  // the refused drop left nothing queued
}

void LoadRunTest::recordLimitIsReported() {
    const QDir d(dir_.path());
    // Three frames more than the store holds; the counter and status below show its capacity as
    // 20000.
    const QString big = writeKissLog(d, "big.kss", RecordStore::kCapacity + 3, kDay1, false);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    t.seam.answers.push_back(chosen({big}));
    w.runLoad(LoadKind::KissLog);
    QCOMPARE(t.state->store.recordCount(), RecordStore::kCapacity);
    // The status reports the frames left out beyond the capacity: 20003 - 20000 = 3.
    QCOMPARE(w.statusText(), big + ": record limit of 20000 reached, 3 beacon frames skipped");
    QCOMPARE(counter(w), QStringLiteral("#1 / 20000"));
}

void LoadRunTest::commandLineFilesAreOneRun_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("error");
    // The first argument is the program's name and is never taken as a file.
    QTest::newRow("none") << QStringList{"orlisk-decoder"} << QStringList{} << false;
    QTest::newRow("two") << QStringList{"orlisk-decoder", "b.kss", "A.CSV"} << QStringList{"b.kss", "A.CSV"}
                         << false;
    // After "--", arguments that look like options are taken as file names.
    QTest::newRow("after --") << QStringList{"orlisk-decoder", "--", "-x.kss", "--help"}
                              << QStringList{"-x.kss", "--help"} << false;
    // An unknown option fails the whole parse, and no file is kept from it.
    QTest::newRow("unknown option") << QStringList{"orlisk-decoder", "--bogus", "a.kss"} << QStringList{}
                                    << true;
}

void LoadRunTest::commandLineFilesAreOneRun() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(bool, error);
    const CommandLine cmd = parseCommandLine(arguments);
    QCOMPARE(!cmd.error.isEmpty(), error);
    if (error) {
        // The error names the option it did not know, and the usage text shows that files follow
        // the options.
        QVERIFY(cmd.error.contains("bogus"));
        QVERIFY(cmd.usage.contains("[FILE...]"));
        return;
    }
    QCOMPARE(cmd.files, files);
    // Only the two-file row goes on to load real files.
    if (files.size() != 2) return;

    // A KISS log and a SatNOGS export, each by its name, in one run once the window is up.
    const QDir d(dir_.path());
    const QStringList paths{writeKissLog(d, "cmd-b.kss", 3, kDay1),
                            writeSatnogsCsv(d, "cmd-A.CSV", 2, kDay1 + kDay)};
    WindowUnderTest t;
    loadOnceShown(*t.window, paths);
    // Nothing is read while the window is being shown; the load starts later, from the event loop.
    QCOMPARE(t.state->store.recordCount(), 0);
    QTRY_COMPARE(t.state->store.recordCount(), 5);
    // "cmd-A.CSV" sorts before "cmd-b.kss", so the SatNOGS export is read first and the KISS log
    // last.
    QCOMPARE(t.window->selectionList(), (QStringList{paths[1], paths[0]}));
    // The KISS log, read last, is the current input.
    QCOMPARE(t.window->currentInputPath(), paths[0]);
    QCOMPARE(t.seam.dialogs, 0);
}

QTEST_MAIN(LoadRunTest)
#include "tst_load_run.moc"
