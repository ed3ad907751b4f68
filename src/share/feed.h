// A dashboard feed: decoded beacons sent on to a time-series database or a
// message broker as they come. A feed only adds to a run: it takes a copy of
// what it sends into a bounded queue in memory and returns at once, so that
// decoding never waits for a server, and what a server that is away cannot
// take in time is dropped past the bound and counted, never held without end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>
#include <QString>

#include "share/feed_text.h"

namespace orlisk {

struct FeedCounts {
    std::uint64_t sent = 0;     // points or messages the server confirmed
    std::uint64_t dropped = 0;  // pushed out of the full queue, oldest first
    std::uint64_t refused = 0;  // refused by the server as bad (not retried)
    std::uint64_t noTime = 0;   // beacons without a reception time (not written)
    std::uint64_t unsent = 0;   // queued or unconfirmed when the feed ended
};

// The queue bound and the retry back-off that both feeds share.
struct FeedQueueOptions {
    std::size_t maxQueued = 10000;  // points or messages held while the server is away
    int firstRetryMs = 1000;        // doubled after each failure, up to maxRetryMs
    int maxRetryMs = 30000;
};

class Feed : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Feed() override = default;

    // Queues what the beacon becomes; never blocks on the server.
    virtual void submit(const FeedBeacon& beacon) = 0;
    // Points or messages waiting in the queue (not those on their way).
    virtual std::size_t queued() const = 0;
    // Nothing queued and nothing on its way.
    virtual bool idle() const = 0;
    virtual FeedCounts counts() const = 0;
    // Where the feed goes, for messages: no password, token or user name in it.
    virtual QString target() const = 0;
    // The last failure, empty while none happened.
    virtual QString lastError() const = 0;
    // What is still queued is given up (counted as unsent); the connection ends.
    virtual void close() = 0;

signals:
    // A failure worth a line (a refused batch, a lost connection); the feed
    // goes on. Never holds a secret.
    void problem(const QString& text);
};

// Runs the Qt event loop until every feed is idle, `ms` have passed or
// `stop` says so (checked often); then closes them. True when all went out.
bool drainFeeds(const std::vector<Feed*>& feeds, int ms, const std::function<bool()>& stop = {});

}  // namespace orlisk
