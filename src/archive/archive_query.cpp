// Reading the archive: counts, time spans and the frames of a time range in
// time order, and a range loaded into the store.
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_internal.h"

namespace orlisk {

namespace {

// The WHERE clause of a range: fixed texts, the bounds go in as parameters.
const char* rangeWhere(const ArchiveRange& r) {
    return r.unbounded() ? "" : " WHERE time_ms BETWEEN ?1 AND ?2";
}

void bindRange(sql::Statement& q, const ArchiveRange& r) {
    if (r.unbounded()) return;
    q.bind(1, r.fromMs.value_or(INT64_MIN));
    q.bind(2, r.toMs.value_or(INT64_MAX));
}

}  // namespace

std::optional<std::int64_t> MissionArchive::frameCount(std::string& error) {
    return countInRange({}, error);
}

std::optional<std::int64_t> MissionArchive::countInRange(const ArchiveRange& range, std::string& error) {
    // The whole archive: the timed frames are counted in the chart summaries,
    // which every import keeps with the frames; counting ten million rows
    // instead takes longer than loading the newest of them.
    sql::Statement q(db_.get(), range.unbounded()
                                    ? std::string("SELECT (SELECT COALESCE(SUM(count), 0) FROM periods) + "
                                                  "(SELECT COUNT(*) FROM frames WHERE time_ms IS NULL)")
                                    : std::string("SELECT COUNT(*) FROM frames") + rangeWhere(range));
    if (!q) {
        error = sqliteError(archive_text::kCannotRead);
        return std::nullopt;
    }
    bindRange(q, range);
    if (q.step() != SQLITE_ROW) {
        error = sqliteError(archive_text::kCannotRead);
        return std::nullopt;
    }
    return q.int64(0);
}

std::optional<std::pair<std::int64_t, std::int64_t>> MissionArchive::timeSpan(std::string& error) {
    sql::Statement q(db_.get(), "SELECT MIN(time_ms), MAX(time_ms) FROM frames");
    if (!q || q.step() != SQLITE_ROW) {
        error = sqliteError(archive_text::kCannotRead);
        return std::nullopt;
    }
    if (q.isNull(0)) return std::nullopt;
    return std::make_pair(q.int64(0), q.int64(1));
}

bool MissionArchive::forEachFrame(const ArchiveRange& range, std::size_t limit, bool newest,
                                  const std::function<bool(const ArchivedFrame&)>& visit,
                                  std::string& error) {
    // The newest `limit` of the range: the first of them is found by walking
    // the time index back, then they are read forward from there like any
    // range, so that none has to be held and turned round.
    std::string where = rangeWhere(range);
    std::optional<std::int64_t> fromTime, fromId;
    bool fromUntimed = false;
    if (newest && limit > 0) {
        sql::Statement first(db_.get(), "SELECT time_ms, id FROM frames" + where +
                                            " ORDER BY time_ms DESC, id DESC LIMIT 1 OFFSET ?3");
        if (!first) {
            error = sqliteError(archive_text::kCannotRead);
            return false;
        }
        bindRange(first, range);
        first.bind(3, static_cast<std::int64_t>(limit) - 1);
        const int rc = first.step();
        if (rc == SQLITE_ROW) {
            fromUntimed = first.isNull(0);
            if (!fromUntimed) fromTime = first.int64(0);
            fromId = first.int64(1);
        } else if (rc != SQLITE_DONE) {
            error = sqliteError(archive_text::kCannotRead);
            return false;
        }
    }
    if (fromId) {
        // Frames without a time come first in time order: from an untimed
        // one on, the rest of the untimed and every timed frame follow.
        where += where.empty() ? " WHERE " : " AND ";
        where += fromUntimed ? "((time_ms IS NULL AND id >= ?5) OR time_ms IS NOT NULL)"
                             : "time_ms >= ?4 AND (time_ms > ?4 OR id >= ?5)";
    }
    sql::Statement q(db_.get(),
                     "SELECT id, bytes, time_text FROM frames" + where + " ORDER BY time_ms, id LIMIT ?3");
    if (!q) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    bindRange(q, range);
    q.bind(3, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
    if (fromTime) q.bind(4, *fromTime);
    if (fromId) q.bind(5, *fromId);
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW)
        if (!visit(ArchivedFrame{q.int64(0), q.blob(1), q.text(2)})) return true;
    if (rc != SQLITE_DONE) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    return true;
}

std::optional<std::int64_t> MissionArchive::timedBefore(std::int64_t ms, std::string& error) {
    sql::Statement q(db_.get(), "SELECT COUNT(*) FROM frames WHERE time_ms < ?1");
    if (!q) {
        error = sqliteError(archive_text::kCannotRead);
        return std::nullopt;
    }
    q.bind(1, ms);
    if (q.step() != SQLITE_ROW) {
        error = sqliteError(archive_text::kCannotRead);
        return std::nullopt;
    }
    return q.int64(0);
}

bool MissionArchive::forEachTimedFrame(std::int64_t first, std::int64_t count,
                                       const std::function<bool(const ArchivedFrame&, std::int64_t)>& visit,
                                       std::string& error) {
    sql::Statement q(db_.get(),
                     "SELECT id, bytes, time_text, time_ms FROM frames WHERE time_ms IS NOT NULL "
                     "ORDER BY time_ms, id LIMIT ?2 OFFSET ?1");
    if (!q) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    q.bind(1, std::max<std::int64_t>(0, first - 1));
    q.bind(2, std::max<std::int64_t>(0, count));
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW)
        if (!visit(ArchivedFrame{q.int64(0), q.blob(1), q.text(2)}, q.int64(3))) return true;
    if (rc != SQLITE_DONE) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    return true;
}

std::optional<std::int64_t> takeArchiveRange(MissionArchive& archive, const ArchiveRange& range, bool newest,
                                             BeaconIntake& intake, std::string& error) {
    const std::optional<std::int64_t> total = archive.countInRange(range, error);
    if (!total) return std::nullopt;
    AppState& state = intake.state();
    const int room = RecordStore::kCapacity - state.store.recordCount();
    if (room <= 0) return total;
    // The decode dump and the ID lists describe a frame as it was received,
    // not one taken back out of the archive: the last decode stays as it was.
    LastDecode received = std::move(state.lastDecode);
    const bool ok = archive.forEachFrame(
        range, static_cast<std::size_t>(room), newest,
        [&intake](const ArchivedFrame& f) { return intake.take(f.ax25, f.timeText) > 0; }, error);
    state.lastDecode = std::move(received);
    if (!ok) return std::nullopt;
    return total;
}

std::optional<std::int64_t> loadArchiveRange(MissionArchive& archive, const ArchiveRange& range, bool newest,
                                             AppState& state, std::string& error) {
    state.store.empty();
    BeaconIntake intake(state);
    return takeArchiveRange(archive, range, newest, intake, error);
}

}  // namespace orlisk
