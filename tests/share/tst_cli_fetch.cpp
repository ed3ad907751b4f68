// orlisk-cli --fetch-satnogs against the stand-in SatNOGS DB on 127.0.0.1:
// the counts per page and in all, the token from each of its three places
// and never in the output, a refused token, usage errors, and --every ended
// by a signal with its summary.
#include <signal.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "stand_in_satnogs_db.h"
#include "stored_frames.h"

using orlisk::test::StandInSatnogsDb;

namespace {

constexpr int kWaitMs = 60000;
constexpr qint64 kT0 = 1781000000000LL;  // 2026-06-09 10:13:20 UTC
const QByteArray kToken = "cli-s3cret-token-42";

struct Result {
    int status = -1;
    QString err;
    QString out;
};

}  // namespace

class CliFetchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    StandInSatnogsDb db_;

    QProcessEnvironment env(const QString& token = {}) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("ORLISK_TEST_FETCH_WAIT_DIVISOR"), QStringLiteral("1000"));
        e.remove(QStringLiteral("ORLISK_SATNOGS_TOKEN"));
        if (!token.isEmpty()) e.insert(QStringLiteral("ORLISK_SATNOGS_TOKEN"), token);
        return e;
    }

    Result run(const QStringList& args, const QProcessEnvironment& e) {
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(ORLISK_CLI_PATH), args);
        // The stand-in answers from this thread: the event loop runs while waiting.
        QSignalSpy done(&p, &QProcess::finished);
        if (!done.wait(kWaitMs)) qFatal("orlisk-cli did not end");
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
    }

    QStringList fetchArgs(const QString& archive) const {
        return {QStringLiteral("--archive"),
                archive,
                QStringLiteral("--fetch-satnogs"),
                QStringLiteral("--norad"),
                QStringLiteral("99999"),
                QStringLiteral("--satnogs-db-url"),
                db_.base()};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        for (int r = 1; r <= 5; ++r)
            db_.rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 60000, QStringLiteral("A-JO22")});
        db_.rows.push_back({StandInSatnogsDb::beaconHex(2), kT0 + 2 * 60000 + 500, QStringLiteral("B-JO33")});
        db_.rows.push_back(
            {StandInSatnogsDb::beaconHex(40), kT0 + 3 * 60000, QStringLiteral("A-JO22"), 11111});
        db_.pageSize = 4;
    }

    void fetchesWithTheTokenFromEachPlace() {
        const QString archive = dir_.filePath(QStringLiteral("mission.sqlite"));
        const QString conf = dir_.filePath(QStringLiteral("config/orlisk-decoder/conf.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(conf).path()));
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("IMAGE_PATH=/tmp\r\nsatnogs_token=" + kToken + "\r\n");
        f.close();
        const auto removeConf = qScopeGuard([&] { QFile::remove(conf); });
        const struct {
            QStringList extra;
            QString envToken;
        } ways[] = {{{QStringLiteral("--token"), QString::fromLatin1(kToken)}, QStringLiteral("wrong")},
                    {{}, QString::fromLatin1(kToken)},
                    {{}, QString()}};
        int round = 0;
        for (const auto& w : ways) {
            const qsizetype asked = db_.requests.size();
            const Result r = run(fetchArgs(archive) + w.extra, env(w.envToken));
            QCOMPARE(r.status, 0);
            QVERIFY2(!r.err.contains(QString::fromLatin1(kToken)), qPrintable(r.err));
            QCOMPARE(db_.requests.value(asked).headers.value("authorization"), "Token " + kToken);
            if (round == 0) {
                QCOMPARE(
                    r.err,
                    QStringLiteral("page 1: 3 new, 1 already in the archive, 0 other frames\n"
                                   "page 2: 2 new, 0 already in the archive, 1 other frame\n"
                                   "SatNOGS DB: 5 new, 1 already in the archive, 1 other frame (2 pages)\n"));
            } else {
                QVERIFY2(r.err.contains(QStringLiteral("fetching from 2026-06-09 09:18:20 UTC on")),
                         qPrintable(r.err));
                QVERIFY2(r.err.endsWith(QStringLiteral(
                             "SatNOGS DB: 0 new, 6 already in the archive, 1 other frame (2 pages)\n")),
                         qPrintable(r.err));
            }
            ++round;
        }
        const auto stored = orlisk::test::storedOf(archive.toStdString());
        QCOMPARE(stored.size(), 5u);
        QCOMPARE(stored.at(2).sources, std::string("satnogs:A-JO22=1,satnogs:B-JO33=1"));
    }

    void aRefusedTokenStoresNothing() {
        const QString archive = dir_.filePath(QStringLiteral("refused.sqlite"));
        db_.faults[static_cast<int>(db_.requests.size())] = {401, {}, R"({"detail":"Invalid token."})"};
        const Result r = run(fetchArgs(archive), env(QStringLiteral("bad-token-99")));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("the server refused the token (HTTP 401)")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("bad-token-99")));
        QVERIFY(orlisk::test::storedOf(archive.toStdString()).empty());
        db_.faults.clear();
    }

    void usageErrors() {
        const QString archive = dir_.filePath(QStringLiteral("usage.sqlite"));
        const struct {
            QStringList args;
            QString says;
        } cases[] = {
            {{QStringLiteral("--archive"), archive, QStringLiteral("--fetch-satnogs")},
             QStringLiteral("--norad")},
            {fetchArgs(archive) + QStringList{QStringLiteral("--every"), QStringLiteral("0")},
             QStringLiteral("--every needs")},
            {fetchArgs(archive) + QStringList{QStringLiteral("--from"), QStringLiteral("yesterday")},
             QStringLiteral("--from needs")},
            {fetchArgs(archive) + QStringList{QStringLiteral("extra.csv")}, QStringLiteral("'extra.csv'")},
        };
        for (const auto& c : cases) {
            const Result r = run(c.args, env(QString::fromLatin1(kToken)));
            QCOMPARE(r.status, 2);
            QVERIFY2(r.err.contains(c.says), qPrintable(r.err));
        }
        const Result noToken = run(fetchArgs(archive), env());
        QCOMPARE(noToken.status, 2);
        QVERIFY(noToken.err.contains(QStringLiteral("ORLISK_SATNOGS_TOKEN")));
        QVERIFY(!QFile::exists(archive));
    }

    void everyFetchesAgainUntilASignal() {
        for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
            const QString archive = dir_.filePath(QStringLiteral("every-%1.sqlite").arg(sig));
            QProcess p;
            p.setProcessEnvironment(env(QString::fromLatin1(kToken)));
            // A minute lasts 60 ms under the test divisor.
            p.start(QStringLiteral(ORLISK_CLI_PATH),
                    fetchArgs(archive) + QStringList{QStringLiteral("--every"), QStringLiteral("1")});
            const qsizetype asked = db_.requests.size();
            QTRY_VERIFY_WITH_TIMEOUT(db_.requests.size() >= asked + 6, kWaitMs);  // three rounds of two pages
            ::kill(static_cast<pid_t>(p.processId()), sig);
            QSignalSpy done(&p, &QProcess::finished);
            QVERIFY(p.state() == QProcess::NotRunning || done.wait(kWaitMs));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            const QString err = QString::fromUtf8(p.readAllStandardError());
            QVERIFY2(err.count(QStringLiteral("SatNOGS DB: ")) >= 3, qPrintable(err));
            QVERIFY2(
                err.contains(QStringLiteral("SatNOGS DB: 5 new, 1 already in the archive, 1 other frame")),
                qPrintable(err));
            QVERIFY2(err.contains(QStringLiteral("SatNOGS DB: 0 new, 6 already in the archive")),
                     qPrintable(err));
            QCOMPARE(orlisk::test::storedOf(archive.toStdString()).size(), 5u);
        }
    }
};

QTEST_GUILESS_MAIN(CliFetchTest)
#include "tst_cli_fetch.moc"
