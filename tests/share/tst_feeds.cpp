// The dashboard feeds against the real programs on loopback: points written
// by orlisk-cli --influx queried back from influxd and compared with the
// decoder's values, exact line-protocol escaping, a refused point that does
// not hold back the others, hostile HTTP servers, and --mqtt through a
// mosquitto broker that is stopped for ten seconds in the middle of a live
// pass, with a subscriber comparing every message with the decoder.
#include <mosquitto.h>

#include <signal.h>

#include <cmath>
#include <map>
#include <mutex>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../cli/stand_in_tnc.h"
#include "decode/decoder.h"
#include "feed_servers.h"
#include "intake/intake.h"
#include "loopback_sids_server.h"
#include "model/beacon_layout.h"
#include "model/record_time.h"
#include "share/influx_feed.h"
#include "stand_in_satnogs_db.h"
#include "synth.h"

using namespace orlisk;
using orlisk::test::InfluxServer;
using orlisk::test::LoopbackSidsServer;
using orlisk::test::MosquittoServer;

namespace {

struct Run {
    // Stays -1 unless the process exits normally; a crash or a kill at the timeout also gives -1,
    // so a crash can never pass as exit code 0 or 1.
    int status = -1;
    // Decoded as UTF-8; the tests search it for summary lines and for leaked credentials.
    QString err;
    // Kept as raw bytes so CSV exports can be compared byte for byte.
    QByteArray out;
};

// One reference beacon: its time and the decoded record, whose values line up by index with
// kBeaconFields.
struct Decoded {
    // Compared directly with the time influxd reports for the row, in milliseconds.
    std::int64_t ms;
    BeaconRecord record;
};

// What the decoder makes of a recording: every beacon with its time.
std::vector<Decoded> decodeFile(const QString& path) {
    // A fresh state for each file, so nothing one recording leaves in the catalogue or intake
    // affects the next decode.
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    // Default hooks: the reference decode needs only the observer.
    IntakeHooks hooks;
    std::vector<Decoded> out;
    // Captures out by reference; the read calls below are the only callers, so the callback never
    // outlives the vector.
    const BeaconObserver observer = [&out](const BeaconEvent& e) {
        // The numeric time wins; otherwise the leading time text is parsed. A beacon with neither
        // is left out, so expected counts only timed beacons.
        const auto ms = e.timeMs ? e.timeMs : parseRecordTime(e.timeText, TimeTextEnd::Leading);
        if (ms) out.push_back({*ms, e.record});
    };
    const std::string p = path.toStdString();
    // Chosen by extension only: .csv is read as a SatNOGS export, anything else as a KISS log.
    if (path.endsWith(QLatin1String(".csv")))
        readSatnogsCsv(*state, p, hooks, &observer);
    else
        readKissLog(*state, p, hooks, &observer);
    return out;
}

// The path is baked in at build time through the ORLISK_SAMPLES_DIR macro.
QString samplesDir() {
    return QStringLiteral(ORLISK_SAMPLES_DIR);
}

// A subscriber that keeps its session (and so its queued messages) across
// the broker's restarts and reconnects every 1 s.
class Subscriber {
public:
    // `this` is handed to the library as userdata, which is how the capture-less callbacks below
    // reach the object.
    explicit Subscriber(int port) {
        // Library setup has to come before mosquitto_new.
        mosquitto_lib_init();
        // Passing false for clean session, with a fixed client id, is what asks the broker to keep
        // this session's subscription and QoS 1 queue while the client is away.
        m_ = mosquitto_new("orlisk-feed-test", false, this);
        // Fixed 1 s delay with no exponential backoff, so after a broker restart the client is
        // back within about a second.
        mosquitto_reconnect_delay_set(m_, 1, 1, false);
        // Subscribing in the connect callback renews the subscription on every reconnect, not only
        // the first; rc 0 means the broker accepted the connection.
        mosquitto_connect_callback_set(m_, [](mosquitto* m, void*, int rc) {
            // QoS 1 means at-least-once delivery, which is why repeats occur and distinctPayloads
            // exists.
            if (rc == 0) mosquitto_subscribe(m, nullptr, "orlisk/#", 1);
        });
        // Runs on the network thread started by mosquitto_loop_start, hence the lock around
        // messages_.
        mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard lock(s->mutex_);
            // Topic and payload are copied because the library frees the message once the callback
            // returns; the retain flag is kept for the retained-latest check.
            s->messages_.push_back({QString::fromUtf8(msg->topic),
                                    QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen),
                                    msg->retain});
        });
        // The loop thread starts before the asynchronous connect, so connecting and every later
        // reconnect happen without the test thread calling any loop function.
        mosquitto_loop_start(m_);
        // Returns at once with a 30 s keepalive; the subscription comes later from the connect
        // callback, so callers have to wait before expecting messages.
        mosquitto_connect_async(m_, "127.0.0.1", port, 30);
    }
    // Order matters: disconnect, stop the loop thread by force, then destroy, so the thread never
    // touches a freed client.
    ~Subscriber() {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, true);
        mosquitto_destroy(m_);
    }
    struct Message {
        QString topic;
        QByteArray payload;
        bool retain;
    };
    // A copy taken under the lock, so callers can iterate while the network thread keeps
    // appending.
    std::vector<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Counts every delivery, repeats included.
    int count(const QString& topic) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(messages_.begin(), messages_.end(),
                                              [&](const Message& m) { return m.topic == topic; }));
    }
    // Delivery is at least once: a message whose acknowledgement was lost
    // with the broker comes again after the restart, byte for byte.
    std::vector<QByteArray> distinctPayloads(const QString& topic) {
        // Keeps first-arrival order, so the last element is the newest distinct payload; two
        // different messages with identical bytes would also fold into one.
        std::lock_guard lock(mutex_);
        std::vector<QByteArray> out;
        QSet<QByteArray> seen;
        for (const Message& m : messages_)
            if (m.topic == topic && !seen.contains(m.payload)) {
                seen.insert(m.payload);
                out.push_back(m.payload);
            }
        return out;
    }
    int distinct(const QString& topic) { return static_cast<int>(distinctPayloads(topic).size()); }

private:
    // Created in the constructor and destroyed in the destructor.
    mosquitto* m_;
    // Guards messages_ between the network thread and the test thread.
    std::mutex mutex_;
    // Every delivery in arrival order, repeats included.
    std::vector<Message> messages_;
};

// Every field of a beacon message equals what the decoder makes of its
// frame, as a number; returns the runtime field for ordering.
void checkBeaconMessage(const QByteArray& payload) {
    // A payload that is not a JSON object gives an empty object, caught at once with the payload
    // as the message. A failed check returns from this helper only, but QtTest has already marked
    // the test failed.
    const QJsonObject o = QJsonDocument::fromJson(payload).object();
    QVERIFY2(!o.isEmpty(), payload.constData());
    // The frame comes as hex; decoding it again here makes the decoder, not the feed, the
    // reference for every value.
    const QByteArray frame = QByteArray::fromHex(o[QStringLiteral("frame")].toString().toLatin1());
    const std::span<const std::uint8_t> ax25(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                             static_cast<std::size_t>(frame.size()));
    const QString time = o[QStringLiteral("time")].toString();
    // Twenty-four characters ending in Z is the length of an ISO 8601 UTC time with milliseconds:
    // date, T, hh:mm:ss.mmm, Z.
    QVERIFY2(time.endsWith(QLatin1Char('Z')) && time.size() == 24, qPrintable(time));
    const BeaconRecord r = decodeBeacon(ax25, std::string_view());
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
        const QString key =
            QString::fromLatin1(kBeaconFields[i].key.data(), qsizetype(kBeaconFields[i].key.size()));
        // Each field must be a JSON number, not text.
        QVERIFY2(o[key].isDouble(), qPrintable(key));
        // QCOMPARE on doubles uses Qt's fuzzy comparison, so values equal to within relative
        // precision after the JSON round trip pass.
        QCOMPARE(o[key].toDouble(), r.values[i]);
    }
}

}  // namespace

// Each private slot is one test; all of them share home_, so files written in one slot stay in the
// same temporary directory for the life of the object.
class FeedsTest : public QObject {
    Q_OBJECT

private:
    // HOME for every CLI run; the directory is removed when the test object is destroyed.
    QTemporaryDir home_;

    // Starts the CLI, runs `during` once it has started, then pumps events in 20 ms steps until it
    // exits or timeoutMs passes (two minutes by default).
    Run cli(const QStringList& args, const std::function<void(QProcess&)>& during = {},
            const QStringList& env = {}, int timeoutMs = 120000) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // HOME and both XDG directories point into home_, so the user's real configuration and
        // data never take part in a run.
        e.insert(QStringLiteral("HOME"), home_.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/data"));
        // Entries have the form NAME=value and are split at the first '=' only:
        // "ORLISK_MQTT_PASSWORD=a=b" gives the name ORLISK_MQTT_PASSWORD and the value a=b.
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(e);
        // Relative paths the CLI writes also land in home_.
        p.setWorkingDirectory(home_.path());
        p.start(QStringLiteral(ORLISK_CLI_PATH), args);
        // `during` runs on this thread while the child keeps running; if the start fails within 10
        // s it is skipped and the loop below finds the process not running.
        if (during && p.waitForStarted(10000)) during(p);
        QElapsedTimer t;
        t.start();
        // Pumping events besides waiting keeps anything in this thread that works through the Qt
        // event loop serving while the child runs.
        while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            p.waitForFinished(20);
        }
        // On timeout the process is killed; exitStatus then reports a crash, so status becomes -1.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        Run r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Both pipes are read only after exit; QProcess buffers them until then.
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.out = p.readAllStandardOutput();
        return r;
    }

private slots:
    // Every field of every beacon of both samples, queried back from influxd,
    // is the decoder's number; tags as SatNOGS DB writes them; beacons that
    // share a time (the samples overlap: two beacons at one second) each keep
    // a point of their own.
    void influxQueryBack() {
        if (!InfluxServer::available()) QSKIP("influxd is not installed (scripts/common.sh installs it)");
        InfluxServer influx;
        QVERIFY2(influx.start(), qPrintable(influx.log()));
        // The database has to exist before the CLI writes to it.
        influx.query(QString(), QStringLiteral("CREATE DATABASE orlisk"));
        const QStringList files{samplesDir() + QStringLiteral("/pass-2026-06-09.kss"),
                                samplesDir() + QStringLiteral("/satnogs-2026-06-09.csv")};
        // "-o -" sends the CSV to stdout, unchecked here; --norad 99999 becomes the measurement
        // queried below as "99999".
        const Run r = cli({QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("--influx"),
                           influx.writeUrl(QStringLiteral("orlisk")), QStringLiteral("--norad"),
                           QStringLiteral("99999"), files[0], files[1]});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Built from both files in the order they were passed to the CLI.
        std::vector<Decoded> expected;
        for (const QString& f : files)
            for (Decoded& d : decodeFile(f)) expected.push_back(std::move(d));
        // The summary must count exactly the reference beacons and none dropped; 40 beacons would
        // have to read "40 points sent, 0 dropped".
        QVERIFY2(r.err.contains(QStringLiteral("%1 points sent, 0 dropped").arg(expected.size())),
                 qPrintable(r.err));
        const QList<QJsonObject> rows =
            influx.rows(QStringLiteral("orlisk"), QStringLiteral("SELECT * FROM \"99999\" ORDER BY time"));
        // One row per beacon: InfluxDB overwrites a point that has the same measurement, tags and
        // time, so this count shows shared times were kept apart.
        QCOMPARE(rows.size(), qsizetype(expected.size()));
        // Stable, so beacons with equal times keep input order, which is the order the checks
        // below pair them with rows.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Decoded& a, const Decoded& b) { return a.ms < b.ms; });
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject& row = rows[i];
            const Decoded& d = expected[static_cast<std::size_t>(i)];
            // A time shared by several beacons: each one after the first 1 ms later.
            const auto t = static_cast<std::int64_t>(row[QStringLiteral("time")].toDouble());
            // The first beacon of a shared time sits at d.ms and each later one 1 ms on; a third
            // beacon at one time is at d.ms + 2, inside the window from d.ms up to d.ms + 50.
            QVERIFY2(t >= d.ms && t < d.ms + 50, qPrintable(QString::number(t - d.ms)));
            QCOMPARE(row[QStringLiteral("satellite")].toString(), QStringLiteral("Orlisk"));
            QCOMPARE(row[QStringLiteral("decoder")].toString(), QStringLiteral("orlisk"));
            QCOMPARE(row[QStringLiteral("source")].toString(), QStringLiteral("file"));
            QCOMPARE(row[QStringLiteral("version")].toString(), QStringLiteral(ORLISK_VERSION));
            for (std::size_t f = 0; f < kBeaconFields.size(); ++f) {
                const QString key =
                    QString::fromLatin1(kBeaconFields[f].key.data(), qsizetype(kBeaconFields[f].key.size()));
                QCOMPARE(row[key].toDouble(), d.record.values[f]);
            }
        }
    }

    // Names with every character line protocol treats specially reach
    // influxd as they were; a point that the server refuses is the only one
    // lost, the rest of its batch is written.
    void influxEscapingAndRefusedPoint() {
        if (!InfluxServer::available()) QSKIP("influxd is not installed (scripts/common.sh installs it)");
        InfluxServer influx;
        QVERIFY2(influx.start(), qPrintable(influx.log()));
        influx.query(QString(), QStringLiteral("CREATE DATABASE e"));
        // InfluxFeed is used directly, without the CLI, so tag values can be set to awkward
        // strings.
        InfluxOptions o;
        o.url = influx.writeUrl(QStringLiteral("e"));
        // Line protocol gives special meaning to spaces and commas in a measurement, spaces,
        // commas and '=' in tag values, and quotes and backslashes in strings; these values hold
        // each of them.
        o.tags.measurement = "1 2,3";
        o.tags.station = "st a=b,c";
        o.tags.version = "v\"1\\x";
        InfluxFeed feed(o);
        // values[0] is set to 1.25, which binary floating point holds exactly, so the query-back
        // comparison is not blurred by rounding.
        BeaconRecord rec = decodeBeacon(synth::beaconAx25(synth::BeaconValues{}, 140), std::string_view());
        rec.values[0] = 1.25;
        // Comma, quote, '=', space, backslash and a non-ASCII letter in one tag value.
        const std::string observer = "Obs, \"a\"=b c\\d é";
        // The nonzero millisecond part checks millisecond precision from submit to query.
        feed.submit(FeedBeacon{{}, 1781000000123, rec, "satnogs:x y", observer});
        // The queue must empty within 20000 ms for this to pass.
        QVERIFY(drainFeeds({&feed}, 20000));
        QCOMPARE(feed.counts().sent, 1u);
        const QList<QJsonObject> rows =
            influx.rows(QStringLiteral("e"), QStringLiteral("SELECT * FROM \"1 2,3\""));
        QCOMPARE(rows.size(), 1);
        // The time comes back to the millisecond.
        QCOMPARE(rows[0][QStringLiteral("time")].toDouble(), 1781000000123.0);
        QCOMPARE(rows[0][QStringLiteral("observer")].toString(), QString::fromStdString(observer));
        QCOMPARE(rows[0][QStringLiteral("station")].toString(), QStringLiteral("st a=b,c"));
        QCOMPARE(rows[0][QStringLiteral("source")].toString(), QStringLiteral("satnogs:x y"));
        QCOMPARE(rows[0][QStringLiteral("version")].toString(), QStringLiteral("v\"1\\x"));
        QCOMPARE(
            rows[0][QString::fromLatin1(kBeaconFields[0].key.data(), qsizetype(kBeaconFields[0].key.size()))]
                .toDouble(),
            1.25);

        // A stand-in that refuses any batch holding the marked point.
        LoopbackSidsServer server;
        QList<QByteArray> written;
        // A request holding the marked point gets 400 and its lines are not recorded, so written
        // holds only lines from accepted requests.
        server.answerFor = [&written](const LoopbackSidsServer::Request& req) {
            if (req.body.contains("observer=bad"))
                return LoopbackSidsServer::Answer{400, "{\"error\":\"bad point\"}"};
            for (const QByteArray& line : req.body.split('\n'))
                if (!line.isEmpty()) written.push_back(line);
            return LoopbackSidsServer::Answer{204, ""};
        };
        InfluxOptions so;
        so.url = server.url(QStringLiteral("/write?db=x"));
        so.tags.measurement = "7";
        InfluxFeed refusing(so);
        // Nine points one second apart; the fifth (i == 4) carries the marked observer.
        for (int i = 0; i < 9; ++i)
            refusing.submit(FeedBeacon{{}, 1781000000000 + i * 1000, rec, "file", i == 4 ? "bad" : "good"});
        QVERIFY(drainFeeds({&refusing}, 20000));
        // One refused and eight sent means the rest of the refused batch got through in later
        // requests that left the marked point out.
        QCOMPARE(refusing.counts().refused, 1u);
        QCOMPARE(refusing.counts().sent, 8u);
        // Lines repeated in later batches count once here, so this shows every good point arrived,
        // not that each arrived once.
        QSet<QByteArray> distinct(written.begin(), written.end());
        QCOMPARE(distinct.size(), 8);
    }

    // A server that stalls, streams without end or is not there costs a run
    // nothing but its summary: the CSV export is byte for byte the one without
    // the feed, the run ends within its wait, and the password in the URL is
    // sent as the server's credentials but never printed.
    void hostileServersAndComposition() {
        const QString sample = samplesDir() + QStringLiteral("/pass-2026-06-09.kss");
        // Baseline run without a feed, for the byte-for-byte comparison below.
        const Run plain = cli({QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("--quiet"), sample});
        QCOMPARE(plain.status, 0);
        // Over 1000 bytes, so the comparison is not between two empty outputs.
        QVERIFY(plain.out.size() > 1000);

        LoopbackSidsServer stalling;
        stalling.script = {LoopbackSidsServer::Answer{204, "", 600000}};
        LoopbackSidsServer endless;
        endless.script = {LoopbackSidsServer::Answer{200, "", 0, true}};
        LoopbackSidsServer refusing;
        refusing.script = {LoopbackSidsServer::Answer{401, "{\"error\":\"authorization failed\"}"}};
        // A port found free and left unbound: the absent case connects to nothing.
        const quint16 nobody = orlisk::test::freeLoopbackPort();
        const QString secret = QStringLiteral("s3cr3t-pw");
        struct Case {
            const char* name;
            QString url;
            LoopbackSidsServer* server;
        };
        // The refusing case carries the password twice, in the URL's user info and as the p= query
        // value, so the stderr check covers both places.
        const QList<Case> cases{
            {"stalling", stalling.url(QStringLiteral("/write?db=x")), &stalling},
            {"endless", endless.url(QStringLiteral("/write?db=x")), &endless},
            {"refusing",
             QStringLiteral("http://ops:%1@127.0.0.1:%2/write?db=x&p=%1").arg(secret).arg(refusing.port()),
             &refusing},
            {"absent", QStringLiteral("http://127.0.0.1:%1/write?db=x").arg(nobody), nullptr},
        };
        // --feed-wait 3 bounds how long each run waits for its feed at the end, well inside
        // cli()'s two-minute timeout.
        for (const Case& c : cases) {
            const Run r =
                cli({QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("--quiet"),
                     QStringLiteral("--influx"), c.url, QStringLiteral("--norad"), QStringLiteral("99999"),
                     QStringLiteral("--feed-wait"), QStringLiteral("3"), sample});
            QVERIFY2(r.out == plain.out, c.name);
            // Status 1 because points stayed unsent, even though the export matches the plain run.
            QVERIFY2(r.status == 1, qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("0 points sent")), qPrintable(r.err));
            // With nothing sent, all 48 points of the run are reported unsent, in every case.
            QVERIFY2(r.err.contains(QStringLiteral("48 unsent")), qPrintable(r.err));
            // Neither the password nor the user name may reach stderr.
            QVERIFY2(!r.err.contains(secret) && !r.err.contains(QStringLiteral("ops")), qPrintable(r.err));
            if (c.server) QVERIFY2(!c.server->requests.isEmpty(), c.name);
        }
        QVERIFY(endless.endlessEnded >= 1);  // the client gave up on the endless body
        // The header is built from the URL's user info: Basic followed by base64 of
        // "ops:s3cr3t-pw".
        QCOMPARE(refusing.requests.first().headers.value("authorization"),
                 "Basic " + QByteArray("ops:" + secret.toUtf8()).toBase64());
    }

    // A live pass through --mqtt: the broker is stopped for ten seconds in the
    // middle. The messages before it and those that fit in the queue while it
    // is away all arrive, each equal to the decoder's values; past the bound
    // the oldest are dropped and counted. The newest beacon stays retained.
    void mqttBrokerAwayMidPass() {
        if (!MosquittoServer::available())
            QSKIP("mosquitto is not installed (scripts/common.sh installs it)");
        MosquittoServer broker;
        QVERIFY2(broker.start(), qPrintable(broker.log()));
        Subscriber sub(broker.port());
        QTRY_VERIFY_WITH_TIMEOUT(sub.count(QStringLiteral("orlisk/42/none")) == 0, 100);

        // 20 beacons while away against a queue of 15 means 5 dropped and 10 + 15 = 25 distinct
        // beacons at the subscriber.
        constexpr int kBefore = 10, kWhileAway = 20, kBound = 15;
        // The TNC handler reads the flag while the test thread sets it.
        std::atomic<bool> brokerStopped{false};
        // A fixed seed gives the same frames on every run.
        std::mt19937 rng(7);
        std::vector<std::string> frames;
        for (int i = 0; i < kBefore + kWhileAway; ++i) {
            std::string f;
            synth::appendKissFrame(
                f, 0, synth::beaconAx25(synth::plausibleBeacon(rng, static_cast<std::uint32_t>(i)), 140));
            frames.push_back(f);
        }
        // Sends the first 10 frames, polls every 50 ms for up to 600 rounds (30 s) until the
        // broker is down, sends the other 20 at 20 ms intervals, then keeps the connection open
        // for 120 s so the run lasts until SIGTERM.
        orlisk::test::StandInTnc tnc({[&](orlisk::test::StandInTnc::Connection& c) {
            for (int i = 0; i < kBefore; ++i) c.send(frames[static_cast<std::size_t>(i)]);
            for (int t = 0; t < 600 && !brokerStopped; ++t) c.wait(50);
            for (int i = kBefore; i < kBefore + kWhileAway; ++i) {
                c.send(frames[static_cast<std::size_t>(i)]);
                c.wait(20);
            }
            c.wait(120000);
        }});
        const QString url = QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port());
        const Run r = cli(
            {QStringLiteral("--kiss-tcp"), QString::fromStdString(tnc.address()), QStringLiteral("-o"),
             QStringLiteral("/dev/null"), QStringLiteral("--mqtt"), url, QStringLiteral("--norad"),
             QStringLiteral("42"), QStringLiteral("--feed-queue"), QString::number(kBound)},
            [&](QProcess& p) {
                // All 10 early beacons must have arrived first, so none of them is still queued
                // when the broker stops.
                QTRY_VERIFY_WITH_TIMEOUT(sub.distinct(QStringLiteral("orlisk/42/beacon")) == kBefore, 30000);
                broker.stop();
                // Set only after the broker is down, so all 20 later frames are sent while no
                // broker is there.
                brokerStopped = true;
                QTest::qWait(10000);
                QVERIFY(broker.start());
                // Passes once the 15 queued beacons have come through after the restart: 10 + 15
                // in all.
                QTRY_VERIFY_WITH_TIMEOUT(sub.distinct(QStringLiteral("orlisk/42/beacon")) == kBefore + kBound,
                                         60000);
                ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
            });
        QVERIFY2(r.status == 1, qPrintable(r.err));  // some were dropped
        // 20 − 15 = 5, so the summary has to say "5 dropped (queue full)".
        QVERIFY2(r.err.contains(QStringLiteral("%1 dropped (queue full)").arg(kWhileAway - kBound)),
                 qPrintable(r.err));
        // Nothing left in the queue at exit was lost.
        QVERIFY2(r.err.contains(QStringLiteral("0 unsent")), qPrintable(r.err));
        // In the order each first came: the newest is the last.
        const std::vector<QByteArray> beacons = sub.distinctPayloads(QStringLiteral("orlisk/42/beacon"));
        QCOMPARE(int(beacons.size()), kBefore + kBound);
        QSet<QByteArray> framesSeen;
        for (const QByteArray& b : beacons) {
            checkBeaconMessage(b);
            framesSeen.insert(
                QJsonDocument::fromJson(b).object()[QStringLiteral("frame")].toString().toLatin1());
        }
        // The oldest of the time away were dropped: the newest kBound arrived.
        for (int i = kBefore + kWhileAway - kBound; i < kBefore + kWhileAway; ++i) {
            const std::string& f = frames[static_cast<std::size_t>(i)];
            // A KISS frame is FEND, a command byte, the data and FEND, so skipping 2 bytes and
            // leaving off the last gives the data; the message's hex must be uppercase for this to
            // match.
            const QByteArray hex = QByteArray(f.data() + 2, qsizetype(f.size()) - 3).toHex().toUpper();
            // A frame holding 0xDB, the KISS escape byte, was escaped on the wire, so its bytes
            // between the delimiters differ from the raw frame and it is not checked this way.
            if (f.find('\xDB') == std::string::npos) QVERIFY(framesSeen.contains(hex));
        }
        // A new subscriber after the run gets the broker's retained message at subscription.
        Subscriber late(broker.port());
        // Exactly one: the broker keeps a single retained message per topic.
        QTRY_VERIFY_WITH_TIMEOUT(late.count(QStringLiteral("orlisk/42/latest")) == 1, 20000);
        const auto latest = late.messages();
        const auto it = std::find_if(latest.begin(), latest.end(), [](const auto& m) {
            return m.topic == QLatin1String("orlisk/42/latest");
        });
        // The count check above guarantees find_if found the message.
        QVERIFY(it->retain);
        // The retained payload must be the newest distinct beacon, which comes last in
        // first-arrival order.
        QCOMPARE(it->payload, beacons.back());
    }

    // The fetch loop sends the beacons new to the archive (a frame a second
    // station heard too is no new beacon), each tagged with the station that
    // heard it, and nothing again on the next round; an
    // archive range backfills all it holds, its CSV export unchanged.
    void fetchAndArchiveBackfill() {
        if (!InfluxServer::available()) QSKIP("influxd is not installed (scripts/common.sh installs it)");
        InfluxServer influx;
        QVERIFY2(influx.start(), qPrintable(influx.log()));
        influx.query(QString(), QStringLiteral("CREATE DATABASE f"));
        influx.query(QString(), QStringLiteral("CREATE DATABASE b"));
        orlisk::test::StandInSatnogsDb db;
        constexpr qint64 kT0 = 1781000000000;
        // Five beacons from station A-JO22, one minute apart: row r at kT0 + r × 60000, so r = 3
        // is at kT0 + 180000.
        for (int r = 1; r <= 5; ++r)
            db.rows.push_back(
                {orlisk::test::StandInSatnogsDb::beaconHex(r), kT0 + r * 60000, QStringLiteral("A-JO22")});
        // Beacon 2's frame again from a second station 500 ms later: the same beacon, so 5 points
        // are expected, not 6.
        db.rows.push_back(
            {orlisk::test::StandInSatnogsDb::beaconHex(2), kT0 + 2 * 60000 + 500, QStringLiteral("B-JO33")});
        const QString archive = home_.path() + QStringLiteral("/fetched.sqlite");
        const QStringList fetch{QStringLiteral("--archive"),
                                archive,
                                QStringLiteral("--fetch-satnogs"),
                                QStringLiteral("--norad"),
                                QStringLiteral("99999"),
                                QStringLiteral("--token"),
                                QStringLiteral("t"),
                                QStringLiteral("--pace"),
                                QStringLiteral("0"),
                                QStringLiteral("--satnogs-db-url"),
                                db.base(),
                                QStringLiteral("--influx"),
                                influx.writeUrl(QStringLiteral("f"))};
        // First fetch: all five beacons are new to the empty archive.
        const Run first = cli(fetch);
        QVERIFY2(first.status == 0, qPrintable(first.err));
        QVERIFY2(first.err.contains(QStringLiteral("5 points sent")), qPrintable(first.err));
        const QList<QJsonObject> rows =
            influx.rows(QStringLiteral("f"), QStringLiteral("SELECT * FROM \"99999\" ORDER BY time"));
        QCOMPARE(rows.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // Every row keeps A-JO22, beacon 2 included: the copy from B-JO33 neither adds a point
            // nor replaces the tag.
            QCOMPARE(rows[i][QStringLiteral("observer")].toString(), QStringLiteral("A-JO22"));
            QCOMPARE(rows[i][QStringLiteral("source")].toString(), QStringLiteral("satnogs:A-JO22"));
            QCOMPARE(rows[i][QStringLiteral("time")].toDouble(), double(kT0 + (i + 1) * 60000));
            // Expects beaconHex(r) to carry runtime r, so row i holds runtime i + 1.
            QCOMPARE(rows[i][QStringLiteral("runtime")].toDouble(), double(i + 1));
        }
        // A second round over the same archive finds nothing new: status 0 and "0 points sent".
        const Run again = cli(fetch);
        QVERIFY2(again.status == 0 && again.err.contains(QStringLiteral("0 points sent")),
                 qPrintable(again.err));

        const QString csvPlain = home_.path() + QStringLiteral("/plain.csv");
        const QString csvFed = home_.path() + QStringLiteral("/fed.csv");
        QCOMPARE(cli({QStringLiteral("--archive"), archive, QStringLiteral("-o"), csvPlain}).status, 0);
        // A backfill into database b while exporting the same archive; its CSV must equal the one
        // exported without a feed.
        const Run backfill = cli({QStringLiteral("--archive"), archive, QStringLiteral("-o"), csvFed,
                                  QStringLiteral("--influx"), influx.writeUrl(QStringLiteral("b")),
                                  QStringLiteral("--norad"), QStringLiteral("99999")});
        QVERIFY2(backfill.status == 0, qPrintable(backfill.err));
        QFile a(csvPlain), b(csvFed);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        // All five archived beacons reach b; the copy heard by the second station adds none.
        QCOMPARE(influx.rows(QStringLiteral("b"), QStringLiteral("SELECT * FROM \"99999\"")).size(), 5);
    }

    // Limit alarms go out on orlisk/N/alarm, one per value out of limits, as
    // the alarm file lists them; the CSV alarm file is the same with and
    // without the feed.
    void mqttAlarms() {
        if (!MosquittoServer::available())
            QSKIP("mosquitto is not installed (scripts/common.sh installs it)");
        MosquittoServer broker;
        QVERIFY2(broker.start(), qPrintable(broker.log()));
        Subscriber sub(broker.port());
        QFile limits(home_.path() + QStringLiteral("/alarm-limits.ini"));
        QVERIFY(limits.open(QIODevice::WriteOnly));
        // One red-high limit on runtime: each beacon whose runtime exceeds 12100 raises one alarm.
        limits.write("[runtime]\nred_high = 12100\n");
        limits.close();
        const QString sample = samplesDir() + QStringLiteral("/pass-2026-06-09.kss");
        const QString plainAlarms = home_.path() + QStringLiteral("/alarms-plain.csv");
        const QString fedAlarms = home_.path() + QStringLiteral("/alarms-fed.csv");
        const QStringList common{QStringLiteral("-o"),
                                 QStringLiteral("/dev/null"),
                                 QStringLiteral("--limits"),
                                 limits.fileName(),
                                 sample,
                                 QStringLiteral("--alarms")};
        QCOMPARE(cli(common + QStringList{plainAlarms}).status, 0);
        // Wait for the subscription before anything is published.
        QTest::qWait(500);
        // Same input with the MQTT feed added; --norad 9 puts the messages under orlisk/9.
        const Run r = cli(common + QStringList{fedAlarms, QStringLiteral("--mqtt"),
                                               QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()),
                                               QStringLiteral("--norad"), QStringLiteral("9")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QFile a(plainAlarms), b(fedAlarms);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray alarmFile = a.readAll();
        QCOMPARE(b.readAll(), alarmFile);
        // Each data row ends in a newline, so the newline count less one for the header is the
        // alarm count.
        const qsizetype lines = alarmFile.count('\n') - 1;  // less the header
        // More than 3 alarms, so the per-message checks below have something to compare.
        QVERIFY(lines > 3);
        // One message per row of the alarm file.
        QTRY_COMPARE_WITH_TIMEOUT(sub.count(QStringLiteral("orlisk/9/alarm")), int(lines), 20000);
        // Each alarm message has to describe runtime above the red limit of 12100.
        for (const Subscriber::Message& m : sub.messages()) {
            if (m.topic != QLatin1String("orlisk/9/alarm")) continue;
            const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
            QCOMPARE(o[QStringLiteral("field")].toString(), QStringLiteral("runtime"));
            QCOMPARE(o[QStringLiteral("level")].toString(), QStringLiteral("red"));
            QCOMPARE(o[QStringLiteral("side")].toString(), QStringLiteral("above"));
            QCOMPARE(o[QStringLiteral("limit")].toDouble(), 12100.0);
            QVERIFY(o[QStringLiteral("value")].toDouble() > 12100);
            QVERIFY(o[QStringLiteral("time")].toString().endsWith(QLatin1Char('Z')));
        }
    }

    // The write URL of each InfluxDB version gets its credentials as that
    // version takes them, and shows none of them.
    void influxTargets() {
        // The first case turns user info into Basic auth and adds precision=ms; the second uses
        // token "a:b" as Basic credentials while the u and p values show as (hidden); the third
        // gives a v2 URL "Token tok" and replaces precision=s with ms.
        const struct {
            const char* url;
            QByteArray token;
            QByteArray authorization;
            const char* shown;
        } cases[] = {
            {"http://u:pw@h:8086/write?db=d", "", "Basic " + QByteArray("u:pw").toBase64(),
             "http://h:8086/write?db=d&precision=ms"},
            {"http://h:8086/write?db=d&u=x&p=y", "a:b", "Basic " + QByteArray("a:b").toBase64(),
             "http://h:8086/write?db=d&u=(hidden)&p=(hidden)&precision=ms"},
            {"https://h/api/v2/write?org=o&bucket=b&precision=s", "tok", "Token tok",
             "https://h/api/v2/write?org=o&bucket=b&precision=ms"},
        };
        for (const auto& c : cases) {
            const InfluxTarget t = influxTarget(QString::fromLatin1(c.url), c.token);
            QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
            QCOMPARE(t.authorization, c.authorization);
            QCOMPARE(redactedUrl(t.url), QString::fromLatin1(c.shown));
            // User info is removed from the target URL; credentials travel only in the
            // authorization value.
            QVERIFY(t.url.userInfo().isEmpty());
        }
        // Refused: a non-HTTP scheme, a v1 write without db, a v2 write without bucket, and a
        // query path instead of write.
        for (const char* bad : {"ftp://h/write?db=d", "http://h:8086/write", "http://h/api/v2/write?org=o",
                                "http://h:8086/query?db=d"})
            QVERIFY2(!influxTarget(QString::fromLatin1(bad), {}).error.isEmpty(), bad);
    }

    // A broker with a password file: the password from the environment gets
    // the beacons through; a wrong one is refused, said without the password,
    // and the run ends with its summary and status 1.
    void mqttPasswordFile() {
        if (!MosquittoServer::available())
            QSKIP("mosquitto is not installed (scripts/common.sh installs it)");
        const QString passwords = home_.path() + QStringLiteral("/mqtt-passwords");
        // Batch mode (-b) with create (-c) writes a new password file holding user station with
        // password right-pw.
        QProcess hash;
        hash.start(QStringLiteral("mosquitto_passwd"),
                   {QStringLiteral("-b"), QStringLiteral("-c"), passwords, QStringLiteral("station"),
                    QStringLiteral("right-pw")});
        QVERIFY(hash.waitForFinished(20000) && hash.exitCode() == 0);
        QFile::setPermissions(passwords,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        MosquittoServer broker;
        QVERIFY2(broker.start(passwords), qPrintable(broker.log()));
        // The URL names only the user; the password comes from ORLISK_MQTT_PASSWORD.
        const QString url = QStringLiteral("mqtt://station@127.0.0.1:%1").arg(broker.port());
        const QString sample = samplesDir() + QStringLiteral("/pass-2026-06-09.kss");
        const QStringList args{QStringLiteral("-o"),
                               QStringLiteral("/dev/null"),
                               QStringLiteral("--mqtt"),
                               url,
                               QStringLiteral("--norad"),
                               QStringLiteral("7"),
                               QStringLiteral("--feed-wait"),
                               QStringLiteral("5"),
                               sample};
        const Run good = cli(args, {}, {QStringLiteral("ORLISK_MQTT_PASSWORD=right-pw")});
        QVERIFY2(good.status == 0, qPrintable(good.err));
        // The summary names the broker without the user name that was in the URL.
        QVERIFY2(good.err.contains(QStringLiteral("MQTT mqtt://127.0.0.1:%1: ").arg(broker.port())),
                 qPrintable(good.err));
        const Run bad = cli(args, {}, {QStringLiteral("ORLISK_MQTT_PASSWORD=wrong-pw")});
        QCOMPARE(bad.status, 1);
        QVERIFY2(bad.err.contains(QStringLiteral("refused")) &&
                     bad.err.contains(QStringLiteral("0 messages sent")),
                 qPrintable(bad.err));
        // Neither password shows up in either run's stderr.
        QVERIFY2(
            !bad.err.contains(QStringLiteral("wrong-pw")) && !good.err.contains(QStringLiteral("right-pw")),
            qPrintable(bad.err));
    }
};

// Runs every private slot of one FeedsTest on a QCoreApplication, in declaration order; the moc
// include is needed because the Q_OBJECT class sits in this .cpp.
QTEST_GUILESS_MAIN(FeedsTest)
#include "tst_feeds.moc"
