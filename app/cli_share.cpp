/*
 * Turns the sharing options into rows of a mode's option table and runs the sharing for one
 * orlisk-cli run. prepare() comes first: it lays the options over the conf.ini settings, checks
 * them and opens a SidsForwarder queue. submitRecorded() and submitLive() do nothing unless
 * prepare() left sharing active. They hand each beacon to the forwarder and count the ones it
 * would not take. finish() comes last: it waits, bounded, for the server's answers, reports the
 * counts, drops the forwarder and returns whether everything went out.
 */
#include "cli_share.h"

#include <iostream>
#include <sstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "cli_common.h"
#include "intake/conf_ini.h"
#include "model/count_text.h"
#include "model/record_time.h"
#include "share/sids_forwarder.h"

namespace orlisk::cli {

const char* const kShareUsage =
    "Sharing with SatNOGS DB or another SiDS server (off unless switched on):\n"
    "  --sids          post every beacon frame with its reception time to the server\n"
    "  --no-sids       do not, whatever conf.ini says\n"
    "  --sids-url URL  the server (default https://db.satnogs.org/api/telemetry/)\n"
    "  --norad N       the satellite's NORAD catalogue number (required)\n"
    "  --callsign CALL the station's call sign (required)\n"
    "  --lat DEG       the station's latitude, e.g. 52.1 or 52.1N (required)\n"
    "  --lon DEG       the station's longitude, e.g. -3.5 or 3.5W (required)\n"
    "  --sids-wait SEC how long to keep retrying before leaving frames queued\n"
    "                  for the next run (default 60)\n"
    "  The same settings can stand in conf.ini (SIDS = YES, SIDS_URL, NORAD_ID,\n"
    "  CALLSIGN, LATITUDE, LONGITUDE); the options win. The exit status is 1\n"
    "  also when a frame was refused, set aside or is left queued, or the queue\n"
    "  file could not be opened or written; the run's other outputs are written\n"
    "  all the same. Delivery is at least once: a frame whose answer was lost\n"
    "  may reach the server twice.\n";

// The rows keep a reference to opt, so opt must outlive the parse that calls their take functions.
std::vector<OptionRow> shareOptionRows(ShareOptions& opt) {
    // Every sharing option counts as given, so that options without --sids
    // can be pointed out.
    auto given = [&opt](std::function<OptionStatus(const std::string&, const std::string&)> take) {
        // anyGiven is set before the wrapped take checks the value, so even a refused value counts
        // as given.
        return [&opt, take](const std::string& name, const std::string& value) {
            opt.anyGiven = true;
            return take(name, value);
        };
    };
    auto text = [&given](std::string name, std::string value, std::optional<std::string>& to) {
        OptionRow row = textOption({std::move(name)}, std::move(value), to);
        row.take = given(row.take);
        return row;
    };
    std::vector<OptionRow> rows;
    // Both names share one row and the name as given decides, so with "--sids --no-sids" the last
    // one wins.
    rows.push_back({{"--sids", "--no-sids"}, {}, given([&opt](const std::string& name, const std::string&) {
                        opt.enabled = name == "--sids";
                        return OptionStatus{};
                    })});
    rows.push_back(text("--sids-url", "a URL", opt.url));
    // --norad is not wrapped by given: it sets only noradGiven, so prepare() can stay quiet when
    // the number is meant for a dashboard feed.
    rows.push_back(textOption({"--norad"}, "a NORAD catalogue number", opt.noradId));
    rows.back().take = [&opt, take = rows.back().take](const std::string& name, const std::string& value) {
        opt.noradGiven = true;
        return take(name, value);
    };
    rows.push_back(text("--callsign", "a call sign", opt.callsign));
    // One row per coordinate: lon picks the option name, the value text, the range in the error
    // and the field it fills.
    for (const bool lon : {false, true})
        rows.push_back({{lon ? "--lon" : "--lat"},
                        lon ? "a longitude" : "a latitude",
                        given([&opt, lon](const std::string& name, const std::string& v) -> OptionStatus {
                            const auto deg = parseDegrees(v, lon);
                            // A value parseDegrees does not accept becomes the usage error from
                            // badValue, status 2.
                            if (!deg)
                                return badValue(name,
                                                lon ? "a longitude from -180 to 180 (or with E/W)"
                                                    : "a latitude from -90 to 90 (or with N/S)",
                                                v);
                            (lon ? opt.longitude : opt.latitude) = *deg;
                            return std::nullopt;
                        })});
    rows.push_back({{"--sids-wait"},
                    "a number of seconds",
                    given([&opt](const std::string& name, const std::string& v) -> OptionStatus {
                        // The whole text must be a number: "90" gives 90, while "-1" is out of
                        // range and "1e3" stops at "1" with text left over, so both are refused.
                        const auto s = parseInteger(v, 0, 86400);
                        if (!s) return badValue(name, "a number of seconds from 0 to 86400", v);
                        opt.waitSeconds = *s;
                        return std::nullopt;
                    })});
    return rows;
}

CliShare::CliShare(ShareOptions options) : options_(std::move(options)) {}

CliShare::~CliShare() {
    forwarder_.reset();  // before the application it lives in
}

std::optional<int> CliShare::prepare() {
    // conf.ini comes first and each option overrides it only when given. For example, SIDS = YES
    // in the file with --no-sids on the command line leaves sharing off.
    const ConfRead conf = readConfIni();
    applyShareConf(conf.settings, station_);
    const ShareOptions& o = options_;
    if (o.enabled) station_.enabled = *o.enabled;
    if (o.url) station_.url = *o.url;
    if (o.noradId) station_.noradId = *o.noradId;
    if (o.callsign) station_.callsign = *o.callsign;
    if (o.latitude) station_.latitude = *o.latitude;
    if (o.longitude) station_.longitude = *o.longitude;

    if (!station_.enabled) {
        // The warning needs sharing options without either --sids or --no-sids, so an explicit
        // --no-sids silences it. --norad alone warns only when it is not meant for feeds.
        if ((o.anyGiven || (o.noradGiven && !o.noradForFeeds)) && !o.enabled)
            std::cerr << "orlisk-cli: sharing options given without --sids: nothing is sent\n";
        return std::nullopt;
    }
    // Problems with conf.ini values are shown only when sharing is on, since only then do they
    // matter.
    if (!conf.settings.valueProblems.empty()) {
        std::cerr << "orlisk-cli: " << conf.path << ":\n";
        for (const std::string& p : conf.settings.valueProblems) std::cerr << p << "\n";
    }
    // An empty reason means the station is complete; otherwise the run ends with the usage status
    // 2.
    if (const std::string why = sidsNotReadyReason(station_); !why.empty()) {
        std::cerr << "orlisk-cli: " << why << " (--norad, --callsign, --lat, --lon or conf.ini)\n";
        return 2;
    }

    // The statics keep argc and argv alive as long as the application, as QCoreApplication
    // requires.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "orlisk-cli";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("orlisk-cli"));
    // A batch run retries sooner than the window: it waits for the answers.
    ForwarderOptions fo;
    // Retries start after 2 seconds and the gap between them grows to at most 60 seconds.
    fo.firstRetryMs = 2000;
    fo.maxRetryMs = 60000;
    forwarder_ = std::make_unique<SidsForwarder>(fo);
    if (const QString err = forwarder_->open(); !err.isEmpty()) {
        // Sharing only adds to a run: the run goes on and writes its outputs,
        // and the exit status says that sharing failed.
        openError_ = err.toStdString();
        std::cerr << "orlisk-cli: " << openError_ << "; nothing is sent\n";
        forwarder_.reset();
        return std::nullopt;
    }
    if (!forwarder_->warning().isEmpty())
        std::cerr << "orlisk-cli: " << forwarder_->warning().toStdString() << "\n";
    forwarder_->setStation(station_);
    // Refusals past the tenth are still counted here but not printed; finish() reports the full
    // count from refusedCount().
    QObject::connect(forwarder_.get(), &SidsForwarder::frameRefused, [this](const QString& why) {
        // Every refusal is named up to a point; the count says the rest.
        if (++refusalsShown_ <= 10) std::cerr << "orlisk-cli: " << why.toStdString() << "\n";
    });
    QObject::connect(forwarder_.get(), &SidsForwarder::frameSetAside, [this](const QString& why) {
        if (++setAsideShown_ <= 10) std::cerr << "orlisk-cli: " << why.toStdString() << "\n";
    });
    QObject::connect(forwarder_.get(), &SidsForwarder::queueError,
                     [](const QString& why) { std::cerr << "orlisk-cli: " << why.toStdString() << "\n"; });
    active_ = true;
    // Right after open, anything pending was left by an earlier run.
    if (forwarder_->pendingCount() > 0)
        std::cerr << "orlisk-cli: "
                  << countText(static_cast<std::uint64_t>(forwarder_->pendingCount()), "frame", "frames")
                  << " queued by an earlier run " << (forwarder_->pendingCount() == 1 ? "is" : "are")
                  << " sent first\n";
    return std::nullopt;
}

// forwarder_ must be set, which callers ensure by checking active_. Queued frames need no count
// here because finish() takes their numbers from the forwarder.
void CliShare::submit(std::span<const std::uint8_t> ax25, std::int64_t ms) {
    switch (forwarder_->submit(ax25, ms)) {
        case SidsForwarder::Outcome::Queued:
        case SidsForwarder::Outcome::AlreadyQueued:
            break;
        case SidsForwarder::Outcome::AlreadyDone:
            ++sharedBefore_;
            break;
        case SidsForwarder::Outcome::BadTime:
            ++noTime_;
            break;
        case SidsForwarder::Outcome::NotReady:
        case SidsForwarder::Outcome::QueueError:
            ++notQueued_;
            break;
    }
}

void CliShare::submitRecorded(std::span<const std::uint8_t> ax25, std::string_view timeText) {
    if (!active_) return;
    // The time stamp in force may go on after its time (a time-stamp frame's text).
    const auto ms = parseRecordTime(timeText, TimeTextEnd::Leading);
    if (!ms) {
        ++noTime_;
        return;
    }
    submit(ax25, *ms);
}

void CliShare::submitLive(std::span<const std::uint8_t> ax25, std::int64_t receivedMs) {
    if (active_) submit(ax25, receivedMs);
}

bool CliShare::finish(bool quiet, const std::function<bool()>& stopRequested) {
    // The open error is reported once and then cleared, so a second call finds active_ false and
    // returns true.
    if (!openError_.empty()) {
        std::cerr << "orlisk-cli: SatNOGS sharing failed: " << openError_
                  << "; no beacon of this run was shared\n";
        openError_.clear();
        return false;
    }
    if (!active_) return true;
    SidsForwarder& f = *forwarder_;
    // The product is formed in qint64; the option allows at most 86400, which gives 86,400,000 ms.
    const qint64 waitMs = qint64{options_.waitSeconds} * 1000;
    // While frames keep being accepted the run goes on; the wait bounds only
    // the time spent without progress (a request under way gets its timeout).
    const qint64 stallMs = waitMs + 35000;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int lastSent = f.sentCount();
    bool stopped = false;
    // The checks run in order. A stop request ends the wait first, then any new progress restarts
    // the stall timer, then a stall ends the wait. Frames in flight keep it going and an empty
    // queue ends it. Pending frames end it only during a back-off whose retry would land past the
    // wait. For example, 50 s since progress plus 15 s until the retry is more than 60 s, so the
    // wait ends.
    auto done = [&] {
        if (stopRequested && stopRequested()) return stopped = true;
        if (f.sentCount() != lastSent) {
            lastSent = f.sentCount();
            sinceProgress.restart();
        }
        if (sinceProgress.elapsed() >= stallMs) return true;
        if (f.inFlightCount() > 0) return false;
        if (f.pendingCount() == 0) return true;
        // A pause that would end beyond the wait since the last accepted
        // frame: leave the rest queued for the next run.
        return f.backingOff() && sinceProgress.elapsed() + f.msUntilRetry() > waitMs;
    };
    // The first check runs before any event loop, so a run with nothing left never starts one.
    // After that, done() is polled every 20 ms while the forwarder's events are handled.
    if (!done()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        poll.start(20);
        loop.exec();
    }
    if (stopped && (f.inFlightCount() > 0 || f.pendingCount() > 0))
        std::cerr << "orlisk-cli: stopped waiting for the SatNOGS server; unanswered frames stay queued\n";
    const int queued = f.pendingCount();
    const int refused = f.refusedCount();
    const int setAside = f.setAsideCount();
    const std::string lastError = f.lastError().toStdString();
    const std::string queueBroken = f.queueWriteError().toStdString();
    std::ostringstream line;
    line << "SatNOGS sharing with " << sidsUrlForDisplay(station_.url) << ": "
         << countText(static_cast<std::uint64_t>(f.sentCount()), "frame", "frames") << " sent, " << queued
         << " queued for a later run, " << refused << " refused";
    if (setAside > 0)
        line << ", " << setAside << " set aside in " << f.setAsidePath().toStdString()
             << " after failing too long";
    // The summary is printed unless quiet is set, but a quiet run still prints it when frames were
    // left queued, refused or set aside.
    if (!quiet || queued > 0 || refused > 0 || setAside > 0) std::cerr << line.str() << "\n";
    // The last failure explains why frames stay queued; it is not shown when refusals already
    // explain it.
    if (queued > 0 && !lastError.empty() && refused == 0)
        std::cerr << "orlisk-cli: last failure: " << lastError << "\n";
    if (noTime_ > 0)
        std::cerr << "orlisk-cli: " << countText(static_cast<std::uint64_t>(noTime_), "beacon", "beacons")
                  << " without a reception time " << (noTime_ == 1 ? "was" : "were") << " not sent\n";
    if (sharedBefore_ > 0 && !quiet)
        std::cerr << "orlisk-cli: "
                  << countText(static_cast<std::uint64_t>(sharedBefore_), "beacon", "beacons")
                  << (sharedBefore_ == 1 ? " was shared before and is" : " were shared before and are")
                  << " not sent again\n";
    // When both reasons exist, the queue file's write error is given as the reason in preference
    // to the last request failure.
    if (notQueued_ > 0)
        std::cerr << "orlisk-cli: " << countText(static_cast<std::uint64_t>(notQueued_), "beacon", "beacons")
                  << " could not be queued: " << (queueBroken.empty() ? lastError : queueBroken) << "\n";
    else if (!queueBroken.empty())
        std::cerr << "orlisk-cli: " << queueBroken << "\n";
    forwarder_.reset();  // frames still in flight stay queued
    active_ = false;
    // Frames already shared before do not count against the result, and neither do beacons that
    // had no time.
    return queued == 0 && refused == 0 && setAside == 0 && notQueued_ == 0 && queueBroken.empty();
}

}  // namespace orlisk::cli
