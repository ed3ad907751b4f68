// The window's sharing: the "Share with SatNOGS" dialog, the settings it
// remembers, and the status line's counts as frames of a live pass go to a
// loopback server. Settings and queue live in temporary folders.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <vector>

#include <sys/resource.h>

#include "../cli/stand_in_tnc.h"
#include "live/live_session.h"
#include "loopback_sids_server.h"
#include "synth.h"
#include "ui/connect_dialog.h"
#include "ui/share_controller.h"
#include "ui/share_dialog.h"
#include "ui/status_line.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using orlisk::test::LoopbackSidsServer;

namespace {

constexpr int kWaitMs = 10000;

std::vector<std::uint8_t> frame(std::uint8_t tag) {
    std::vector<std::uint8_t> f(120, 0x33);
    f[16] = 0xFF;
    f[119] = tag;
    return f;
}

using Window = orlisk::ui::test::ReopenableWindow;

SidsStation readyStation(const QString& url) {
    SidsStation s;
    s.enabled = true;
    s.callsign = "PA3ABC";
    s.latitude = 52.1;
    s.longitude = 4.3;
    s.noradId = "99999";
    s.url = url.toStdString();
    return s;
}

void fill(ShareDialog& d, const QString& url) {
    d.enabledBox()->setChecked(true);
    d.callsignEdit()->setText(QStringLiteral("PA3ABC"));
    d.latitudeEdit()->setText(QStringLiteral("52.1N"));
    d.longitudeEdit()->setText(QStringLiteral("4.3"));
    d.noradEdit()->setText(QStringLiteral("99999"));
    d.urlEdit()->setText(url);
}

ShareDialog* openDialog(MainWindow& w) {
    auto* menu = w.menuBar()->findChild<QMenu*>(QStringLiteral("SettingsMenu"));
    if (menu == nullptr || menu->title() != QStringLiteral("Settings")) return nullptr;
    // The Settings menu holds other items too (Limits...); sharing's is found by its text.
    for (QAction* action : menu->actions()) {
        if (action->text() != QStringLiteral("Share with SatNOGS...")) continue;
        action->trigger();
        return w.findChild<ShareDialog*>();
    }
    return nullptr;
}

}  // namespace

class ShareWindowTest : public QObject {
    Q_OBJECT

private slots:
    void dialogStartsOffAndNamesWhatIsMissing();
    void dialogMarksEveryBadFieldAtOnce_data();
    void dialogMarksEveryBadFieldAtOnce();
    void settingsAreRememberedAndFramesCounted();
    void failuresAreCountedAndNothingGoesOutWhenOff();
    void aLivePassPostsEachBeaconAndTheStatusLineShowsBoth();
    void unwritableQueueIsNamedInTheStatusLine();
    void credentialsOfTheUrlAreNeverShown();
};

void ShareWindowTest::dialogStartsOffAndNamesWhatIsMissing() {
    Window w;
    ShareDialog* d = openDialog(*w.window);
    QVERIFY(d != nullptr);
    QVERIFY(!d->enabledBox()->isChecked());
    QCOMPARE(d->enabledBox()->text(), QStringLiteral("Share with SatNOGS"));
    QCOMPARE(d->urlEdit()->text(), QStringLiteral("https://db.satnogs.org/api/telemetry/"));
    QCOMPARE(d->problemLabel()->text(), QString());

    QVERIFY(d->okButton()->isEnabled());
    d->enabledBox()->setChecked(true);
    // Every missing value at once, each on its own line; OK waits for them.
    QCOMPARE(d->problemLabel()->text(),
             QStringLiteral("The call sign is missing.\nThe latitude is missing.\nThe longitude is missing.\n"
                            "The NORAD ID is missing."));
    QVERIFY(!d->okButton()->isEnabled());
    fill(*d, QStringLiteral("https://db.satnogs.org/api/telemetry/"));
    QCOMPARE(d->problemLabel()->text(), QString());
    QVERIFY(d->okButton()->isEnabled());

    // A value that cannot be read is named, and OK does not drop it silently.
    d->latitudeEdit()->setText(QStringLiteral("52,1"));
    QVERIFY(d->problemLabel()->text().startsWith(QStringLiteral("The latitude '52,1' cannot be read")));
    d->accept();
    QVERIFY(d->isVisible());
    d->reject();
    QCOMPARE(w.window->share()->station().enabled, false);
}

void ShareWindowTest::dialogMarksEveryBadFieldAtOnce_data() {
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<QString>("norad");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("url");
    // Which of NORAD ID, latitude and URL are marked, and whether OK is on.
    QTest::addColumn<QString>("marked");
    QTest::addColumn<bool>("ok");
    const QString url = QStringLiteral("https://db.satnogs.org/api/telemetry/");
    QTest::newRow("all good") << true << "99999"
                              << "52.1N" << url << "" << true;
    QTest::newRow("negative norad") << true << "-5"
                                    << "52.1N" << url << "N" << false;
    QTest::newRow("letters norad") << true << "abc"
                                   << "52.1N" << url << "N" << false;
    QTest::newRow("zero norad") << true << "0"
                                << "52.1N" << url << "N" << false;
    QTest::newRow("three at once") << true << "abc"
                                   << "95"
                                   << "ftp://x"
                                   << "NLU" << false;
    QTest::newRow("unreadable latitude") << true << "99999"
                                         << "52,1" << url << "L" << false;
    // Off: a value may be missing, but one given must be right.
    QTest::newRow("off, missing") << false << ""
                                  << "" << url << "" << true;
    QTest::newRow("off, wrong norad") << false << "-5"
                                      << "52.1N" << url << "N" << false;
    QTest::newRow("off, unreadable latitude") << false << ""
                                              << "north" << url << "L" << false;
}

void ShareWindowTest::dialogMarksEveryBadFieldAtOnce() {
    QFETCH(bool, sharing);
    QFETCH(QString, norad);
    QFETCH(QString, latitude);
    QFETCH(QString, url);
    QFETCH(QString, marked);
    QFETCH(bool, ok);
    Window w;
    ShareDialog* d = openDialog(*w.window);
    QVERIFY(d != nullptr);
    fill(*d, url);
    d->enabledBox()->setChecked(sharing);
    d->noradEdit()->setText(norad);
    d->latitudeEdit()->setText(latitude);

    const QColor plain = d->callsignEdit()->palette().color(QPalette::Base);
    const std::vector<std::pair<QChar, QLineEdit*>> fields = {{QLatin1Char('N'), d->noradEdit()},
                                                              {QLatin1Char('L'), d->latitudeEdit()},
                                                              {QLatin1Char('U'), d->urlEdit()}};
    QStringList lines = d->problemLabel()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const auto& [tag, edit] : fields) {
        const bool bad = marked.contains(tag);
        QCOMPARE(edit->palette().color(QPalette::Base) != plain, bad);
        QCOMPARE(!edit->toolTip().isEmpty(), bad);
        // The tool tip's text stands in the list of problems.
        if (bad) QVERIFY2(lines.removeOne(edit->toolTip()), qPrintable(edit->toolTip()));
    }
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(d->okButton()->isEnabled(), ok);

    // OK refuses while anything is marked, and saves nothing.
    d->accept();
    QCOMPARE(d->isVisible(), !ok);
    if (ok)
        QCOMPARE(QString::fromStdString(w.window->share()->station().noradId), norad);
    else
        QCOMPARE(w.window->share()->station().noradId, std::string());
}

void ShareWindowTest::settingsAreRememberedAndFramesCounted() {
    LoopbackSidsServer server;
    Window w;
    ShareDialog* d = openDialog(*w.window);
    QVERIFY(d != nullptr);
    fill(*d, server.url());
    d->accept();
    QCOMPARE(w.window->statusLine()->fullText(),
             QStringLiteral("SatNOGS sharing is on: frames of a live pass go to ") + server.url());

    // Remembered: a new window reads the same settings back.
    w.open();
    const SidsStation s = w.window->share()->station();
    QVERIFY(s.enabled);
    QCOMPARE(s.callsign, std::string("PA3ABC"));
    QCOMPARE(s.latitude, std::optional<double>(52.1));
    QCOMPARE(s.longitude, std::optional<double>(4.3));
    QCOMPARE(s.noradId, std::string("99999"));
    QCOMPARE(QString::fromStdString(s.url), server.url());

    ShareController* share = w.window->share();
    share->submitLive(frame(1), 1796119202123LL);
    share->submitLive(frame(2), 1796119212123LL);
    QTRY_COMPARE_WITH_TIMEOUT(w.window->statusLine()->fullText(), QStringLiteral("SatNOGS: 2 sent, 0 failed"),
                              kWaitMs);
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(server.requests[0].field(QStringLiteral("latitude")), QStringLiteral("52.1000N"));
    QCOMPARE(server.requests[0].field(QStringLiteral("longitude")), QStringLiteral("4.3000E"));
}

void ShareWindowTest::failuresAreCountedAndNothingGoesOutWhenOff() {
    LoopbackSidsServer server;
    server.script = {{400, "{\"detail\": \"Unknown satellite\"}"}, {500, "down"}};
    Window w;
    SidsStation s = readyStation(server.url());
    ShareController* share = w.window->share();
    QCOMPARE(share->setStation(s), QString());
    share->submitLive(frame(1), 1796119202123LL);
    QTRY_VERIFY_WITH_TIMEOUT(w.window->statusLine()->fullText().contains(QStringLiteral("Unknown satellite")),
                             kWaitMs);
    share->submitLive(frame(2), 1796119212123LL);
    QTRY_VERIFY_WITH_TIMEOUT(w.window->statusLine()->fullText().startsWith(
                                 QStringLiteral("SatNOGS: 0 sent, 2 failed, 1 queued; 127.0.0.1: HTTP 500")),
                             kWaitMs);

    s.enabled = false;
    share->setStation(s);
    const auto before = server.requests.size();
    share->submitLive(frame(3), 1796119222123LL);
    share->forwarder()->retryNow();
    QCOMPARE(server.requests.size(), before);
    QSettings stored(w.dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("share/enabled")).toBool(), false);
    // The attempt starts within retryNow(), as it does once sharing is on
    // again: so this one made none, and the frame given while off is not queued.
    QCOMPARE(share->forwarder()->inFlightCount(), 0);
    QCOMPARE(share->forwarder()->pendingCount(), 1);
    s.enabled = true;
    QCOMPARE(share->setStation(s), QString());
    share->forwarder()->retryNow();
    QCOMPARE(share->forwarder()->inFlightCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() > before, kWaitMs);
    QCOMPARE(server.requests.size(), before + 1);
    QCOMPARE(server.requests.back().field(QStringLiteral("frame")),
             server.requests[before - 1].field(QStringLiteral("frame")));
}

void ShareWindowTest::aLivePassPostsEachBeaconAndTheStatusLineShowsBoth() {
    LoopbackSidsServer server;
    Window w;
    SidsStation s = readyStation(server.url());
    QCOMPARE(w.window->share()->setStation(s), QString());

    auto beacon = [](std::uint16_t runtime) {
        synth::BeaconValues v;
        v.runtime = runtime;
        return synth::beaconAx25(v);
    };
    std::string kiss;
    for (std::uint16_t runtime : {21, 22}) synth::appendKissFrame(kiss, 0, beacon(runtime));
    orlisk::test::StandInTnc tnc({[&](auto& c) {
        c.send(kiss);
        c.wait(30000);
    }});
    ConnectChoice choice;
    choice.target.host = QStringLiteral("127.0.0.1");
    choice.target.port = tnc.port();
    choice.captureFolder = w.dir.path() + QStringLiteral("/captures");
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - 1;
    w.window->connectToTnc(choice);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, kWaitMs);
    const qint64 after = QDateTime::currentMSecsSinceEpoch() + 1;
    // The link's counts and the sharing counts side by side, whichever changed last.
    QTRY_VERIFY2_WITH_TIMEOUT(w.window->statusText().endsWith(QStringLiteral("; SatNOGS: 2 sent, 0 failed")),
                              qPrintable(w.window->statusText()), kWaitMs);
    QVERIFY2(w.window->statusText().startsWith(
                 QStringLiteral("connected to 127.0.0.1:%1: 2 beacons, 2 frames").arg(tnc.port())),
             qPrintable(w.window->statusText()));

    QSet<QString> frames;
    for (const auto& req : server.requests) {
        frames << req.field(QStringLiteral("frame"));
        const QDateTime at = QDateTime::fromString(req.field(QStringLiteral("timestamp")), Qt::ISODateWithMs);
        QVERIFY2(at.isValid() && at.toMSecsSinceEpoch() >= before && at.toMSecsSinceEpoch() <= after,
                 qPrintable(req.field(QStringLiteral("timestamp"))));
    }
    auto hex = [](const std::vector<std::uint8_t>& b) {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex().toUpper());
    };
    QCOMPARE(frames, (QSet<QString>{hex(beacon(21)), hex(beacon(22))}));

    // After the pass the last line keeps the counts.
    w.window->disconnectFromTnc();
    QVERIFY2(w.window->statusText().endsWith(QStringLiteral("; SatNOGS: 2 sent, 0 failed")),
             qPrintable(w.window->statusText()));
    QCOMPARE(server.requests.size(), 2);
}

void ShareWindowTest::unwritableQueueIsNamedInTheStatusLine() {
    LoopbackSidsServer server;
    Window w;
    SidsStation s = readyStation(server.url());
    ShareController* share = w.window->share();
    QCOMPARE(share->setStation(s), QString());
    share->submitLive(frame(1), 1796119202123LL);
    QCOMPARE(share->forwarder()->pendingCount(), 1);
    // The queue file can no longer grow, as on a full disk, before the answer comes.
    struct rlimit old {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit capped = old;
    capped.rlim_cur = static_cast<rlim_t>(QFileInfo(share->forwarder()->queuePath()).size());
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &capped) == 0);
    const bool named = QTest::qWaitFor(
        [&] {
            return w.window->statusLine()->fullText().contains(
                QStringLiteral("cannot write the SatNOGS queue"));
        },
        kWaitMs);
    share->submitLive(frame(2), 1796119212123LL);
    const int pendingAfter = share->forwarder()->pendingCount();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(named, qPrintable(w.window->statusLine()->fullText()));
    const QString text = w.window->statusLine()->fullText();
    QVERIFY2(text.startsWith(QStringLiteral("SatNOGS: 1 sent, 0 failed; cannot write the SatNOGS queue")) &&
                 text.contains(QStringLiteral("new frames are not shared")),
             qPrintable(text));
    // The answered frame is done, the new one was not taken.
    QCOMPARE(pendingAfter, 0);
    QCOMPARE(server.requests.size(), 1);
}

void ShareWindowTest::credentialsOfTheUrlAreNeverShown() {
    LoopbackSidsServer server;
    server.script = {{500, "down"}};
    Window w;
    ShareDialog* d = openDialog(*w.window);
    QVERIFY(d != nullptr);
    const QString url = QStringLiteral("http://orlisk:s3cret@127.0.0.1:%1/api/telemetry/").arg(server.port());
    fill(*d, url);
    d->accept();
    QCOMPARE(w.window->statusLine()->fullText(),
             QStringLiteral("SatNOGS sharing is on: frames of a live pass go to ") + server.url());
    // The credentials are used, and a failure is named without them.
    QCOMPARE(QString::fromStdString(w.window->share()->station().url), url);
    w.window->share()->submitLive(frame(1), 1796119202123LL);
    QTRY_VERIFY_WITH_TIMEOUT(w.window->statusLine()->fullText().contains(QStringLiteral("1 failed")),
                             kWaitMs);
    QCOMPARE(server.requests.size(), 1);
    const QString text = w.window->statusLine()->fullText();
    QVERIFY2(!text.contains(QStringLiteral("s3cret")) && !text.contains(QStringLiteral("orlisk@")),
             qPrintable(text));
}

QTEST_MAIN(ShareWindowTest)
#include "tst_share_window.moc"
