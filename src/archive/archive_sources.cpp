// What a fetch from a server remembers between runs: per satellite and
// server, up to when every frame is in the archive.
#include <sqlite3.h>

#include "archive/archive.h"
#include "archive/archive_internal.h"
#include "archive/sqlite_handle.h"

namespace orlisk {

namespace {

// The table comes with the first fetch; archives that never fetched do not have it.
constexpr const char* kFetchStateTable =
    "CREATE TABLE IF NOT EXISTS fetch_state(\n"
    "  satellite INTEGER NOT NULL,\n"
    "  server TEXT NOT NULL,\n"
    "  fetched_to_ms INTEGER NOT NULL,\n"
    "  PRIMARY KEY(satellite, server)) WITHOUT ROWID;";

}  // namespace

// Returns how far fetches of this satellite from this server have reached, in milliseconds. A
// nullopt with an empty error means nothing was ever fetched (no table, or no row). A nullopt with
// an error set means SQLite could not read the archive.
std::optional<std::int64_t> MissionArchive::fetchedUpTo(std::int64_t satellite, const std::string& server,
                                                        std::string& error) {
    error.clear();
    sql::Statement exists(db_.get(),
                          "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'fetch_state'");
    const int e = exists ? exists.step() : SQLITE_ERROR;
    // No fetch_state table is not an error: the table first appears when setFetchedUpTo stores a
    // value.
    if (e == SQLITE_DONE) return std::nullopt;
    sql::Statement q(db_.get(), "SELECT fetched_to_ms FROM fetch_state WHERE satellite = ?1 AND server = ?2");
    // A failed query on the schema also lands here, because e is then SQLITE_ERROR rather than a
    // row.
    if (e != SQLITE_ROW || !q) {
        error = sqliteError("cannot be read");
        return std::nullopt;
    }
    q.bind(1, satellite);
    q.bind(2, std::string_view(server));
    const int rc = q.step();
    if (rc == SQLITE_ROW) return q.int64(0);
    if (rc != SQLITE_DONE) error = sqliteError("cannot be read");
    return std::nullopt;
}

bool MissionArchive::setFetchedUpTo(std::int64_t satellite, const std::string& server, std::int64_t ms,
                                    std::string& error) {
    if (!writable_) {
        error = path_ + archive_text::kReadingOnly;
        return false;
    }
    // Every failure also calls rollbackImport, so the stored fetch state and the import it belongs
    // to fail together.
    auto failed = [&] {
        error = sqliteError("the fetch state could not be stored");
        rollbackImport();
        return false;
    };
    // IF NOT EXISTS makes this a no-op once the first fetch has created the table.
    if (!exec(kFetchStateTable, error)) return failed();
    // MAX keeps the mark from moving back. If 5000 is stored, a later 3000 leaves 5000, and 8000
    // replaces it.
    sql::Statement put(db_.get(),
                       "INSERT INTO fetch_state(satellite, server, fetched_to_ms) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(satellite, server) DO UPDATE SET "
                       "fetched_to_ms = MAX(fetched_to_ms, excluded.fetched_to_ms)");
    if (!put) return failed();
    put.bind(1, satellite);
    put.bind(2, std::string_view(server));
    put.bind(3, ms);
    if (put.step() != SQLITE_DONE) return failed();
    return true;
}

}  // namespace orlisk
