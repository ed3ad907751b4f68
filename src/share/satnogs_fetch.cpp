#include "share/satnogs_fetch.h"

#include <algorithm>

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

bool loopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

QString isoText(std::int64_t ms) {
    QString t = QString::fromStdString(formatRecordTime(ms));
    if (t.size() == 19) t[10] = QLatin1Char('T');
    return t + QLatin1Char('Z');
}

QString seconds(int ms) {
    return QString::number((ms + 999) / 1000) + QStringLiteral(" s");
}

int effectivePort(const QUrl& u) {
    return u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

int fetchWaitDivisorFromEnvironment() {
    bool ok = false;
    const int d = qEnvironmentVariableIntValue("ORLISK_TEST_FETCH_WAIT_DIVISOR", &ok);
    return ok ? std::clamp(d, 1, 1000) : 1;
}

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
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (reply_ == nullptr) return;
        abortReason_ = QStringLiteral("no complete answer within ") + seconds(opt_.requestLimitMs);
        reply_->abort();
    });
    connect(&wait_, &QTimer::timeout, this, [this] { request(); });
}

SatnogsFetcher::~SatnogsFetcher() {
    if (reply_ != nullptr) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

QString SatnogsFetcher::redacted(QString text) const {
    if (!opt_.token.isEmpty()) text.replace(QString::fromUtf8(opt_.token), QStringLiteral("(token)"));
    return text;
}

bool SatnogsFetcher::start() {
    const QUrl& s = opt_.server;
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
    storedMark_ = archive_.fetchedUpTo(opt_.norad, serverKey_.toStdString(), error);
    if (!error.empty()) {
        message_ = QString::fromStdString(error);
        return false;
    }
    startMs_ = opt_.fromMs;
    if (!startMs_ && storedMark_) startMs_ = *storedMark_ - opt_.overlapMs;
    // A fetch that leaves a gap before its start says nothing about what the
    // archive holds up to its end.
    contiguous_ = !storedMark_ || !startMs_ || *startMs_ <= *storedMark_;
    const std::int64_t soon = QDateTime::currentMSecsSinceEpoch() + 60 * 60 * 1000;
    markCeiling_ = std::min(opt_.toMs.value_or(soon), soon);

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
    req.setRawHeader("Authorization", "Token " + opt_.token);
    req.setRawHeader("Accept", "application/json");
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("orlisk-decoder/" ORLISK_VERSION));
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
    QNetworkReply* reply = reply_;
    const BoundedReply* bounded = bounded_;
    reply_ = nullptr;
    bounded_ = nullptr;
    if (reply == nullptr) return;
    reply->deleteLater();
    if (!running_) return;
    if (!abortReason_.isEmpty()) {
        retryLater(abortReason_);
        return;
    }
    if (bounded->overflowed()) {
        finish(Outcome::Failed,
               QStringLiteral("page %1: %2").arg(progress_.pages + 1).arg(redacted(bounded->errorText())));
        return;
    }
    if (!bounded->complete()) {
        retryLater(redacted(bounded->errorText()));
        return;
    }
    const QByteArray& body = bounded->body();
    const int status = bounded->status();
    auto detail = [&] {
        QString t = QString::fromUtf8(body.left(200)).simplified();
        return t.isEmpty() ? QString() : QStringLiteral(": ") + redacted(t);
    };
    if (status == 401 || status == 403) {
        finish(Outcome::Refused,
               QStringLiteral("the server refused the token (HTTP %1)%2").arg(status).arg(detail()));
        return;
    }
    if (status == 429) {
        if (++throttles_ > opt_.maxThrottles) {
            finish(Outcome::Failed,
                   QStringLiteral("the server kept answering HTTP 429 (too many requests); gave "
                                  "up after %1 waits")
                       .arg(opt_.maxThrottles));
            return;
        }
        const QByteArray after = reply->rawHeader("Retry-After").trimmed();
        std::int64_t ms = opt_.defaultRetryAfterMs;
        bool digitsOnly = !after.isEmpty() && after.size() <= 9;
        for (const char c : after) digitsOnly = digitsOnly && c >= '0' && c <= '9';
        if (digitsOnly) {
            ms = after.toLongLong() * 1000;
        } else if (!after.isEmpty()) {
            const QDateTime when = QDateTime::fromString(QString::fromLatin1(after), Qt::RFC2822Date);
            if (when.isValid()) ms = std::max<std::int64_t>(0, QDateTime::currentDateTimeUtc().msecsTo(when));
        }
        const bool capped = ms > opt_.maxRetryAfterMs;
        ms = std::min<std::int64_t>(ms, opt_.maxRetryAfterMs);
        pause(static_cast<int>(ms), QStringLiteral("the server is busy (HTTP 429); waiting %1%2")
                                        .arg(seconds(static_cast<int>(ms)))
                                        .arg(capped ? QStringLiteral(" (it asked for longer)") : QString()));
        return;
    }
    if (status == 404 && pageNumber_ >= 2) {
        onPage({}, {}, true);  // past the last page of the page=N form
        return;
    }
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

bool SatnogsFetcher::followable(const QUrl& next, QString& why) const {
    const QUrl& s = opt_.server;
    if (!next.isValid() || next.scheme() != s.scheme() ||
        next.host().compare(s.host(), Qt::CaseInsensitive) != 0 || effectivePort(next) != effectivePort(s)) {
        why = QStringLiteral("the server's next page is on another server (%1); not followed")
                  .arg(next.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
        return false;
    }
    return true;
}

void SatnogsFetcher::onPage(const QByteArray& body, const QByteArray& linkHeader, bool pastLast) {
    QUrl next;
    TelemetryPage page;
    const bool havePage = !pastLast && !(pageNumber_ >= 2 && body == lastBody_);
    if (havePage) {
        std::string error;
        if (!parseTelemetryPage(std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                page, error)) {
            retryLater(QString::fromStdString(error));
            return;
        }
        if (page.objectForm) {
            if (!page.next.empty()) next = url_.resolved(QUrl(QString::fromStdString(page.next)));
        } else if (const std::string link = nextLinkFromHeader(
                       std::string_view(linkHeader.constData(), static_cast<std::size_t>(linkHeader.size())));
                   !link.empty()) {
            next = url_.resolved(QUrl(QString::fromStdString(link)));
        } else if ((progress_.pages == 0 || pageNumber_ >= 2) && (!page.frames.empty() || page.invalid > 0)) {
            // A first page that is a bare list without a link: the page=N form
            // of older servers, which ends with 404, an empty list or the same
            // page again. After a page with a link, a page without one is the last.
            pageNumber_ = std::max(pageNumber_, 1) + 1;
            lastBody_ = body;
            next = firstUrl_;
            QUrlQuery q(next);
            q.removeAllQueryItems(QStringLiteral("page"));
            q.addQueryItem(QStringLiteral("page"), QString::number(pageNumber_));
            next.setQuery(q);
        }
    }

    // The next page is asked for before this one is stored, so that the
    // server and the network work while the archive writes. The pages are
    // still stored one after the other, in the order the server gives them.
    QString stop;
    if (!next.isEmpty() && followable(next, stop)) {
        if (!asked_.insert(url_.toString()).second || asked_.count(next.toString()) != 0) {
            stop = QStringLiteral("the server's next page is one already fetched; stopped");
        } else if (progress_.pages + 1 >= opt_.maxPages) {
            stop = QStringLiteral("stopped after %1 pages").arg(opt_.maxPages);
        } else {
            url_ = next;
            attempt_ = 0;
            throttles_ = 0;
            request();
        }
    }

    if (havePage) {
        std::optional<std::int64_t> lo, hi;
        for (const TelemetryFrame& f : page.frames) {
            if (f.timeMs > markCeiling_) continue;  // a time from the future moves no mark
            lo = std::min(lo.value_or(f.timeMs), f.timeMs);
            hi = std::max(hi.value_or(f.timeMs), f.timeMs);
        }
        if (lo && pageMax_ && *lo < *pageMax_) ascending_ = false;
        std::optional<FetchMark> mark;
        // Pages oldest first: all up to this page's newest frame is stored.
        if (contiguous_ && ascending_ && hi) mark = FetchMark{serverKey_.toStdString(), *hi};
        TelemetryImportCounts counts;
        std::string error;
        if (!importTelemetryPage(archive_, page, opt_.norad, mark, counts, error)) {
            finish(Outcome::Failed, QString::fromStdString(error));
            return;
        }
        if (hi) pageMax_ = std::max(pageMax_.value_or(*hi), *hi);
        ++progress_.pages;
        progress_.page = counts;
        progress_.total += counts;
        if (hi) progress_.newestMs = std::max(progress_.newestMs.value_or(*hi), *hi);
        emit pageStored(progress_);
        if (!running_) return;  // cancelled from the signal
    }

    if (!stop.isEmpty()) {
        finish(Outcome::Failed, stop);
        return;
    }
    if (next.isEmpty()) {
        // Every page is in: the archive holds all up to the newest frame (or the end asked for).
        if (contiguous_) {
            std::optional<std::int64_t> to = pageMax_;
            if (opt_.toMs && *opt_.toMs <= markCeiling_) to = std::max(to.value_or(*opt_.toMs), *opt_.toMs);
            std::string error;
            if (to && !archive_.setFetchedUpTo(opt_.norad, serverKey_.toStdString(), *to, error)) {
                finish(Outcome::Failed, QString::fromStdString(error));
                return;
            }
        }
        finish(Outcome::Done, {});
    }
}

void SatnogsFetcher::retryLater(const QString& why) {
    if (++attempt_ >= opt_.attempts) {
        finish(Outcome::Failed, QStringLiteral("page %1: %2; gave up after %3 attempts")
                                    .arg(progress_.pages + 1)
                                    .arg(why)
                                    .arg(attempt_));
        return;
    }
    const int ms = static_cast<int>(std::min<std::int64_t>(
        std::int64_t{opt_.firstRetryMs} << std::min(attempt_ - 1, 20), opt_.maxRetryMs));
    pause(ms, why + QStringLiteral("; trying again in ") + seconds(ms));
}

void SatnogsFetcher::pause(int ms, const QString& why) {
    emit waiting(ms, why);
    if (!running_) return;
    wait_.start(ms / std::max(1, opt_.waitDivisor));
}

void SatnogsFetcher::finish(Outcome outcome, const QString& message) {
    running_ = false;
    wait_.stop();
    limit_.stop();
    if (reply_ != nullptr) {
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    outcome_ = outcome;
    message_ = message;
    emit finished(outcome, message);
}

}  // namespace orlisk
