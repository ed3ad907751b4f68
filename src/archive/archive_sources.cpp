// Imports that take frames from several sources in one transaction (a page of
// the SatNOGS DB telemetry API holds many stations' frames), and what a fetch
// from a server remembers between runs.
#include <sqlite3.h>

#include "archive/archive.h"
#include "archive/sqlite_handle.h"

namespace orlisk {

bool MissionArchive::switchImportSource(ArchiveSourceKind kind, const std::string& sourceName,
                                        std::string& error) {
    if (!importOpen_) {
        error = path_ + ": no import is open";
        return false;
    }
    const std::string_view kindText = kind == ArchiveSourceKind::File ? "file" : "live";
    sql::Statement find(db_, "SELECT id FROM sources WHERE kind = ?1 AND name = ?2");
    if (!find) {
        error = sqliteError("cannot be read");
        rollbackImport();
        return false;
    }
    find.bind(1, kindText);
    find.bind(2, std::string_view(sourceName));
    const int rc = find.step();
    std::int64_t id = 0;
    if (rc == SQLITE_ROW) {
        id = find.int64(0);
    } else if (rc == SQLITE_DONE) {
        sql::Statement insert(db_, "INSERT INTO sources(kind, name) VALUES(?1, ?2)");
        if (insert) {
            insert.bind(1, kindText);
            insert.bind(2, std::string_view(sourceName));
        }
        if (!insert || insert.step() != SQLITE_DONE) {
            error = sqliteError("the source could not be recorded");
            rollbackImport();
            return false;
        }
        id = sqlite3_last_insert_rowid(db_);
    } else {
        error = sqliteError("cannot be read");
        rollbackImport();
        return false;
    }
    // What this import saw of the previous source says nothing about the next.
    seen_.clear();
    sourceId_ = id;
    importKind_ = kind;
    return true;
}

namespace {

// The table comes with the first fetch; archives that never fetched do not have it.
constexpr const char* kFetchStateTable =
    "CREATE TABLE IF NOT EXISTS fetch_state(\n"
    "  satellite INTEGER NOT NULL,\n"
    "  server TEXT NOT NULL,\n"
    "  fetched_to_ms INTEGER NOT NULL,\n"
    "  PRIMARY KEY(satellite, server)) WITHOUT ROWID;";

}  // namespace

std::optional<std::int64_t> MissionArchive::fetchedUpTo(std::int64_t satellite, const std::string& server,
                                                        std::string& error) {
    error.clear();
    sql::Statement exists(db_, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'fetch_state'");
    const int e = exists ? exists.step() : SQLITE_ERROR;
    if (e == SQLITE_DONE) return std::nullopt;
    sql::Statement q(db_, "SELECT fetched_to_ms FROM fetch_state WHERE satellite = ?1 AND server = ?2");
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
        error = path_ + " is open for reading only";
        return false;
    }
    auto failed = [&] {
        error = sqliteError("the fetch state could not be stored");
        rollbackImport();
        return false;
    };
    if (!exec(kFetchStateTable, error)) return failed();
    sql::Statement put(db_,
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
