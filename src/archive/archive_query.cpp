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
    sql::Statement q(db_.get(), std::string("SELECT COUNT(*) FROM frames") + rangeWhere(range));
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
    const bool reverse = newest && limit > 0;
    std::string text = std::string("SELECT id, bytes, time_text FROM frames") + rangeWhere(range) +
                       (reverse ? " ORDER BY time_ms DESC, id DESC" : " ORDER BY time_ms, id") + " LIMIT ?3";
    sql::Statement q(db_.get(), text);
    if (!q) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    bindRange(q, range);
    q.bind(3, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));

    struct Held {
        std::int64_t id;
        std::vector<std::uint8_t> bytes;
        std::string time;
    };
    std::vector<Held> held;
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) {
        if (reverse) {
            const auto b = q.blob(1);
            held.push_back(
                {q.int64(0), std::vector<std::uint8_t>(b.begin(), b.end()), std::string(q.text(2))});
            continue;
        }
        if (!visit(ArchivedFrame{q.int64(0), q.blob(1), q.text(2)})) return true;
    }
    if (rc != SQLITE_DONE) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (!visit(ArchivedFrame{it->id, it->bytes, it->time})) break;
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
