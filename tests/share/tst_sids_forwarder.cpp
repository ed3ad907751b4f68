// The forwarder against a loopback SiDS server: every field as it arrives, and
// the faults: no server, 500 then 200, 400, an answer too slow. Every wait is
// bounded; nothing leaves 127.0.0.1.
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "loopback_sids_server.h"
#include "share/bounded_reply.h"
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

// The peak resident size of this process so far, in kB.
// A forwarder in `dir` with one frame queued for a server that is gone: it
// tries again and again, on the timers of quick().
std::unique_ptr<SidsForwarder> forwarderToAGoneServer(const QString& dir, std::uint8_t tag) {
    LoopbackSidsServer gone;
    const QString url = gone.url();
    gone.close();
    auto fwd = std::make_unique<SidsForwarder>(quick(dir));
    if (!fwd->open().isEmpty()) return nullptr;
    fwd->setStation(station(url));
    if (fwd->submit(frame(tag), kTime) != SidsForwarder::Outcome::Queued) return nullptr;
    return fwd;
}

long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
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
    void boundedReplyCountsOnlyWholeTransfers_data();
    void boundedReplyCountsOnlyWholeTransfers();
    void cutOrEndlessAnswerIsRetriedWithinBoundedMemory();
    void unwritableQueueRemembersAnsweredFramesInMemory();
    void framesThatKeepFailingDoNotHoldTheOthersBack();
    void framesForADeadUrlDoNotHoldBackTheNewOne();
    void aQueuedUrlsPasswordIsNeverShown();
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
        const auto queued = forwarderToAGoneServer(dir.path(), 2);
        QVERIFY(queued);
        QTRY_VERIFY_WITH_TIMEOUT(queued->failedCount() >= 1, kWaitMs);
    }
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    QCOMPARE(fwd.pendingCount(), 1);
    QSignalSpy tried(&fwd, &SidsForwarder::attemptFailed);
    // A forwarder beside it that may send tries again and again on the same
    // timers; while it does, this one tries nothing.
    QTemporaryDir controlDir;
    const auto control = forwarderToAGoneServer(controlDir.path(), 3);
    QVERIFY(control);
    QTRY_VERIFY_WITH_TIMEOUT(control->failedCount() >= 3, kWaitMs);
    QCOMPARE(tried.size(), 0);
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

    // A lock that cannot be made is not blamed on another program.
    QTemporaryDir blocked;
    QVERIFY(QDir(blocked.path()).mkdir(QStringLiteral("sids-queue.lock")));
    SidsForwarder third(quick(blocked.path()));
    const QString why = third.open();
    QVERIFY2(why.contains(QStringLiteral("sids-queue.lock cannot be made or read")), qPrintable(why));
    QVERIFY(!third.isOpen());
}

void SidsForwarderTest::boundedReplyCountsOnlyWholeTransfers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<int>("cutAt");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("kept");

    const QByteArray big(BoundedReply::kDefaultBound + 1, 'y');
    QTest::newRow("201 whole") << 201 << QByteArray("{\"id\": 7}") << false << -1
                               << BoundedReply::kDefaultBound << true << QByteArray("{\"id\": 7}");
    QTest::newRow("400 whole is an answer") << 400 << QByteArray("bad frame") << false << -1
                                            << BoundedReply::kDefaultBound << true << QByteArray("bad frame");
    QTest::newRow("201 cut before its length") << 201 << QByteArray(100, 'z') << false << 10
                                               << BoundedReply::kDefaultBound << false << QByteArray(10, 'z');
    QTest::newRow("201 endless") << 201 << QByteArray() << true << -1 << BoundedReply::kDefaultBound << false
                                 << QByteArray(BoundedReply::kDefaultBound, 'x');
    QTest::newRow("201 one byte past the bound")
        << 201 << big << false << -1 << BoundedReply::kDefaultBound << false << big.left(big.size() - 1);
    QTest::newRow("small bound of the caller")
        << 200 << QByteArray(5000, 'w') << false << -1 << qint64{1000} << false << QByteArray(1000, 'w');
}

void SidsForwarderTest::boundedReplyCountsOnlyWholeTransfers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, endless);
    QFETCH(int, cutAt);
    QFETCH(qint64, bound);
    QFETCH(bool, complete);
    QFETCH(QByteArray, kept);
    LoopbackSidsServer server;
    LoopbackSidsServer::Answer a{status, body};
    a.endless = endless;
    a.cutAt = cutAt;
    server.script = {a};
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server.url()));
    req.setTransferTimeout(kWaitMs);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(nam.post(req, QByteArray("x=1")));
    const auto* answer = new BoundedReply(reply.get(), bound);  // goes with the reply
    QSignalSpy finished(answer, &BoundedReply::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(answer->complete(), complete);
    QCOMPARE(answer->status(), status);
    QCOMPARE(answer->body(), kept);
    QCOMPARE(answer->errorText().isEmpty(), complete);
    if (endless) QVERIFY(answer->overflowed());
}

void SidsForwarderTest::cutOrEndlessAnswerIsRetriedWithinBoundedMemory() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    LoopbackSidsServer::Answer endless{201, {}}, cut{201, QByteArray(100, 'z')};
    endless.endless = true;
    cut.cutAt = 10;
    // A status line of acceptance is no acceptance until the body is whole.
    server.script = {endless, endless, cut, {201, "{}"}};
    // Each failure here must be the answer's own, never the client's clock:
    // on a loaded machine a short timeout could end an attempt before the
    // server has even read it, and the script would no longer line up.
    ForwarderOptions options = quick(dir.path());
    options.timeoutMs = 3 * kWaitMs;
    SidsForwarder fwd(options);
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(server.url()));
    QSignalSpy failed(&fwd, &SidsForwarder::attemptFailed);
    QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 1, 6 * kWaitMs);
    QCOMPARE(server.requests.size(), 4);
    QCOMPARE(failed.size(), 3);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("cut off")),
             qPrintable(failed.first().first().toString()));
    QCOMPARE(fwd.pendingCount(), 0);
    // The server did stream past the bound, and the client walked away from it.
    QVERIFY(server.endlessBytesSent > BoundedReply::kDefaultBound);
    QTRY_COMPARE_WITH_TIMEOUT(server.endlessEnded, 2, kWaitMs);
    const long peak = peakRssKb();
    QVERIFY2(peak > 0 && peak < 200 * 1024, qPrintable(QString::number(peak)));
}

void SidsForwarderTest::unwritableQueueRemembersAnsweredFramesInMemory() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    const QString path = dir.path() + QStringLiteral("/sids-queue.txt");
    QByteArray journal;
    {
        SidsForwarder fwd(quick(dir.path()));
        QCOMPARE(fwd.open(), QString());
        fwd.setStation(station(server.url()));
        QSignalSpy queueErrors(&fwd, &SidsForwarder::queueError);
        QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::Queued);
        QCOMPARE(fwd.submit(frame(2), kTime), SidsForwarder::Outcome::Queued);
        // From here on the file cannot grow, as on a full disk: the answers
        // cannot be recorded.
        struct rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit capped = old;
        capped.rlim_cur = static_cast<rlim_t>(QFileInfo(path).size());
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &capped) == 0);
        const bool drained =
            QTest::qWaitFor([&] { return fwd.pendingCount() == 0 && fwd.settledNow(); }, kWaitMs);
        const SidsForwarder::Outcome third = fwd.submit(frame(3), kTime);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(drained);
        QCOMPARE(fwd.sentCount(), 2);
        QCOMPARE(server.requests.size(), 2);  // each answered frame once, never again
        QCOMPARE(queueErrors.size(), 1);
        const QString why = queueErrors.first().first().toString();
        QVERIFY2(why.contains(QStringLiteral("cannot write the SatNOGS queue")) &&
                     why.contains(QStringLiteral("remembered only until the program ends")),
                 qPrintable(why));
        // A frame that cannot be journaled is not taken, and the reason stays.
        QCOMPARE(third, SidsForwarder::Outcome::QueueError);
        QCOMPARE(fwd.queueWriteError(), why);
        QCOMPARE(fwd.submit(frame(1), kTime), SidsForwarder::Outcome::AlreadyDone);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        journal = f.readAll();
    }
    // The file holds whole lines only and still lists both frames: the next
    // run sends them again, which is what at-least-once delivery means.
    QVERIFY(journal.endsWith('\n'));
    QCOMPARE(journal.count("\nQ\t"), 2);
    QCOMPARE(journal.count("\nD\t"), 0);
    SidsForwarder next(quick(dir.path()));
    QCOMPARE(next.open(), QString());
    QCOMPARE(next.pendingCount(), 2);
}

void SidsForwarderTest::framesThatKeepFailingDoNotHoldTheOthersBack() {
    QTemporaryDir dir;
    LoopbackSidsServer server;
    auto tagOf = [](const LoopbackSidsServer::Request& r) {
        return r.field(QStringLiteral("frame")).right(2).toInt(nullptr, 16);
    };
    // The server fails on frames 1 to 4 every time and takes the others.
    server.answerFor =
        [&](const LoopbackSidsServer::Request& r) -> std::optional<LoopbackSidsServer::Answer> {
        if (tagOf(r) <= 4) return LoopbackSidsServer::Answer{500, "<h1>Server Error (500)</h1>"};
        return LoopbackSidsServer::Answer{201, "{}"};
    };
    auto triesOf = [&](int tag) {
        return std::count_if(server.requests.begin(), server.requests.end(),
                             [&](const LoopbackSidsServer::Request& r) { return tagOf(r) == tag; });
    };
    {
        SidsForwarder fwd(quick(dir.path()));
        QCOMPARE(fwd.open(), QString());
        fwd.setStation(station(server.url()));
        for (std::uint8_t i = 1; i <= 10; ++i)
            QCOMPARE(fwd.submit(frame(i), kTime + i), SidsForwarder::Outcome::Queued);
        QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 6, kWaitMs);
        QCOMPARE(fwd.pendingCount(), 4);
        for (int tag = 5; tag <= 10; ++tag) QCOMPARE(triesOf(tag), 1);
        // Within the default bound (a week) the failing frames stay queued and are tried again.
        QTRY_VERIFY_WITH_TIMEOUT(triesOf(1) >= 3 && triesOf(4) >= 3, kWaitMs);
        QCOMPARE(fwd.setAsideCount(), 0);
    }
    // Past the bound each is set aside whole beside the queue, and counted.
    ForwarderOptions o = quick(dir.path());
    o.setAsideAttempts = 5;
    o.setAsideAfterMs = 0;
    SidsForwarder fwd(o);
    QCOMPARE(fwd.open(), QString());
    QCOMPARE(fwd.pendingCount(), 4);
    QSignalSpy setAside(&fwd, &SidsForwarder::frameSetAside);
    fwd.setStation(station(server.url()));
    QTRY_COMPARE_WITH_TIMEOUT(fwd.setAsideCount(), 4, kWaitMs);
    QCOMPARE(fwd.pendingCount(), 0);
    QCOMPARE(fwd.failedFrameCount(), 4);
    for (int tag = 1; tag <= 4; ++tag) QVERIFY(triesOf(tag) >= 5);
    QVERIFY2(setAside.first().first().toString().contains(QStringLiteral("HTTP 500")),
             qPrintable(setAside.first().first().toString()));
    QFile kept(fwd.setAsidePath());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray content = kept.readAll();
    for (std::uint8_t i = 1; i <= 4; ++i)
        QVERIFY(content.contains(QByteArray::fromStdString(upperHex(frame(i))) + "&"));
    QCOMPARE(content.count("\nQ\t"), 4);
    // Nothing of them is left to send, after a restart too.
    const qsizetype asked = server.requests.size();
    QSignalSpy settled(&fwd, &SidsForwarder::settled);
    QCOMPARE(fwd.submit(frame(11), kTime + 11), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 1, kWaitMs);
    QCOMPARE(server.requests.size(), asked + 1);
}

void SidsForwarderTest::framesForADeadUrlDoNotHoldBackTheNewOne() {
    QTemporaryDir dir;
    quint16 deadPort = 0;
    {
        LoopbackSidsServer probe;
        deadPort = probe.port();
    }
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    fwd.setStation(station(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(deadPort)));
    QSignalSpy failed(&fwd, &SidsForwarder::attemptFailed);
    for (std::uint8_t i = 1; i <= 6; ++i)
        QCOMPARE(fwd.submit(frame(i), kTime + i), SidsForwarder::Outcome::Queued);
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 6, kWaitMs);
    // The operator sets the server's new address.
    LoopbackSidsServer server;
    fwd.setStation(station(server.url()));
    for (std::uint8_t i = 7; i <= 8; ++i)
        QCOMPARE(fwd.submit(frame(i), kTime + i), SidsForwarder::Outcome::Queued);
    QTRY_COMPARE_WITH_TIMEOUT(fwd.sentCount(), 2, kWaitMs);
    QCOMPARE(fwd.pendingCount(), 6);  // still meant for the old address
    QCOMPARE(server.requests.size(), 2);
}

void SidsForwarderTest::aQueuedUrlsPasswordIsNeverShown() {
    // An earlier version queued frames for URLs whose passwords were typed
    // with '#', '?' or '/' as they are.
    QTemporaryDir dir;
    LoopbackSidsServer server;
    const QStringList urls = {
        QStringLiteral("http://orlisk:pa#ss@127.0.0.1:%1/api/telemetry/").arg(server.port()),
        QStringLiteral("http://orlisk:pa?ss@127.0.0.1:%1/api/telemetry/").arg(server.port()),
        QStringLiteral("http://orlisk:pa/ss@127.0.0.1:%1/api/telemetry/").arg(server.port()),
    };
    QFile queue(dir.filePath(QStringLiteral("sids-queue.txt")));
    QVERIFY(queue.open(QIODevice::WriteOnly));
    for (int i = 0; i < urls.size(); ++i)
        queue.write(
            QStringLiteral("Q\t%1\t%2\tframe=AA\n").arg(i, 16, 10, QLatin1Char('0')).arg(urls[i]).toUtf8());
    queue.close();
    SidsForwarder fwd(quick(dir.path()));
    QCOMPARE(fwd.open(), QString());
    QSignalSpy failed(&fwd, &SidsForwarder::attemptFailed);
    QSignalSpy refused(&fwd, &SidsForwarder::frameRefused);
    fwd.setStation(station(server.url()));
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() + refused.size() >= 3, kWaitMs);
    for (const QSignalSpy* spy : {&failed, &refused})
        for (const QList<QVariant>& said : *spy) {
            const QString text = said.first().toString();
            for (const char* secret : {"pa#", "pa?", "pa/", "ss@", "orlisk:"})
                QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
        }
}

QTEST_GUILESS_MAIN(SidsForwarderTest)
#include "tst_sids_forwarder.moc"
