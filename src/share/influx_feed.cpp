/*
 * Turns each submitted beacon into a line-protocol point, holds it in a bounded queue and posts
 * the points to the write URL in batches of up to batchPoints, one request at a time. submit only
 * queues the point and schedules sendNext on the event loop. onReply then either counts the batch
 * as sent and moves on, splits a refused batch into halves that go before the queue, or keeps the
 * batch and hands it to fail, which retries it after a doubling delay. influxTarget checks the URL
 * once, strips its credentials and builds the Authorization header. close gives up whatever still
 * waits and counts it as unsent.
 */
#include "share/influx_feed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "share/bounded_reply.h"

namespace orlisk {

namespace {

// Compared as whole, case-sensitive keys: "Password" or "api_token" are shown as they are.
bool secretQueryItem(const QString& key) {
    return key == QLatin1String("p") || key == QLatin1String("password") || key == QLatin1String("token") ||
           key == QLatin1String("u");
}

}  // namespace

QString redactedUrl(const QUrl& url) {
    QUrl u = url;
    u.setUserInfo(QString());
    QUrlQuery q(u);
    const auto items = q.queryItems();
    QUrlQuery shown;
    for (const auto& [k, v] : items)
        shown.addQueryItem(k, secretQueryItem(k) ? QStringLiteral("(hidden)") : v);
    u.setQuery(shown);
    return u.toDisplayString();
}

InfluxTarget influxTarget(const QString& text, const QByteArray& token) {
    InfluxTarget t;
    const QUrl url(text, QUrl::StrictMode);
    // Set before any check, so every error message below can name the URL without its secrets.
    t.display = url.isValid() ? redactedUrl(url) : QStringLiteral("(an invalid URL)");
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        t.error = QStringLiteral(
            "--influx needs an http:// or https:// write URL, such as "
            "http://HOST:8086/write?db=DB or http://HOST:8086/api/v2/write?org=O&bucket=B");
        return t;
    }
    QUrlQuery query(url);
    const QString path = url.path();
    // The two are exclusive: "/write" is 1.x, "/api/v2/write" is 2.x, and a path such as "/query"
    // is neither and is refused at the third check.
    const bool v1 = path.endsWith(QLatin1String("/write")) && !path.endsWith(QLatin1String("/api/v2/write"));
    const bool v2 = path.endsWith(QLatin1String("/api/v2/write"));
    if (v1 && query.queryItemValue(QStringLiteral("db")).isEmpty()) {
        t.error = QStringLiteral("--influx: the write URL %1 names no database (?db=DB)").arg(t.display);
        return t;
    }
    if (v2 && (query.queryItemValue(QStringLiteral("bucket")).isEmpty() ||
               (query.queryItemValue(QStringLiteral("org")).isEmpty() &&
                query.queryItemValue(QStringLiteral("orgID")).isEmpty()))) {
        t.error = QStringLiteral("--influx: the write URL %1 needs ?org=ORG&bucket=BUCKET").arg(t.display);
        return t;
    }
    if (!v1 && !v2) {
        t.error = QStringLiteral(
                      "--influx: %1 is no write URL: its path ends in /write (InfluxDB 1.x) or "
                      "/api/v2/write (2.x)")
                      .arg(t.display);
        return t;
    }
    if (v1) {
        QByteArray userPass;
        // For 1.x, user and password in the URL win over the token, which is then sent as given
        // (expected as "user:password") inside Basic.
        if (!url.userName().isEmpty())
            userPass =
                url.userName(QUrl::FullyDecoded).toUtf8() + ':' + url.password(QUrl::FullyDecoded).toUtf8();
        else if (!token.isEmpty())
            userPass = token;
        if (!userPass.isEmpty()) t.authorization = "Basic " + userPass.toBase64();
    } else if (!token.isEmpty()) {
        t.authorization = "Token " + token;
    } else if (!url.password().isEmpty()) {
        t.authorization = "Token " + url.password(QUrl::FullyDecoded).toUtf8();
    }
    // Any precision the user gave is replaced: influxLine writes times in milliseconds, and
    // another precision would misplace every point.
    query.removeAllQueryItems(QStringLiteral("precision"));
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("ms"));
    t.url = url;
    // Credentials leave the URL, which would otherwise carry them with every request; they travel
    // only in the header.
    t.url.setUserInfo(QString());
    t.url.setQuery(query);
    return t;
}

InfluxFeed::InfluxFeed(InfluxOptions options, QObject* parent)
    : Feed(parent),
      options_(std::move(options)),
      target_(influxTarget(options_.url, options_.token)),
      nam_(std::make_unique<QNetworkAccessManager>()) {
    // The Authorization header must never follow a redirect to another host.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &InfluxFeed::sendNext);
}

InfluxFeed::~InfluxFeed() {
    close();
}

void InfluxFeed::submit(const FeedBeacon& beacon) {
    if (closed_) return;
    FeedBeacon b = beacon;
    if (b.timeMs) {
        // The first free millisecond at or after the beacon's time is taken: three beacons stamped
        // 5000 go out at 5000, 5001 and 5002.
        std::int64_t t = *b.timeMs;
        while (timesUsed_.count(t) != 0) ++t;
        b.timeMs = t;
        timesUsed_.insert(t);
        timesOrder_.push_back(t);
        // Once more than kTimesKept times are held, the oldest is forgotten, so a later beacon
        // with that time is no longer moved.
        if (timesOrder_.size() > kTimesKept) {
            timesUsed_.erase(timesOrder_.front());
            timesOrder_.pop_front();
        }
    }
    std::string line = influxLine(b, options_.tags);
    if (line.empty()) {
        ++counts_.noTime;
        return;
    }
    // Full queue: the oldest point goes, so the newest data survives an outage.
    if (queue_.size() >= options_.queue.maxQueued) {
        queue_.pop_front();
        ++counts_.dropped;
    }
    queue_.push_back(std::move(line));
    // Only starts a round when none is under way or waiting for a retry; otherwise onReply or the
    // retry timer reaches the new point.
    if (!sending_ && !retry_.isActive()) QTimer::singleShot(0, this, &InfluxFeed::sendNext);
}

bool InfluxFeed::idle() const {
    // sending_ also covers a request whose reply has not arrived yet.
    return queue_.empty() && halves_.empty() && inFlight_.empty() && !sending_;
}

void InfluxFeed::close() {
    if (closed_) return;
    closed_ = true;
    retry_.stop();
    // Everything still held counts as unsent: queued points, the batch in flight and each pending
    // half.
    std::uint64_t left = queue_.size() + inFlight_.size();
    for (const auto& h : halves_) left += h.size();
    counts_.unsent += left;
    queue_.clear();
    halves_.clear();
    inFlight_.clear();
    sending_ = false;
    nam_.reset();  // aborts a request under way
}

void InfluxFeed::sendNext() {
    // Also keeps a retry from being cut short by a submit or a reply.
    if (closed_ || sending_ || retry_.isActive()) return;
    // A non-empty inFlight_ is a batch kept by fail; it is sent again unchanged.
    if (inFlight_.empty()) {
        // Halves come before new points, so the bad point is isolated before anything else is
        // mixed in.
        if (!halves_.empty()) {
            inFlight_ = std::move(halves_.front());
            halves_.pop_front();
        } else {
            while (!queue_.empty() && inFlight_.size() < options_.batchPoints) {
                inFlight_.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
    }
    if (inFlight_.empty()) return;
    QByteArray body;
    for (const std::string& line : inFlight_) {
        body.append(line.data(), static_cast<qsizetype>(line.size()));
        body.append('\n');
    }
    QNetworkRequest req(target_.url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    if (!target_.authorization.isEmpty()) req.setRawHeader("Authorization", target_.authorization);
    req.setTransferTimeout(options_.timeoutMs);
    sending_ = true;
    auto* reply = new BoundedReply(nam_->post(req, body));
    // A reply already finished is handled on a later turn of the event loop, since connecting to
    // its finished signal would come too late.
    if (reply->isFinished())
        QTimer::singleShot(0, this, [this, reply] { onReply(reply); });
    else
        connect(reply, &BoundedReply::finished, this, [this, reply] { onReply(reply); });
}

void InfluxFeed::fail(const QString& why) {
    // Only a new reason is reported, so a long outage gives one line rather than one per retry.
    if (why != lastError_) emit problem(QStringLiteral("InfluxDB %1: %2").arg(target_.display, why));
    lastError_ = why;
    // With 1000 and 30000: 1000, 2000, 4000, 8000, 16000, then 30000 instead of 32000.
    retryMs_ =
        retryMs_ == 0 ? options_.queue.firstRetryMs : std::min(retryMs_ * 2, options_.queue.maxRetryMs);
    retry_.start(retryMs_);
}

void InfluxFeed::onReply(BoundedReply* bounded) {
    if (closed_) return;
    QNetworkReply* reply = bounded->reply();
    // Deferred, since the body and status are still read from it below.
    reply->deleteLater();
    sending_ = false;
    const int status = bounded->status();
    // At most 300 bytes of the server's answer, whitespace collapsed, for a one-line message.
    const QString said = QString::fromUtf8(bounded->body().left(300)).simplified();
    if (bounded->complete() && status >= 200 && status < 300) {
        counts_.sent += inFlight_.size();
        inFlight_.clear();
        // A success resets the back-off and lets the next failure be reported again.
        retryMs_ = 0;
        lastError_.clear();
        sendNext();
        return;
    }
    // A point the server cannot take: halves until the bad one stands alone,
    // so that it alone is refused and the others are written. A point written
    // twice is the same point (same series and time), so the halves may
    // repeat what a partial write took already.
    if (bounded->complete() && (status == 400 || status == 413 || status == 422)) {
        if (inFlight_.size() > 1) {
            // A refused 500-point batch becomes 250 and 250, the first half pushed last so it is
            // sent first; the bad half splits again until one point stands alone.
            const auto mid = inFlight_.begin() + static_cast<std::ptrdiff_t>(inFlight_.size() / 2);
            std::vector<std::string> second(std::make_move_iterator(mid),
                                            std::make_move_iterator(inFlight_.end()));
            inFlight_.erase(mid, inFlight_.end());
            halves_.push_front(std::move(second));
            halves_.push_front(std::move(inFlight_));
        } else {
            // A lone refused point is dropped without a retry, as sending it again would be
            // refused again.
            ++counts_.refused;
            emit problem(QStringLiteral("InfluxDB %1 refused a point (HTTP %2): %3")
                             .arg(target_.display)
                             .arg(status)
                             .arg(said));
        }
        inFlight_.clear();
        sendNext();
        return;
    }
    // The server is away, overloaded or not set up (a database that does not
    // exist yet, a refused password): the batch waits and the queue bounds
    // what waits with it.
    fail(bounded->complete() ? QStringLiteral("HTTP %1%2")
                                   .arg(status)
                                   .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said)
                             : bounded->errorText());
}

}  // namespace orlisk
