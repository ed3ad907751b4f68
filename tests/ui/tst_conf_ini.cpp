// conf.ini: the settings as parsed, and the window's start-up taking them.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <QtTest>

#include "intake/conf_ini.h"
#include "ui/limits_view.h"
#include "ui/main_window.h"
#include "ui/startup_paths.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

// Qt Test cases for reading conf.ini, first as a plain parse of bytes and then as the main window
// takes it at start-up. parses() runs parseConfIni over the table from parses_data(). The search
// tests build a directory tree and check which candidate findConfigFile() picks, and what it
// records as skipped. The window tests write files into temporary folders, point XDG_CONFIG_HOME
// at a user folder, and build a WindowUnderTest on a directory. They restore the variable before
// checking anything. The last tests check parseConfSettings(): its typed values, its value
// problems, and its unknown-key messages with line numbers.
class ConfIniTest : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void windowTakesSettingsFromBesideTheProgram();
    void windowWithoutConfIniKeepsDefaults();
    void confIniBesideTheProgramComesFirst_data();
    void confIniBesideTheProgramComesFirst();
    void windowReadsTheUserConfIni();
    void windowSkipsConfigurationFilesThatAreNoRegularFiles();
    void screenshotsGoToPicturesWhereTheProgramFolderIsReadOnly();
    void everyKeyIsReadOnceAndUnknownKeysAreNamed();
    void windowSaysAnUnknownKeyAsTheCliDoes();
};

void ConfIniTest::parses_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<bool>("button");

    // The default image path handed to parseConfIni; rows that expect it show the file left
    // IMAGE_PATH unset.
    const QString def = QStringLiteral("/opt/orlisk/bin/");
    QTest::newRow("empty file") << QByteArray() << def << true;
    QTest::newRow("screenshot = no hides") << QByteArray("screenshot = no\r\n") << def << false;
    // Key and value are trimmed of spaces and compared without case, so this still reads as yes.
    QTest::newRow("any case and spaces show") << QByteArray("  Screenshot=Yes  \r\n") << def << true;
    // Only yes keeps the button; Y and TRUE hide it just as no does.
    QTest::newRow("Y hides") << QByteArray("SCREENSHOT=Y\r\n") << def << false;
    QTest::newRow("TRUE hides") << QByteArray("SCREENSHOT=TRUE\r\n") << def << false;
    QTest::newRow("last of two lines counts")
        << QByteArray("SCREENSHOT=NO\r\nSCREENSHOT=yes\r\n") << def << true;
    // The path keeps its letter case: upper-casing it would name another directory.
    QTest::newRow("path keeps its case")
        << QByteArray("image_path = /data/Shots/\r\n") << "/data/Shots/" << true;
    QTest::newRow("backslash path verbatim")
        << QByteArray("IMAGE_PATH = d:\\shots\\\r\n") << "d:\\shots\\" << true;
    // The line splits at its first '=', so later '=' signs stay in the value.
    QTest::newRow("everything after the first =") << QByteArray("IMAGE_PATH = /a=b/\r\n") << "/a=b/" << true;
    // An empty value is still set: the path becomes "" rather than the default.
    QTest::newRow("empty value") << QByteArray("IMAGE_PATH=\r\n") << "" << true;
    QTest::newRow("second path counts")
        << QByteArray("IMAGE_PATH=/one/\r\nIMAGE_PATH=/two/\r\n") << "/two/" << true;
    QTest::newRow("LF line ends") << QByteArray("IMAGE_PATH=/lf/\nSCREENSHOT=no\n") << "/lf/" << false;
    QTest::newRow("last line without line end")
        << QByteArray("# shots\r\nIMAGE_PATH=/last/") << "/last/" << true;
    // Each line here is dropped: a comment, a blank line, a line without '=', an unknown key, and
    // keys followed by a tab. A tab is not trimmed from the key, so "IMAGE_PATH\t" matches
    // nothing.
    QTest::newRow("ignored lines")
        << QByteArray(
               "# IMAGE_PATH=/comment/\r\n\r\nIMAGE_PATH /no/equals/\r\nOTHER=1\r\n"
               "IMAGE_PATH\t=/tab/\r\nSCREENSHOT\t= no\r\n")
        << def << true;
    // '#' marks a comment only in the first column. " #SCREENSHOT" is parsed as an unknown key,
    // and the button stays shown.
    QTest::newRow("comment only at the first character") << QByteArray(" #SCREENSHOT=no\r\n") << def << true;
    // A leading UTF-8 byte order mark is skipped, so the first key is still recognised.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFSCREENSHOT=no\r\n") << def << false;
}

void ConfIniTest::parses() {
    QFETCH(QByteArray, content);
    QFETCH(QString, imagePath);
    QFETCH(bool, button);
    // The view is built with an explicit length from the QByteArray, so any byte in the content
    // reaches the parser.
    const ConfIni conf = parseConfIni(
        std::string_view(content.constData(), static_cast<std::size_t>(content.size())), "/opt/orlisk/bin/");
    QCOMPARE(QString::fromStdString(conf.imagePath), imagePath);
    QCOMPARE(conf.screenshotButton, button);
}

void ConfIniTest::windowTakesSettingsFromBesideTheProgram() {
    QTemporaryDir dir;
    writeFile(QDir(dir.path()), "conf.ini",
              "# screenshots\r\nImage_Path = /srv/Shots/\r\nscreenshot = no\r\n");
    WindowUnderTest w(dir.path());
    QCOMPARE(QString::fromStdString(w.window->imagePath()), QStringLiteral("/srv/Shots/"));
    QVERIFY(w.window->screenshotButton()->isHidden());
}

void ConfIniTest::windowWithoutConfIniKeepsDefaults() {
    QTemporaryDir dir;
    WindowUnderTest w(dir.path());
    // With no conf.ini found, the image path is the test program's own directory with a trailing
    // slash.
    QCOMPARE(QString::fromStdString(w.window->imagePath()), QCoreApplication::applicationDirPath() + "/");
    QVERIFY(!w.window->screenshotButton()->isHidden());
}

void ConfIniTest::confIniBesideTheProgramComesFirst_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("user");
    QTest::addColumn<QString>("found");
    QTest::newRow("both") << true << true << "bin/conf.ini";
    QTest::newRow("beside the program only") << true << false << "bin/conf.ini";
    QTest::newRow("user's only") << false << true << "config/orlisk-decoder/conf.ini";
    QTest::newRow("none") << false << false << "";
}

// With both files present, the copy in bin wins.
void ConfIniTest::confIniBesideTheProgramComesFirst() {
    QFETCH(bool, beside);
    QFETCH(bool, user);
    QFETCH(QString, found);
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    dir.mkpath("bin");
    dir.mkpath("config/orlisk-decoder");
    if (beside) writeFile(QDir(dir.filePath("bin")), "conf.ini", "IMAGE_PATH = beside\n");
    if (user)
        writeFile(QDir(dir.filePath("config/orlisk-decoder")), "conf.ini", "IMAGE_PATH = user\n");
    else
        dir.mkpath("config/orlisk-decoder/conf.ini");  // a folder of that name is no file
    const ConfigFile conf = findConfigFile(
        confIniCandidates(dir.filePath("bin").toStdString(), dir.filePath("config").toStdString()),
        kMaxConfIniBytes);
    QCOMPARE(QString::fromStdString(conf.path), found.isEmpty() ? QString() : dir.filePath(found));
    // Expected content for each row: the file found first, or an empty string when neither exists.
    const char* const want = !beside && !user ? "" : beside ? "IMAGE_PATH = beside\n" : "IMAGE_PATH = user\n";
    QCOMPARE(conf.content, std::string(want));
    // The search stops at the first regular file. In "beside the program only" the user's conf.ini
    // folder is never reached, so skipped stays empty; only the "none" row skips it, giving 1.
    QCOMPARE(conf.skipped.size(), std::size_t(beside || user ? 0 : 1));
}

void ConfIniTest::windowReadsTheUserConfIni() {
    // $XDG_CONFIG_HOME/orlisk-decoder/conf.ini, where none is beside the program.
    QTemporaryDir beside, config;
    QDir(config.path()).mkpath("orlisk-decoder");
    writeFile(QDir(config.path() + "/orlisk-decoder"), "conf.ini",
              "IMAGE_PATH = /srv/user shots/\nSCREENSHOT = no\n");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The window reads the variable while it is being built, so it is set just before construction
    // and restored right after. Restoring before the QCOMPAREs keeps a failing check, which
    // returns early, from leaking it into later tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCOMPARE(QString::fromStdString(userConfigDir()), config.path());
    WindowUnderTest w(beside.path());
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(QString::fromStdString(w.window->imagePath()), QStringLiteral("/srv/user shots/"));
    QVERIFY(w.window->screenshotButton()->isHidden());
}

void ConfIniTest::screenshotsGoToPicturesWhereTheProgramFolderIsReadOnly() {
    QTemporaryDir tmp;
    const QString pictures = "/home/someone/Pictures";
    // A program folder that exists and is writable is used as it is, with "/" appended.
    QCOMPARE(defaultImageDir(tmp.path(), pictures), tmp.path() + "/");
    // A missing program folder falls back to the pictures folder.
    QCOMPARE(defaultImageDir(tmp.path() + "/missing", pictures), pictures + "/");
    QCOMPARE(defaultImageDir(tmp.path(), QString()), tmp.path() + "/");
    // Root passes permission checks, so the read-only case would wrongly see a writable folder.
    if (::geteuid() == 0) QSKIP("root may write into a read-only folder; the install test runs as nobody");
    QDir(tmp.path()).mkdir("ro");
    QFile::setPermissions(tmp.path() + "/ro", QFile::ReadOwner | QFile::ExeOwner);
    QCOMPARE(defaultImageDir(tmp.path() + "/ro", pictures), pictures + "/");
    // Write permission is given back so QTemporaryDir can remove the folder on exit.
    QFile::setPermissions(tmp.path() + "/ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A conf.ini or limits.ini beside the program that is a FIFO (which held up
// the start) or a folder is passed over, said on the status line in
// orlisk-cli's words, and the user's files of those names are read instead.
void ConfIniTest::windowSkipsConfigurationFilesThatAreNoRegularFiles() {
    // Four cases: each file name, both as a FIFO and as a folder.
    for (const char* name : {"conf.ini", "limits.ini"}) {
        for (const bool fifo : {true, false}) {
            QTemporaryDir beside, config;
            const QByteArray path = QFile::encodeName(beside.filePath(name));
            if (fifo)
                QVERIFY(::mkfifo(path.constData(), 0600) == 0);
            else
                QVERIFY(QDir(beside.path()).mkdir(name));
            QDir(config.path()).mkpath("orlisk-decoder");
            const QDir user(config.path() + "/orlisk-decoder");
            writeFile(user, "conf.ini", "IMAGE_PATH = /srv/user shots/\n");
            writeFile(user, "limits.ini", "[runtime]\nred_high = 8\n");
            const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
            WindowUnderTest w(beside.path());
            qputenv("XDG_CONFIG_HOME", saved);
            QCOMPARE(QString::fromStdString(w.window->imagePath()), QStringLiteral("/srv/user shots/"));
            QCOMPARE(w.window->limitsView()->filePath(), user.filePath("limits.ini"));
            // The status line names the full path of the skipped entry and its kind.
            QCOMPARE(w.window->statusText(), beside.filePath(name) + (fifo ? " is a FIFO" : " is a folder") +
                                                 ", not a regular file; skipped");
        }
    }
}

// Every key of both programs from one reading: the values as the window,
// sharing and the fetch take them, a value that cannot be read said once,
// and a key that neither program knows (a typo) named with its line.
void ConfIniTest::everyKeyIsReadOnceAndUnknownKeysAreNamed() {
    // The second argument names the file in unknown-key messages. Value problems are prefixed with
    // plain "conf.ini:" instead.
    const ConfSettings c = parseConfSettings(
        "\xEF\xBB\xBFimage_path = /srv/Shots/\r\n"
        "Screenshot = no\r\n"
        "# SIDS_URLL = commented out\r\n"
        "SIDS = yes\r\n"
        "sids_url = https://Example.org/API/\r\n"
        "NORAD_ID = 99999\r\n"
        "callsign = pa3abc\r\n"
        "LATITUDE = 52.1N\r\n"
        "LONGITUDE = 400\r\n"
        "SATNOGS_TOKEN = Ab12\r\n"
        "IMAGEPATH = /typo/\r\n"
        "no equals sign\r\n"
        "SIDS\t= NO\r\n",
        "/etc/orlisk/conf.ini");
    QCOMPARE(c.imagePath.value_or("unset"), std::string("/srv/Shots/"));
    QVERIFY(!c.screenshotButton);
    QCOMPARE(c.sids, std::optional<bool>(true));
    QCOMPARE(c.sidsUrl.value_or("unset"), std::string("https://Example.org/API/"));
    QCOMPARE(c.noradId.value_or("unset"), std::string("99999"));
    QCOMPARE(c.callsign.value_or("unset"), std::string("pa3abc"));
    // A trailing N is accepted, giving 52.1.
    QCOMPARE(c.latitude, std::optional<double>(52.1));
    // 400 lies outside -180 to 180, so the longitude stays unset and the problem is reported once
    // in valueProblems.
    QVERIFY(!c.longitude);
    QCOMPARE(c.satnogsToken, std::string("Ab12"));
    QCOMPARE(c.valueProblems,
             std::vector<std::string>{"conf.ini: LONGITUDE = 400: not a longitude (-180 to 180, or E/W)"});
    QCOMPARE(c.unknownKeys,
             (std::vector<std::string>{"/etc/orlisk/conf.ini:11: unknown key 'IMAGEPATH'; ignored",
                                       "/etc/orlisk/conf.ini:13: unknown key 'SIDS\t'; ignored"}));
}

void ConfIniTest::windowSaysAnUnknownKeyAsTheCliDoes() {
    QTemporaryDir dir;
    // SCREENSHOTS is a misspelling, so it is ignored and the button stays shown.
    writeFile(QDir(dir.path()), "conf.ini", "IMAGE_PATH = /srv/Shots/\nSCREENSHOTS = no\n");
    WindowUnderTest w(dir.path());
    QCOMPARE(QString::fromStdString(w.window->imagePath()), QStringLiteral("/srv/Shots/"));
    QVERIFY(!w.window->screenshotButton()->isHidden());
    // Same path:line wording as parseConfSettings, with the line counted from 1.
    QCOMPARE(w.window->statusText(), dir.filePath("conf.ini") + ":2: unknown key 'SCREENSHOTS'; ignored");
}

QTEST_MAIN(ConfIniTest)
#include "tst_conf_ini.moc"
