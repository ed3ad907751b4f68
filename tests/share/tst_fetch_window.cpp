// File > Fetch from SatNOGS DB... against the stand-in server on 127.0.0.1:
// a fetch fills the archive and the window shows its newest range; Cancel
// keeps what was stored and leaves the window as usable as before; a refused
// token stores nothing; what the dialog was filled with is there again after
// a restart, the token in a file only its user may read. The settings live
// in the test's own configuration folder (XDG_CONFIG_HOME).
#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "archive/archive.h"
#include "stand_in_satnogs_db.h"
#include "stored_frames.h"
#include "ui/fetch_dialog.h"
#include "ui/main_window_archive.h"
#include "ui/store_controller.h"
#include "ui/user_settings.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using orlisk::test::StandInSatnogsDb;

namespace {

constexpr int kWaitMs = 60000;
constexpr qint64 kT0 = 1781000000000LL;  // 2026-06-09 10:13:20 UTC
const QString kToken = QStringLiteral("w1nd0w-t0ken-abcdef0123456789");

// Beacons 1..10, a minute apart, beacons 3 and 7 heard by a second station
// too, and one frame that is no beacon: four pages of three.
QList<StandInSatnogsDb::Row> mission() {
    QList<StandInSatnogsDb::Row> rows;
    for (int r = 1; r <= 10; ++r) rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 60000, "A-JO22"});
    rows.push_back({StandInSatnogsDb::beaconHex(3), kT0 + 3 * 60000 + 500, "B-JO33"});
    rows.push_back({QStringLiteral("A2B068A8989AE0A2B2606E8EA66103F0"), kT0 + 5 * 60000 + 10, "A-JO22"});
    return rows;
}

struct Window : orlisk::ui::test::ReopenableWindow {
    ArchiveMenu& menu() const { return *window->findChild<ArchiveMenu*>(QStringLiteral("ArchiveMenu")); }
    QString archive() const { return dir.filePath(QStringLiteral("mission.sqlite")); }
    // Opens the dialog by its menu item and fills it in.
    FetchDialog& dialog(const QString& server, const QString& token = kToken) {
        menu().fetchAction()->trigger();
        FetchDialog& d = *menu().fetchDialog();
        d.archiveEdit()->setText(archive());
        d.noradEdit()->setText(QStringLiteral("99999"));
        d.tokenEdit()->setText(token);
        // The stand-in does not throttle: the tests need not wait the server's pace.
        d.paceBox()->setValue(0);
        d.serverEdit()->setText(server);
        return d;
    }
    // Runs a fetch to its end, as the Fetch button does.
    void fetch(FetchDialog& d) {
        QSignalSpy ended(&d, &FetchDialog::fetchEnded);
        d.fetchButton()->click();
        QVERIFY(d.fetching());
        QVERIFY(ended.wait(kWaitMs));
    }
};

std::int64_t framesIn(const QString& path) {
    std::string error;
    auto a = MissionArchive::open(path.toStdString(), ArchiveAccess::Read, error);
    if (!a) return -1;
    return a->frameCount(error).value_or(-1);
}

// Starts a fetch of the mission whose third page makes it wait a minute
// (long enough to cancel or quit in); true once two pages are stored and it waits.
bool fetchUntilTheThirdPageWaits(StandInSatnogsDb& db, FetchDialog& d) {
    db.rows = mission();
    db.faults[2] = {429, {{"Retry-After", "60"}}, R"({"detail":"slow down"})"};
    d.fetchButton()->click();
    return QTest::qWaitFor([&d] { return d.resultLabel()->text().contains(QStringLiteral("HTTP 429")); },
                           kWaitMs);
}

}  // namespace

class FetchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aFetchFillsTheArchiveAndTheWindowShowsItsNewestRange() {
        Window w;
        StandInSatnogsDb db;
        db.pageSize = 3;
        db.rows = mission();
        FetchDialog& d = w.dialog(db.base());
        QCOMPARE(d.tokenEdit()->echoMode(), QLineEdit::Password);

        QSignalSpy ended(&d, &FetchDialog::fetchEnded);
        d.fetchButton()->click();
        // While it runs, every other way of filling the window is off and refused.
        QVERIFY(d.fetching());
        QVERIFY(!w.menu().openAction()->isEnabled());
        QVERIFY(!w.menu().fetchAction()->isEnabled());
        QVERIFY(!w.window->storeController().claim(StoreSource::Files));
        QVERIFY(ended.wait(kWaitMs));

        QCOMPARE(d.resultLabel()->text(), QStringLiteral("Fetch complete."));
        QCOMPARE(d.progressLabel()->text(),
                 QStringLiteral("4 pages: 10 new, 1 already in the archive, 1 other frame"));
        QCOMPARE(db.requests.size(), 4);
        QCOMPARE(db.requests.first().headers.value("authorization"), "Token " + kToken.toUtf8());
        const auto stored = orlisk::test::storedOf(w.archive().toStdString());
        QCOMPARE(stored.size(), 10u);
        QCOMPARE(stored.at(3).sources, "satnogs:A-JO22=1,satnogs:B-JO33=1");
        QCOMPARE(stored.at(10).timeMs, kT0 + 10 * 60000);

        // The window holds the archive's beacons, as Open archive loads them.
        QCOMPARE(w.state->store.recordCount(), 10);
        QCOMPARE(QString::fromStdString(w.state->store.record(10).time),
                 QStringLiteral("2026-06-09 10:23:20 UTC"));
        QCOMPARE(w.window->statusText(), w.archive() + QStringLiteral(": 10 beacons loaded"));
        QVERIFY(w.menu().openAction()->isEnabled());
        QVERIFY(w.window->storeController().claim(StoreSource::Files));
        w.window->storeController().release(StoreSource::Files);
        for (const QString& shown :
             {w.window->statusText(), d.progressLabel()->text(), d.resultLabel()->text()})
            QVERIFY(!shown.contains(kToken));

        // A second fetch finds everything there already.
        w.fetch(d);
        QVERIFY2(d.progressLabel()->text().contains(QStringLiteral(": 0 new,")),
                 qPrintable(d.progressLabel()->text()));
        QCOMPARE(orlisk::test::storedOf(w.archive().toStdString()), stored);
    }

    void cancelKeepsThePagesStoredAndLeavesTheWindowUsable() {
        Window w;
        StandInSatnogsDb db;
        db.pageSize = 3;
        FetchDialog& d = w.dialog(db.base());
        QSignalSpy ended(&d, &FetchDialog::fetchEnded);
        QVERIFY(fetchUntilTheThirdPageWaits(db, d));
        QVERIFY(d.cancelButton()->isEnabled());
        QVERIFY(!d.fetchButton()->isEnabled());
        d.cancelButton()->click();
        QVERIFY(ended.wait(kWaitMs));

        QCOMPARE(d.resultLabel()->text(),
                 QStringLiteral("Fetch cancelled. The 2 pages stored before are kept."));
        // Two pages of three rows, newest first as the server gives them:
        // beacons 10 to 6 (and the frame that is no beacon); the third page never came.
        QCOMPARE(db.requests.size(), 3);
        const auto stored = orlisk::test::storedOf(w.archive().toStdString());
        QCOMPARE(stored.size(), 5u);
        QCOMPARE(stored.begin()->first, 6);
        QCOMPARE(w.state->store.recordCount(), 5);

        // The window and the dialog are as before: the fetch can be run again, and completes.
        QVERIFY(!d.fetching());
        QVERIFY(w.menu().openAction()->isEnabled());
        QVERIFY(d.fetchButton()->isEnabled() && d.noradEdit()->isEnabled());
        QVERIFY(!d.cancelButton()->isVisibleTo(&d));
        db.faults.clear();
        w.fetch(d);
        QCOMPARE(d.resultLabel()->text(), QStringLiteral("Fetch complete."));
        QCOMPARE(orlisk::test::storedOf(w.archive().toStdString()).size(), 10u);
        QCOMPARE(w.state->store.recordCount(), 10);
    }

    void closingTheWindowMidFetchKeepsWhatWasStored() {
        Window w;
        StandInSatnogsDb db;
        db.pageSize = 3;
        QVERIFY(fetchUntilTheThirdPageWaits(db, w.dialog(db.base())));
        w.window.reset();  // as the user quitting while the fetch waits
        const auto stored = orlisk::test::storedOf(w.archive().toStdString());
        QCOMPARE(stored.size(), 5u);
        // The archive is closed and whole: another writer gets it at once.
        std::string error;
        auto again = MissionArchive::open(w.archive().toStdString(), ArchiveAccess::Write, error);
        QVERIFY2(again && again->beginImport(ArchiveSourceKind::File, "check", error), error.c_str());
        again->rollbackImport();
    }

    void aRefusedTokenSaysSoAndStoresNothing() {
        Window w;
        StandInSatnogsDb db;
        db.pageSize = 3;
        db.rows = mission();
        db.faults[0] = {401, {}, R"({"detail":"Invalid token."})"};
        FetchDialog& d = w.dialog(db.base(), QStringLiteral("not-my-token"));
        w.fetch(d);
        QVERIFY2(d.resultLabel()->text().startsWith(QStringLiteral(
                     "The server refused the token (HTTP 401): {\"detail\":\"Invalid token.\"}.")),
                 qPrintable(d.resultLabel()->text()));
        QVERIFY(d.resultLabel()->text().endsWith(QStringLiteral("Nothing was stored.")));
        // Nor is an empty archive left where there was none.
        const QStringList archiveFiles{QStringLiteral("mission.sqlite*")};
        QCOMPARE(QDir(w.dir.path()).entryList(archiveFiles, QDir::Files), QStringList());
        QCOMPARE(w.state->store.recordCount(), 0);
        QVERIFY(w.menu().openAction()->isEnabled());

        // The same dialog with the right token fills the archive.
        db.faults.clear();
        d.tokenEdit()->setText(kToken);
        w.fetch(d);
        QCOMPARE(framesIn(w.archive()), 10);
        // Refused again: the archive that was there stays as it was.
        db.faults[static_cast<int>(db.requests.size())] = {401, {}, R"({"detail":"Invalid token."})"};
        w.fetch(d);
        QVERIFY(d.resultLabel()->text().endsWith(QStringLiteral("Nothing was stored.")));
        QCOMPARE(framesIn(w.archive()), 10);
    }

    void faultsAreSaidInPlainWordsAndLoseNothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("archive in a folder that is a file") << "archive"
                                                            << "The archive cannot be written: ";
        QTest::newRow("server down")
            << "server"
            << "The fetch stopped: page 1: Connection refused; gave up after 6 attempts.";
    }

    void faultsAreSaidInPlainWordsAndLoseNothing() {
        QFETCH(QString, fault);
        QFETCH(QString, says);
        // The back-off before giving up lasts a thousandth of its time.
        qputenv("ORLISK_TEST_FETCH_WAIT_DIVISOR", "1000");
        const auto unset = qScopeGuard([] { qunsetenv("ORLISK_TEST_FETCH_WAIT_DIVISOR"); });
        Window w;
        StandInSatnogsDb db;
        db.pageSize = 3;
        db.rows = mission();
        FetchDialog& d = w.dialog(db.base());
        w.fetch(d);  // a first fetch fills the archive and the window
        QCOMPARE(framesIn(w.archive()), 10);
        const qsizetype asked = db.requests.size();

        db.rows.push_back({StandInSatnogsDb::beaconHex(11), kT0 + 11 * 60000, "A-JO22"});
        if (fault == "archive") {
            QFile plain(w.dir.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            d.archiveEdit()->setText(plain.fileName() + QStringLiteral("/mission.sqlite"));
        } else {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            d.serverEdit()->setText(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        }
        w.fetch(d);
        QVERIFY2(d.resultLabel()->text().startsWith(says), qPrintable(d.resultLabel()->text()));
        QVERIFY2(d.resultLabel()->text().endsWith(fault == "archive" ? QStringLiteral("Nothing was fetched.")
                                                                     : QStringLiteral("Nothing was stored.")),
                 qPrintable(d.resultLabel()->text()));
        QCOMPARE(db.requests.size(), asked);
        // What the archive and the window held is all there, and the dialog can go on.
        QCOMPARE(framesIn(w.archive()), 10);
        QCOMPARE(w.state->store.recordCount(), 10);
        QVERIFY(d.fetchButton()->isEnabled() && w.menu().openAction()->isEnabled());
    }

    // The server's rate makes a first fetch of a busy satellite take hours:
    // the dialog says so before Fetch, with the figure at the chosen pace.
    void theDialogSaysWhatAFirstFetchCosts() {
        Window w;
        w.menu().fetchAction()->trigger();
        FetchDialog& d = *w.menu().fetchDialog();
        QCOMPARE(d.paceBox()->value(), 10);
        QVERIFY2(d.costLabel()->text().contains(
                     QStringLiteral("A first fetch of 100,000 frames is about 4,000 pages, about 11 hours")),
                 qPrintable(d.costLabel()->text()));
        d.paceBox()->setValue(20);
        QVERIFY2(d.costLabel()->text().contains(QStringLiteral("about 4,000 pages, about 22 hours")),
                 qPrintable(d.costLabel()->text()));
    }

    void theDialogIsFilledAgainAfterARestartAndTheTokenFileIsTheUsersAlone() {
        Window w;
        StandInSatnogsDb db;
        db.pageSize = 3;
        db.rows = mission();
        const QString token = kToken + QStringLiteral("-restart");
        FetchDialog& d = w.dialog(db.base(), token);
        d.noradEdit()->setText(QStringLiteral("99999"));
        w.fetch(d);
        QCOMPARE(d.resultLabel()->text(), QStringLiteral("Fetch complete."));

        w.open();  // a new window, as after a restart
        w.menu().fetchAction()->trigger();
        FetchDialog& again = *w.menu().fetchDialog();
        QCOMPARE(again.archiveEdit()->text(), w.archive());
        QCOMPARE(again.noradEdit()->text(), QStringLiteral("99999"));
        QCOMPARE(again.serverEdit()->text(), db.base());
        QCOMPARE(again.tokenEdit()->text(), token);

        // Both beside the window's own settings file.
        const UserSettings& kept = w.window->settings();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(kept.satnogsTokenPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QFile tokenFile(kept.satnogsTokenPath());
        QVERIFY(tokenFile.open(QIODevice::ReadOnly));
        QCOMPARE(tokenFile.readAll(), token.toUtf8());
        // The settings file that others may read holds no token.
        QFile ini(kept.file().fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        QVERIFY(settings.contains("norad=99999"));
        QVERIFY(!settings.contains(token.toUtf8()));
    }
};

QTEST_MAIN(FetchWindowTest)
#include "tst_fetch_window.moc"
