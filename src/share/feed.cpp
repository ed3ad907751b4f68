/*
 * Waits in a local Qt event loop, checking every 20 ms, until every feed is idle, `ms` pass or
 * `stop` returns true, then closes every feed.
 */
#include "share/feed.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace orlisk {

bool drainFeeds(const std::vector<Feed*>& feeds, int ms, const std::function<bool()>& stop) {
    auto allIdle = [&feeds] {
        return std::all_of(feeds.begin(), feeds.end(), [](Feed* f) { return f->idle(); });
    };
    QElapsedTimer clock;
    clock.start();
    if (!allIdle() && ms > 0) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (allIdle() || clock.elapsed() >= ms || (stop && stop())) loop.quit();
        });
        poll.start(20);
        loop.exec();
    }
    // Read before close(), which would empty the queues and count what was left as unsent.
    const bool done = allIdle();
    for (Feed* f : feeds) f->close();
    return done;
}

}  // namespace orlisk
