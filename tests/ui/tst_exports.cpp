// The window's exports: "Write CSV File", "Write TLM File" and the screenshot
// button, with their names, status texts and failures, and the converter
// started without a shell.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "export/exports.h"
#include "ui/screenshot.h"
#include "ui/status_line.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

QString status(const MainWindow& w) {
    return w.statusText();
}
// Looks the action up by its object name, so the name must match one of the window's QAction
// object names; findChild returns null for any other name.
void trigger(MainWindow& w, const char* name) {
    w.findChild<QAction*>(name)->trigger();
}

// A file that cannot be opened reads as an empty array, so a missing export fails at the
// comparison that follows rather than here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Splits the report into lines and requires that every line ends in CR LF: "a\r\nb\r\n" splits
// into "a\r", "b\r" and "", the empty last piece is dropped, and each CR is chopped off to give
// "a" and "b". A line without CR stops the whole run through qFatal.
QList<QByteArray> reportLines(const QString& path) {
    QList<QByteArray> lines = readAll(path).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    for (QByteArray& l : lines) {
        if (!l.endsWith('\r')) qFatal("report line without CR LF");
        l.chop(1);
    }
    return lines;
}

void setInput(WindowUnderTest& t, const QString& path) {
    // Sets the input path straight in the state without going through the open dialog; encodeName
    // gives the path in the local file-name encoding the core expects.
    t.state->load.currentInputPath = QFile::encodeName(path).toStdString();
}

// Swaps PATH for the test and puts it back.
struct PathSwap {
    // Keeps the old PATH and puts it back in the destructor, so it is restored even when a QVERIFY
    // leaves the test early.
    explicit PathSwap(const QString& path) : saved(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathSwap() { qputenv("PATH", saved); }
    QByteArray saved;
};

// A stand-in converter that writes each argument it was given on a line of its own;
// with eachRun, every run adds its lines to the record instead of replacing it.
QString writeStandIn(const QDir& dir, const QString& record, bool eachRun = false) {
    // Named nconvert so that, with PATH pointed at this folder, the window finds this script by
    // name.
    const QString path = dir.filePath("nconvert");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the stand-in converter");
    // Prints each argument on its own line into record.$$, where $$ is the shell's process id, so
    // that runs never share a temporary file. The last step either renames it over the record, so
    // the record appears whole in one step and the latest run replaces it, or appends it to the
    // record and removes it.
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.$$'\n%2\n")
                .arg(record, eachRun
                                 ? QStringLiteral("/bin/cat '%1.$$' >> '%1' && /bin/rm '%1.$$'").arg(record)
                                 : QStringLiteral("/bin/mv '%1.$$' '%1'").arg(record))
                .toUtf8());
    f.close();
    // Without the execute bits the window could not run the script, and the screenshot would take
    // the no-converter path.
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return path;
}

}  // namespace

// QtTest runs these private slots in the order they are declared; each slot ending in _data
// supplies the rows for the slot of the same name without the suffix.
class ExportsTest : public QObject {
    Q_OBJECT

private slots:
    void noInputFile_data();
    void noInputFile();
    void namesComeFromTheFirstDotOfTheFileName();
    void csvExportHoldsEveryRecord();
    void reportTakesTheWindowAsItStands();
    void existingFilesAreReplaced();
    void failuresAreReported_data();
    void failuresAreReported();
    void saveAsWritesWhereTheUsualPlaceCannot_data();
    void saveAsWritesWhereTheUsualPlaceCannot();
    void screenshotStartsTheConverterWithoutAShell();
    void screenshotLeavesOutTheSwitchAndTheButton();
    void screenshotWithoutConverter();
    void screenshotWhenNeitherWayWorks();
    void screenshotShowsNoFocusOrSelection();
    void paletteKeepsTheBackgroundAndTheCommonColours();
    void screenshotThatCannotBeSaved();
    void oddPathsAreTakenAsTheyAre();
    void longPathsKeepTheirOutcomeInView_data();
    void longPathsKeepTheirOutcomeInView();
};

// One row per export; the screenshot is a push button, not a QAction, which is why noInputFile
// branches on it.
void ExportsTest::noInputFile_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("csv") << "WriteCsvFile";
    QTest::newRow("tlm") << "WriteTlmFile";
    QTest::newRow("screenshot") << "ScreenshotButton";
}

void ExportsTest::noInputFile() {
    QFETCH(QString, action);
    QTemporaryDir shots;
    WindowUnderTest t;
    // Screenshot names are appended directly to this path, so it needs the trailing slash.
    t.window->setImagePath(QFile::encodeName(shots.path() + "/").toStdString());
    if (action == "ScreenshotButton")
        t.window->screenshotButton()->click();
    else
        trigger(*t.window, action.toLatin1().constData());
    // Each of the three exports stops with the same status, writes no image and raises no message
    // box when no input is loaded.
    QCOMPARE(status(*t.window), QStringLiteral("no input file"));
    QVERIFY(QDir(shots.path()).isEmpty());
    QVERIFY(t.seam.messages.isEmpty());
}

void ExportsTest::namesComeFromTheFirstDotOfTheFileName() {
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    dir.mkpath("old.logs");
    // The folder name holds a dot as well, so the test shows that only the file name's first dot
    // counts: "pass1.old.kss" gives "pass1".
    const QString input = writeKissLog(QDir(dir.filePath("old.logs")), "pass1.old.kss", 3, 1781000000);
    WindowUnderTest t;
    // Queues the answer the fake open dialog will give when OpenKissfile asks for files.
    t.seam.answers.push_back(chosen({input}));
    trigger(*t.window, "OpenKissfile");

    trigger(*t.window, "WriteCsvFile");
    const QString csv = dir.filePath("old.logs/pass1_tlm.csv");
    QCOMPARE(status(*t.window), csv + " has been written");
    QVERIFY(QFile::exists(csv));

    trigger(*t.window, "WriteTlmFile");
    const QString tlm = dir.filePath("old.logs/pass1.tlm");
    QCOMPARE(status(*t.window), tlm + " has been written");
    QVERIFY(QFile::exists(tlm));
}

void ExportsTest::csvExportHoldsEveryRecord() {
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    const QString a = writeKissLog(dir, "a.kss", 4, 1781000000);
    const QString b = writeKissLog(dir, "b.kss", 3, 1781100000);
    WindowUnderTest t;
    // The files are chosen as b then a, and the 4 + 3 records load as 7.
    t.seam.answers.push_back(chosen({b, a}));
    trigger(*t.window, "OpenKissfile");
    QCOMPARE(t.state->store.recordCount(), 7);
    t.window->recordScrollBar()->setValue(2);  // the export does not follow the view

    trigger(*t.window, "WriteCsvFile");
    // Named after the last file of the run; the bytes are the core's export.
    const QByteArray bytes = readAll(dir.filePath("b_tlm.csv"));
    // The window's number format is passed, so the file must be exactly what buildCsvExport gives
    // for the same state.
    QCOMPARE(bytes.toStdString(), buildCsvExport(*t.state, t.window->numberFormat()));
    // One header line plus one line per record: 1 + 7 newlines.
    QCOMPARE(bytes.count('\n'), 1 + 7);
}

void ExportsTest::reportTakesTheWindowAsItStands() {
    QTemporaryDir tmp;
    WindowUnderTest t;
    fillStore(*t.state, 5);
    setInput(t, tmp.path() + "/pass1.kss");
    const QString tlm = tmp.path() + "/pass1.tlm";

    // Before any selection the value boxes are empty: ten spaces each.
    trigger(*t.window, "WriteTlmFile");
    QList<QByteArray> lines = reportLines(tlm);
    // Three heading lines, 46 lines of paired fields (boxes 0 to 91) and one last line for box 92:
    // 50 in all.
    QCOMPARE(lines.size(), 3 + 46 + 1);
    QCOMPARE(lines[0], QByteArray("Orlisk Telemetry Beacon Decoder -- Beacon TLM Report"));
    QCOMPARE(lines[1], QByteArray(52, '='));
    QCOMPARE(lines[2], QByteArray());
    // Each half of a line is a caption padded to 32 columns ("Runtime" is 7 + 25), a value padded
    // to 10 and a unit padded to 10 on the left or 8 on the right. The halves are joined by " |
    // ", giving 32 + 10 + 10 + 4 + 32 + 10 + 8 = 106.
    QCOMPARE(lines[3], QByteArray("Runtime") + QByteArray(25, ' ') + QByteArray(10, ' ') +
                           QByteArray(10, ' ') + " |  " + QByteArray("ADCS 5V enabled") +
                           QByteArray(17, ' ') + QByteArray(10, ' ') + QByteArray(8, ' '));

    // Whatever the boxes show is what the report prints.
    t.window->selectField(3);
    // The report reads the boxes' texts, not the store: "360" prints as 3 characters plus 7
    // spaces.
    t.window->valueBox(0)->setText("360");
    t.window->valueBox(1)->setText("True");
    t.window->valueBox(52)->setText("123456789012");  // 12 characters push the line right
    trigger(*t.window, "WriteTlmFile");
    lines = reportLines(tlm);
    QCOMPARE(lines[3], QByteArray("Runtime") + QByteArray(25, ' ') + "360" + QByteArray(7, ' ') +
                           QByteArray(10, ' ') + " |  " + "ADCS 5V enabled" + QByteArray(17, ' ') + "True" +
                           QByteArray(6, ' ') + QByteArray(8, ' '));
    QCOMPARE(lines[3].size(), 106);
    QCOMPARE(lines[3 + 26], QByteArray("5V ADCS Curr") + QByteArray(20, ' ') + "123456789012" + "mA" +
                                QByteArray(8, ' ') + " |  " + "3V3 ADCS Curr" + QByteArray(19, ' ') + "1" +
                                QByteArray(9, ' ') + "mA" + QByteArray(6, ' '));
    // Field 92 stands alone on the last line; the boxes show record 1.
    QCOMPARE(lines.back(),
             QByteArray("Detection") + QByteArray(23, ' ') + "1" + QByteArray(9, ' ') + QByteArray(10, ' '));
}

void ExportsTest::existingFilesAreReplaced() {
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    // 100000 bytes, far longer than the new exports, so any part of the old content left behind
    // would show as "xx".
    const QString csv = writeFile(dir, "pass1_tlm.csv", std::string(100000, 'x'));
    const QString tlm = writeFile(dir, "pass1.tlm", std::string(100000, 'x'));
    WindowUnderTest t;
    fillStore(*t.state, 2);
    setInput(t, dir.filePath("pass1.kss"));
    trigger(*t.window, "WriteCsvFile");
    trigger(*t.window, "WriteTlmFile");
    QVERIFY(readAll(csv).startsWith("time;Runtime;"));
    // Two records give a header and two lines, so three newlines.
    QCOMPARE(readAll(csv).count('\n'), 3);
    QVERIFY(readAll(tlm).startsWith("Orlisk Telemetry"));
    QVERIFY(!readAll(tlm).contains("xx"));
    QCOMPARE(dir.entryList(QDir::Files).size(), 2);  // no temporary file left behind
}

void ExportsTest::failuresAreReported_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("csv") << "WriteCsvFile"
                         << "_tlm.csv";
    QTest::newRow("tlm") << "WriteTlmFile"
                         << ".tlm";
}

void ExportsTest::failuresAreReported() {
    // Both fail for root too: a regular file standing where a directory should,
    // and a directory standing where the file should.
    QFETCH(QString, action);
    QFETCH(QString, suffix);
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    // A regular file named blocker makes any path through "blocker/" fail with "Not a directory",
    // even for root.
    writeFile(dir, "blocker", "not a directory");
    // A directory under the export's own name makes the write fail with "Is a directory".
    dir.mkdir("pass2" + suffix);
    WindowUnderTest t;
    fillStore(*t.state, 2);

    setInput(t, dir.filePath("blocker/pass1.kss"));
    trigger(*t.window, action.toLatin1().constData());
    // The status joins the full target path and the system's error text.
    QCOMPARE(status(*t.window),
             dir.filePath("blocker/pass1" + suffix) + " could not be written: Not a directory");

    setInput(t, dir.filePath("pass2.kss"));
    trigger(*t.window, action.toLatin1().constData());
    QCOMPARE(status(*t.window), dir.filePath("pass2" + suffix) + " could not be written: Is a directory");
    QVERIFY(QFileInfo(dir.filePath("pass2" + suffix)).isDir());
    // Only blocker and the pass2 directory: neither failed write left a file or a temporary beside
    // them.
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);  // nothing half-written
}

void ExportsTest::saveAsWritesWhereTheUsualPlaceCannot_data() {
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("csv") << "SaveCsvAs"
                         << "WriteCsvFile"
                         << "_tlm.csv";
    QTest::newRow("tlm") << "SaveTlmAs"
                         << "WriteTlmFile"
                         << ".tlm";
}

// The input's folder cannot take the export (a file stands where the folder
// should, which stops root too): Save As writes the same bytes elsewhere.
void ExportsTest::saveAsWritesWhereTheUsualPlaceCannot() {
    QFETCH(QString, saveAs);
    QFETCH(QString, write);
    QFETCH(QString, suffix);
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    writeFile(dir, "blocker", "not a directory");
    dir.mkdir("out");
    WindowUnderTest t;
    fillStore(*t.state, 3);
    // With the same store and field selected throughout, the Save As file and the usual file
    // should have the same bytes.
    t.window->selectField(3);
    setInput(t, dir.filePath("blocker/pass1.kss"));
    trigger(*t.window, write.toLatin1().constData());
    QVERIFY2(status(*t.window).contains("could not be written"), qPrintable(status(*t.window)));

    // Cancel writes nothing and leaves the status; the dialog offered the
    // usual name in the home folder, the input's being unwritable.
    const QString before = status(*t.window);
    trigger(*t.window, saveAs.toLatin1().constData());
    // saveSuggestions records what the fake save dialog was offered; the input's folder cannot be
    // written, so the suggestion falls back to the home folder.
    QCOMPARE(t.seam.saveSuggestions, QStringList{QDir::homePath() + "/pass1" + suffix});
    QCOMPARE(status(*t.window), before);
    QVERIFY(QDir(dir.filePath("out")).isEmpty());

    const QString target = dir.filePath("out/chosen" + suffix);
    // Queues the path the fake save dialog will return on its next use.
    t.seam.saveAnswers.push_back(target);
    trigger(*t.window, saveAs.toLatin1().constData());
    QCOMPARE(status(*t.window), target + " has been written");
    // The same bytes as the usual write gives where it can write.
    setInput(t, dir.filePath("out/usual.kss"));
    trigger(*t.window, write.toLatin1().constData());
    QCOMPARE(status(*t.window), dir.filePath("out/usual" + suffix) + " has been written");
    QCOMPARE(readAll(target), readAll(dir.filePath("out/usual" + suffix)));
    // Guards against both files being equal because both are empty.
    QVERIFY(readAll(target).size() > 100);
    // Beside a writable input the dialog starts there.
    trigger(*t.window, saveAs.toLatin1().constData());
    // Once the input's folder is writable, the dialog is offered the usual file there.
    QCOMPARE(t.seam.saveSuggestions.last(), dir.filePath("out/usual" + suffix));

    // A target that cannot be written is named, not reported as written.
    t.seam.saveAnswers.push_back(dir.filePath("blocker/x" + suffix));
    trigger(*t.window, saveAs.toLatin1().constData());
    QCOMPARE(status(*t.window),
             dir.filePath("blocker/x" + suffix) + " could not be written: Not a directory");
}

void ExportsTest::screenshotStartsTheConverterWithoutAShell() {
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    dir.mkpath("bin");
    // The folder name holds a space, a semicolon and a command substitution; had the path gone
    // through a shell, touch would have made a file named pwned.
    const QString shots = dir.filePath("shots dir;$(touch pwned)") + "/";
    dir.mkpath(shots);
    const QString record = dir.filePath("arguments");
    writeStandIn(QDir(dir.filePath("bin")), record);
    PathSwap path(dir.filePath("bin"));

    WindowUnderTest t;
    fillStore(*t.state, 3);
    setInput(t, dir.filePath("PASS1.KSS"));
    t.window->setImagePath(QFile::encodeName(shots).toStdString());
    t.window->show();
    // The capture grabs the shown window, so the test waits until it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));

    t.window->screenshotButton()->click();
    const QString bitmap = shots + "PASS1.bmp";
    QCOMPARE(status(*t.window), shots + "PASS1.png converted and saved");
    QVERIFY(t.seam.messages.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    const QStringList args = QString::fromUtf8(readAll(record)).split('\n', Qt::SkipEmptyParts);
    // Eleven arguments in this order, with the bitmap path last and whole, odd characters
    // included, as one argument.
    QCOMPARE(args, QStringList({"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256",
                                "-quiet", "-D", bitmap}));
    QVERIFY(!QFile::exists(dir.filePath("pwned")));
    // Checks both the temporary folder and the working directory, where a shell would have run
    // touch.
    QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    // The stand-in leaves the bitmap where it was written.
    QImage picture(bitmap, "BMP");
    // The bitmap is the central widget's size: the capture covers the client area only.
    QCOMPARE(picture.size(), t.window->centralWidget()->size());
}

void ExportsTest::screenshotLeavesOutTheSwitchAndTheButton() {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkdir("bin");
    writeStandIn(QDir(tmp.path() + "/bin"), tmp.path() + "/bin/arguments");  // leaves the bitmap
    PathSwap path(tmp.path() + "/bin");
    WindowUnderTest t;
    fillStore(*t.state, 3);
    setInput(t, tmp.path() + "/pass1.kss");
    t.window->setImagePath(QFile::encodeName(tmp.path() + "/").toStdString());
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    // A known status text, so the comparison shows that the status line is captured as it stands.
    t.window->setStatusText("before the capture");
    QWidget* client = t.window->centralWidget();
    QCheckBox* check1 = t.window->barLineSwitch();
    QPushButton* command1 = t.window->screenshotButton();
    QVERIFY(check1->isVisible() && command1->isVisible());
    // Both images are converted to RGB32 so that pixels compare as the same format.
    const QImage before = client->grab().toImage().convertToFormat(QImage::Format_RGB32);

    command1->click();
    // Both controls are shown again after the capture.
    QVERIFY(check1->isVisible() && command1->isVisible());
    const QImage picture = QImage(tmp.path() + "/pass1.bmp", "BMP").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), before.size());

    // The picture is the window as it was, status text included, but for the
    // two controls, where it differs.
    const QRect switchArea(check1->mapTo(client, QPoint(0, 0)), check1->size());
    const QRect buttonArea(command1->mapTo(client, QPoint(0, 0)), command1->size());
    // Walks the area's pixels with inclusive bounds and reports whether any pixel differs between
    // the two images.
    auto differs = [&](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (picture.pixel(x, y) != before.pixel(x, y)) return true;
        return false;
    };
    QVERIFY(differs(switchArea));
    QVERIFY(differs(buttonArea));
    // Blacks out both control areas in copies of both images; everything outside them must then
    // match exactly.
    QImage rest = picture, restBefore = before;
    for (QImage* img : {&rest, &restBefore}) {
        QPainter p(img);
        p.fillRect(switchArea, Qt::black);
        p.fillRect(buttonArea, Qt::black);
    }
    QCOMPARE(rest, restBefore);
}

void ExportsTest::screenshotWithoutConverter() {
    // Without nconvert the PNG is made in-process, as it would have made it.
    QTemporaryDir tmp;
    // PATH holds only an empty folder, so nconvert cannot be found and the PNG is made in-process.
    PathSwap path(tmp.path());
    WindowUnderTest t;
    fillStore(*t.state, 1);
    // The ".csv" extension is replaced as well: "pass7.csv" gives pass7.png.
    setInput(t, tmp.path() + "/pass7.csv");
    t.window->setImagePath(QFile::encodeName(tmp.path() + "/").toStdString());
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    t.window->screenshotButton()->click();
    QVERIFY(t.seam.messages.isEmpty());
    QCOMPARE(status(*t.window), tmp.path() + "/pass7.png converted and saved");
    QVERIFY(!QFile::exists(tmp.path() + "/pass7.bmp"));
    // The intermediate bitmap is removed, leaving only the PNG.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"pass7.png"});

    const QImage png(tmp.path() + "/pass7.png", "PNG");
    QCOMPARE(png.size(), t.window->centralWidget()->grab().size());
    QCOMPARE(png.format(), QImage::Format_Indexed8);
    QVERIFY(png.colorCount() <= 256);
    // The window's background is transparent; the rest keeps its colour.
    const QPoint corner(png.width() - 3, png.height() - 3);  // beside the scroll bar, plain background
    // The background becomes (240, 240, 240) with alpha 0, the same colour the converter is told
    // to make transparent with -transpcolor.
    QCOMPARE(png.pixel(corner), qRgba(240, 240, 240, 0));
    int transparent = 0;
    for (QRgb c : png.colorTable()) transparent += qAlpha(c) == 0 ? 1 : 0;
    // Exactly one palette entry is transparent.
    QCOMPARE(transparent, 1);
}

void ExportsTest::screenshotWhenNeitherWayWorks() {
    QTemporaryDir tmp;
    PathSwap path(tmp.path());
    // A directory under the PNG's name means the PNG cannot be written, and PATH has no converter
    // either.
    QDir(tmp.path()).mkdir("pass7.png");  // the PNG cannot take its name
    WindowUnderTest t;
    fillStore(*t.state, 1);
    setInput(t, tmp.path() + "/pass7.csv");
    t.window->setImagePath(QFile::encodeName(tmp.path() + "/").toStdString());
    t.window->screenshotButton()->click();
    QCOMPARE(t.seam.messages.size(), 1);
    QCOMPARE(t.seam.messages[0].title, QStringLiteral("Error"));
    QCOMPARE(t.seam.messages[0].text, QStringLiteral("nconvert not found"));
    // Shown as an information box, with the bitmap kept and its name in the status.
    QVERIFY(t.seam.messages[0].information);
    QCOMPARE(status(*t.window), tmp.path() + "/pass7.bmp saved");
    QVERIFY(QFile::exists(tmp.path() + "/pass7.bmp"));
}

void ExportsTest::screenshotShowsNoFocusOrSelection() {
    QTemporaryDir tmp;
    PathSwap path(tmp.path());
    WindowUnderTest t;
    fillStore(*t.state, 1);
    setInput(t, tmp.path() + "/pass1.kss");
    t.window->setImagePath(QFile::encodeName(tmp.path() + "/").toStdString());
    t.window->show();
    // The window must be active for the button to take keyboard focus.
    QApplication::setActiveWindow(t.window.get());
    QVERIFY(QTest::qWaitForWindowActive(t.window.get()));
    t.window->setStatusText("a long status text to be captured as it reads");
    QPushButton* button = t.window->screenshotButton();
    button->setFocus();
    QVERIFY(button->hasFocus());
    // What the window shows at the moment of the capture.
    QWidget* focusThen = button;
    // Both values start as failures, so the test fails if the seam never calls onPump.
    bool selectedThen = true;
    // Each call overwrites both values, so the checks see the state at the seam's last call.
    t.seam.onPump = [&] {
        focusThen = QApplication::focusWidget();
        selectedThen = false;
        for (const QLineEdit* e : t.window->findChildren<QLineEdit*>()) selectedThen |= e->hasSelectedText();
    };
    // Space on the focused button clicks it through the keyboard, with focus on it when the
    // capture starts.
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY2(focusThen == nullptr, focusThen ? focusThen->metaObject()->className() : "");
    QVERIFY(!selectedThen);
    QCOMPARE(status(*t.window), tmp.path() + "/pass1.png converted and saved");
    QVERIFY(button->hasFocus());  // given back afterwards
}

void ExportsTest::paletteKeepsTheBackgroundAndTheCommonColours() {
    // 64 x 64 distinct greens and blues beside a background that fills most of
    // it: far more colours than a palette holds.
    QImage picture(256, 128, QImage::Format_RGB32);
    picture.fill(QColor(240, 240, 240));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb(0, x * 4, y * 4));
    for (int x = 100; x < 200; ++x) picture.setPixel(x, 100, qRgb(200, 0, 0));  // a common colour
    const QImage reduced = reducedToPalette(picture);
    QCOMPARE(reduced.format(), QImage::Format_Indexed8);
    QVERIFY(reduced.colorCount() <= 256);
    // The bottom-right corner lies in the background, which becomes transparent here as in
    // screenshots.
    QCOMPARE(reduced.pixel(255, 127), qRgba(240, 240, 240, 0));
    // The 100 red pixels keep their exact colour.
    QCOMPARE(reduced.pixel(150, 100), qRgb(200, 0, 0));
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7) {
            const QRgb c = reduced.pixel(x, y);
            QCOMPARE(qAlpha(c), 255);
            // Never far from the colour it stands for: within the palette's cube spacing.
            const int dg = qGreen(c) - x * 4, db = qBlue(c) - y * 4;
            // Squared distance, counting the red that the originals lack: at most 2 × 32² + 2 =
            // 2050, about 45 units in RGB.
            QVERIFY2(qRed(c) * qRed(c) + dg * dg + db * db <= 2 * 32 * 32 + 2,
                     qPrintable(QString::number(c, 16)));
        }
    // Few colours stay exact.
    QImage few(8, 8, QImage::Format_RGB32);
    few.fill(Qt::white);
    few.setPixel(1, 1, qRgb(1, 2, 3));
    const QImage small = reducedToPalette(few);
    // Two colours, white and (1, 2, 3), need only two entries, and both stay exact.
    QCOMPARE(small.colorCount(), 2);
    QCOMPARE(small.pixel(1, 1), qRgb(1, 2, 3));
}

void ExportsTest::screenshotThatCannotBeSaved() {
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    const QString record = dir.filePath("arguments");
    // eachRun makes every converter run add to the record, so a run by the failed capture would
    // stay visible.
    writeStandIn(dir, record, true);
    PathSwap path(tmp.path());
    writeFile(dir, "blocker", "not a directory");
    WindowUnderTest t;
    fillStore(*t.state, 1);
    setInput(t, dir.filePath("pass1"));  // no extension: pass1.bmp
    // The image folder goes through the regular file blocker, so the bitmap cannot be saved.
    t.window->setImagePath(QFile::encodeName(dir.filePath("blocker") + "/").toStdString());
    t.window->screenshotButton()->click();
    QCOMPARE(status(*t.window), dir.filePath("blocker/pass1.bmp") + " could not be saved: Not a directory");
    // This failure is reported only in the status, with no message box.
    QVERIFY(t.seam.messages.isEmpty());
    // The switch hidden for the capture is shown again after the failure; isVisibleTo is used
    // because the window itself is never shown.
    QVERIFY(t.window->barLineSwitch()->isVisibleTo(t.window.get()));
    // The next screenshot, where it can be saved, starts the converter, which
    // adds its run to the record: the one that could not be saved started none.
    t.window->setImagePath(QFile::encodeName(tmp.path() + "/").toStdString());
    t.window->screenshotButton()->click();
    const QString saved = dir.filePath("pass1.bmp");
    // Waits until the record's last line is the saved bitmap's path.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(record).endsWith(QFile::encodeName(saved) + "\n"), 10000);
    QVERIFY(!readAll(record).contains("blocker"));  // the converter was not started
}

void ExportsTest::oddPathsAreTakenAsTheyAre() {
    // Quotes, spaces, shell characters, letters beyond ASCII and a leading "-"
    // are only characters of a name: loaded, exported and passed on whole.
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    // Space, both quote kinds, a semicolon, a command substitution and three letters beyond ASCII
    // in one folder name.
    const QString odd = QString::fromUtf8("we ird 'q\" ;$(touch pwned) \u00C4\u00F6\u00DF");
    QVERIFY(dir.mkpath(odd));
    QDir oddDir(dir.filePath(odd));
    // The leading "-" stays in the export names, and the first dot cuts "-pass.v1.kss" to "-pass".
    const QString input = writeKissLog(oddDir, "-pass.v1.kss", 3, 1781000000);
    WindowUnderTest t;
    t.seam.answers.push_back(chosen({input}));
    trigger(*t.window, "OpenKissfile");
    QCOMPARE(t.state->store.recordCount(), 3);
    trigger(*t.window, "WriteCsvFile");
    QCOMPARE(status(*t.window), oddDir.filePath("-pass_tlm.csv") + " has been written");
    trigger(*t.window, "WriteTlmFile");
    QCOMPARE(status(*t.window), oddDir.filePath("-pass.tlm") + " has been written");
    QVERIFY(QFile::exists(oddDir.filePath("-pass_tlm.csv")) && QFile::exists(oddDir.filePath("-pass.tlm")));
    QVERIFY(!QFile::exists(dir.filePath("pwned")) && !QFile::exists(QDir::current().filePath("pwned")));

    // A relative screenshot directory starting with "-" cannot pass for an option.
    QCOMPARE(converterArguments("-shots/-pass.bmp").back(), QStringLiteral("./-shots/-pass.bmp"));
    // An absolute path begins with "/" and is passed unchanged.
    QCOMPARE(converterArguments(oddDir.filePath("-pass.bmp")).back(), oddDir.filePath("-pass.bmp"));
}

void ExportsTest::longPathsKeepTheirOutcomeInView_data() {
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("written") << false << " has been written";
    QTest::newRow("failed") << true << " could not be written: Not a directory";
}

void ExportsTest::longPathsKeepTheirOutcomeInView() {
    QFETCH(bool, blocked);
    QFETCH(QString, outcome);
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    // One long folder plus four repeats of another, so the status text is wider than the status
    // line.
    const QString deep = "a-rather-long-folder-name-for-the-recordings-of-the-ground-station/" +
                         QString("pass-of-2026-06-09/").repeated(4);
    QVERIFY(dir.mkpath(deep));
    // In the failing row a file named blocker sits where the input's folder should be.
    if (blocked) writeFile(QDir(dir.filePath(deep)), "blocker", "x");
    const QString input = dir.filePath(deep + (blocked ? "blocker/" : "") + "pass1.kss");
    WindowUnderTest t;
    fillStore(*t.state, 1);
    setInput(t, input);
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    trigger(*t.window, "WriteCsvFile");

    // chopped(4) drops ".kss" before the CSV suffix is added.
    const QString full = input.chopped(4) + "_tlm.csv" + outcome;
    QCOMPARE(t.window->statusText(), full);
    const QLineEdit* line = t.window->statusLine();
    // The tooltip keeps the whole text, even where the line shows it cut.
    QCOMPARE(line->toolTip(), full);
    const QString shown = line->text();
    QVERIFY2(shown.endsWith(outcome), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));  // elided in the path
    // The start of the path stays in view.
    QVERIFY(shown.startsWith(tmp.path().left(4)));
    QVERIFY(line->fontMetrics().horizontalAdvance(shown) <= line->width());

    // A short text stays whole; an outcome wider than the room is elided with the rest.
    const QFontMetrics fm(line->font());
    // The third argument is the number of trailing characters to keep; "a has been written" is 18
    // characters and fits 1000 pixels, so it comes back whole.
    QCOMPARE(elideKeepingTail(fm, "a has been written", 18, 1000), QString("a has been written"));
    // Here even the kept tail is wider than 40 pixels, yet the result must still fit.
    const QString tight = elideKeepingTail(fm, QString("x").repeated(50) + outcome, outcome.size(), 40);
    QVERIFY(fm.horizontalAdvance(tight) <= 40);
}

QTEST_MAIN(ExportsTest)
#include "tst_exports.moc"
