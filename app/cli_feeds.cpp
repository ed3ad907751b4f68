/*
 * Turns the feed options into InfluxDB and MQTT feeds and drives them from command-line runs, some
 * of which have no event loop of their own. prepare checks the options and URLs, makes a
 * QCoreApplication only when none exists yet, and builds each feed into feeds_, which is the list
 * every later call walks. submit hands each decoded beacon to every feed (and, on MQTT with limits
 * set, its alarms); poll lets Qt deliver events as a file run goes and blocks while a queue is
 * past half full; finish waits a bounded time, prints one summary per feed and destroys the feeds.
 * Calls after finish find feeds_ empty and do nothing.
 */
#include "cli_feeds.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>

#include "cli_common.h"
#include "model/beacon_layout.h"
#include "model/count_text.h"
#include "share/influx_feed.h"
#include "share/mqtt_feed.h"

#ifndef ORLISK_VERSION
#define ORLISK_VERSION "0.0.0"
#endif

namespace orlisk::cli {

const char* const kFeedUsage =
    "Dashboard feeds (each beacon as it is decoded; --norad N is required):\n"
    "  --influx URL      write one point per beacon to InfluxDB: URL is\n"
    "                    http://HOST:8086/write?db=DB (1.x; the user and password\n"
    "                    in the URL or ORLISK_INFLUX_TOKEN as user:password) or\n"
    "                    http://HOST:8086/api/v2/write?org=O&bucket=B (2.x; the\n"
    "                    token in ORLISK_INFLUX_TOKEN). Measurement: the NORAD ID;\n"
    "                    a beacon without a reception time is not written\n"
    "  --mqtt URL        publish every beacon as JSON on orlisk/N/beacon (the\n"
    "                    newest retained on orlisk/N/latest) and limit alarms on\n"
    "                    orlisk/N/alarm, QoS 1: URL is\n"
    "                    mqtt://[USER[:PASSWORD]@]HOST[:PORT], mqtts:// for TLS;\n"
    "                    the password may come from ORLISK_MQTT_PASSWORD\n"
    "  --mqtt-ca FILE    the CA certificates for mqtts:// (default: the system's)\n"
    "  --feed-queue N    beacons held while a server is away (default 10000);\n"
    "                    past that the oldest are dropped and counted\n"
    "  --feed-wait SEC   how long the end of the run waits for a feed (default 30)\n"
    "  The feeds never change the other outputs. Passwords and tokens are never\n"
    "  printed. The exit status is 1 also when a feed dropped, refused or left\n"
    "  something unsent.\n";

// Each row writes straight into opt through a captured reference, so opt must outlive the parsing
// of the table; an option that is given sets its optional, and FeedOptions::any and prepare test
// only that presence.
std::vector<OptionRow> feedOptionRows(FeedOptions& opt) {
    std::vector<OptionRow> rows;
    rows.push_back(textOption({"--influx"}, "a write URL", opt.influx));
    rows.push_back(textOption({"--mqtt"}, "a broker URL", opt.mqtt));
    rows.push_back(textOption({"--mqtt-ca"}, "a file name", opt.mqttCa));
    rows.push_back(
        {{"--feed-queue"}, "a number", [&opt](const std::string& name, const std::string& v) -> OptionStatus {
             // The lower bound of 1 keeps the backlog mark in poll, queue / 2 + 1, meaningful:
             // with --feed-queue 1 it is 1, with the default 10000 it is 5001.
             const auto n = parseInteger<std::size_t>(v, 1, 1000000);
             if (!n) return badValue(name, "a number from 1 to 1000000", v);
             opt.queue = *n;
             return std::nullopt;
         }});
    rows.push_back({{"--feed-wait"},
                    "a number of seconds",
                    [&opt](const std::string& name, const std::string& v) -> OptionStatus {
                        // A wait of 0 is allowed: poll then gives up after its first 50 ms slice,
                        // and finish drains for 0 ms.
                        const auto s = parseInteger(v, 0, 86400);
                        if (!s) return badValue(name, "a number of seconds from 0 to 86400", v);
                        opt.waitSeconds = *s;
                        return std::nullopt;
                    }});
    return rows;
}

CliFeeds::CliFeeds(FeedOptions options, std::optional<std::string> norad)
    : options_(std::move(options)), norad_(std::move(norad)) {}

// The feeds are Qt objects that may live in app_; they are reset first so they go while that
// application still exists.
CliFeeds::~CliFeeds() {
    influx_.reset();  // before the application they live in
    mqtt_.reset();
}

// Without any feed the only thing checked is a stray --mqtt-ca; when both feeds are given, the
// missing-NORAD message names --influx. A missing environment variable becomes an empty byte
// array.
std::optional<int> CliFeeds::prepare() {
    if (!options_.any()) {
        if (options_.mqttCa) return usageError("--mqtt-ca goes with --mqtt");
        return std::nullopt;
    }
    const char* which = options_.influx ? "--influx" : "--mqtt";
    if (!norad_)
        return usageError(std::string(which) + " needs --norad and the satellite's NORAD catalogue number");
    if (!parseInteger<std::int64_t>(*norad_, 1, 999999999))
        return badValue("--norad", "a NORAD catalogue number", *norad_);
    if (options_.mqttCa && !options_.mqtt) return usageError("--mqtt-ca goes with --mqtt");
    const auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return QByteArray(v == nullptr ? "" : v);
    };
    if (options_.influx) {
        const InfluxTarget t =
            influxTarget(QString::fromStdString(*options_.influx), env("ORLISK_INFLUX_TOKEN"));
        if (!t.error.isEmpty()) return usageError(t.error.toStdString());
    }
    if (options_.mqtt) {
        const MqttTarget t = mqttTarget(QString::fromStdString(*options_.mqtt), env("ORLISK_MQTT_PASSWORD"));
        if (!t.error.isEmpty()) return usageError(t.error.toStdString());
        if (options_.mqttCa && !t.tls) return usageError("--mqtt-ca goes with an mqtts:// URL");
    }

    // argc and argv are static because QCoreApplication keeps referring to them for as long as it
    // lives; when the mode already made an application, app_ stays null.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "orlisk-cli";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    FeedQueueOptions queue;
    queue.maxQueued = options_.queue;
    // The counter is shared by both feeds and keeps counting past 20, so at most 20 problem lines
    // appear in a whole run.
    auto showProblem = [this](const QString& text) {
        // Each kind of failure is named when it starts; the summary says the rest.
        if (++problemsShown_ <= 20) std::cerr << "orlisk-cli: " << text.toStdString() << "\n";
    };
    if (options_.influx) {
        InfluxOptions io;
        io.url = QString::fromStdString(*options_.influx);
        io.token = env("ORLISK_INFLUX_TOKEN");
        io.tags.measurement = *norad_;
        io.tags.version = ORLISK_VERSION;
        io.queue = queue;
        influx_ = std::make_unique<InfluxFeed>(std::move(io));
        QObject::connect(influx_.get(), &Feed::problem, showProblem);
        feeds_.push_back(influx_.get());
    }
    if (options_.mqtt) {
        MqttOptions mo;
        mo.url = QString::fromStdString(*options_.mqtt);
        mo.password = env("ORLISK_MQTT_PASSWORD");
        if (options_.mqttCa) mo.caFile = QString::fromStdString(*options_.mqttCa);
        mo.topicRoot = "orlisk/" + *norad_;
        mo.queue = queue;
        mqtt_ = std::make_unique<MqttFeed>(std::move(mo));
        QObject::connect(mqtt_.get(), &Feed::problem, showProblem);
        // Only the MQTT feed is started here; a failed start ends the run with status 1, not as a
        // usage error, and the feed is not added to feeds_.
        if (const QString err = mqtt_->start(); !err.isEmpty()) {
            std::cerr << "orlisk-cli: " << err.toStdString() << "\n";
            return 1;
        }
        feeds_.push_back(mqtt_.get());
    }
    return std::nullopt;
}

// Each feed gets the same FeedBeacon; alarms are checked only when there is an MQTT feed and
// setLimits gave limits, and every active field whose level is not None sends one alarm, indexed
// by the field number into record.values.
void CliFeeds::submit(std::span<const std::uint8_t> ax25, std::optional<std::int64_t> timeMs,
                      const BeaconRecord& record, std::string_view source, std::string_view observer) {
    if (feeds_.empty()) return;
    const FeedBeacon beacon{ax25, timeMs, record, source, observer};
    for (Feed* f : feeds_) f->submit(beacon);
    if (mqtt_ && limits_ != nullptr)
        for (int field : limits_->activeFields()) {
            const double value = record.values[static_cast<std::size_t>(field)];
            const LimitHit hit = limits_->check(field, value);
            if (hit.level != LimitLevel::None) mqtt_->submitAlarm(beacon, field, value, hit);
        }
    // submitted_ counts beacons handed to the feeds; poll uses it to space out its event
    // processing.
    ++submitted_;
}

void CliFeeds::poll() {
    if (feeds_.empty()) return;
    // Since submit runs before poll, events are processed on the 64th, 128th and every further
    // 64th beacon, which lets the feeds send without the cost of an event pass per beacon.
    if (submitted_ % 64 == 0) QCoreApplication::processEvents();
    const auto backlog = [this] {
        return std::any_of(feeds_.begin(), feeds_.end(),
                           [this](Feed* f) { return f->queued() >= options_.queue / 2 + 1; });
    };
    const auto sent = [this] {
        std::uint64_t n = 0;
        for (Feed* f : feeds_) n += f->counts().sent;
        return n;
    };
    // Once a wait has failed, later calls return here, so a slow server cannot stall the run again
    // and the queue bound drops the excess instead.
    if (gaveUpWaiting_ || !backlog()) return;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    std::uint64_t last = sent();
    while (backlog()) {
        // Waits in slices of at most 50 ms; the timer restarts whenever the total sent by all
        // feeds grows, so only time without progress counts toward --feed-wait.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (const std::uint64_t now = sent(); now != last) {
            last = now;
            sinceProgress.restart();
        }
        if (sinceProgress.elapsed() >= qint64{options_.waitSeconds} * 1000 || stopSignal() != 0) {
            gaveUpWaiting_ = true;
            return;
        }
    }
}

// After drainFeeds, any dropped, refused or unsent item makes the result false, while beacons
// without a reception time are only reported. The summary line is printed when not quiet, and
// always when something went wrong or, for InfluxDB, a beacon lacked a time.
bool CliFeeds::finish(bool quiet) {
    if (feeds_.empty()) return true;
    // A stop signal during the wait ends it; one that came before (which
    // ended the run) has been taken already and does not.
    const int stopFd = stopSignalPipe();
    bool stop = false;
    std::unique_ptr<QSocketNotifier> notifier;
    if (stopFd >= 0) {
        drainStopSignals(stopFd);
        notifier = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [stopFd, &stop] {
            drainStopSignals(stopFd);
            stop = true;
        });
    }
    drainFeeds(feeds_, options_.waitSeconds * 1000, [&stop] { return stop; });
    bool ok = true;
    for (Feed* f : feeds_) {
        const FeedCounts c = f->counts();
        // The unit in the summary follows the feed: points for InfluxDB, messages for MQTT.
        const bool isInflux = f == influx_.get();
        const char* one = isInflux ? "point" : "message";
        const char* many = isInflux ? "points" : "messages";
        const bool trouble = c.dropped > 0 || c.refused > 0 || c.unsent > 0;
        if (!quiet || trouble || c.noTime > 0) {
            std::cerr << (isInflux ? "InfluxDB " : "MQTT ") << f->target().toStdString() << ": "
                      << countText(c.sent, one, many) << " sent, " << c.dropped << " dropped (queue full), "
                      << c.refused << " refused, " << c.unsent << " unsent";
            if (isInflux && c.noTime > 0)
                std::cerr << "; " << countText(c.noTime, "beacon", "beacons") << " without a reception time "
                          << (c.noTime == 1 ? "was" : "were") << " not written";
            std::cerr << "\n";
        }
        if (c.unsent > 0 && !f->lastError().isEmpty())
            std::cerr << "orlisk-cli: last failure: " << f->lastError().toStdString() << "\n";
        if (trouble) ok = false;
    }
    // The feeds are destroyed here, so a second call returns true at once.
    influx_.reset();
    mqtt_.reset();
    feeds_.clear();
    return ok;
}

}  // namespace orlisk::cli
