// Fetches Orlisk telemetry from a SatNOGS DB server into the mission archive,
// page by page, at the server's pace, without ever blocking the caller's
// event loop. Every page is stored in one transaction as it arrives, so
// whatever ends the fetch (an error, a cancel, a signal, a killed process)
// keeps every page stored so far. The archive's mark of where the fetch
// stands only moves past what is stored without a gap: the server gives the
// newest pages first, so the mark moves when a fetch reaches its end, and
// the next fetch starts again from the old mark, with an overlap; repeats
// are harmless. TLS goes through Qt's platform backend
// with its certificate checks as they are; the token goes only to the server
// given, over https (plain http only to this machine).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "archive/telemetry_import.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace orlisk {
class BoundedReply;
}

namespace orlisk {

class MissionArchive;

struct SatnogsFetchOptions {
    // Called with each beacon new to the archive once its page is stored.
    std::function<void(const AddedFrame&)> onAdded;
    QUrl server = QUrl(QStringLiteral("https://db.satnogs.org"));
    QByteArray token;
    std::int64_t norad = 0;
    std::optional<std::int64_t> fromMs;  // none: from where the last fetch stood (or everything)
    std::optional<std::int64_t> toMs;
    // A fetch that goes on from the stored time asks again for this much
    // before it: frames of the same second split over two pages, and frames
    // stations upload a little late, come in all the same.
    std::int64_t overlapMs = 60 * 60 * 1000;
    int timeoutMs = 60000;           // no byte for this long ends a request
    int requestLimitMs = 5 * 60000;  // nor may one request take longer than this in all
    // SatNOGS DB allows six telemetry requests a minute per user: one every
    // 10 s from the end of an answer keeps a long fetch clear of 429s. At 25
    // frames a page, 100,000 frames are about 4,000 pages: about 11 hours.
    int paceMs = 10000;
    // Real pages are about 10 KB; a bigger answer than this is refused.
    qint64 maxPageBytes = 1 << 20;
    int maxUrlBytes = 16 * 1024;  // nor is a next page followed whose address is longer
    int attempts = 6;             // per page, for server and network errors
    int firstRetryMs = 5000;      // the pause doubles after each failed attempt
    int maxRetryMs = 5 * 60000;
    int maxRetryAfterMs = 15 * 60000;  // a longer Retry-After is cut to this
    // 429 without a Retry-After: the server's cut for a satellite that asked
    // too much (one request a day). Waiting this long a few times tells a
    // passing throttle of a proxy from that; then the fetch ends.
    int defaultRetryAfterMs = 60000;
    int maxBareThrottles = 3;
    int maxThrottles = 20;  // 429 answers per page before giving up
    int maxPages = 1000000;
    // Another program's write (an import, a live pass) that holds the archive
    // is waited for, the page kept in memory, up to this long.
    int archiveWaitMs = 30 * 60000;
    int archiveRetryMs = 500;
    // The archive connection's page cache while fetching (0: as opened).
    // Pages of a hundred frames touch a few hundred database pages each; a
    // bigger cache only makes the fetch's memory grow with the archive.
    int pageCacheKiB = 8192;
    // Waits are divided by this; 1 outside tests (see timeScaleFromEnvironment).
    int waitDivisor = 1;
};

// Tests shorten the waits with ORLISK_TEST_FETCH_WAIT_DIVISOR=N (1..1000):
// every Retry-After, back-off and pacing pause lasts 1/N of its time.
// Messages still name the full time.
int fetchWaitDivisorFromEnvironment();

// What a first fetch of `frames` costs at a pace: pages of 25 at one request
// every paceMs, in words ("about 4,000 pages, about 11 hours").
QString fetchCostText(std::int64_t frames, int paceMs);

// A Retry-After value in milliseconds from `now`: seconds, or an HTTP date
// (IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", the older RFC 850 and
// asctime forms, or RFC 2822 with a numeric zone). A past date is 0; a
// number too big for any clock is INT64_MAX. nullopt when it is neither.
std::optional<std::int64_t> retryAfterMs(const QByteArray& value, const QDateTime& now);

// The key under which the archive keeps a server's fetch state.
QString fetchServerKey(const QUrl& server);

class SatnogsFetcher : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Done,       // every page fetched and stored
        Refused,    // the server refused the token (401/403)
        Failed,     // gave up; see message
        Cancelled,  // cancel() before the end
    };
    struct Progress {
        int pages = 0;
        TelemetryImportCounts page;            // the last page
        TelemetryImportCounts total;           // this fetch so far
        std::optional<std::int64_t> newestMs;  // newest reception time seen so far
    };

    // The archive must be open for writing and outlive the fetcher.
    SatnogsFetcher(MissionArchive& archive, SatnogsFetchOptions options, QObject* parent = nullptr);
    ~SatnogsFetcher() override;

    // Checks the options and starts; false with message() when they cannot work
    // (nothing is then asked of any server and finished() is not emitted).
    bool start();
    void cancel();
    bool running() const { return running_; }

    const Progress& progress() const { return progress_; }
    QString message() const { return message_; }
    Outcome outcome() const { return outcome_; }
    QUrl firstUrl() const { return firstUrl_; }
    std::optional<std::int64_t> startMs() const { return startMs_; }

signals:
    void pageStored(const orlisk::SatnogsFetcher::Progress& progress);
    // A pause before asking again; ms is the full time (before any test divisor).
    void waiting(int ms, const QString& why);
    void finished(orlisk::SatnogsFetcher::Outcome outcome, const QString& message);

private:
    void request();
    void onFinished();
    void onPage(const QByteArray& body, const QByteArray& linkHeader, bool pastLast);
    void storePending();
    void afterStore();
    void retryLater(const QString& why);
    void pause(int ms, const QString& why);
    void finish(Outcome outcome, const QString& message);
    bool followable(const QUrl& next, QString& why);
    QString redacted(QString text) const;
    int scaled(std::int64_t ms) const;

    MissionArchive& archive_;
    SatnogsFetchOptions opt_;
    QString serverKey_;
    QNetworkAccessManager* net_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    BoundedReply* bounded_ = nullptr;  // the reply's child
    QString abortReason_;              // why the reply was aborted; empty when it was not
    QTimer limit_;
    QTimer wait_;
    QTimer archiveWait_;
    QElapsedTimer answered_;  // since the last answer ended: the pace counts from there

    bool running_ = false;
    Outcome outcome_ = Outcome::Done;
    QString message_;
    Progress progress_;
    QUrl firstUrl_;
    QUrl url_;
    // Hashes of the last pages' addresses, so that a loop of pages ends; a
    // longer loop ends at maxPages. Bounded whatever the server sends.
    static constexpr std::size_t kRecentUrls = 64;
    std::deque<QByteArray> recent_;
    int attempt_ = 0;
    int throttles_ = 0;
    int bareThrottles_ = 0;
    int pageNumber_ = 0;  // the page=N form; 0 until the server is seen to use it
    QByteArray lastBodyHash_;
    std::optional<std::int64_t> startMs_;
    std::optional<std::int64_t> storedMark_;
    bool contiguous_ = false;  // this fetch starts at or before the stored mark
    bool ascending_ = true;    // every page after the first was wholly newer than all before it
    std::optional<std::int64_t> pageMax_;
    std::int64_t markCeiling_ = 0;  // frame times beyond this move no mark

    // The page parsed and waiting to be stored, and what follows it.
    struct Pending {
        TelemetryPage page;
        std::optional<std::int64_t> hi;
        std::optional<FetchMark> mark;
        QUrl next;
        QString stop;
    };
    std::optional<Pending> pending_;
    QElapsedTimer archiveHeld_;  // since the archive was first found held for the pending page
};

}  // namespace orlisk
