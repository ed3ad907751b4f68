// The forwarder against a loopback SiDS server: every field as it arrives, and
// the faults: no server, 500 then 200, 400, an answer too slow. Every wait is
// bounded; nothing leaves 127.0.0.1.
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

#include "loopback_sids_server.h"
#include "share/sids_forwarder.h"
#include "untrusted_cert.h"

using namespace orlisk;
using orlisk::test::LoopbackSidsServer;

namespace {

constexpr int kWaitMs = 10000;
constexpr std::int64_t kTime = 1796119202123LL;  // 2026-12-01T10:00:02.123Z

std::vector<std::uint8_t> frame(std::uint8_t tag) {
    std::vector<std::uint8_t> f(120, 0x55);
    f[0] = 0xA2;
    f[16] = 0xFF;
    f[119] = tag;
    return f;
}

SidsStation station(const QString& url) {
    SidsStation s;
    s.enabled = true;
    s.noradId = "99999";
    s.callsign = "PA3ABC";
    s.latitude = 52.1;
    s.longitude = -3.5;
    s.url = url.toStdString();
    return s;
}

ForwarderOptions quick(const QString& dir) {
    ForwarderOptions o;
    o.dataDir = dir;
    o.timeoutMs = 2000;
    o.firstRetryMs = 50;
    o.maxRetryMs = 200;
    o.version = QStringLiteral("9.8.7");
    return o;
}

}  // namespace

class SidsForwarderTest : public QObject {
    Q_OBJECT

private slots:
    void postsEveryFieldOnceEach();
    void nothingGoesOutUntilTheStationMaySend();
    void serverDownKeepsFramesQueuedOverARestart();
    void serverErrorThenAcceptedDrainsTheQueue();
    void doneFramesStayDoneAfterARestart();
    void refusedFrameIsReportedAndDropped();
    void slowAnswerTimesOutAndStaysQueued();
    void redirectIsNotTakenForAcceptance();
    void untrustedCertificateIsNotAccepted();
    void oneProcessPerQueue();
};

void SidsForwarderTest::postsEveryFieldOnceEach() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(server.url()));
    const auto a = frame(1), b = frame(2);
    QCOMPARE(fwd.submit(a, kTime), SidsForwarder::Outcome::Queued);
    QCOMPARE(fwd.submit(b, kTime + 1000), SidsForwarder::Outcome::Queued);
    QCOMPARE(fwd.submit(a, kTime), SidsForwarder::Outcome::AlreadyQueued);
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 2, kWaitMs);
    QCOMPARE(fwd.pendingCount(), 0);
    QVERIFY(fwd.settledNow());
    QCOMPARE(fwd.submit(a, kTime), SidsForwarder::Outcome::AlreadyDone);

    QCOMPARE(server.requests.size(), 2);
    QStringList frames;
    for (const auto& r : server.requests) {
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/api/telemetry/"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        frames << r.field(QStringLiteral("frame"));
    }
    frames.sort();
    QCOMPARE(frames, QStringList({QString::fromStdString(upperHex(a)), QString::fromStdString(upperHex(b))}));
    const auto& first = server.requests[0].field(QStringLiteral("frame")) == frames[0] ? server.requests[0]
                                                                                       : server.requests[1];
    const QList<QPair<QString, QString>> want{
        {"noradID", "99999"},
        {"source", "PA3ABC"},
        {"timestamp", "2026-12-01T10:00:02.123Z"},
        {"frame", QString::fromStdString(upperHex(a))},
        {"locator", "longLat"},
        {"longitude", "3.5000W"},
        {"latitude", "52.1000N"},
        {"version", "9.8.7"},
    };
    QCOMPARE(first.fields(), want);
}

void SidsForwarderTest::nothingGoesOutUntilTheStationMaySend() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    {
        SidsForwarder fwd(quick(dir.path()));
        QCOMPARE(fwd.open(), QString());
        SidsStation off = station(server.url());
        off.enabled = false;
        fwd.setStation(off);
        QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::NotReady);
        QCOMPARE(fwd.lastError(), QStringLiteral("SatNOGS sharing is off"));
        SidsStation noNorad = station(server.url());
        noNorad.noradId.clear();
        fwd.setStation(noNorad);
        QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::NotReady);
        QVERIFY(fwd.lastError().contains(QStringLiteral("the NORAD ID")));
        fwd.setStation(station(server.url()));
        QCOMPARE(fwd.submit(frame(1), -5), SidsForwarder::Outcome::BadTime);
    }
    // A frame queued while sharing was on waits while it is off.
    {
        LoopbackSidsServer down;
        const QString downUrl = down.url();
        down.close();
        SidsForwarder fwd(quick(dir.path()));
        QCOMPARE(fwd.open(), QString());
        fwd.setStation(station(downUrl));
        QCOMPARE(fwd.submit(frame(2), kTime), SidsForwarder::Outcome::Queued);
        QTRY_VERIFY_WITH_TIMEOUT(fwd.failedCount() >= 1, kWaitMs);
    }
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    QCOMPARE(fwd.pendingCount(), 1);
    QTest::qWait(200);
    QCOMPARE(fwd.inFlightCount(), 0);
    QCOMPARE(server.requests.size(), 0);
}

void SidsForwarderTest::serverDownKeepsFramesQueuedOverARestart() {
    QTemporaryDir dir;
    quint16 port = 0;
    {
        LoopbackSidsServer probe;
        port = probe.port();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port);
    {
        SidsForwarder fwd(quick(dir.path()));
        QCOMPARE(fwd.open(), QString());
        fwd.setStation(station(url));
        QSignalSpy failed(&fwd, &SidsForwarder::attemptFailed);
        for (std::uint8_t i = 1; i <= 3; ++i)
            QCOMPARE(fwd.submit(frame(i), kTime + i), SidsForwarder::Outcome::Queued);
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 1, kWaitMs);
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("the frame stays queued")));
        QCOMPARE(fwd.pendingCount(), 3);
        QCOMPARE(fwd.sentCount(), 0);
    }
    // The program ends with the server still down; next time it is up.
    LoopbackSidsServer server(port);
    QCOMPARE(server.port(), port);
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    QCOMPARE(fwd.pendingCount(), 3);
    fwd.setStation(station(url));
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 3, kWaitMs);
    QCOMPARE(fwd.pendingCount(), 0);
    QCOMPARE(server.requests.size(), 3);
}

void SidsForwarderTest::serverErrorThenAcceptedDrainsTheQueue() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    server.script = {{500, "oops"}, {503, "busy"}, {201, "{}"}};
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(server.url()));
    for (std::uint8_t i = 1; i <= 4; ++i)
        QCOMPARE(fwd.submit(frame(i), kTime + i), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 4, kWaitMs);
    QVERIFY(fwd.failedCount() >= 2);
    QCOMPARE(fwd.pendingCount(), 0);
    QCOMPARE(fwd.refusedCount(), 0);
    // Each frame was accepted exactly once.
    QMap<QString, int> accepted;
    for (qsizetype i = 2; i < server.requests.size(); ++i) ++accepted[server.requests[i].field("frame")];
    QCOMPARE(accepted.size(), 4);
    for (int n : accepted) QCOMPARE(n, 1);
}

void SidsForwarderTest::doneFramesStayDoneAfterARestart() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    {
        SidsForwarder fwd(quick(dir.path()));
        QCOMPARE(fwd.open(), QString());
        fwd.setStation(station(server.url()));
        QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::Queued);
        QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 1, kWaitMs);
    }
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(server.url()));
    QCOMPARE(fwd.pendingCount(), 0);
    QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::AlreadyDone);
    // The same frame at another time is another reception.
    QCOMPARE(fwd.submit(frame(1), kTime + 10000), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 1, kWaitMs);
    QCOMPARE(server.requests.size(), 2);
}

void SidsForwarderTest::untrustedCertificateIsNotAccepted() {
    // An https server whose certificate nobody vouches for: the frame must
    // not count as sent, and must not reach the server's request handling.
    QSslServer tls;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(QByteArray(kUntrustedCert)));
    conf.setPrivateKey(QSslKey(QByteArray(kUntrustedKey), QSsl::Ec));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setSslConfiguration(conf);
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    QVERIFY(tls.listen(QHostAddress::LocalHost));
    int requests = 0;
    connect(&tls, &QSslServer::pendingConnectionAvailable, this, [&] {
        while (QTcpSocket* s = tls.nextPendingConnection())
            connect(s, &QTcpSocket::readyRead, s, [s, &requests] {
                if (s->readAll().startsWith("POST")) ++requests;
            });
    });
    QTemporaryDir dir;
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(QStringLiteral("https://127.0.0.1:%1/api/telemetry/").arg(tls.serverPort())));
    QSignalSpy failed(&fwd, &SidsForwarder::attemptFailed);
    QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::Queued);
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 1, kWaitMs);
    const QString why = failed.first().first().toString();
    QVERIFY2(why.contains(QStringLiteral("certificate"), Qt::CaseInsensitive), qPrintable(why));
    QCOMPARE(fwd.sentCount(), 0);
    QCOMPARE(fwd.pendingCount(), 1);
    QCOMPARE(requests, 0);
}

void SidsForwarderTest::refusedFrameIsReportedAndDropped() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    server.script = {{400, "{\"frame\": [\"Frame is not valid hex.\"]}\n"}, {201, "{}"}};
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(server.url()));
    QSignalSpy refused(&fwd, &SidsForwarder::frameRefused);
    QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, kWaitMs);
    const QString why = refused.first().first().toString();
    QVERIFY2(
        why.contains(QStringLiteral("HTTP 400")) && why.contains(QStringLiteral("Frame is not valid hex.")),
        qPrintable(why));
    QCOMPARE(fwd.refusedCount(), 1);
    QCOMPARE(fwd.pendingCount(), 0);
    // Dropped for good: no retry, and the same frame is not queued again.
    QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::AlreadyDone);
    QCOMPARE(fwd.submit(frame(2), kTime), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 1, kWaitMs);
    QCOMPARE(server.requests.size(), 2);
}

void SidsForwarderTest::slowAnswerTimesOutAndStaysQueued() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    server.script = {{201, "{}", 3000}, {201, "{}"}};
    ForwarderOptions o = quick(dir.path());
    o.timeoutMs = 300;
    o.firstRetryMs = 100;
    SidsForwarder fwd(o);
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(server.url()));
    QSignalSpy failed(&fwd, &SidsForwarder::attemptFailed);
    QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::Queued);
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 1, kWaitMs);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("no answer within 0.3 s")),
             qPrintable(failed.first().first().toString()));
    // The retry gets the quick answer.
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 1, kWaitMs);
    QCOMPARE(fwd.pendingCount(), 0);
}

void SidsForwarderTest::redirectIsNotTakenForAcceptance() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    server.script = {{301, ""}};
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(server.url(QStringLiteral("/api/telemetry"))));
    QSignalSpy refused(&fwd, &SidsForwarder::frameRefused);
    QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, kWaitMs);
    QCOMPARE(fwd.sentCount(), 0);
    QCOMPARE(server.requests.size(), 1);
}

void SidsForwarderTest::oneProcessPerQueue() {
    QTemporaryDir dir;
    SidsForwarder first(quick(dir.path()));
    QCOMPARE(first.open(), QString());
    SidsForwarder second(quick(dir.path()));
    const QString err = second.open();
    QVERIFY2(err.contains(QStringLiteral("is in use by another program")), qPrintable(err));
    QVERIFY(!second.isOpen());
    QCOMPARE(second.submit(frame(1), kTime), SidsForwarder::Outcome::NotReady);
}

QTEST_GUILESS_MAIN(SidsForwarderTest)
#include "tst_sids_forwarder.moc"
