// Decoded beacons into InfluxDB over its HTTP write API, one point per beacon
// in the layout SatNOGS DB writes (measurement = NORAD ID, tags satellite,
// decoder, station, observer, source, version; fields = the stable keys),
// in batches, time in milliseconds. 1.x: http://HOST:8086/write?db=DB with
// user and password from the URL or the token "user:password"; 2.x:
// http://HOST:8086/api/v2/write?org=O&bucket=B with the token.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <QByteArray>
#include <QTimer>
#include <QUrl>

#include "share/feed.h"

class QNetworkAccessManager;

namespace orlisk {

class BoundedReply;

struct InfluxOptions {
    QString url;       // the write URL as given, user info and all
    QByteArray token;  // ORLISK_INFLUX_TOKEN; empty: none
    FeedTags tags;
    FeedQueueOptions queue;
    std::size_t batchPoints = 500;
    int timeoutMs = 30000;  // a request that has not ended by then is given up and retried
};

// The write URL with the user info taken out and precision=ms set, and the
// Authorization header it needs; or why the URL cannot be used.
struct InfluxTarget {
    QUrl url;
    QByteArray authorization;
    QString error;
    QString display;  // for messages: no user info, no password or token
};
InfluxTarget influxTarget(const QString& url, const QByteArray& token);

// A URL as messages may show it: the user info dropped and the values of
// query items that may hold a secret (p, password, token, u) replaced.
QString redactedUrl(const QUrl& url);

class InfluxFeed : public Feed {
    Q_OBJECT

public:
    // The options must have passed influxTarget().
    explicit InfluxFeed(InfluxOptions options, QObject* parent = nullptr);
    ~InfluxFeed() override;

    void submit(const FeedBeacon& beacon) override;
    std::size_t queued() const override { return queue_.size(); }
    bool idle() const override;
    FeedCounts counts() const override { return counts_; }
    QString target() const override { return target_.display; }
    QString lastError() const override { return lastError_; }
    void close() override;

private:
    void sendNext();
    void onReply(BoundedReply* reply);
    void fail(const QString& why);

    InfluxOptions options_;
    InfluxTarget target_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    std::deque<std::string> queue_;
    // Halves of a batch the server refused, sent before the queue so that
    // the one bad point is found and the good ones go through.
    std::deque<std::vector<std::string>> halves_;
    std::vector<std::string> inFlight_;
    bool sending_ = false;
    bool closed_ = false;
    int retryMs_ = 0;
    QTimer retry_;
    FeedCounts counts_;
    QString lastError_;
    // Beacons that share a time (those after one time stamp of a KISS log,
    // two recordings of one pass) would be one point in InfluxDB, the last
    // overwriting the others: a time already written in this run is moved on
    // to the next free millisecond. The times of the last kTimesKept points
    // are remembered, so that memory stays bounded on a long run.
    static constexpr std::size_t kTimesKept = 100000;
    std::unordered_set<std::int64_t> timesUsed_;
    std::deque<std::int64_t> timesOrder_;
};

}  // namespace orlisk
