/*
 * Runs the --fetch-satnogs mode: after parsing the options and finding the token, it drives a
 * SatnogsFetcher inside a Qt event loop, one round per fetch, repeated by a single-shot timer
 * under --every. Each round opens the archive for writing, creates a fetcher, reports its pages,
 * and on finished defers endRound to a zero-delay timer; endRound drops fetcher and archive and
 * either ends the loop or starts the timer for the next round. Stop signals come through a pipe
 * watched by a socket notifier: they cancel a running fetch or end the loop between rounds. With a
 * dashboard feed, each newly added frame is decoded and passed to CliFeeds, which is drained after
 * the loop; the exit status joins the last round's outcome with the feeds' result.
 */
#include "cli_fetch.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "archive/archive.h"
#include "cli_archive.h"
#include "cli_common.h"
#include "cli_feeds.h"
#include "cli_options.h"
#include "decode/decoder.h"
#include "intake/conf_ini.h"
#include "model/count_text.h"
#include "model/record_time.h"
#include "share/satnogs_fetch.h"

namespace orlisk::cli {

namespace {

constexpr const char* kFetchUsage =
    "Usage: orlisk-cli --archive ARCHIVE --fetch-satnogs --norad N [--token TOKEN]\n"
    "                  [--from TIME] [--to TIME] [--satnogs-db-url URL]\n"
    "                  [--every MINUTES] [--pace SECONDS] [--quiet]\n"
    "\n"
    "Fetches the satellite's telemetry frames of every station from SatNOGS DB\n"
    "into ARCHIVE (created when missing). Each frame is stored as the same frame\n"
    "imported from a SatNOGS CSV export, once per station that heard it; other\n"
    "frames are counted, not stored. Each page of the answer is stored as it\n"
    "arrives, so an interrupted fetch keeps what it stored, and the next fetch\n"
    "goes on from the newest time the archive holds for this satellite and\n"
    "server (less an hour, as repeats are harmless). SatNOGS DB gives the newest\n"
    "frames first, so where the archive stands moves only when a fetch reaches\n"
    "its end: a fetch cut short is fetched again from the old place.\n"
    "\n"
    "SatNOGS DB takes six requests a minute and gives 25 frames a page: a first\n"
    "fetch of 100,000 frames is about 4,000 pages, about 11 hours at the\n"
    "default pace.\n"
    "\n"
    "  --norad N             the satellite's NORAD catalogue number\n"
    "  --token TOKEN         the API token of your SatNOGS DB profile; without\n"
    "                        it, ORLISK_SATNOGS_TOKEN from the environment, then\n"
    "                        SATNOGS_TOKEN from conf.ini (both keep it out of\n"
    "                        the process list). It is never printed.\n"
    "  --from TIME           from this reception time on instead of from where\n"
    "                        the last fetch stood\n"
    "  --to TIME             up to and including this time\n"
    "                        TIME is 'YYYY-MM-DD HH:MM:SS' (UTC) or a date alone\n"
    "  --satnogs-db-url URL  the server (default https://db.satnogs.org); the\n"
    "                        token goes over https only, or to this machine\n"
    "  --every MINUTES       fetch again every MINUTES (1 to 10080) until\n"
    "                        SIGINT, SIGTERM or SIGHUP\n"
    "  --pace SECONDS        at least this long (0 to 3600) between the end of\n"
    "                        one answer and the next request (default 10, the\n"
    "                        server's six requests a minute)\n"
    "  --quiet               no lines per page nor summary on standard error\n"
    "  --influx URL, --mqtt URL (and the other feed options, see orlisk-cli --help)\n"
    "                        send every beacon new to the archive on to a\n"
    "                        dashboard feed, with the source tag satnogs:OBSERVER\n"
    "\n"
    "Prints per page and at the end 'N new, M already in the archive, K other\n"
    "frames'. Exit status: 0 when the fetch (or, with --every, the last one)\n"
    "completed, 1 when the token was refused or the fetch gave up (what it\n"
    "stored stays), 2 for a usage error.\n";

// norad stays 0 only when --norad was not given, since its parser accepts 1 and up; runFetch tests
// that. paceSeconds starts as the fetcher's default pace in whole seconds.
struct FetchOptions {
    std::string archive;
    std::int64_t norad = 0;
    std::optional<std::string> token;
    std::optional<std::int64_t> from, to;
    std::string url = "https://db.satnogs.org";
    int everyMinutes = 0;
    int paceSeconds = SatnogsFetchOptions{}.paceMs / 1000;
    bool quiet = false;
    FeedOptions feeds;
};

// For added 3, repeated 22, other 1 and invalid 0 this gives "3 new, 22 already in the archive, 1
// other frame"; the unreadable count is appended only when it is above zero.
std::string countsText(const TelemetryImportCounts& c) {
    std::string s = std::to_string(c.added) + " new, " + std::to_string(c.repeated) +
                    " already in the archive, " + countText(c.other, "other frame", "other frames");
    if (c.invalid > 0) s += ", " + std::to_string(c.invalid) + " unreadable";
    return s;
}

// The token: the option, the environment, then conf.ini.
std::string findToken(const FetchOptions& opt) {
    if (opt.token) return *opt.token;
    // A variable that is set but empty counts as absent, so conf.ini is consulted next.
    if (const char* env = std::getenv("ORLISK_SATNOGS_TOKEN"); env != nullptr && *env != '\0') return env;
    return readConfIni().settings.satnogsToken;
}

// The outcome of the last round; only Done lets the run exit with 0.
enum class Round { Done, Refused, Failed, Stopped };

OptionTable fetchTable(FetchOptions& opt) {
    OptionTable table;
    // The mode's own switch is accepted and ignored, so it does not reach the unknown-option
    // handler.
    table.rows.push_back(
        {{"--fetch-satnogs"}, {}, [](const std::string&, const std::string&) { return OptionStatus{}; }});
    table.rows.push_back(archiveOptionRow(opt.archive));
    table.rows.push_back({{"--norad"},
                          "a NORAD catalogue number",
                          [&opt](const std::string& name, const std::string& v) -> OptionStatus {
                              const auto n = parseInteger<std::int64_t>(v, 1, 999999999);
                              if (!n) return badValue(name, "a NORAD catalogue number", v);
                              opt.norad = *n;
                              return std::nullopt;
                          }});
    table.rows.push_back(textOption({"--token"}, "the API token of a SatNOGS DB profile", opt.token));
    table.add(timeOptionRows(opt.from, opt.to));
    table.rows.push_back(textOption({"--satnogs-db-url"}, "a URL", opt.url));
    constexpr const char* kEvery = "a number of minutes from 1 to 10080";
    table.rows.push_back(
        {{"--every"}, kEvery, [&opt](const std::string& name, const std::string& v) -> OptionStatus {
             // 7 * 24 * 60 = 10080 minutes, one week.
             const auto n = parseInteger(v, 1, 7 * 24 * 60);
             if (!n) return badValue(name, kEvery, v);
             opt.everyMinutes = *n;
             return std::nullopt;
         }});
    constexpr const char* kPace = "a number of seconds from 0 to 3600";
    table.rows.push_back(
        {{"--pace"}, kPace, [&opt](const std::string& name, const std::string& v) -> OptionStatus {
             const auto n = parseInteger(v, 0, 3600);
             if (!n) return badValue(name, kPace, v);
             opt.paceSeconds = *n;
             return std::nullopt;
         }});
    table.rows.push_back(switchOption({"--quiet", "-q"}, opt.quiet));
    table.add(feedOptionRows(opt.feeds));
    table.doubleDashEndsOptions = false;
    table.unknown = [](const std::string& a) {
        return "unknown option or argument '" + a + "' with --fetch-satnogs";
    };
    return table;
}

}  // namespace

// The options are static so the references the rows capture stay valid as long as the returned
// table is used; what they write is never read here.
OptionTable fetchOptionTable() {
    static FetchOptions scratch;
    return fetchTable(scratch);
}

int runFetch(const std::vector<std::string>& args) {
    if (const OptionStatus status = helpWhereverItStands(args, kFetchUsage)) return *status;
    FetchOptions opt;
    const OptionTable table = fetchTable(opt);
    if (const OptionStatus status = parseOptions(args, table)) return *status;
    if (opt.archive.empty()) return usageError("--fetch-satnogs needs --archive and a file name");
    if (opt.norad == 0) return usageError("--fetch-satnogs needs --norad and the satellite's number");
    // Equal times are allowed, as --to includes its own time.
    if (opt.from && opt.to && *opt.from > *opt.to) return usageError("--from is later than --to");
    const std::string token = findToken(opt);
    if (token.empty())
        return usageError(
            "--fetch-satnogs needs the API token of a SatNOGS DB profile: --token, ORLISK_SATNOGS_TOKEN or "
            "SATNOGS_TOKEN in conf.ini");

    // From here on SIGINT, SIGTERM and SIGHUP end the run cleanly with its summary.
    const int stopFd = stopSignalPipe();
    if (stopFd < 0) {
        std::cerr << "orlisk-cli: " << std::strerror(errno) << "\n";
        return 1;
    }
    ignoreWriteSignals();
    // Static because QCoreApplication keeps referring to argc and argv for its whole life.
    static int qtArgc = 1;
    static char name[] = "orlisk-cli";
    static char* qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("orlisk-cli"));
    // Made after app, so prepare finds an application and makes none of its own, and destroyed
    // before app as it is declared later.
    CliFeeds feeds(opt.feeds, std::to_string(opt.norad));
    if (const auto status = feeds.prepare()) return *status;

    SatnogsFetchOptions fo;
    // Set only with an active feed: each frame new to the archive is decoded again for the feed,
    // with its time text made from the reception time plus " UTC", or empty without one.
    if (feeds.active())
        fo.onAdded = [&feeds](const AddedFrame& f) {
            const BeaconRecord record =
                decodeBeacon(f.ax25, f.ms ? formatRecordTime(*f.ms) + " UTC" : std::string());
            // The observer tag is the station's name as the source gives it.
            const std::string_view source = f.source;
            // The observer is what follows the first ':' of the source, so "satnogs:OBSERVER"
            // gives "OBSERVER"; without a ':', find returns npos, npos + 1 wraps to 0, and the
            // whole source is used.
            feeds.submit(f.ax25, f.ms, record, source,
                         source.substr(std::min<std::size_t>(source.find(':') + 1, source.size())));
        };
    fo.server = QUrl(QString::fromStdString(opt.url));
    fo.token = QByteArray::fromStdString(token);
    fo.norad = opt.norad;
    fo.fromMs = opt.from;
    fo.toMs = opt.to;
    fo.paceMs = opt.paceSeconds * 1000;
    // The divisor shortens the --every interval in endRound; with divisor 1 and --every 60 the
    // next round starts after 3,600,000 ms.
    fo.waitDivisor = fetchWaitDivisorFromEnvironment();

    // stopping is set by the first stop signal only; last keeps the outcome of the round that
    // ended most recently for the exit status.
    bool stopping = false;
    Round last = Round::Done;
    std::unique_ptr<MissionArchive> archive;
    std::unique_ptr<SatnogsFetcher> fetcher;
    QTimer next;
    next.setSingleShot(true);

    // Ends the event loop after a stop, without --every, or on a refusal, since a refused token or
    // option would be refused again; otherwise the archive stays closed until the timer starts the
    // next round.
    auto endRound = [&](Round r) {
        last = r;
        fetcher.reset();
        archive.reset();  // the file is left alone between rounds
        if (stopping || opt.everyMinutes == 0 || r == Round::Refused) {
            QCoreApplication::exit(0);
            return;
        }
        // The product is computed in 64 bits; at most 10080 * 60000 = 604,800,000 ms, which still
        // fits an int.
        next.start(static_cast<int>(std::int64_t{opt.everyMinutes} * 60000 / fo.waitDivisor));
    };
    auto round = [&] {
        archive = openArchive(opt.archive, ArchiveAccess::Write);
        // A failed open counts as Failed, so without --every the run exits with 1.
        if (!archive) {
            endRound(Round::Failed);
            return;
        }
        fetcher = std::make_unique<SatnogsFetcher>(*archive, fo);
        QObject::connect(fetcher.get(), &SatnogsFetcher::pageStored, [&](const SatnogsFetcher::Progress& p) {
            if (!opt.quiet) std::cerr << "page " << p.pages << ": " << countsText(p.page) << "\n";
        });
        QObject::connect(fetcher.get(), &SatnogsFetcher::waiting, [&](int, const QString& why) {
            if (!opt.quiet) std::cerr << "orlisk-cli: " << why.toStdString() << "\n";
        });
        QObject::connect(
            fetcher.get(), &SatnogsFetcher::finished, [&](SatnogsFetcher::Outcome o, const QString& message) {
                // The fetcher is still alive here, because endRound, which destroys it, is only
                // queued from this handler.
                const auto& p = fetcher->progress();
                if (!opt.quiet)
                    std::cerr << "SatNOGS DB: " << countsText(p.total) << " (" << p.pages
                              << (p.pages == 1 ? " page" : " pages") << ")\n";
                if (o == SatnogsFetcher::Outcome::Cancelled) {
                    if (!opt.quiet)
                        std::cerr << "orlisk-cli: stopped; the pages stored stay, and the next fetch "
                                     "goes on from where the archive stands\n";
                    // A stop between rounds or of a fetch under --every is the normal end.
                    QTimer::singleShot(
                        0, [&] { endRound(opt.everyMinutes > 0 ? Round::Done : Round::Stopped); });
                    return;
                }
                if (o != SatnogsFetcher::Outcome::Done)
                    std::cerr << "orlisk-cli: " << message.toStdString()
                              << (p.pages > 0 ? "; the pages stored stay" : "") << "\n";
                const Round r = o == SatnogsFetcher::Outcome::Done      ? Round::Done
                                : o == SatnogsFetcher::Outcome::Refused ? Round::Refused
                                                                        : Round::Failed;
                // The fetcher goes after its signal has returned.
                QTimer::singleShot(0, [&, r] { endRound(r); });
            });
        if (!fetcher->start()) {
            std::cerr << "orlisk-cli: " << fetcher->message().toStdString() << "\n";
            endRound(Round::Refused);  // the options cannot work: trying again will not help
            return;
        }
        // startMs holds a value when the fetcher goes on from the archive's own place; without
        // --from that place is reported, and without startMs this is a first fetch.
        if (!opt.quiet && fetcher->startMs() && !opt.from)
            std::cerr << "orlisk-cli: fetching from " << formatRecordTime(*fetcher->startMs())
                      << " UTC on, where the archive stands\n";
        // A first fetch of a busy satellite runs for hours at the server's rate: say so before it does.
        if (!opt.quiet && !fetcher->startMs())
            std::cerr << "orlisk-cli: a first fetch: one page of 25 frames every " << opt.paceSeconds
                      << " s; 100,000 frames would be "
                      << fetchCostText(100000, opt.paceSeconds * 1000).toStdString() << "\n";
    };
    QObject::connect(&next, &QTimer::timeout, round);

    QSocketNotifier stopNotifier(stopFd, QSocketNotifier::Read);
    // Later signals are only drained. The first one cancels a running fetch, whose finished signal
    // then reaches endRound with stopping set, or, between rounds, stops the timer and ends the
    // loop at once.
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        drainStopSignals(stopFd);
        if (stopping) return;
        stopping = true;
        if (fetcher && fetcher->running()) {
            fetcher->cancel();
        } else {
            next.stop();
            QCoreApplication::exit(0);
        }
    });

    // The first round is queued so it runs once app.exec has started the event loop.
    QTimer::singleShot(0, round);
    app.exec();
    // The fetcher and archive go before the feeds are drained, so the archive file is closed even
    // while finish waits.
    fetcher.reset();
    archive.reset();
    const bool fed = feeds.finish(opt.quiet);
    return last == Round::Done && fed ? 0 : 1;
}

}  // namespace orlisk::cli
