/*
 * Runs a paged telemetry fetch as a chain of single-shot timers and network replies: request()
 * sends one page's request, onFinished() sorts the answer into a retry, a pause, a failure or a
 * page, onPage() parses the page and picks the next address, storePending() writes it to the
 * archive (waiting while another writer holds it), and afterStore() ends the fetch or schedules
 * the next request at the pace. At most one reply and one pending page exist at a time. Once
 * start() succeeds, finish() is the only place that clears running_; it stops every timer and
 * emits finished(). Free helpers parse Retry-After, estimate cost and build the server key.
 */
#include "share/satnogs_fetch.h"

#include <algorithm>
#include <climits>

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "archive/archive.h"
#include "model/record_time.h"
#include "share/bounded_reply.h"

namespace orlisk {

namespace {

// True for the name "localhost" in any case, or for an IP literal that is a loopback address; any
// other host name yields a null QHostAddress and so false.
bool loopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

// A 19-character text gets its eleventh character replaced by 'T', and a 'Z' is appended to mark
// the time as UTC for the server's start and end parameters.
QString isoText(std::int64_t ms) {
    QString t = QString::fromStdString(formatRecordTime(ms));
    if (t.size() == 19) t[10] = QLatin1Char('T');
    return t + QLatin1Char('Z');
}

// Rounds up to whole seconds: 1500 ms gives "2 s", 1 ms gives "1 s" and 0 gives "0 s".
QString seconds(int ms) {
    return QString::number((ms + 999) / 1000) + QStringLiteral(" s");
}

int effectivePort(const QUrl& u) {
    return u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
}

QByteArray hashOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// 4000 as "4,000": the C locale writes numbers without grouping.
QString grouped(std::int64_t n) {
    // Inserts a comma every three digits from the right: 1234567 becomes "1234,567" and then
    // "1,234,567".
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

// The three date forms HTTP allows: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994".
QDateTime httpDate(const QByteArray& text) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto monthOf = [](const QByteArray& m) {
        for (int i = 0; i < 12; ++i)
            if (m == kMonths[i]) return i + 1;
        return 0;
    };
    auto number = [](const QByteArray& t) {
        bool ok = false;
        const int n = t.toInt(&ok);
        return ok && n >= 0 ? n : -1;
    };
    // simplified() collapses the double space of the asctime form, so "Sun Nov  6 08:49:37 1994"
    // splits into exactly five tokens.
    const QList<QByteArray> t = text.simplified().split(' ');
    int day = -1, month = 0, year = -1;
    QByteArray clock;
    if (t.size() == 6 && t[0].endsWith(',') && t[5] == "GMT") {
        day = number(t[1]);
        month = monthOf(t[2]);
        year = number(t[3]);
        clock = t[4];
    } else if (t.size() == 4 && t[0].endsWith(',') && t[3] == "GMT") {
        const QList<QByteArray> d = t[1].split('-');
        if (d.size() == 3) {
            day = number(d[0]);
            month = monthOf(d[1]);
            year = number(d[2]);
            // Two-digit years are windowed: "94" becomes 1994 and "05" becomes 2005.
            if (year >= 0 && year < 100) year += year < 70 ? 2000 : 1900;
        }
        clock = t[2];
    } else if (t.size() == 5) {
        month = monthOf(t[1]);
        day = number(t[2]);
        clock = t[3];
        year = number(t[4]);
    }
    // An unknown month name leaves month 0 and an unparsed number leaves -1, so any text that
    // matches no form ends with an invalid date and a null QDateTime.
    const QDate date(year, month, day);
    const QTime time = QTime::fromString(QString::fromLatin1(clock), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

std::optional<std::int64_t> retryAfterMs(const QByteArray& value, const QDateTime& now) {
    const QByteArray v = value.trimmed();
    if (v.isEmpty()) return std::nullopt;
    bool digitsOnly = true;
    // Only ASCII digits count; a sign, a decimal point or inner spaces send the value to the date
    // parsers instead.
    for (const char c : v) digitsOnly = digitsOnly && c >= '0' && c <= '9';
    if (digitsOnly) {
        // Fifteen digits of seconds are thirty million years: more is no wait at all.
        if (v.size() > 15) return INT64_MAX;
        return v.toLongLong() * 1000;
    }
    QDateTime when = httpDate(v);
    // Falls back to Qt's RFC 2822 parser for dates with a numeric zone, which httpDate() does not
    // accept.
    if (!when.isValid()) when = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    if (!when.isValid()) return std::nullopt;
    // A date already past gives 0 rather than a negative wait.
    return std::max<std::int64_t>(0, now.msecsTo(when));
}

QString fetchCostText(std::int64_t frames, int paceMs) {
    // Pages are rounded up and minutes to the nearest: 100,000 frames at 10000 ms give 4,000 pages
    // and (40,000,000 + 30,000) / 60,000 = 667 minutes, shown as (667 + 30) / 60 = 11 hours.
    const std::int64_t pages = (frames + 24) / 25;
    const std::int64_t minutes = (pages * std::max(paceMs, 0) + 30000) / 60000;
    const QString time = minutes >= 120 ? QStringLiteral("about %1 hours").arg(grouped((minutes + 30) / 60))
                         : minutes >= 1 ? QStringLiteral("about %1 minutes").arg(grouped(minutes))
                                        : QStringLiteral("as long as the server takes to answer");
    return QStringLiteral("about %1 pages, %2").arg(grouped(pages), time);
}

int fetchWaitDivisorFromEnvironment() {
    bool ok = false;
    const int d = qEnvironmentVariableIntValue("ORLISK_TEST_FETCH_WAIT_DIVISOR", &ok);
    // Unset or not a number gives 1; values outside 1..1000, including 0, are clamped.
    return ok ? std::clamp(d, 1, 1000) : 1;
}

// Two addresses that differ only in user info, query, fragment, a trailing slash, dot segments or
// the host's letter case give the same key, so they share one fetch mark; scheme and port still
// tell servers apart.
QString fetchServerKey(const QUrl& server) {
    QUrl u = server.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                             QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
    u.setHost(u.host().toLower());
    return u.toString();
}

SatnogsFetcher::SatnogsFetcher(MissionArchive& archive, SatnogsFetchOptions options, QObject* parent)
    : QObject(parent), archive_(archive), opt_(std::move(options)) {
    limit_.setSingleShot(true);
    wait_.setSingleShot(true);
    // The pace is a promise to the server: a coarse timer may fire early.
    wait_.setTimerType(Qt::PreciseTimer);
    archiveWait_.setSingleShot(true);
    // The overall limit only sets abortReason_ before aborting; onFinished() then sees the reason
    // and retries the page instead of failing.
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (reply_ == nullptr) return;
        abortReason_ = QStringLiteral("no complete answer within ") + seconds(opt_.requestLimitMs);
        reply_->abort();
    });
    connect(&wait_, &QTimer::timeout, this, [this] { request(); });
    connect(&archiveWait_, &QTimer::timeout, this, [this] { storePending(); });
}

SatnogsFetcher::~SatnogsFetcher() {
    if (reply_ != nullptr) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

// Every occurrence of the token is replaced before text reaches a message, so error texts that
// echo the request do not show it.
QString SatnogsFetcher::redacted(QString text) const {
    if (!opt_.token.isEmpty()) text.replace(QString::fromUtf8(opt_.token), QStringLiteral("(token)"));
    return text;
}

int SatnogsFetcher::scaled(std::int64_t ms) const {
    // With a divisor of 100, a 10000 ms pace becomes 100 ms; the result is clamped into 0..INT_MAX
    // for QTimer.
    return static_cast<int>(std::clamp<std::int64_t>(ms / std::max(1, opt_.waitDivisor), 0, INT_MAX));
}

bool SatnogsFetcher::start() {
    const QUrl& s = opt_.server;
    // The checks run before anything is asked of a server or the archive; each failure only sets
    // message_ and returns false, with no finished() signal.
    if (!s.isValid() || s.host().isEmpty() ||
        (s.scheme() != QLatin1String("https") && s.scheme() != QLatin1String("http"))) {
        message_ = QStringLiteral("the SatNOGS DB address '%1' is no http(s) URL")
                       .arg(s.toString(QUrl::RemoveUserInfo));
        return false;
    }
    if (s.scheme() == QLatin1String("http") && !loopbackHost(s.host())) {
        message_ = QStringLiteral("the token is not sent over plain http to %1; use https").arg(s.host());
        return false;
    }
    if (opt_.token.isEmpty()) {
        message_ = QStringLiteral("no SatNOGS DB token given");
        return false;
    }
    if (opt_.norad <= 0) {
        message_ = QStringLiteral("no NORAD ID given");
        return false;
    }
    serverKey_ = fetchServerKey(s);
    std::string error;
    if (opt_.pageCacheKiB > 0 && !archive_.setPageCacheKiB(opt_.pageCacheKiB, error)) {
        message_ = QString::fromStdString(error);
        return false;
    }
    // A held archive is waited for between short tries, so that the event
    // loop (a cancel, a signal) is never stopped for long by the wait.
    archive_.setBusyTimeoutMs(std::min(opt_.archiveRetryMs, 200));
    // An error from the archive shows as a non-empty string; an archive with no mark for this
    // server returns none.
    storedMark_ = archive_.fetchedUpTo(opt_.norad, serverKey_.toStdString(), error);
    if (!error.empty()) {
        message_ = QString::fromStdString(error);
        return false;
    }
    startMs_ = opt_.fromMs;
    // Example: a stored mark of 12:00 and the default one-hour overlap start the fetch at 11:00;
    // with no mark and no fromMs there is no start parameter and everything is asked for.
    if (!startMs_ && storedMark_) startMs_ = *storedMark_ - opt_.overlapMs;
    // A fetch that leaves a gap before its start says nothing about what the
    // archive holds up to its end.
    contiguous_ = !storedMark_ || !startMs_ || *startMs_ <= *storedMark_;
    // The ceiling is one hour from now, or toMs when that is earlier, so frames stamped in the
    // future cannot push the mark ahead.
    const std::int64_t soon = QDateTime::currentMSecsSinceEpoch() + 60 * 60 * 1000;
    markCeiling_ = std::min(opt_.toMs.value_or(soon), soon);

    // The query and fragment of the configured address are dropped; its path is kept and the
    // telemetry endpoint appended to it.
    QUrl first = s.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    first.setPath(first.path() + QStringLiteral("/api/telemetry/"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("satellite"), QString::number(opt_.norad));
    if (startMs_) q.addQueryItem(QStringLiteral("start"), isoText(*startMs_));
    if (opt_.toMs) q.addQueryItem(QStringLiteral("end"), isoText(*opt_.toMs));
    q.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    first.setQuery(q);
    firstUrl_ = first;
    url_ = first;

    net_ = new QNetworkAccessManager(this);
    // The token goes with every request: never to another server by a redirect.
    net_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // running_ goes true only here, after every check has passed, and progress and message are
    // reset so a fetcher can be started again.
    running_ = true;
    progress_ = {};
    message_.clear();
    request();
    return true;
}

void SatnogsFetcher::cancel() {
    if (!running_) return;
    finish(Outcome::Cancelled, QStringLiteral("cancelled"));
}

void SatnogsFetcher::request() {
    if (!running_) return;
    QNetworkRequest req(url_);
    // The token travels in the Authorization header, never in the URL.
    req.setRawHeader("Authorization", "Token " + opt_.token);
    req.setRawHeader("Accept", "application/json");
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("orlisk-decoder/" ORLISK_VERSION));
    // The transfer timeout ends a request that receives nothing for timeoutMs; limit_ separately
    // caps the request's whole duration.
    req.setTransferTimeout(opt_.timeoutMs);
    abortReason_.clear();
    reply_ = net_->get(req);
    // Never more than the bound in memory, however long the answer runs.
    bounded_ = new BoundedReply(reply_, opt_.maxPageBytes);
    connect(bounded_, &BoundedReply::finished, this, &SatnogsFetcher::onFinished);
    limit_.start(opt_.requestLimitMs);
}

void SatnogsFetcher::onFinished() {
    limit_.stop();
    // Marks the end of this answer; afterStore() measures the pace from here.
    answered_.start();
    QNetworkReply* reply = reply_;
    const BoundedReply* bounded = bounded_;
    reply_ = nullptr;
    bounded_ = nullptr;
    // A null reply means finish() already aborted and dropped this request, so the late signal is
    // ignored.
    if (reply == nullptr) return;
    // The reply is deleted later, so bounded, its child, can still be read for the rest of this
    // method.
    reply->deleteLater();
    if (!running_) return;
    if (!abortReason_.isEmpty()) {
        retryLater(abortReason_);
        return;
    }
    // An over-long answer ends the fetch instead of being retried, since asking again would bring
    // the same size.
    if (bounded->overflowed()) {
        finish(Outcome::Failed,
               QStringLiteral("page %1: %2").arg(progress_.pages + 1).arg(redacted(bounded->errorText())));
        return;
    }
    if (bounded->networkError() == QNetworkReply::InsecureRedirectError ||
        bounded->networkError() == QNetworkReply::TooManyRedirectsError) {
        // Asking again is sent the same way: it ends here.
        const QUrl to(QString::fromLatin1(reply->rawHeader("Location")));
        finish(Outcome::Failed,
               QStringLiteral("page %1: the server redirected the request to another server%2; not followed")
                   .arg(progress_.pages + 1)
                   .arg(to.isEmpty() ? QString()
                                     : QStringLiteral(" (%1)").arg(url_.resolved(to).toString(
                                           QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery))));
        return;
    }
    if (!bounded->complete()) {
        retryLater(redacted(bounded->errorText()));
        return;
    }
    const QByteArray& body = bounded->body();
    const int status = bounded->status();
    auto detail = [&] {
        // The whole answer is redacted before it is cut, so that no part of
        // an echoed token survives the cut.
        QString t = redacted(QString::fromUtf8(body)).simplified();
        if (t.size() > 200) t = t.left(200) + QStringLiteral("...");
        return t.isEmpty() ? QString() : QStringLiteral(": ") + t;
    };
    // 401 and 403 end the fetch as Refused, kept apart from Failed.
    if (status == 401 || status == 403) {
        finish(Outcome::Refused,
               QStringLiteral("the server refused the token (HTTP %1)%2").arg(status).arg(detail()));
        return;
    }
    if (status == 429) {
        // throttles_ and bareThrottles_ count per page: afterStore() resets both when moving on.
        if (++throttles_ > opt_.maxThrottles) {
            finish(Outcome::Failed,
                   QStringLiteral("the server kept answering HTTP 429 (too many requests); gave "
                                  "up after %1 waits")
                       .arg(opt_.maxThrottles));
            return;
        }
        const std::optional<std::int64_t> after =
            retryAfterMs(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        if (!after && ++bareThrottles_ > opt_.maxBareThrottles) {
            finish(Outcome::Failed,
                   QStringLiteral("the server keeps answering HTTP 429 (too many requests) without saying "
                                  "when to ask again: it takes no more requests for this satellite for now "
                                  "(SatNOGS DB cuts a satellite that asked too often to one request a day); "
                                  "fetch again later, and it goes on from where the archive stands"));
            return;
        }
        std::int64_t ms = after.value_or(opt_.defaultRetryAfterMs);
        const bool capped = ms > opt_.maxRetryAfterMs;
        // The wait is never shorter than the pace nor longer than maxRetryAfterMs: Retry-After "3"
        // becomes 10000 ms at the default pace, and "3600" is cut to 900000 ms with the "asked for
        // longer" note.
        ms = std::min<std::int64_t>(std::max<std::int64_t>(ms, opt_.paceMs), opt_.maxRetryAfterMs);
        pause(static_cast<int>(ms), QStringLiteral("the server is busy (HTTP 429); waiting %1%2")
                                        .arg(seconds(static_cast<int>(ms)))
                                        .arg(capped  ? QStringLiteral(" (it asked for longer)")
                                             : after ? QString()
                                                     : QStringLiteral(" (it did not say how long)")));
        return;
    }
    // Only once the page=N form is in use does a 404 mean the list has ended; on a first page it
    // is a plain failure.
    if (status == 404 && pageNumber_ >= 2) {
        onPage({}, {}, true);  // past the last page of the page=N form
        return;
    }
    // Server errors are retried with back-off, counted against opt_.attempts.
    if (status >= 500) {
        retryLater(QStringLiteral("the server answered HTTP %1").arg(status));
        return;
    }
    if (status < 200 || status >= 300) {
        finish(Outcome::Failed, QStringLiteral("the server answered HTTP %1%2").arg(status).arg(detail()));
        return;
    }
    onPage(body, reply->rawHeader("Link"), false);
}

bool SatnogsFetcher::followable(const QUrl& next, QString& why) {
    const QUrl& s = opt_.server;
    if (!next.isValid() || next.scheme() != s.scheme() ||
        next.host().compare(s.host(), Qt::CaseInsensitive) != 0 || effectivePort(next) != effectivePort(s)) {
        why = QStringLiteral("the server's next page is on another server (%1); not followed")
                  .arg(next.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
        return false;
    }
    // The encoded address is checked for size before it is hashed or kept.
    const QByteArray encoded = next.toEncoded();
    if (encoded.size() > opt_.maxUrlBytes) {
        why = QStringLiteral("the server's next page has an address of %1 KiB; not followed")
                  .arg(encoded.size() / 1024);
        return false;
    }
    // The current address is pushed before the lookup, so a next page that points back to itself
    // or to any of the last 64 addresses ends the fetch.
    recent_.push_back(hashOf(url_.toEncoded()));
    if (recent_.size() > kRecentUrls) recent_.pop_front();
    if (std::find(recent_.begin(), recent_.end(), hashOf(encoded)) != recent_.end()) {
        why = QStringLiteral("the server's next page is one already fetched; stopped");
        return false;
    }
    // pages counts stored pages and the current one is not stored yet: with maxPages 1, the first
    // page gives 0 + 1 >= 1, so it is stored and nothing further is asked for.
    if (progress_.pages + 1 >= opt_.maxPages) {
        why = QStringLiteral("stopped after %1 pages").arg(opt_.maxPages);
        return false;
    }
    return true;
}

void SatnogsFetcher::onPage(const QByteArray& body, const QByteArray& linkHeader, bool pastLast) {
    Pending p;
    const QByteArray bodyHash = pastLast ? QByteArray() : hashOf(body);
    // In the page=N form, a body identical to the previous page counts as past the end and is not
    // stored again.
    const bool havePage = !pastLast && !(pageNumber_ >= 2 && bodyHash == lastBodyHash_);
    if (havePage) {
        std::string error;
        if (!parseTelemetryPage(std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                p.page, error)) {
            // A page that does not parse is retried like a network error.
            retryLater(QString::fromStdString(error));
            return;
        }
        const TelemetryPage& page = p.page;
        if (page.objectForm) {
            if (!page.next.empty()) p.next = url_.resolved(QUrl(QString::fromStdString(page.next)));
        } else if (const std::string link = nextLinkFromHeader(
                       std::string_view(linkHeader.constData(), static_cast<std::size_t>(linkHeader.size())));
                   !link.empty()) {
            p.next = url_.resolved(QUrl(QString::fromStdString(link)));
        } else if ((progress_.pages == 0 || pageNumber_ >= 2) && (!page.frames.empty() || page.invalid > 0)) {
            // A first page that is a bare list without a link: the page=N form
            // of older servers, which ends with 404, an empty list or the same
            // page again. After a page with a link, a page without one is the last.
            pageNumber_ = std::max(pageNumber_, 1) + 1;
            lastBodyHash_ = bodyHash;
            p.next = firstUrl_;
            QUrlQuery q(p.next);
            q.removeAllQueryItems(QStringLiteral("page"));
            q.addQueryItem(QStringLiteral("page"), QString::number(pageNumber_));
            p.next.setQuery(q);
        }
    }
    // A next address that may not be followed is cleared and its reason kept in p.stop, so the
    // current page is still stored before the fetch ends.
    if (!p.next.isEmpty() && !followable(p.next, p.stop)) p.next.clear();

    if (havePage) {
        std::optional<std::int64_t> lo;
        for (const TelemetryFrame& f : p.page.frames) {
            if (f.timeMs > markCeiling_) continue;  // a time from the future moves no mark
            lo = std::min(lo.value_or(f.timeMs), f.timeMs);
            p.hi = std::max(p.hi.value_or(f.timeMs), f.timeMs);
        }
        // pageMax_ holds the newest frame of pages already stored; one page whose oldest frame is
        // not newer than that switches ascending_ off for the rest of the fetch.
        if (lo && pageMax_ && *lo <= *pageMax_) ascending_ = false;
        // The mark may only move past what is stored without a gap. Pages
        // oldest first: once a later page is wholly newer than every page
        // before it, all up to its newest frame is stored. A first page
        // alone proves nothing: SatNOGS DB gives the newest frames first, and
        // everything older than them is yet to come.
        if (contiguous_ && ascending_ && p.hi && pageMax_)
            p.mark = FetchMark{serverKey_.toStdString(), *p.hi};
        pending_ = std::move(p);
        storePending();
        return;
    }
    pending_ = std::move(p);
    afterStore();
}

void SatnogsFetcher::storePending() {
    if (!running_ || !pending_) return;
    Pending& p = *pending_;
    TelemetryImportCounts counts;
    std::string error;
    std::vector<AddedFrame> added;
    if (!importTelemetryPage(archive_, p.page, opt_.norad, p.mark, counts, error,
                             opt_.onAdded ? &added : nullptr)) {
        // Only a held archive is waited for; any other import error ends the fetch.
        if (!archive_.busy()) {
            finish(Outcome::Failed, QString::fromStdString(error));
            return;
        }
        // Another program writes the archive (a long import, a live pass):
        // the page waits in memory, and no more pages are asked for meanwhile.
        if (!archiveHeld_.isValid()) {
            // The timer starts once per pending page, so later tries measure the wait from the
            // first refusal.
            archiveHeld_.start();
            emit waiting(opt_.archiveWaitMs,
                         QStringLiteral("page %1 is fetched; the archive is held by another program (an "
                                        "import or a live pass): waiting for it, up to %2 min")
                             .arg(progress_.pages + 1)
                             .arg((opt_.archiveWaitMs + 59999) / 60000));
            // A slot connected to waiting() may have cancelled the fetch, and finish() has then
            // dropped the pending page.
            if (!running_) return;
        }
        // The minutes round up: 30 * 60000 ms reads as 30 min, one more millisecond as 31.
        if (archiveHeld_.elapsed() >= opt_.archiveWaitMs) {
            finish(Outcome::Failed,
                   QStringLiteral("page %1: the archive stayed held by another program for %2 min; that "
                                  "page was not stored")
                       .arg(progress_.pages + 1)
                       .arg((opt_.archiveWaitMs + 59999) / 60000));
            return;
        }
        // Tries again after archiveRetryMs; no request is made meanwhile, since wait_ is not
        // started.
        archiveWait_.start(opt_.archiveRetryMs);
        return;
    }
    archiveHeld_.invalidate();
    // New beacons are reported only after their page's import succeeded.
    for (const AddedFrame& f : added) opt_.onAdded(f);
    // Updated only after a successful store, so the check in onPage() compares against pages
    // actually in the archive.
    if (p.hi) pageMax_ = std::max(pageMax_.value_or(*p.hi), *p.hi);
    ++progress_.pages;
    progress_.page = counts;
    progress_.total += counts;
    if (p.hi) progress_.newestMs = std::max(progress_.newestMs.value_or(*p.hi), *p.hi);
    emit pageStored(progress_);
    if (!running_) return;  // cancelled from the signal
    afterStore();
}

void SatnogsFetcher::afterStore() {
    // The page is moved out first, so nothing pending remains whichever way this method ends.
    const Pending p = std::move(*pending_);
    pending_.reset();
    if (!p.stop.isEmpty()) {
        finish(Outcome::Failed, p.stop);
        return;
    }
    if (p.next.isEmpty()) {
        // Every page is in: the archive holds all up to the newest frame (or the end asked for).
        if (contiguous_) {
            std::optional<std::int64_t> to = pageMax_;
            // The requested end may lift the mark past the newest frame, but only when it is not
            // beyond the ceiling set in start().
            if (opt_.toMs && *opt_.toMs <= markCeiling_) to = std::max(to.value_or(*opt_.toMs), *opt_.toMs);
            std::string error;
            if (to && !archive_.setFetchedUpTo(opt_.norad, serverKey_.toStdString(), *to, error)) {
                finish(Outcome::Failed, QString::fromStdString(error));
                return;
            }
        }
        finish(Outcome::Done, {});
        return;
    }
    // A new page starts with a fresh count of attempts and throttles.
    url_ = p.next;
    attempt_ = 0;
    throttles_ = 0;
    bareThrottles_ = 0;
    // The pace counts from the end of the last answer: requests reach the
    // server at least that far apart, however long each took.
    wait_.start(std::max<qint64>(0, scaled(opt_.paceMs) - answered_.elapsed()));
}

void SatnogsFetcher::retryLater(const QString& why) {
    // With 6 attempts, the sixth failure of a page ends the fetch.
    if (++attempt_ >= opt_.attempts) {
        finish(Outcome::Failed, QStringLiteral("page %1: %2; gave up after %3 attempts")
                                    .arg(progress_.pages + 1)
                                    .arg(why)
                                    .arg(attempt_));
        return;
    }
    // With the defaults the waits are 5000 ms raised to the 10000 ms pace, then 10000, 20000,
    // 40000 and 80000 ms; the shift is capped at 20 and the result at maxRetryMs.
    const int ms = static_cast<int>(std::max<std::int64_t>(
        std::min<std::int64_t>(std::int64_t{opt_.firstRetryMs} << std::min(attempt_ - 1, 20),
                               opt_.maxRetryMs),
        opt_.paceMs));
    pause(ms, why + QStringLiteral("; trying again in ") + seconds(ms));
}

void SatnogsFetcher::pause(int ms, const QString& why) {
    // The signal carries the full time; only the timer is shortened by the test divisor.
    emit waiting(ms, why);
    // A slot of waiting() may have cancelled the fetch, and then no timer is started.
    if (!running_) return;
    wait_.start(scaled(ms));
}

void SatnogsFetcher::finish(Outcome outcome, const QString& message) {
    // running_ is cleared first, so any call reached from the signals below sees the fetch as
    // over.
    running_ = false;
    wait_.stop();
    limit_.stop();
    archiveWait_.stop();
    // A page still waiting for the archive is dropped here and never stored.
    pending_.reset();
    if (reply_ != nullptr) {
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        // The reply's connections to this object are cut before the abort and the reply is deleted
        // later.
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    outcome_ = outcome;
    message_ = message;
    emit finished(outcome, message);
}

}  // namespace orlisk
