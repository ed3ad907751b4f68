// Everything the window remembers lives in one file under the user's
// configuration folder; settings of earlier versions move there once. The
// Open dialogs are titled by what they open and start where the last one of
// their kind was left. XDG_CONFIG_HOME points into a temporary folder.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ui/recent_runs.h"
#include "ui/startup_paths.h"
#include "ui/ui_seam.h"
#include "ui/user_settings.h"
#include "ui/window_place.h"

using namespace orlisk;
using namespace orlisk::ui;

namespace {

QTemporaryDir* configHome = nullptr;

QString configPath(const QString& rel) {
    return configHome->filePath(rel);
}

// The folder and title of the next file dialog, which is then cancelled.
struct SeenDialog {
    QString title;
    QString folder;
};
SeenDialog cancelNextFileDialog(const std::function<void()>& open) {
    SeenDialog seen;
    QTimer::singleShot(0, [&seen] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (d == nullptr) return;
        seen.title = d->windowTitle();
        seen.folder = d->directory().absolutePath();
        d->reject();
    });
    open();
    return seen;
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void oldSettingsMoveOnceIntoOneFile();
    void openDialogsAreTitledAndRememberTheirFolders();
    void decodeDumpLeavesAHomeItWasNotAskedInto();
    void windowPlaceComesBackOnScreen_data();
    void windowPlaceComesBackOnScreen();
    void qtsOwnSettingsStayInTheProgramsFolder();
};

void SettingsTest::oldSettingsMoveOnceIntoOneFile() {
    {
        QSettings old(configPath("orlisk/orlisk-decoder.ini"), QSettings::IniFormat);
        old.setValue("recent/size", 1);
        old.setValue("live/host", "127.0.0.1");
        old.setValue("share/callsign", "OLD1");
        QSettings unknown(configPath("Unknown Organization/orlisk-decoder.conf"), QSettings::IniFormat);
        unknown.setValue("load/mergeRepeatedFrames", true);
    }
    {
        // A value already in the one file wins over an old one.
        auto now = openUserSettings();
        now->setValue("share/callsign", "NEW1");
    }
    QCOMPARE(moveOldUserSettings(), 2);
    auto s = openUserSettings();
    QCOMPARE(QFileInfo(s->fileName()).absoluteFilePath(),
             QFileInfo(configPath("orlisk-decoder/orlisk-decoder.ini")).absoluteFilePath());
    QCOMPARE(s->value("live/host").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s->value("recent/size").toInt(), 1);
    QCOMPARE(s->value("load/mergeRepeatedFrames").toBool(), true);
    QCOMPARE(s->value("share/callsign").toString(), QStringLiteral("NEW1"));
    // The old folders are gone: one folder is left.
    QCOMPARE(QDir(configHome->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("orlisk-decoder")});
    // Once: nothing more moves on the next start.
    QCOMPARE(moveOldUserSettings(), 0);

    // What the window writes by itself goes into the same file.
    UserSettings settings;
    RecentRuns recent(settings);
    recent.add({LoadKind::KissLog, {QStringLiteral("/tmp/a.kss")}});
    QSettings().setValue("probe", 1);  // Qt's own default place, with the names gui_main sets
    QSettings().sync();
    QCOMPARE(QDir(configHome->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("orlisk-decoder")});
    s->sync();
    QVERIFY(s->contains("probe"));
}

void SettingsTest::openDialogsAreTitledAndRememberTheirFolders() {
    QTemporaryDir files;
    QDir(files.path()).mkpath("kiss");
    QDir(files.path()).mkpath("csv");
    const QString kissDir = QFileInfo(files.filePath("kiss")).absoluteFilePath();
    const QString csvDir = QFileInfo(files.filePath("csv")).absoluteFilePath();
    QtUiSeam seam;
    UserSettings settings;
    settings.rememberFolder(OpenKind::KissLog, {kissDir + "/a.kss", kissDir + "/b.kss"});
    settings.rememberFolder(OpenKind::SatnogsCsv, {csvDir + "/x.csv"});

    const SeenDialog kiss =
        cancelNextFileDialog([&] { seam.chooseFiles(nullptr, LoadKind::KissLog, settings); });
    QCOMPARE(kiss.title, QStringLiteral("Open KISS log"));
    QCOMPARE(kiss.folder, kissDir);
    const SeenDialog csv =
        cancelNextFileDialog([&] { seam.chooseFiles(nullptr, LoadKind::SatnogsCsv, settings); });
    QCOMPARE(csv.title, QStringLiteral("Open SatNOGS CSV export"));
    QCOMPARE(csv.folder, csvDir);
    QCOMPARE(openDialogTitle(OpenKind::Archive), QStringLiteral("Open archive"));
    // A folder that is gone is not offered.
    QVERIFY(QDir(kissDir).removeRecursively());
    QCOMPARE(settings.lastFolder(OpenKind::KissLog), QString());
}

void SettingsTest::decodeDumpLeavesAHomeItWasNotAskedInto() {
    QTemporaryDir work, data;
    const QString dataDir = data.filePath("orlisk-decoder");
    const QString name = QStringLiteral("orlisk_help.txt");
    // From a terminal in a folder the user may write: there, as always.
    QCOMPARE(decodeDumpPath(name, work.path(), false, dataDir), name);
    // From a desktop entry: the data folder, made for it.
    QCOMPARE(decodeDumpPath(name, work.path(), true, dataDir), dataDir + "/" + name);
    QVERIFY(QFileInfo(dataDir).isDir());
    // A working folder that cannot be written (here: gone).
    QCOMPARE(decodeDumpPath(name, work.filePath("gone"), false, dataDir), dataDir + "/" + name);
}

void SettingsTest::windowPlaceComesBackOnScreen_data() {
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("placed");
    // Two monitors side by side, the right one smaller; the window's least size is 700x500.
    QTest::newRow("on the left screen") << QRect(100, 80, 900, 600) << QRect(100, 80, 900, 600);
    QTest::newRow("on the right screen") << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
    QTest::newRow("past the right screen") << QRect(4000, 100, 800, 600) << QRect(2480, 100, 800, 600);
    QTest::newRow("above and left of everything") << QRect(-3000, -2000, 800, 600) << QRect(0, 0, 800, 600);
    QTest::newRow("hanging off the bottom") << QRect(300, 900, 800, 600) << QRect(300, 450, 800, 600);
    QTest::newRow("larger than its screen") << QRect(2000, 0, 2000, 1500) << QRect(1920, 0, 1360, 740);
    QTest::newRow("smaller than the least") << QRect(10, 10, 300, 200) << QRect(10, 10, 700, 500);
}

void SettingsTest::windowPlaceComesBackOnScreen() {
    QFETCH(QRect, saved);
    QFETCH(QRect, placed);
    const QList<QRect> screens{QRect(0, 0, 1920, 1050), QRect(1920, 0, 1360, 740)};
    QCOMPARE(placeOnScreen(saved, screens, QSize(700, 500)), placed);
}

// The file dialogs' history: by itself Qt writes it to QtProject.conf at the
// top of the configuration folder.
void SettingsTest::qtsOwnSettingsStayInTheProgramsFolder() {
    QTemporaryDir visited;
    const QString folder = QFileInfo(visited.path()).absoluteFilePath();
    auto openAndClose = [&] {
        QFileDialog d(nullptr, QStringLiteral("probe"), folder);
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.show();
        d.reject();
    };
    const QString topLevel = configPath("QtProject.conf");
    openAndClose();
    QVERIFY(QFile::exists(topLevel));  // as Qt does by itself
    QVERIFY(QFile::remove(topLevel));

    keepQtSettingsWithOurs();
    openAndClose();
    QVERIFY(!QFile::exists(topLevel));
    QFile kept(configPath("orlisk-decoder/QtProject.conf"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY2(kept.readAll().contains(QUrl::fromLocalFile(folder).toEncoded()), qPrintable(kept.fileName()));
    // The program's own file stays where it was.
    QCOMPARE(QFileInfo(openUserSettings()->fileName()).absoluteFilePath(),
             QFileInfo(configPath("orlisk-decoder/orlisk-decoder.ini")).absoluteFilePath());
}

int main(int argc, char** argv) {
    // Before anything reads the configuration folder.
    QTemporaryDir home;
    configHome = &home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QLatin1String(kSettingsOrganization));
    QApplication::setApplicationName(QLatin1String(kSettingsApplication));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    SettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
