// orlisk-cli sharing recordings with a loopback SiDS server: each beacon with
// its recorded time, settings from options and conf.ini, what is missing, a
// server that is down and then answers 500 before it takes the frames, and a
// refusal; a live pass from a stand-in TNC, each beacon with the time it
// arrived. The CLI runs in its own temporary home, data and config folders.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "../cli/stand_in_tnc.h"
#include "loopback_sids_server.h"
#include "synth.h"

using orlisk::test::LoopbackSidsServer;

namespace {

struct Run {
    int status = -1;
    QString err;
    QByteArray out;
};

// A loopback port with nobody listening on it.
quint16 freePort() {
    LoopbackSidsServer probe;
    return probe.port();
}

QString urlAt(quint16 port) {
    return QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port);
}

std::vector<std::uint8_t> beacon(std::uint16_t runtime) {
    orlisk::synth::BeaconValues v;
    v.runtime = runtime;
    return orlisk::synth::beaconAx25(v, 140);
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

QString hex(const std::vector<std::uint8_t>& b) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex().toUpper());
}

}  // namespace

class CliShareTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;
    QString log_;

    // `during` runs once the program has started, with the event loop free.
    // `before` runs before it starts.
    Run cli(const QStringList& args, const std::function<void(QProcess&)>& during = {},
            const std::function<void(QProcess&)>& before = {}) {
        QProcess p;
        if (before) before(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home_.path());
        p.start(QStringLiteral(ORLISK_CLI_PATH), args);
        if (during && p.waitForStarted(10000)) during(p);
        // The server answers from this event loop: wait without blocking it.
        Run r;
        if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 90000)) {
            p.kill();
            p.waitForFinished(5000);
            r.err = QStringLiteral("orlisk-cli did not end within 90 s");
            return r;
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.out = p.readAllStandardOutput();
        return r;
    }
    QStringList share(const QString& url) const {
        return {QStringLiteral("--sids"),
                QStringLiteral("--sids-url"),
                url,
                QStringLiteral("--norad"),
                QStringLiteral("99999"),
                QStringLiteral("--callsign"),
                QStringLiteral("PA3ABC"),
                QStringLiteral("--lat"),
                QStringLiteral("52.1"),
                QStringLiteral("--lon"),
                QStringLiteral("3.5W"),
                QStringLiteral("-o"),
                home_.path() + "/out.csv",
                log_};
    }

private slots:
    void init();
    void sendsEachBeaconWithItsRecordedTimeOnce();
    void settingsFromConfIniWithOptionsFirst();
    void unknownConfIniKeyIsSaidAsTheWindowSaysIt();
    void missingSettingsSendNothing();
    void serverDownThenErrorThenAccepted();
    void refusalIsReportedWithTheAnswer();
    void livePassPostsEachBeaconOnceWithItsReceptionTime();
    void sharingLeavesTheExportAndReportAsTheyAre_data();
    void sharingLeavesTheExportAndReportAsTheyAre();
    void credentialsOfTheUrlAreNeverShown_data();
    void credentialsOfTheUrlAreNeverShown();
    void unwritableQueueSendsEachFrameOnceAndFails();
    void stopSignalEndsTheRunWithItsSummary_data();
    void stopSignalEndsTheRunWithItsSummary();
};

void CliShareTest::init() {
    QVERIFY(home_.isValid());
    QDir(home_.path() + QStringLiteral("/data")).removeRecursively();
    QDir(home_.path() + QStringLiteral("/config")).removeRecursively();
    // One beacon before any time stamp, two after their stamps, other traffic between.
    std::string log;
    orlisk::synth::appendKissFrame(log, 0x00, beacon(1));
    orlisk::synth::appendKissFrame(log, 0x00, bytes("2026-06-09 10:00:00"));
    orlisk::synth::appendKissFrame(log, 0x00, beacon(2));
    orlisk::synth::appendKissFrame(log, 0x00, std::vector<std::uint8_t>(40, 0x41));
    orlisk::synth::appendKissFrame(log, 0x00, bytes("2026-06-09 10:01:00.250 UTC"));
    orlisk::synth::appendKissFrame(log, 0x00, beacon(3));
    log_ = home_.path() + QStringLiteral("/pass.kss");
    QFile f(log_);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(log.data(), qsizetype(log.size()));
}

void CliShareTest::sendsEachBeaconWithItsRecordedTimeOnce() {
    LoopbackSidsServer server;
    const Run r = cli(share(server.url()));
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("SatNOGS sharing with ") + server.url() +
                            QStringLiteral(": 2 frames sent, 0 queued for a later run, 0 refused")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("1 beacon without a reception time was not sent")),
             qPrintable(r.err));
    // The export is byte for byte the one without sharing (sharing once took
    // the beacons away from the export's writer).
    const Run plain = cli({QStringLiteral("-o"), home_.path() + "/plain.csv", log_});
    QVERIFY2(plain.status == 0, qPrintable(plain.err));
    QFile shared(home_.path() + "/out.csv"), unshared(home_.path() + "/plain.csv");
    QVERIFY(shared.open(QIODevice::ReadOnly) && unshared.open(QIODevice::ReadOnly));
    const QByteArray csv = shared.readAll();
    QCOMPARE(csv.count("\r\n"), 4);  // the header and three records
    QCOMPARE(csv, unshared.readAll());

    QCOMPARE(server.requests.size(), 2);
    QMap<QString, QString> timeOf;
    for (const auto& req : server.requests) {
        QCOMPARE(req.field("noradID"), QStringLiteral("99999"));
        QCOMPARE(req.field("source"), QStringLiteral("PA3ABC"));
        QCOMPARE(req.field("locator"), QStringLiteral("longLat"));
        QCOMPARE(req.field("longitude"), QStringLiteral("3.5000W"));
        QCOMPARE(req.field("latitude"), QStringLiteral("52.1000N"));
        QCOMPARE(req.field("version"), QStringLiteral(ORLISK_VERSION));
        timeOf[req.field("frame")] = req.field("timestamp");
    }
    QCOMPARE(timeOf.value(hex(beacon(2))), QStringLiteral("2026-06-09T10:00:00.000Z"));
    QCOMPARE(timeOf.value(hex(beacon(3))), QStringLiteral("2026-06-09T10:01:00.250Z"));

    // The same recording again: nothing is sent twice.
    const Run again = cli(share(server.url()));
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("2 beacons were shared before and are not sent again")),
             qPrintable(again.err));
    QCOMPARE(server.requests.size(), 2);
}

void CliShareTest::settingsFromConfIniWithOptionsFirst() {
    LoopbackSidsServer server;
    QDir().mkpath(home_.path() + QStringLiteral("/config/orlisk-decoder"));
    QFile conf(home_.path() + QStringLiteral("/config/orlisk-decoder/conf.ini"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("SIDS = YES\r\nSIDS_URL = " + server.url().toUtf8() +
               "\r\nNORAD_ID = 12345\r\nCALLSIGN = DL1XYZ\r\nLATITUDE = 1.2S\r\nLONGITUDE = 4.3\r\n");
    conf.close();
    const Run r =
        cli({QStringLiteral("--callsign"), QStringLiteral("PA3ABC"), QStringLiteral("--quiet"), log_});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(server.requests[0].field("source"), QStringLiteral("PA3ABC"));
    QCOMPARE(server.requests[0].field("noradID"), QStringLiteral("12345"));
    QCOMPARE(server.requests[0].field("latitude"), QStringLiteral("1.2000S"));
    QCOMPARE(server.requests[0].field("longitude"), QStringLiteral("4.3000E"));

    // --no-sids wins over the file.
    LoopbackSidsServer other;
    const Run off = cli({QStringLiteral("--no-sids"), QStringLiteral("--sids-url"), other.url(), log_});
    QCOMPARE(off.status, 0);
    QCOMPARE(other.requests.size(), 0);
}

// A misspelt key would otherwise leave sharing off without a word.
void CliShareTest::unknownConfIniKeyIsSaidAsTheWindowSaysIt() {
    const QString path = home_.path() + QStringLiteral("/config/orlisk-decoder/conf.ini");
    QDir().mkpath(QFileInfo(path).path());
    QFile conf(path);
    // The conf.ini of the tests before this one stays theirs.
    const QByteArray before = conf.open(QIODevice::ReadOnly) ? conf.readAll() : QByteArray();
    const bool existed = conf.exists();
    conf.close();
    const auto restore = qScopeGuard([&] {
        QFile::remove(path);
        QFile back(path);
        if (existed && back.open(QIODevice::WriteOnly)) back.write(before);
    });
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("# station\nSID = YES\nCALLSIGN = DL1XYZ\n");
    conf.close();
    const Run r = cli({QStringLiteral("--quiet"), log_});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.err, QStringLiteral("orlisk-cli: %1:2: unknown key 'SID'; ignored\n").arg(path));
}

void CliShareTest::missingSettingsSendNothing() {
    LoopbackSidsServer server;
    const Run r = cli({QStringLiteral("--sids"), QStringLiteral("--sids-url"), server.url(),
                       QStringLiteral("--norad"), QStringLiteral("99999"), log_});
    QCOMPARE(r.status, 2);
    QVERIFY2(
        r.err.contains(QStringLiteral("SatNOGS sharing needs the call sign, the latitude and the longitude")),
        qPrintable(r.err));
    const Run bad = cli({QStringLiteral("--sids"), QStringLiteral("--lat"), QStringLiteral("52,1"), log_});
    QCOMPARE(bad.status, 2);
    QVERIFY2(bad.err.contains(QStringLiteral("--lat needs a latitude")), qPrintable(bad.err));
    // Options without --sids: said, and nothing sent.
    const Run quiet = cli({QStringLiteral("--norad"), QStringLiteral("99999"), QStringLiteral("--sids-url"),
                           server.url(), log_});
    QCOMPARE(quiet.status, 0);
    QVERIFY2(quiet.err.contains(QStringLiteral("sharing options given without --sids")),
             qPrintable(quiet.err));
    QCOMPARE(server.requests.size(), 0);
}

void CliShareTest::serverDownThenErrorThenAccepted() {
    const quint16 port = freePort();
    QStringList args = share(urlAt(port));
    args.prepend(QStringLiteral("0"));
    args.prepend(QStringLiteral("--sids-wait"));
    const Run down = cli(args);
    QCOMPARE(down.status, 1);
    QVERIFY2(down.err.contains(QStringLiteral("0 frames sent, 2 queued for a later run, 0 refused")),
             qPrintable(down.err));

    LoopbackSidsServer server(port);
    QCOMPARE(server.port(), port);
    server.script = {{500, "busy"}, {201, "{}"}};
    args[1] = QStringLiteral("20");
    const Run up = cli(args);
    QVERIFY2(up.status == 0, qPrintable(up.err));
    QVERIFY2(up.err.contains(QStringLiteral("2 frames queued by an earlier run are sent first")),
             qPrintable(up.err));
    QVERIFY2(up.err.contains(QStringLiteral("2 frames sent, 0 queued for a later run, 0 refused")),
             qPrintable(up.err));
    QSet<QString> accepted;
    for (qsizetype i = 1; i < server.requests.size(); ++i) accepted << server.requests[i].field("frame");
    QCOMPARE(accepted.size(), 2);
}

void CliShareTest::refusalIsReportedWithTheAnswer() {
    LoopbackSidsServer server;
    server.script = {{400, "{\"noradID\": [\"Unknown satellite.\"]}"}};
    const Run r = cli(share(server.url()));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("the server refused a frame: HTTP 400")) &&
                 r.err.contains(QStringLiteral("Unknown satellite.")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("0 frames sent, 0 queued for a later run, 2 refused")),
             qPrintable(r.err));
    QCOMPARE(server.requests.size(), 2);
}

void CliShareTest::livePassPostsEachBeaconOnceWithItsReceptionTime() {
    LoopbackSidsServer server;
    std::string kiss;
    for (std::uint16_t runtime : {11, 12, 13}) orlisk::synth::appendKissFrame(kiss, 0x00, beacon(runtime));
    orlisk::synth::appendKissFrame(kiss, 0x00, std::vector<std::uint8_t>(40, 0x41));  // not a beacon
    orlisk::test::StandInTnc tnc({[&](auto& c) {
        c.send(kiss);
        c.wait(60000);  // stays connected until the run ends
    }});
    QStringList args = share(server.url());
    args.removeLast();  // no recording: the TNC instead
    args << QStringLiteral("--kiss-tcp") << QString::fromStdString(tnc.address()) << QStringLiteral("--for")
         << QStringLiteral("60");
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QDateTime after;
    // The pass ends with SIGTERM once the frames are out: the run then still
    // waits for what is under way and reports the counts.
    const Run r = cli(args, [&](QProcess& p) {
        if (!QTest::qWaitFor([&] { return server.requests.size() >= 3; }, 30000))
            qWarning("the server has %d requests after 30 s", int(server.requests.size()));
        after = QDateTime::currentDateTimeUtc().addMSecs(1);
        p.terminate();
    });
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("3 beacons decoded")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("SatNOGS sharing with ") + server.url() +
                            QStringLiteral(": 3 frames sent, 0 queued for a later run, 0 refused")),
             qPrintable(r.err));
    QCOMPARE(QFile(home_.path() + "/out.csv").size() > 0, true);  // the CSV lines as without sharing

    QCOMPARE(server.requests.size(), 3);
    QSet<QString> frames;
    for (const auto& req : server.requests) {
        frames << req.field("frame");
        QCOMPARE(req.field("source"), QStringLiteral("PA3ABC"));
        const QString stamp = req.field("timestamp");
        QVERIFY2(stamp.endsWith(QLatin1Char('Z')), qPrintable(stamp));
        const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        QVERIFY2(at.isValid() && at >= before && at <= after, qPrintable(stamp));
    }
    QCOMPARE(frames, (QSet<QString>{hex(beacon(11)), hex(beacon(12)), hex(beacon(13))}));
}

void CliShareTest::sharingLeavesTheExportAndReportAsTheyAre_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("status");
    QTest::newRow("accepting") << "accepting" << 0;
    QTest::newRow("refusing") << "refusing" << 1;
    QTest::newRow("endless answer") << "endless" << 1;
    QTest::newRow("down") << "down" << 1;
    QTest::newRow("unusable queue folder") << "no queue" << 1;
}

void CliShareTest::sharingLeavesTheExportAndReportAsTheyAre() {
    QFETCH(QString, server);
    QFETCH(int, status);
    const QString csv = home_.path() + "/out.csv", tlm = home_.path() + "/pass.tlm";
    auto take = [](const QString& path) {
        QFile f(path);
        const QByteArray content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();
        QFile::remove(path);
        return content;
    };
    const Run plain = cli({QStringLiteral("--tlm"), QStringLiteral("3"), QStringLiteral("-o"), csv, log_});
    QVERIFY2(plain.status == 0, qPrintable(plain.err));
    const QByteArray plainCsv = take(csv), plainTlm = take(tlm);
    QCOMPARE(plainCsv.count('\n'), 4);  // the header and the three beacons
    QVERIFY(plainTlm.contains("Runtime"));

    LoopbackSidsServer loopback;
    LoopbackSidsServer::Answer answer{201, "{}"};
    if (server == "refusing") answer = {400, "{\"frame\": [\"no\"]}"};
    if (server == "endless") answer.endless = true;
    loopback.script = {answer};
    const QString url = loopback.url();
    if (server == "down") loopback.close();
    if (server == "no queue") {
        // A file where the queue's folder would be.
        QVERIFY(QDir().mkpath(home_.path() + "/data"));
        QFile blocker(home_.path() + "/data/orlisk-cli");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QStringList args = share(url);
    args << QStringLiteral("--tlm") << QStringLiteral("3") << QStringLiteral("--sids-wait")
         << QStringLiteral("0");
    const Run shared = cli(args);
    QVERIFY2(shared.status == status, qPrintable(shared.err));
    QVERIFY2(shared.err.contains(server == "no queue"
                                     ? QStringLiteral("SatNOGS sharing failed: cannot create the folder")
                                     : QStringLiteral("SatNOGS sharing with ")),
             qPrintable(shared.err));
    if (server != "down") QCOMPARE(loopback.requests.isEmpty(), server == "no queue");
    QCOMPARE(take(csv), plainCsv);
    QCOMPARE(take(tlm), plainTlm);
}

void CliShareTest::credentialsOfTheUrlAreNeverShown_data() {
    QTest::addColumn<bool>("up");
    QTest::newRow("accepting") << true;
    QTest::newRow("down") << false;
}

void CliShareTest::credentialsOfTheUrlAreNeverShown() {
    QFETCH(bool, up);
    LoopbackSidsServer server;
    const QString shown = server.url();
    const QString url = QStringLiteral("http://orlisk:s3cret@127.0.0.1:%1/api/telemetry/").arg(server.port());
    if (!up) server.close();
    QStringList args = share(url);
    args << QStringLiteral("--sids-wait") << QStringLiteral("0");
    const Run r = cli(args);
    QVERIFY2(r.status == (up ? 0 : 1), qPrintable(r.err));
    // The URL is named in the summary, and the failure in another line.
    QVERIFY2(r.err.contains(QStringLiteral("SatNOGS sharing with ") + shown + QStringLiteral(": ")),
             qPrintable(r.err));
    if (!up) QVERIFY2(r.err.contains(QStringLiteral("last failure: 127.0.0.1")), qPrintable(r.err));
    QCOMPARE(server.requests.size(), up ? 2 : 0);
    QVERIFY2(!r.err.contains(QStringLiteral("s3cret")) && !r.err.contains(QStringLiteral("orlisk@")),
             qPrintable(r.err));
}

void CliShareTest::unwritableQueueSendsEachFrameOnceAndFails() {
    // An earlier run left two frames queued.
    const quint16 port = freePort();
    QStringList args = share(urlAt(port));
    args.removeLast();
    args << QStringLiteral("--sids-wait") << QStringLiteral("0") << log_;
    QCOMPARE(cli(args).status, 1);
    QString queue;
    for (QDirIterator it(home_.path() + "/data", {QStringLiteral("sids-queue.txt")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        queue = it.next();
    QVERIFY(!queue.isEmpty());
    const qint64 size = QFileInfo(queue).size();
    QVERIFY(size > 0);

    // Now the queue cannot grow (as on a full disk), and a second recording
    // brings a beacon of its own.
    std::string more;
    orlisk::synth::appendKissFrame(more, 0x00, bytes("2026-06-09 11:00:00"));
    orlisk::synth::appendKissFrame(more, 0x00, beacon(4));
    const QString second = home_.path() + QStringLiteral("/second.kss");
    QFile f(second);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(more.data(), qsizetype(more.size()));
    f.close();
    LoopbackSidsServer server(port);
    QCOMPARE(server.port(), port);
    args[args.indexOf(QStringLiteral("-o")) + 1] = QStringLiteral("-");  // a pipe has no size limit
    args << second;
    const Run r = cli(args, {}, [size](QProcess& p) {
        p.setChildProcessModifier([size] {
            struct rlimit lim {};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = static_cast<rlim_t>(size);
            ::setrlimit(RLIMIT_FSIZE, &lim);
        });
    });
    const QString& err = r.err;
    QVERIFY2(r.status == 1, qPrintable(err));
    QCOMPARE(r.out.count('\n'), 5);  // the export: the header and four beacons
    // The two queued frames went once each; the new one was not taken.
    QCOMPARE(server.requests.size(), 2);
    QVERIFY2(err.contains(QStringLiteral("cannot write the SatNOGS queue")) &&
                 err.contains(QStringLiteral("remembered only until the program ends")) &&
                 err.contains(QStringLiteral("1 beacon could not be queued")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("2 frames sent, 0 queued for a later run")), qPrintable(err));
    QCOMPARE(QFileInfo(queue).size(), size);

    // With room again, what the queue could not record is sent once more:
    // delivery is at least once.
    const Run again = cli(args);
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QCOMPARE(server.requests.size(), 5);
}

void CliShareTest::stopSignalEndsTheRunWithItsSummary_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("INT") << SIGINT;
    QTest::newRow("TERM") << SIGTERM;
    QTest::newRow("HUP") << SIGHUP;
    QTest::newRow("PIPE") << SIGPIPE;
}

void CliShareTest::stopSignalEndsTheRunWithItsSummary() {
    QFETCH(int, sig);
    LoopbackSidsServer server;
    QStringList args = share(server.url());
    if (sig == SIGPIPE) {
        // The reader of the export goes away: the write fails, the run goes on
        // to its summary.
        args[args.indexOf(QStringLiteral("-o")) + 1] = QStringLiteral("-");
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        ::close(fds[0]);
        const int writeEnd = fds[1];
        const Run r = cli(args, {}, [writeEnd](QProcess& p) {
            p.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        });
        ::close(writeEnd);
        QVERIFY2(r.status == 1, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("standard output could not be written")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("2 frames sent, 0 queued for a later run")),
                 qPrintable(r.err));
        return;
    }
    server.script = {{201, "{}", 60000}};  // answers long after the signal
    const Run r = cli(args, [&](QProcess& p) {
        if (QTest::qWaitFor([&] { return server.requests.size() == 2; }, 30000)) ::kill(p.processId(), sig);
    });
    QCOMPARE(server.requests.size(), 2);
    QVERIFY2(r.status == 1, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("stopped waiting for the SatNOGS server")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("0 frames sent, 2 queued for a later run")), qPrintable(r.err));
    QFile csv(home_.path() + "/out.csv");
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll().count('\n'), 4);
}

QTEST_GUILESS_MAIN(CliShareTest)
#include "tst_cli_share.moc"
