// The SatNOGS DB fetch against a stand-in server on 127.0.0.1 that answers
// as the real one does (newest first, merged satellite entries, six requests
// a minute): each pagination form and each fault a server shows, checked by
// what the archive holds afterwards; a fetch cut at any page is completed by
// the next one without a gap and without counting anything twice; requests
// are paced so that the throttle never answers; another writer holding the
// archive is waited for.
#include <sqlite3.h>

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
// twice; beacon 50 under the temporary NORAD ID of the commissioning weeks
// (an entry merged into 99999), a frame that is no beacon, a row whose frame
// is null, and a station known only by its number.
QList<StandInSatnogsDb::Row> mission() {
    QList<StandInSatnogsDb::Row> rows;
    for (int r = 1; r <= 8; ++r)
        rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 60000 + (r % 2) * 250, "A-JO22"});
    rows.push_back({StandInSatnogsDb::beaconHex(2), kT0 + 2 * 60000 + 1000, "B-JO33"});
    rows.push_back({StandInSatnogsDb::beaconHex(4), kT0 + 4 * 60000 + 1500, "B-JO33"});
    rows.push_back({StandInSatnogsDb::beaconHex(6), kT0 + 6 * 60000 - 2000, "B-JO33"});
    rows.push_back({StandInSatnogsDb::beaconHex(3), kT0 + 3 * 60000 + 4000, "C-KO11"});
    rows.push_back({StandInSatnogsDb::beaconHex(3), kT0 + 3 * 60000 + 5000, "C-KO11"});
    rows.push_back({StandInSatnogsDb::beaconHex(50), kT0 + 5 * 60000, "A-JO22", 98001});
    rows.push_back({QStringLiteral("A2B068A8989AE0A2B2606E8EA66103F0"), kT0 + 7 * 60000, "A-JO22"});
    rows.push_back({QString(), kT0 + 7 * 60000 + 500, "B-JO33"});
    rows.push_back({StandInSatnogsDb::beaconHex(9), kT0 + 9 * 60000, QString(), 99999, 77});
    // Another satellite's frame, which the server does not give for 99999.
    rows.push_back({StandInSatnogsDb::beaconHex(60), kT0 + 8 * 60000, "A-JO22", 43000});
    return rows;
}

// What the archive must hold, worked out from the rows the server gives for 99999.
std::map<int, Stored> expectedOf(const StandInSatnogsDb& db) {
    QUrl all(db.base() + QStringLiteral("/api/telemetry/?satellite=99999"));
    std::map<int, std::pair<qint64, std::set<std::string>>> byRuntime;
    for (const auto& r : db.selected(all)) {
        if (r.frame.size() < 200) continue;
        static const QMap<QString, int> runtimeOf = [] {
            QMap<QString, int> m;
            for (int i = 1; i <= 400; ++i) m.insert(StandInSatnogsDb::beaconHex(i), i);
            return m;
        }();
        const int runtime = runtimeOf.value(r.frame);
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
    int pages = 0;
};

}  // namespace

class SatnogsFetchTest : public QObject {
    Q_OBJECT

    // One fetch into the archive at archivePath; tune adjusts the options,
    // and onPage sees each stored page (and may cancel the fetch there).
    Run fetch(const QString& archivePath, const QString& base,
              const std::function<void(SatnogsFetchOptions&)>& tune = {},
              const std::function<void(SatnogsFetcher&, int pages)>& onPage = {}) {
        std::string error;
        auto archive = MissionArchive::open(archivePath.toStdString(), ArchiveAccess::Write, error);
        if (!archive) qFatal("%s", error.c_str());
        SatnogsFetchOptions o;
        o.server = QUrl(base);
        o.token = kToken;
        o.norad = 99999;
        o.attempts = 3;
        o.waitDivisor = 1000;
        o.timeoutMs = 10000;
        if (tune) tune(o);
        SatnogsFetcher f(*archive, o);
        Run run;
        connect(&f, &SatnogsFetcher::waiting, this, [&run](int, const QString& why) { run.waits << why; });
        if (onPage)
            connect(&f, &SatnogsFetcher::pageStored, this,
                    [&](const SatnogsFetcher::Progress& p) { onPage(f, p.pages); });
        QSignalSpy done(&f, &SatnogsFetcher::finished);
        if (!f.start()) qFatal("%s", qPrintable(f.message()));
        if (!done.wait(kWaitMs)) qFatal("the fetch did not end");
        run.outcome = f.outcome();
        run.message = f.message();
        run.total = f.progress().total;
        run.pages = f.progress().pages;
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
        QTest::newRow("cursor pages, newest first") << F::Cursor << true << "" << O::Done << "";
        QTest::newRow("cursor pages, oldest first") << F::Cursor << false << "" << O::Done << "";
        QTest::newRow("page=N, 404 after the last") << F::PageNumber << true << "" << O::Done << "";
        QTest::newRow("page=N that the server ignores") << F::PageIgnored << true << "" << O::Done << "";
        QTest::newRow("429 with Retry-After seconds")
            << F::Cursor << true << "429 seconds" << O::Done << "HTTP 429); waiting 37 s";
        QTest::newRow("429 with Retry-After as an HTTP date")
            << F::Cursor << true << "429 date" << O::Done << "HTTP 429); waiting 1";
        QTest::newRow("429 asking too long")
            << F::Cursor << true << "429 long" << O::Done << "waiting 900 s (it asked for longer)";
        QTest::newRow("429 asking for 10 digits of seconds")
            << F::PageNumber << true << "429 huge" << O::Done << "waiting 900 s (it asked for longer)";
        QTest::newRow("401 echoing the token past the cut")
            << F::Cursor << true << "401" << O::Refused
            << "the server refused the token (HTTP 401): {\"detail\":";
        QTest::newRow("500 then 200")
            << F::Cursor << true << "500 once" << O::Done << "HTTP 500; trying again in 10 s";
        QTest::newRow("500 until giving up")
            << F::Cursor << true << "500 always" << O::Failed
            << "page 2: the server answered HTTP 502; gave up after 3 attempts";
        QTest::newRow("page cut short") << F::Cursor << true << "cut" << O::Done << "trying again";
        QTest::newRow("next on another host")
            << F::PageNumber << true << "other host" << O::Failed << "another server (http://127.0.0.2";
        QTest::newRow("next on another port")
            << F::Cursor << true << "other port" << O::Failed << "another server";
        QTest::newRow("next with a 100 KiB address")
            << F::Cursor << true << "long next" << O::Failed
            << "the server's next page has an address of 100 KiB; not followed";
        QTest::newRow("redirect to another server")
            << F::Cursor << true << "redirect" << O::Failed
            << "page 2: the server redirected the request to another server (http://127.0.0.2";
        QTest::newRow("malformed JSON") << F::Cursor << true << "malformed" << O::Failed
                                        << "page 2: the answer is not valid JSON; gave up after 3 attempts";
        QTest::newRow("endless body") << F::Cursor << true << "endless" << O::Failed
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
        db.pageSize = 3;
        db.rows = mission();
        db.mergedInto[98001] = 99999;
        const auto expected = expectedOf(db);
        QCOMPARE(expected.size(), 10u);

        StandInSatnogsDb::Answer busy{429, {{"Retry-After", "37"}}, R"({"detail":"slow down"})"};
        if (fault == "429 seconds") db.faults[1] = busy;
        if (fault == "429 date") {
            // The form HTTP servers send: IMF-fixdate, in GMT.
            busy.headers = {{"Retry-After", QLocale::c()
                                                .toString(QDateTime::currentDateTimeUtc().addSecs(150),
                                                          QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                                .toLatin1()}};
            db.faults[1] = busy;
        }
        if (fault == "429 long") {
            busy.headers = {{"Retry-After", "99999"}};
            db.faults[1] = busy;
        }
        if (fault == "429 huge") {
            busy.headers = {{"Retry-After", "9999999999"}};
            db.faults[1] = busy;
        }
        // The token starts 9 characters before the 200th of the message's detail.
        if (fault == "401")
            db.faults[0] = {401, {}, "{\"detail\":\"" + QByteArray(180, 'x') + kToken + " is not valid.\"}"};
        if (fault == "500 once") db.faults[1] = {500, {}, "oops"};
        if (fault == "redirect")
            db.faults[1] = {302,
                            {{"Location", "http://127.0.0.2:" + QByteArray::number(db.port()) +
                                              "/api/telemetry/?satellite=99999"}},
                            {}};
        db.rewrite = [&](int index, const QUrl&, StandInSatnogsDb::Answer& a) {
            if (fault == "500 always" && index >= 1) a = {502, {}, "<html>bad gateway</html>"};
            if (fault == "cut" && index == 1) a.cutShort = true;
            if (fault == "malformed" && index >= 1) a.body.chop(a.body.size() / 2);
            if (fault == "endless" && index == 1) a.endless = true;
            if (fault == "other host" && index == 0)
                for (auto& [name, value] : a.headers) value.replace("127.0.0.1", "127.0.0.2");
            if (fault == "long next" && index == 1)
                a.body.replace("&cursor=", "&pad=" + QByteArray(100 * 1024, 'p') + "&cursor=");
            if (fault == "other port" && index == 0) {
                const QByteArray here = ":" + QByteArray::number(db.port());
                a.body.replace(here, ":" + QByteArray::number(db.port() == 65535 ? 1 : db.port() + 1));
            }
        };

        const Run first = fetch(archive, db.base());
        QCOMPARE(first.outcome, outcome);
        const QString all = first.message + QLatin1Char('\n') + first.waits.join(QLatin1Char('\n'));
        QVERIFY2(says.isEmpty() || all.contains(says), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("s3cret")), qPrintable(all));
        for (const auto& r : db.requests) QCOMPARE(r.headers.value("authorization"), "Token " + kToken);
        // A redirect elsewhere is not asked again: the answer would be the same.
        if (fault == "redirect") QCOMPARE(db.requests.size(), 2);

        const auto stored = test::storedOf(archive.toStdString());
        if (outcome == SatnogsFetcher::Outcome::Done) {
            QCOMPARE(stored, expected);
            QCOMPARE(first.total.added, 10u);
            QCOMPARE(first.total.other, 1u);
            QCOMPARE(first.total.invalid, 1u);
        } else if (outcome == SatnogsFetcher::Outcome::Refused) {
            QVERIFY(stored.empty());
        } else {
            // The pages before the fault are kept; an earlier reception of a
            // frame on a page not reached yet may still come.
            QVERIFY(!stored.empty() && stored.size() < expected.size());
            for (const auto& [runtime, s] : stored) QVERIFY(s.timeMs >= expected.at(runtime).timeMs);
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

    // Pages come newest first: a fetch that stops after any page (here a
    // cancel; an error or a signal ends it the same way) must not make the
    // next fetch skip the older frames it never reached. Both into a new
    // archive and into one that holds a complete earlier fetch.
    void aFetchCutAtAnyPageIsCompletedByTheNext() {
        // 100 beacons ten minutes apart (far more than the hour of overlap),
        // every third also heard by a second station: 133 rows, 6 pages of 25.
        QList<StandInSatnogsDb::Row> rows;
        for (int r = 1; r <= 100; ++r) {
            rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 600000LL, "A-JO22"});
            if (r % 3 == 0)
                rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 600000LL + 20000, "B-JO33"});
        }
        for (const bool earlier : {false, true}) {
            for (int cut = 1;; ++cut) {
                QTemporaryDir dir;
                const QString archive = dir.filePath(QStringLiteral("mission.sqlite"));
                StandInSatnogsDb db;
                if (earlier) {
                    db.rows = rows.mid(0, 60);
                    QCOMPARE(fetch(archive, db.base()).outcome, SatnogsFetcher::Outcome::Done);
                }
                db.rows = rows;
                const Run cutShort = fetch(archive, db.base(), {}, [cut](SatnogsFetcher& f, int pages) {
                    if (pages == cut) f.cancel();
                });
                if (cutShort.outcome == SatnogsFetcher::Outcome::Done) {
                    QVERIFY2(cut > (earlier ? 2 : 5), qPrintable(QString::number(cut)));
                    break;
                }
                QCOMPARE(cutShort.outcome, SatnogsFetcher::Outcome::Cancelled);
                QCOMPARE(cutShort.pages, cut);
                const Run again = fetch(archive, db.base());
                QCOMPARE(again.outcome, SatnogsFetcher::Outcome::Done);
                const auto stored = test::storedOf(archive.toStdString());
                QVERIFY2(stored == expectedOf(db),
                         qPrintable(QStringLiteral("cut after page %1%2: %3 of 100 beacons")
                                        .arg(cut)
                                        .arg(earlier ? QStringLiteral(" of a later fetch") : QString())
                                        .arg(stored.size())));
            }
        }
    }

    void aFetchAsksOnlyFromTheStoredTimeOn() {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("mission.sqlite"));
        StandInSatnogsDb db;
        db.rows = mission();
        db.mergedInto[98001] = 99999;
        auto minute = [](SatnogsFetchOptions& o) { o.overlapMs = 60000; };
        const Run first = fetch(archive, db.base(), minute);
        QCOMPARE(first.outcome, SatnogsFetcher::Outcome::Done);
        QVERIFY(!QUrlQuery(db.requests.first().url).hasQueryItem(QStringLiteral("start")));

        // Two hours later the server has two more beacons.
        db.rows.push_back({StandInSatnogsDb::beaconHex(20), kT0 + 2 * 3600000, "A-JO22"});
        db.rows.push_back({StandInSatnogsDb::beaconHex(21), kT0 + 2 * 3600000 + 60000, "B-JO33"});
        const qsizetype asked = db.requests.size();
        const Run second = fetch(archive, db.base(), minute);
        QCOMPARE(second.outcome, SatnogsFetcher::Outcome::Done);
        // The newest frame of the first fetch was beacon 9, a minute of overlap before it.
        QCOMPARE(QUrlQuery(db.requests[asked].url).queryItemValue(QStringLiteral("start")),
                 QStringLiteral("2026-06-09T10:21:20Z"));
        QCOMPARE(second.total.added, 2u);
        QCOMPARE(second.total.repeated, 2u);  // beacons 8 and 9 again, within the minute of overlap
        QCOMPARE(test::storedOf(archive.toStdString()), expectedOf(db));
    }

    // Six requests a minute: the default pace never meets the throttle,
    // while a client that does not pace itself does (and still gets every
    // frame, waiting as Retry-After says). The stand-in's minute lasts
    // 600 ms, as the fetch's waits last 1/100 of their time.
    void requestsArePacedToTheServersRate() {
        for (const bool paced : {false, true}) {
            QTemporaryDir dir;
            const QString archive = dir.filePath(QStringLiteral("mission.sqlite"));
            StandInSatnogsDb db;
            for (int r = 1; r <= 200; ++r)
                db.rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 60000LL, "A-JO22"});
            db.throttle = StandInSatnogsDb::Throttle::PerMinute;
            db.minuteMs = 600;
            const Run run = fetch(archive, db.base(), [paced](SatnogsFetchOptions& o) {
                o.waitDivisor = 100;
                if (!paced) o.paceMs = 0;
            });
            QCOMPARE(run.outcome, SatnogsFetcher::Outcome::Done);
            QCOMPARE(run.pages, 8);
            QCOMPARE(test::storedOf(archive.toStdString()), expectedOf(db));
            if (paced) {
                QCOMPARE(db.throttled, 0);
            } else {
                QVERIFY(db.throttled > 0);
                QVERIFY2(run.waits.join(QLatin1Char('\n')).contains(QStringLiteral("HTTP 429); waiting")),
                         qPrintable(run.waits.join(QLatin1Char('\n'))));
            }
        }
    }

    // A satellite cut to one request a day gets 429 without Retry-After:
    // after a few tries the fetch ends with what it stored, and says why.
    void aSatelliteCutOffByTheServerEndsTheFetch() {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("mission.sqlite"));
        StandInSatnogsDb db;
        for (int r = 1; r <= 200; ++r)
            db.rows.push_back({StandInSatnogsDb::beaconHex(r), kT0 + r * 60000LL, "A-JO22"});
        db.throttle = StandInSatnogsDb::Throttle::Abuse;
        const Run cut = fetch(archive, db.base(), [](SatnogsFetchOptions& o) { o.paceMs = 0; });
        QCOMPARE(cut.outcome, SatnogsFetcher::Outcome::Failed);
        QVERIFY2(cut.message.contains(QStringLiteral("without saying when to ask again")),
                 qPrintable(cut.message));
        QCOMPARE(cut.pages, 6);
        QCOMPARE(db.requests.size(), 6 + 1 + SatnogsFetchOptions{}.maxBareThrottles);
        QCOMPARE(test::storedOf(archive.toStdString()).size(), 150u);

        db.throttle = StandInSatnogsDb::Throttle::None;
        QCOMPARE(fetch(archive, db.base()).outcome, SatnogsFetcher::Outcome::Done);
        QCOMPARE(test::storedOf(archive.toStdString()), expectedOf(db));
    }

    // A long import holds the archive: the fetch keeps its page, says that
    // it waits, and stores everything once the archive is free.
    void aFetchWaitsForAnotherWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mission.sqlite"));
        std::string error;
        auto archive = MissionArchive::open(path.toStdString(), ArchiveAccess::Write, error);
        QVERIFY2(archive, error.c_str());
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

        StandInSatnogsDb db;
        db.rows = mission();
        db.mergedInto[98001] = 99999;
        SatnogsFetchOptions o;
        o.server = QUrl(db.base());
        o.token = kToken;
        o.norad = 99999;
        o.waitDivisor = 1000;
        SatnogsFetcher f(*archive, o);
        QStringList waits;
        connect(&f, &SatnogsFetcher::waiting, this, [&waits](int, const QString& why) { waits << why; });
        QSignalSpy done(&f, &SatnogsFetcher::finished);
        QVERIFY(f.start());
        QTRY_VERIFY_WITH_TIMEOUT(!waits.isEmpty(), kWaitMs);
        QVERIFY2(waits.first().contains(QStringLiteral("the archive is held by another program")),
                 qPrintable(waits.first()));
        QVERIFY(f.running() && done.isEmpty());
        QVERIFY(test::storedOf(path.toStdString()).empty());

        QCOMPARE(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(done.wait(kWaitMs));
        QCOMPARE(f.outcome(), SatnogsFetcher::Outcome::Done);
        QCOMPARE(test::storedOf(path.toStdString()), expectedOf(db));
    }

    void retryAfterForms() {
        const QDateTime now(QDate(2026, 6, 9), QTime(10, 0, 0), Qt::UTC);
        const struct {
            const char* value;
            std::optional<std::int64_t> ms;
        } cases[] = {
            {"120", 120000},
            {" 0 ", 0},
            {"9999999999", 9999999999000LL},
            {"99999999999999999999999", INT64_MAX},
            {"Tue, 09 Jun 2026 10:02:30 GMT", 150000},
            {"Tuesday, 09-Jun-26 10:02:30 GMT", 150000},
            {"Tue Jun  9 10:02:30 2026", 150000},
            {"Tue, 09 Jun 2026 12:02:30 +0200", 150000},
            {"Tue, 09 Jun 2026 09:00:00 GMT", 0},  // already past
            {"", std::nullopt},
            {"soon", std::nullopt},
            {"-5", std::nullopt},
            {"Tue, 31 Jun 2026 10:02:30 GMT", std::nullopt},
        };
        for (const auto& c : cases) QCOMPARE(retryAfterMs(QByteArray(c.value), now), c.ms);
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
