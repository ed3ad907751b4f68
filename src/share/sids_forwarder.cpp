#include "share/sids_forwarder.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>

#include "share/bounded_reply.h"

namespace orlisk {

namespace {

// A server's answer as one short line for a status line or stderr.
QString answerText(QByteArray body) {
    body.truncate(2048);
    QString text = QString::fromUtf8(body).simplified();
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char(' ');
    if (text.size() > 300) text = text.left(300) + QStringLiteral("...");
    return text;
}

}  // namespace

SidsForwarder::SidsForwarder(ForwarderOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), nam_(new QNetworkAccessManager(this)) {
    // A redirect is not followed: a POST that turns into a GET on the way
    // would look accepted without having been. Qt's default TLS configuration
    // checks the server's certificate chain and name.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &SidsForwarder::pump);
    clock_.start();
}

SidsForwarder::~SidsForwarder() {
    // Frames still in flight stay queued for the next start.
    closing_ = true;
    nam_->disconnect(this);
    const auto replies = nam_->findChildren<QNetworkReply*>();
    for (QNetworkReply* r : replies) r->abort();
}

QString SidsForwarder::open() {
    QString dir = options_.dataDir;
    // ~/.local/share/<program>, whether or not an organisation name is set
    // (the window sets one for its settings): a queue left by an earlier
    // version is found again.
    if (dir.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!base.isEmpty()) dir = base + QLatin1Char('/') + QCoreApplication::applicationName();
    }
    if (dir.isEmpty()) return QStringLiteral("no data folder for the SatNOGS queue");
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot create the folder %1 for the SatNOGS queue").arg(dir);
    // One process at a time works on a queue: two would send the same frames.
    lock_ = std::make_unique<QLockFile>(dir + QStringLiteral("/sids-queue.lock"));
    lock_->setStaleLockTime(0);  // only a lock whose process is gone is stale
    if (!lock_->tryLock(200)) {
        qint64 pid = 0;
        QString host, app;
        const bool held =
            lock_->error() == QLockFile::LockFailedError && lock_->getLockInfo(&pid, &host, &app);
        lock_.reset();
        // Only a lock that names its holder is another program's; anything
        // else is the folder's fault, and saying so points the user there.
        if (!held)
            return QStringLiteral(
                       "the SatNOGS queue's lock file %1/sids-queue.lock cannot be made or "
                       "read (a read-only folder or disk, no permission, or something "
                       "else in its place); nothing is sent")
                .arg(dir);
        return QStringLiteral("the SatNOGS queue in %1 is in use by another program (%2, process %3)")
            .arg(dir, app.isEmpty() ? QStringLiteral("unknown") : app)
            .arg(pid);
    }
    queuePath_ = dir + QStringLiteral("/sids-queue.txt");
    const std::string err = queue_.open(queuePath_.toStdString());
    if (!err.empty()) {
        lock_.reset();
        return QString::fromStdString(err);
    }
    pump();
    return {};
}

void SidsForwarder::setStation(const SidsStation& station) {
    station_ = station;
    ready_ = sidsNotReadyReason(station_).empty();
    pump();
}

SidsForwarder::Outcome SidsForwarder::submit(std::span<const std::uint8_t> ax25, std::int64_t ms) {
    if (const std::string why = sidsNotReadyReason(station_); !why.empty()) {
        lastError_ = QString::fromStdString(why);
        return Outcome::NotReady;
    }
    if (!queue_.isOpen()) {
        lastError_ = QStringLiteral("the SatNOGS queue is not open");
        return Outcome::QueueError;
    }
    if (sidsTimestamp(ms).empty()) {
        lastError_ = QStringLiteral("the frame has no usable reception time");
        return Outcome::BadTime;
    }
    std::string key = shareKey(station_.url, ms, ax25);
    if (queue_.isDone(key)) return Outcome::AlreadyDone;
    if (queue_.isPending(key)) return Outcome::AlreadyQueued;
    if (!queueWriteError().isEmpty()) {
        lastError_ = queueWriteError();
        return Outcome::QueueError;
    }
    const std::string body = sidsFormBody(station_, ms, ax25, options_.version.toStdString());
    if (const std::string err = queue_.add({std::move(key), station_.url, body}); !err.empty()) {
        const bool broken = !queue_.writeError().empty();
        lastError_ = broken ? queueWriteError() : QString::fromStdString(err);
        emit queueError(lastError_);
        return Outcome::QueueError;
    }
    emit countsChanged();
    pump();
    return Outcome::Queued;
}

bool SidsForwarder::settledNow() const {
    return inFlight_.empty() && (queue_.pendingCount() == 0 || backingOff() || !maySend());
}

void SidsForwarder::retryNow() {
    for (auto& [url, state] : urls_) {
        state.pausedUntil = 0;
        state.nextPauseMs = 0;
    }
    queue_.makeAllDue();
    pump();
}

void SidsForwarder::pump() {
    if (closing_ || !maySend()) return;
    const qint64 now = clock_.elapsed();
    const int limit = std::max(1, options_.maxInFlight);
    qint64 wake = std::numeric_limits<qint64>::max();
    for (const auto& [url, order] : queue_.schedule()) {
        UrlState& u = urls_[url];
        if (u.pausedUntil > now) {
            wake = std::min(wake, u.pausedUntil);
            continue;
        }
        for (const auto& [when, seq] : order) {
            if (u.inFlight >= limit) break;
            if (when > now) {
                wake = std::min<qint64>(wake, when);
                break;
            }
            const ShareQueue::Entry& entry = queue_.pending().at(seq);
            if (inFlight_.count(entry.key) == 0) post(entry);
        }
    }
    if (wake == std::numeric_limits<qint64>::max())
        retryTimer_.stop();
    else
        retryTimer_.start(static_cast<int>(std::clamp<qint64>(wake - now, 0, options_.maxRetryMs)));
}

void SidsForwarder::post(const ShareQueue::Entry& entry) {
    QNetworkRequest req(QUrl(QString::fromStdString(entry.url), QUrl::StrictMode));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setHeader(QNetworkRequest::UserAgentHeader,
                  QStringLiteral("orlisk-decoder/%1").arg(options_.version));
    req.setTransferTimeout(options_.timeoutMs);
    QNetworkReply* reply = nam_->post(req, QByteArray::fromStdString(entry.body));
    auto* answer = new BoundedReply(reply);
    connect(answer, &BoundedReply::finished, this,
            [this, answer, key = entry.key] { onFinished(*answer, key); });
    inFlight_.emplace(entry.key, entry.url);
    ++urls_[entry.url].inFlight;
}

void SidsForwarder::finishKey(const std::string& key) {
    const bool wasBroken = !queue_.writeError().empty();
    reportQueueError(queue_.markDone(key), wasBroken);
}

void SidsForwarder::reportQueueError(const std::string& err, bool wasBroken) {
    if (err.empty()) return;
    lastError_ = QString::fromStdString(err);
    if (queue_.writeError().empty()) {
        emit queueError(lastError_);  // the file stays whole; only tidying it failed
    } else if (!wasBroken) {
        emit queueError(queueWriteError());
    }
}

QString SidsForwarder::queueWriteError() const {
    if (queue_.writeError().empty()) return {};
    return QString::fromStdString(queue_.writeError()) +
           QStringLiteral(
               "; answered frames are remembered only until the program ends, and new "
               "frames are not shared");
}

void SidsForwarder::failKey(const std::string& key, const std::string& url, const QString& reason) {
    ++failed_;
    failedKeys_.insert(key);
    const qint64 now = clock_.elapsed();
    // The server's pause: the other frames of a burst failed for the same
    // reason, or this frame's pause is the longer one anyway.
    UrlState& u = urls_[url];
    if (u.pausedUntil <= now) {
        u.nextPauseMs =
            u.nextPauseMs == 0 ? options_.firstRetryMs : std::min(u.nextPauseMs * 2, options_.maxRetryMs);
        u.pausedUntil = now + std::max(0, u.nextPauseMs);
    }
    const ShareQueue::Entry* e = queue_.find(key);
    if (e == nullptr) return;
    // The frame's own pause doubles with its failures, so that frames that
    // fail less, and new ones, are tried before it.
    const int attempts = e->attempts + 1;
    qint64 pause = std::max(0, options_.firstRetryMs);
    for (int i = 1; i < attempts && pause < options_.maxRetryMs; ++i) pause *= 2;
    pause = std::min<qint64>(pause, options_.maxRetryMs);
    const qint64 wallNow = QDateTime::currentMSecsSinceEpoch();
    const bool wasBroken = !queue_.writeError().empty();
    reportQueueError(queue_.recordFailure(key, wallNow, now + pause), wasBroken);
    // A queue that cannot be written could not say the frame was set aside.
    e = queue_.find(key);
    if (e == nullptr || !queue_.writeError().empty() || e->attempts < options_.setAsideAttempts ||
        wallNow - e->firstFailMs < options_.setAsideAfterMs)
        return;
    const QString why = QStringLiteral("%1 failed attempts since %2; the last: %3")
                            .arg(e->attempts)
                            .arg(QString::fromStdString(sidsTimestamp(e->firstFailMs)), reason);
    const std::string note = sidsTimestamp(wallNow) + " set aside after " + why.toStdString();
    if (const std::string err = queue_.setAside(key, note); !err.empty()) {
        emit queueError(QString::fromStdString(err) + QStringLiteral("; the frame stays queued"));
        return;
    }
    failedKeys_.erase(key);
    ++setAside_;
    emit frameSetAside(QStringLiteral("a frame was set aside in %1 after %2").arg(setAsidePath(), why));
}

void SidsForwarder::onFinished(const BoundedReply& result, const std::string& key) {
    if (closing_) return;
    QNetworkReply* reply = result.reply();
    reply->deleteLater();
    const auto flight = inFlight_.find(key);
    const std::string url = flight->second;
    inFlight_.erase(flight);
    UrlState& u = urls_[url];
    --u.inFlight;
    // A status line is no answer until the transfer has ended whole: a cut or
    // endless body may hide a server that never took the frame.
    const int status = result.complete() ? result.status() : 0;
    const bool passing = status == 0 || status >= 500 || status < 200 || status == 408 || status == 429;
    if (status >= 200 && status < 300) {
        finishKey(key);
        failedKeys_.erase(key);
        ++sent_;
        // The server takes frames: whatever failed here failed on its own.
        u.nextPauseMs = 0;
        u.pausedUntil = 0;
        emit frameSent();
    } else if (!passing) {
        // The server will not take this frame as it is: asking again would not help.
        finishKey(key);
        failedKeys_.erase(key);
        ++refused_;
        QString answer = answerText(result.body());
        if (status < 400) {
            const QString to = QString::fromStdString(sidsUrlForDisplay(
                reply->header(QNetworkRequest::LocationHeader).toUrl().toString().toStdString()));
            answer = QStringLiteral("it moved%1; set the new address as the server URL")
                         .arg(to.isEmpty() ? QString() : QStringLiteral(" to ") + to);
        }
        const QString reason =
            QStringLiteral("the server refused a frame: HTTP %1 %2%3")
                .arg(status)
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                .arg(answer.isEmpty() ? QString() : QStringLiteral(": ") + answer);
        lastError_ = reason;
        emit frameRefused(reason);
    } else {
        QString reason;
        if (status != 0)
            reason = QStringLiteral("HTTP %1 %2")
                         .arg(status)
                         .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        else if (result.overflowed())
            reason = result.errorText();
        else if (reply->error() == QNetworkReply::OperationCanceledError)
            reason = QStringLiteral("no answer within %1 s").arg(options_.timeoutMs / 1000.0);
        else
            reason = result.errorText();
        lastError_ =
            QStringLiteral("%1: %2; the frame stays queued").arg(reply->url().host(), reason.trimmed());
        emit attemptFailed(lastError_);
        failKey(key, url, reason.trimmed());
    }
    emit countsChanged();
    pump();
    if (settledNow()) emit settled();
}

}  // namespace orlisk
