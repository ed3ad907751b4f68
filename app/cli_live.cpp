// orlisk-cli's live mode: decodes beacons as they arrive from a KISS TNC and
// writes each one as a CSV line at once. No records are held, so memory stays
// flat however long the run.
#include "cli_live.h"

#include "cli_alarms.h"
#include "cli_common.h"
#include "cli_feeds.h"
#include "cli_options.h"
#include "cli_share.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include "archive/live_import.h"
#include "export/exports.h"
#include "intake/beacon_intake.h"
#include "live/live_session.h"
#include "model/count_text.h"
#include "model/state.h"
#include "model/value_text.h"

namespace orlisk::cli {

namespace {

constexpr const char* kLiveUsage =
    "Usage: orlisk-cli --kiss-tcp HOST:PORT [-o FILE|-] [--capture FILE] [--archive FILE]\n"
    "                  [--for SECONDS] [--quiet]\n"
    "       orlisk-cli --kiss-serial DEVICE[:BAUD] [-o FILE|-] [--capture FILE] [--archive FILE]\n"
    "                  [--for SECONDS] [--quiet]\n"
    "\n"
    "Decodes Orlisk beacons as they arrive from a KISS TNC (Dire Wolf, gr-satellites,\n"
    "a hardware TNC) and writes the CSV header, then one CSV line per beacon, each\n"
    "line flushed. Nothing is sent to the TNC. A lost connection is retried with\n"
    "back-off (1, 2, 4 ... 30 s) until the run ends.\n"
    "\n"
    "  --kiss-tcp HOST:PORT         a KISS TCP server ([ADDRESS]:PORT for IPv6)\n"
    "  --kiss-serial DEVICE[:BAUD]  a serial line or pseudo-terminal (default 9600 bd)\n"
    "  -o FILE                      write the CSV lines to FILE ('-', the default,\n"
    "                               for standard output)\n"
    "  --capture FILE               append every received frame, time-stamped, to\n"
    "                               the KISS log FILE\n"
    "  --archive FILE               put every beacon into the mission archive FILE\n"
    "                               (created if missing), committed once a minute\n"
    "                               and at the end of the run\n"
    "  --for SECONDS                end the run after that time\n"
    "  --quiet                      no connection messages on standard error\n"
    "\n"
    "SIGINT, SIGTERM and SIGHUP (the terminal closed) end the run cleanly: the\n"
    "summary is printed and the archive committed; shared frames still on their\n"
    "way are then waited for (--sids-wait) or left queued for the next run, and\n"
    "the feeds get up to --feed-wait to deliver what they hold. A CSV\n"
    "reader that goes away (a closed pipe) ends the run the same way, with exit\n"
    "status 1.\n"
    "With --limits (or the default limits.ini) every beacon is checked as it\n"
    "arrives; --alarms writes its alarm lines at once, each line flushed.\n"
    "Exit status: 0 success, 1 no connection could be made or an output failed,\n"
    "2 usage error, 3 a value reached the level of --fail-on.\n";

struct LiveOptions {
    live::LinkTarget target;
    bool haveTarget = false;
    std::string output = "-";
    std::string capture;
    std::string archive;
    double seconds = 0;  // 0: until a signal
    bool quiet = false;
    int firstRetryMs = 0;  // 0: the link's own back-off
    ShareOptions share;
    AlarmOptions alarms;
    FeedOptions feeds;
};

// The reconnect back-off starts at this many milliseconds instead of 1 s (and
// still doubles, up to 30 times that): for tests, which would otherwise wait
// seconds for every reconnect. Not for use in the field.
constexpr const char* kTestReconnectVariable = "ORLISK_TEST_RECONNECT_MS";

OptionTable liveTable(LiveOptions& opt) {
    OptionTable table;
    table.rows.push_back(printOption({"--help", "-h"}, std::string(kLiveUsage) + "\n" + kAlarmUsage + "\n" +
                                                           kShareUsage + "\n" + kFeedUsage));
    for (const bool tcp : {true, false}) {
        OptionRow target{{tcp ? "--kiss-tcp" : "--kiss-serial"},
                         tcp ? "HOST:PORT" : "DEVICE[:BAUD]",
                         [&opt, tcp](const std::string& name, const std::string& v) -> OptionStatus {
                             const QString text = QString::fromLocal8Bit(v.c_str());
                             const QString err = tcp ? live::parseTcpTarget(text, opt.target)
                                                     : live::parseSerialTarget(text, opt.target);
                             if (!err.isEmpty()) return usageError(name + ": " + err.toStdString());
                             opt.haveTarget = true;
                             return std::nullopt;
                         }};
        target.once = "give one of --kiss-tcp and --kiss-serial, once";
        table.rows.push_back(std::move(target));
    }
    table.rows.push_back(textOption({"-o", "--output"}, "a file name", opt.output));
    table.rows.push_back(textOption({"--capture"}, "a file name", opt.capture));
    table.rows.push_back(textOption({"--archive"}, "a file name", opt.archive));
    table.rows.push_back({{"--for"},
                          "a number of seconds",
                          [&opt](const std::string& name, const std::string& v) -> OptionStatus {
                              char* end = nullptr;
                              errno = 0;
                              const double s = std::strtod(v.c_str(), &end);
                              if (errno != 0 || end == v.c_str() || *end != '\0' || !std::isfinite(s) ||
                                  s <= 0 || s > 31536000)
                                  return badValue(name, "a number of seconds above 0", v);
                              opt.seconds = s;
                              return std::nullopt;
                          }});
    table.rows.push_back(switchOption({"--quiet", "-q"}, opt.quiet));
    table.add(shareOptionRows(opt.share));
    table.add(alarmOptionRows(opt.alarms));
    table.add(feedOptionRows(opt.feeds));
    table.rows.push_back(
        {{"--kiss", "--satnogs", "--tlm", "--dump"}, {}, [](const std::string& name, const std::string&) {
             return OptionStatus{
                 usageError(name + " reads files; it does not go with --kiss-tcp or --kiss-serial")};
         }});
    table.operand = [](const std::string& a) {
        return OptionStatus{usageError("no file arguments with --kiss-tcp or --kiss-serial ('" + a + "')")};
    };
    table.doubleDashEndsOptions = false;
    table.unknown = [](const std::string& a) { return "unknown option '" + a + "'"; };
    return table;
}

}  // namespace

OptionTable liveOptionTable() {
    static LiveOptions scratch;
    return liveTable(scratch);
}

int runLiveMode(const std::vector<std::string>& args) {
    LiveOptions opt;
    const OptionTable table = liveTable(opt);
    if (const OptionStatus status = parseOptions(args, table)) return *status;
    if (!opt.haveTarget) return usageError("--kiss-tcp or --kiss-serial needs a value");
    if (const char* v = std::getenv(kTestReconnectVariable); v != nullptr && *v != '\0') {
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(v, &end, 10);
        if (errno != 0 || *end != '\0' || ms < 1 || ms > 30000)
            return usageError(std::string(kTestReconnectVariable) +
                              " needs milliseconds from 1 to 30000, not '" + v + "'");
        opt.firstRetryMs = static_cast<int>(ms);
    }
    if (!opt.capture.empty() && (opt.capture == opt.output || sameFile(opt.capture, opt.output)))
        return usageError("the capture and the CSV output must be different files");
    if (!opt.archive.empty() && (opt.archive == opt.output || opt.archive == opt.capture ||
                                 sameFile(opt.archive, opt.output) || sameFile(opt.archive, opt.capture)))
        return usageError("the archive must be a file of its own, not the CSV output or the capture");
    if (const std::string& al = opt.alarms.alarms;
        !al.empty() && (al == opt.output || al == opt.capture || al == opt.archive ||
                        sameFile(al, opt.output) || sameFile(al, opt.capture) || sameFile(al, opt.archive)))
        return usageError(al == "-"
                              ? "the alarms and the CSV lines cannot both go to standard output; give -o FILE"
                              : "the alarms must go to a file of their own");

    // From here on SIGINT, SIGTERM and SIGHUP end the run cleanly, also while it
    // starts: a closed terminal must not cost the last minute of the archive.
    const int stopFd = stopSignalPipe();
    if (stopFd < 0) {
        std::cerr << "orlisk-cli: " << std::strerror(errno) << "\n";
        return 1;
    }
    int qtArgc = 1;
    char programName[] = "orlisk-cli";
    char* qtArgv[] = {programName, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    opt.share.noradForFeeds = opt.feeds.any();
    CliShare share(opt.share);
    if (const auto status = share.prepare()) return *status;
    CliFeeds feeds(opt.feeds, opt.share.noradId);
    if (const auto status = feeds.prepare()) return *status;
    // Before any output is opened: a limits file that cannot be read leaves
    // the CSV output as it was.
    CliAlarms alarms(opt.alarms);
    if (const auto status = alarms.prepare(true)) return *status;
    feeds.setLimits(&alarms.limits());

    // A reader that goes away or a file size limit: the run then ends, or the
    // capture stops, with a message instead of the process dying silently.
    ignoreWriteSignals();

    const NumberFormat fmt{decimalSeparatorFromEnvironment()};
    LineOutput out;
    std::string error;
    if (!out.open(opt.output, error)) {
        std::cerr << "orlisk-cli: " << error << "\n";
        return 1;
    }

    // The store only counts the records and holds the last one: each record
    // is written as it comes.
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    state->store.setKeepRecords(false);
    std::string line;
    appendCsvHeader(line, state->catalogue);
    bool outputFailed = !out.write(line);
    std::uint64_t written = 0;

    // Every beacon of the pass, in this order: the CSV line and the limits,
    // the archive, sharing, the feeds. The archive is set once it is open.
    std::unique_ptr<LiveImport> archive;
    const BeaconObserver observer = [&](const BeaconEvent& e) {
        if (!outputFailed) {
            line.clear();
            appendCsvRecord(line, e.record, fmt);
            if (!out.write(line)) {
                outputFailed = true;
                QCoreApplication::exit(1);
            } else {
                ++written;
                if (alarms.active() &&
                    !alarms.check(static_cast<int>(std::min<std::uint64_t>(written, INT_MAX)), e.record))
                    QCoreApplication::exit(1);
            }
        }
        if (archive) archive->take(e);
        // Each beacon goes out with the time it arrived; the forwarder queues
        // it first, so a run that ends before the server answers loses nothing.
        if (share.active()) share.submitLive(e.ax25, e.receivedMs.value_or(0));
        if (feeds.active()) feeds.submit(e.ax25, e.receivedMs, e.record, "live");
    };
    BeaconIntake intake(*state, &observer);
    live::LiveSession session(intake);
    if (outputFailed) {
        std::cerr << "orlisk-cli: " << out.error() << "\n";
        return 1;
    }
    if (!opt.capture.empty()) {
        const QString err = session.openCaptureFile(QString::fromLocal8Bit(opt.capture.c_str()));
        if (!err.isEmpty()) {
            std::cerr << "orlisk-cli: " << err.toStdString() << "\n";
            return 1;
        }
    }
    // The archive is opened after the capture, so that a refused capture leaves
    // no new archive file behind.
    QTimer minute;
    if (!opt.archive.empty()) {
        const QString where = opt.target.kind == live::LinkTarget::Kind::Tcp
                                  ? QStringLiteral("tcp:") + opt.target.display()
                                  : QStringLiteral("serial:") + opt.target.device;
        archive = LiveImport::open(opt.archive, where.toStdString(), error);
        if (!archive) {
            std::cerr << "orlisk-cli: " << error << "\n";
            return 1;
        }
        // A short transaction a minute; an archive another program holds
        // keeps the frames for the next minute.
        minute.setInterval(60000);
        QObject::connect(&minute, &QTimer::timeout, [&archive] { archive->write(false); });
        minute.start();
    }
    bool captureFailed = false;
    QObject::connect(&session, &live::LiveSession::event, [&](const QString& text) {
        const bool problem = text.startsWith(QStringLiteral("capture"));
        captureFailed = captureFailed || problem;
        if (!opt.quiet || problem) std::cerr << "orlisk-cli: " << text.toStdString() << "\n";
    });

    QSocketNotifier stopNotifier(stopFd, QSocketNotifier::Read);
    // Each signal is taken off the pipe: the first ends the pass, a second one
    // ends the wait for the sharing answers (what is left stays queued).
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [stopFd] {
        drainStopSignals(stopFd);
        QCoreApplication::exit(0);
    });

    if (opt.seconds > 0)
        QTimer::singleShot(static_cast<int>(std::ceil(opt.seconds * 1000)), Qt::PreciseTimer, &app,
                           [] { QCoreApplication::exit(0); });

    if (opt.firstRetryMs > 0)
        session.link().setRetryDelays(opt.firstRetryMs, std::min(opt.firstRetryMs * 30, 30000));
    session.start(opt.target);
    app.exec();
    session.stop();

    const live::LiveCounters& c = session.pipeline().counters();
    if (!opt.quiet) {
        std::cerr << "orlisk-cli: " << countText(c.frames, "frame", "frames") << " received, "
                  << countText(c.beacons, "beacon", "beacons") << " decoded";
        if (c.oversized > 0)
            std::cerr << ", " << countText(c.oversized, "oversized frame", "oversized frames") << " dropped";
        std::cerr << "\n";
        if (!opt.capture.empty())
            std::cerr << "orlisk-cli: " << countText(session.capture().framesWritten(), "frame", "frames")
                      << " captured in " << opt.capture << "\n";
    }
    const bool shareDone = share.finish(opt.quiet);
    const bool feedsDone = feeds.finish(opt.quiet);
    int status = 0;
    if (archive) {
        minute.stop();
        const bool stored = archive->finish(error);
        if (!stored) {
            std::cerr << "orlisk-cli: " << error << "\n";
            status = 1;
        } else if (!opt.quiet) {
            std::cerr << "orlisk-cli: " << opt.archive << ": " << archive->added() << " new, "
                      << archive->repeated() << " already in the archive\n";
        }
    }
    if (outputFailed) {
        std::cerr << "orlisk-cli: " << out.error() << "\n";
        status = 1;
    }
    if (!alarms.finish(opt.quiet)) status = 1;
    if (captureFailed) status = 1;
    if (!shareDone) status = 1;
    if (!feedsDone) status = 1;
    if (!session.link().everConnected()) {
        std::cerr << "orlisk-cli: no connection to " << opt.target.display().toStdString()
                  << " could be made\n";
        status = 1;
    }
    return alarms.failReached() ? kExitLimitReached : status;
}

}  // namespace orlisk::cli
