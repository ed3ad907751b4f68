// The SatNOGS DB fetch against a stand-in server on 127.0.0.1: each pagination
// form and each fault a server shows, checked by what the archive holds
// afterwards; a fetch that stopped short is completed by the next one without
// a gap and without counting anything twice, and a fetch after a complete one
// adds nothing and asks only from the stored time on.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

#include "archive/archive.h"
#include "model/record_time.h"
#include "share/satnogs_fetch.h"
#include "stand_in_satnogs_db.h"
#include "stored_frames.h"
#include "synth.h"

using namespace orlisk;
using orlisk::test::StandInSatnogsDb;
using orlisk::test::Stored;

Q_DECLARE_METATYPE(StandInSatnogsDb::Form)
Q_DECLARE_METATYPE(SatnogsFetcher::Outcome)

namespace {

constexpr int kWaitMs = 60000;
constexpr qint64 kT0 = 1781000000000LL;  // 2026-06-09 10:13:20 UTC
const QByteArray kToken = "s3cret-token-0123456789";

// Beacons 1..8 heard by A; B hears 2, 4 and 6 (6 earlier than A); C lists 3
// twice; a beacon of another satellite, a frame that is no beacon, and a
// station known only by its number.
QList<StandInSatnogsDb::Row> mission() {
    QList<StandInSatnogsDb::Row> rows;
    for (int r = 1; r <= 8; ++r)
        rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 60000 + (r % 2) * 250, "A-JO22"});
    rows.push_back({StandInSatnogsDb::beaconHex(2), kT0 + 2 * 60000 + 1000, "B-JO33"});
    rows.push_back({StandInSatnogsDb::beaconHex(4), kT0 + 4 * 60000 + 1500, "B-JO33"});
    rows.push_back({StandInSatnogsDb::beaconHex(6), kT0 + 6 * 60000 - 2000, "B-JO33"});
    rows.push_back({StandInSatnogsDb::beaconHex(3), kT0 + 3 * 60000 + 4000, "C-KO11"});
    rows.push_back({StandInSatnogsDb::beaconHex(3), kT0 + 3 * 60000 + 5000, "C-KO11"});
    rows.push_back({StandInSatnogsDb::beaconHex(50), kT0 + 5 * 60000, "A-JO22", 11111});
    rows.push_back({QStringLiteral("A2B068A8989AE0A2B2606E8EA66103F0"), kT0 + 7 * 60000, "A-JO22"});
    rows.push_back({StandInSatnogsDb::beaconHex(9), kT0 + 9 * 60000, QString(), 99999, 77});
    return rows;
}

// What the archive must hold, worked out from the rows alone.
std::map<int, Stored> expectedOf(const QList<StandInSatnogsDb::Row>& rows) {
    std::map<int, std::pair<qint64, std::set<std::string>>> byRuntime;
    for (const auto& r : rows) {
        if (r.norad != 99999 || r.frame.size() < 200) continue;
        synth::BeaconValues v;
        int runtime = 0;
        for (int i = 1; i <= 50; ++i)
            if (StandInSatnogsDb::beaconHex(i) == r.frame) runtime = i;
        auto& e = byRuntime.try_emplace(runtime, r.ms, std::set<std::string>{}).first->second;
        e.first = std::min(e.first, r.ms);
        e.second.insert(r.observer.isEmpty() ? "satnogs:station " + std::to_string(r.stationId)
                                             : "satnogs:" + r.observer.toStdString());
    }
    std::map<int, Stored> out;
    for (const auto& [runtime, e] : byRuntime) {
        std::string sources;
        for (const std::string& s : e.second) sources += (sources.empty() ? "" : ",") + s + "=1";
        out[runtime] = {formatRecordTime(e.first), e.first, static_cast<std::int64_t>(e.second.size()),
                        sources};
    }
    return out;
}

struct Run {
    SatnogsFetcher::Outcome outcome;
    QString message;
    QStringList waits;
    TelemetryImportCounts total;
};

}  // namespace

class SatnogsFetchTest : public QObject {
    Q_OBJECT

    Run fetch(const QString& archivePath, const QString& base, std::int64_t overlapMs = 60 * 60 * 1000,
              qint64 maxPageBytes = 1 << 20) {
        std::string error;
        auto archive = MissionArchive::open(archivePath.toStdString(), ArchiveAccess::Write, error);
        if (!archive) qFatal("%s", error.c_str());
        SatnogsFetchOptions o;
        o.server = QUrl(base);
        o.token = kToken;
        o.norad = 99999;
        o.overlapMs = overlapMs;
        o.maxPageBytes = maxPageBytes;
        o.attempts = 3;
        o.waitDivisor = 1000;
        o.timeoutMs = 10000;
        SatnogsFetcher f(*archive, o);
        Run run;
        connect(&f, &SatnogsFetcher::waiting, this, [&run](int, const QString& why) { run.waits << why; });
        QSignalSpy done(&f, &SatnogsFetcher::finished);
        if (!f.start()) qFatal("%s", qPrintable(f.message()));
        if (!done.wait(kWaitMs)) qFatal("the fetch did not end");
        run.outcome = f.outcome();
        run.message = f.message();
        run.total = f.progress().total;
        return run;
    }

private slots:
    void serverForms_data() {
        QTest::addColumn<StandInSatnogsDb::Form>("form");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<SatnogsFetcher::Outcome>("outcome");
        QTest::addColumn<QString>("says");
        using F = StandInSatnogsDb::Form;
        using O = SatnogsFetcher::Outcome;
        QTest::newRow("Link header cursor, oldest first") << F::LinkCursor << false << "" << O::Done << "";
        QTest::newRow("next and results, newest first") << F::NextResults << true << "" << O::Done << "";
        QTest::newRow("page=N, 404 after the last") << F::PageNumber << false << "" << O::Done << "";
        QTest::newRow("page=N that the server ignores") << F::PageIgnored << true << "" << O::Done << "";
        QTest::newRow("429 with Retry-After seconds")
            << F::LinkCursor << false << "429 seconds" << O::Done << "HTTP 429); waiting 7 s";
        QTest::newRow("429 with Retry-After date")
            << F::NextResults << false << "429 date" << O::Done << "HTTP 429); waiting 1";
        QTest::newRow("429 asking too long")
            << F::LinkCursor << false << "429 long" << O::Done << "waiting 900 s (it asked for longer)";
        QTest::newRow("401")
            << F::LinkCursor << false << "401" << O::Refused
            << "the server refused the token (HTTP 401): {\"detail\":\"Invalid token (token).\"}";
        QTest::newRow("500 then 200")
            << F::NextResults << false << "500 once" << O::Done << "HTTP 500; trying again in 5 s";
        QTest::newRow("500 until giving up")
            << F::LinkCursor << false << "500 always" << O::Failed
            << "page 2: the server answered HTTP 502; gave up after 3 attempts";
        QTest::newRow("page cut short") << F::LinkCursor << false << "cut" << O::Done << "trying again";
        QTest::newRow("next on another host")
            << F::LinkCursor << false << "other host" << O::Failed << "another server (http://127.0.0.2";
        QTest::newRow("next on another port")
            << F::NextResults << false << "other port" << O::Failed << "another server";
        QTest::newRow("malformed JSON") << F::NextResults << false << "malformed" << O::Failed
                                        << "page 2: the answer is not valid JSON; gave up after 3 attempts";
        QTest::newRow("endless body") << F::LinkCursor << false << "endless" << O::Failed
                                      << "page 2: the answer went on past 1024 KiB and was cut off";
    }

    void serverForms() {
        QFETCH(StandInSatnogsDb::Form, form);
        QFETCH(bool, newestFirst);
        QFETCH(QString, fault);
        QFETCH(SatnogsFetcher::Outcome, outcome);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("mission.sqlite"));
        StandInSatnogsDb db;
        db.form = form;
        db.newestFirst = newestFirst;
        db.rows = mission();
        const auto expected = expectedOf(db.rows);
        QCOMPARE(expected.size(), 9u);

        StandInSatnogsDb::Answer busy{429, {{"Retry-After", "7"}}, R"({"detail":"slow down"})"};
        if (fault == "429 seconds") db.faults[1] = busy;
        if (fault == "429 date") {
            busy.headers = {
                {"Retry-After",
                 QDateTime::currentDateTimeUtc().addSecs(150).toString(Qt::RFC2822Date).toLatin1()}};
            db.faults[1] = busy;
        }
        if (fault == "429 long") {
            busy.headers = {{"Retry-After", "99999"}};
            db.faults[1] = busy;
        }
        if (fault == "401") db.faults[0] = {401, {}, "{\"detail\":\"Invalid token " + kToken + ".\"}"};
        if (fault == "500 once") db.faults[1] = {500, {}, "oops"};
        db.rewrite = [&](int index, const QUrl&, StandInSatnogsDb::Answer& a) {
            if (fault == "500 always" && index >= 1) a = {502, {}, "<html>bad gateway</html>"};
            if (fault == "cut" && index == 1) a.cutShort = true;
            if (fault == "malformed" && index >= 1) a.body.chop(a.body.size() / 2);
            if (fault == "endless" && index == 1) a.endless = true;
            if (fault == "other host" && index == 0)
                for (auto& [name, value] : a.headers) value.replace("127.0.0.1", "127.0.0.2");
            if (fault == "other port" && index == 0) {
                const QByteArray here = ":" + QByteArray::number(db.port());
                a.body.replace(here, ":" + QByteArray::number(db.port() == 65535 ? 1 : db.port() + 1));
            }
        };

        const Run first = fetch(archive, db.base(), 60 * 60 * 1000, fault == "endless" ? 1 << 20 : 16 << 20);
        QCOMPARE(first.outcome, outcome);
        const QString all = first.message + QLatin1Char('\n') + first.waits.join(QLatin1Char('\n'));
        QVERIFY2(says.isEmpty() || all.contains(says), qPrintable(all));
        QVERIFY2(!all.contains(QString::fromLatin1(kToken)), qPrintable(all));
        for (const auto& r : db.requests) QCOMPARE(r.headers.value("authorization"), "Token " + kToken);

        const auto stored = test::storedOf(archive.toStdString());
        if (outcome == SatnogsFetcher::Outcome::Done) {
            QCOMPARE(stored, expected);
            QCOMPARE(first.total.added, 9u);
            QCOMPARE(first.total.other, 2u);
        } else if (outcome == SatnogsFetcher::Outcome::Refused) {
            QVERIFY(stored.empty());
        } else {
            // The pages before the fault are kept, each frame as it will stay.
            QVERIFY(!stored.empty() && stored.size() < expected.size());
            for (const auto& [runtime, s] : stored) QCOMPARE(s.timeMs, expected.at(runtime).timeMs);
        }

        // The next fetch from a sound server completes what is missing, and
        // one more adds nothing: nothing is counted twice.
        db.faults.clear();
        db.rewrite = nullptr;
        if (db.endlessSent > 0) QVERIFY(db.endlessSent < (16 << 20));
        const Run second = fetch(archive, db.base());
        QCOMPARE(second.outcome, SatnogsFetcher::Outcome::Done);
        QCOMPARE(test::storedOf(archive.toStdString()), expected);
        const Run third = fetch(archive, db.base());
        QCOMPARE(third.outcome, SatnogsFetcher::Outcome::Done);
        QCOMPARE(third.total.added, 0u);
        QVERIFY(third.total.repeated > 0);
        QCOMPARE(test::storedOf(archive.toStdString()), expected);
    }

    void aFetchAsksOnlyFromTheStoredTimeOn() {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("mission.sqlite"));
        StandInSatnogsDb db;
        db.rows = mission();
        const Run first = fetch(archive, db.base(), 60000);
        QCOMPARE(first.outcome, SatnogsFetcher::Outcome::Done);
        QVERIFY(!QUrlQuery(db.requests.first().url).hasQueryItem(QStringLiteral("start")));

        // Two hours later the server has two more beacons.
        db.rows.push_back({StandInSatnogsDb::beaconHex(20), kT0 + 2 * 3600000, "A-JO22"});
        db.rows.push_back({StandInSatnogsDb::beaconHex(21), kT0 + 2 * 3600000 + 60000, "B-JO33"});
        const qsizetype asked = db.requests.size();
        const Run second = fetch(archive, db.base(), 60000);
        QCOMPARE(second.outcome, SatnogsFetcher::Outcome::Done);
        // The newest frame of the first fetch was beacon 9, a minute of overlap before it.
        QCOMPARE(QUrlQuery(db.requests[asked].url).queryItemValue(QStringLiteral("start")),
                 QStringLiteral("2026-06-09T10:21:20Z"));
        QCOMPARE(second.total.added, 2u);
        QCOMPARE(second.total.repeated, 2u);  // beacons 8 and 9 again, within the minute of overlap
        QCOMPARE(test::storedOf(archive.toStdString()), expectedOf(db.rows));
    }

    void refusesToSendTheTokenInTheClear() {
        QTemporaryDir dir;
        std::string error;
        auto archive = MissionArchive::open(dir.filePath(QStringLiteral("a.sqlite")).toStdString(),
                                            ArchiveAccess::Write, error);
        QVERIFY(archive);
        SatnogsFetchOptions o;
        o.token = kToken;
        o.norad = 99999;
        o.server = QUrl(QStringLiteral("http://db.satnogs.org"));
        SatnogsFetcher f(*archive, o);
        QVERIFY(!f.start());
        QVERIFY(f.message().contains(QStringLiteral("use https")));
        QVERIFY(!f.running());
        o.server = QUrl(QStringLiteral("https://db.satnogs.org"));
        o.token.clear();
        SatnogsFetcher g(*archive, o);
        QVERIFY(!g.start());
        QVERIFY(g.message().contains(QStringLiteral("no SatNOGS DB token")));
    }
};

QTEST_GUILESS_MAIN(SatnogsFetchTest)
#include "tst_satnogs_fetch.moc"
