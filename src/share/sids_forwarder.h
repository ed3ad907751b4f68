// Sends beacon frames to a SiDS server, one HTTP POST per frame, without ever
// blocking the caller: every frame is first written to the queue file, then
// posted through Qt Network; what the server does not take for a passing
// reason (no connection, a timeout, HTTP 5xx) stays queued and is retried
// with growing pauses, also after a restart; what it refuses (HTTP 4xx) is
// reported with the server's answer and dropped. TLS goes through Qt's
// platform backend with its certificate checks as they are.
//
// A frame that fails never holds the others back: each frame waits out its own
// pause, which doubles with its failures, while frames not yet tried go first;
// each server URL has its own pause after a failure (ended by an accepted
// frame) and its own share of the requests in flight, so frames left queued
// for a server that is gone do not stop those for the one set now. A frame
// that has failed `setAsideAttempts` times over at least `setAsideAfterMs` is
// moved into the set-aside file beside the queue and counted, never dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include "share/share_queue.h"
#include "share/sids_form.h"

class QNetworkAccessManager;

namespace orlisk {

class BoundedReply;

struct ForwarderOptions {
    // Where the queue file lives; the program's data folder
    // (~/.local/share/<application name>) when empty.
    QString dataDir;
    int timeoutMs = 30000;            // per request, connection and answer
    int firstRetryMs = 10000;         // pause after the first failure
    int maxRetryMs = 15 * 60 * 1000;  // the pause doubles up to this
    int maxInFlight = 4;              // per server URL
    // When a frame that keeps failing is set aside: both bounds reached.
    int setAsideAttempts = 10;
    qint64 setAsideAfterMs = qint64{7} * 24 * 3600 * 1000;
    QString version = QStringLiteral(ORLISK_VERSION);
};

class SidsForwarder : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Queued,         // written to the queue, on its way
        AlreadyDone,    // this frame was sent (or refused) before: not again
        AlreadyQueued,  // already waiting in the queue
        NotReady,       // sharing off or settings missing; see lastError()
        BadTime,        // no usable reception time
        QueueError,     // the queue file could not be written; see lastError()
    };

    explicit SidsForwarder(ForwarderOptions options = {}, QObject* parent = nullptr);
    ~SidsForwarder() override;

    // Takes the queue folder for this process and reads the queue; an empty
    // text on success. Queued frames are sent once a station is set that may
    // send (setStation).
    QString open();
    bool isOpen() const { return queue_.isOpen(); }
    QString queuePath() const { return queuePath_; }
    QString warning() const { return QString::fromStdString(queue_.warning()); }

    // The station frames are submitted for. While it may not send (sharing
    // off, settings missing) nothing goes out, queued frames included.
    void setStation(const SidsStation& station);
    const SidsStation& station() const { return station_; }

    // Submits one beacon frame (AX.25 bytes without the KISS command byte)
    // with its reception time. Never blocks on the network.
    Outcome submit(std::span<const std::uint8_t> ax25, std::int64_t msSinceEpoch);
    QString lastError() const { return lastError_; }
    // Set once the queue file could not be written: from then on answered
    // frames are remembered in memory only and submit() takes nothing new.
    QString queueWriteError() const;

    // This session's figures.
    int sentCount() const { return sent_; }
    int failedCount() const { return failed_; }  // attempts that failed; the frames stay queued
    int refusedCount() const { return refused_; }
    // Frames moved into the set-aside file after failing too long.
    int setAsideCount() const { return setAside_; }
    QString setAsidePath() const { return QString::fromStdString(queue_.setAsidePath()); }
    // Frames this session that the server did not take: refused, set aside,
    // or waiting for a retry after a failed attempt.
    int failedFrameCount() const { return refused_ + setAside_ + static_cast<int>(failedKeys_.size()); }
    int pendingCount() const { return static_cast<int>(queue_.pendingCount()); }
    int inFlightCount() const { return static_cast<int>(inFlight_.size()); }
    // Waiting until the next frame may be tried (every queued frame not in
    // flight is pausing after a failure); msUntilRetry() says how long still.
    bool backingOff() const { return retryTimer_.isActive(); }
    int msUntilRetry() const { return retryTimer_.isActive() ? retryTimer_.remainingTime() : 0; }
    // Nothing in flight and nothing to send before the next retry.
    bool settledNow() const;

    // Ends every pause: the whole queue is tried again at once.
    void retryNow();

signals:
    void frameSent();
    void attemptFailed(const QString& reason);  // the frame stays queued
    void frameRefused(const QString& reason);   // the frame is dropped, with the server's answer
    void frameSetAside(const QString& reason);  // moved into the set-aside file
    // The queue file failed a write (said once), or could not be tidied.
    void queueError(const QString& reason);
    void countsChanged();
    void settled();

private:
    void pump();
    void post(const ShareQueue::Entry& entry);
    void onFinished(const BoundedReply& result, const std::string& key);
    void finishKey(const std::string& key);
    void reportQueueError(const std::string& err, bool wasBroken);
    void failKey(const std::string& key, const std::string& url, const QString& reason);
    bool maySend() const { return ready_ && queue_.isOpen(); }

    // Each server URL's share of the requests and its pause after a failure,
    // on the steady clock.
    struct UrlState {
        int inFlight = 0;
        qint64 pausedUntil = 0;
        int nextPauseMs = 0;
    };

    ForwarderOptions options_;
    QString queuePath_;
    std::unique_ptr<QLockFile> lock_;
    ShareQueue queue_;
    SidsStation station_;
    bool ready_ = false;
    QNetworkAccessManager* nam_ = nullptr;
    std::unordered_map<std::string, std::string> inFlight_;  // key to URL
    std::unordered_map<std::string, UrlState> urls_;
    std::unordered_set<std::string> failedKeys_;
    QElapsedTimer clock_;
    QTimer retryTimer_;
    int sent_ = 0;
    int failed_ = 0;
    int refused_ = 0;
    int setAside_ = 0;
    QString lastError_;
    bool closing_ = false;
};

}  // namespace orlisk
