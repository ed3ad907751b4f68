// The archive file: opening it (and telling what is wrong with a file that
// is no usable archive), its schema, the upgrade of older versions, and the
// statements every import uses.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "archive/archive.h"
#include "archive/archive_internal.h"
#include "decode/decoder.h"
#include "model/record_time.h"

namespace orlisk {

namespace sql {
void ConnectionCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}
}  // namespace sql

std::string valueColumns(std::string_view prefix, std::string_view suffix, std::string_view namePrefix) {
    std::string s;
    for (const FieldLayout& f : kBeaconFields) {
        s += prefix;
        s += '"';
        s += namePrefix;
        s += f.key;
        s += '"';
        s += suffix;
    }
    return s;
}

std::string quoteName(std::string_view key) {
    std::string s = "\"";
    s += key;
    s += '"';
    return s;
}

std::string periodAggregates() {
    return "COUNT(*)" + valueColumns(", MIN(", ")") + valueColumns(", MAX(", ")");
}

std::string periodSqlOf(std::string_view column) {
    // Rounds down for times before 1970 as periodOf does: SQL's % keeps the sign.
    const std::string p = std::to_string(MissionArchive::kSummaryPeriodMs);
    const std::string c(column);
    return "((" + c + " - ((" + c + " % " + p + ") + " + p + ") % " + p + ") / " + p + ")";
}

namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// The current schema. Frames are unique by their bytes; their decoded values
// sit in one column per field key so that queries read like the window's
// captions. time_ms orders and selects; time_text is what the decoder was given.
std::string currentSchema() {
    std::string s =
        "CREATE TABLE frames(\n"
        "  id INTEGER PRIMARY KEY,\n"
        "  bytes BLOB NOT NULL UNIQUE,\n"
        "  time_text TEXT NOT NULL DEFAULT '',\n"
        "  time_ms INTEGER,\n"
        "  receptions INTEGER NOT NULL DEFAULT 1";
    s += valueColumns(",\n  ", " REAL NOT NULL DEFAULT 0");
    s += ");\n"
         "CREATE INDEX frames_by_time ON frames(time_ms);\n"
         "CREATE TABLE sources(\n"
         "  id INTEGER PRIMARY KEY,\n"
         "  kind TEXT NOT NULL CHECK(kind IN ('file', 'live')),\n"
         "  name TEXT NOT NULL,\n"
         "  UNIQUE(kind, name));\n"
         "CREATE TABLE frame_sources(\n"
         "  frame_id INTEGER NOT NULL REFERENCES frames(id),\n"
         "  source_id INTEGER NOT NULL REFERENCES sources(id),\n"
         "  receptions INTEGER NOT NULL,\n"
         "  PRIMARY KEY(frame_id, source_id)) WITHOUT ROWID;\n"
         "CREATE TABLE periods(\n"
         "  period INTEGER PRIMARY KEY,\n"
         "  count INTEGER NOT NULL";
    s += valueColumns(",\n  ", " REAL", "min_");
    s += valueColumns(",\n  ", " REAL", "max_");
    s += ");\n"
         "CREATE VIEW beacons AS SELECT id, time_text AS time, time_ms, receptions";
    s += valueColumns(", ", "");
    s += " FROM frames;\n";
    return s;
}

// Reads what the first 100 bytes of an SQLite file say about its size.
struct HeaderFacts {
    bool sqlite = false;
    bool empty = false;
    std::uint64_t declaredBytes = 0;  // 0 when the header does not vouch for its page count
};

HeaderFacts readHeader(const std::string& path, std::uint64_t fileSize) {
    HeaderFacts h;
    if (fileSize == 0) {
        h.empty = true;
        return h;
    }
    std::ifstream in(path, std::ios::binary);
    char b[100] = {};
    in.read(b, sizeof b);
    if (in.gcount() < 16 || std::string_view(b, 16) != kSqliteMagic) return h;
    h.sqlite = true;
    if (in.gcount() < 100) return h;
    auto u32 = [&b](int at) {
        return (std::uint32_t{static_cast<std::uint8_t>(b[at])} << 24) |
               (std::uint32_t{static_cast<std::uint8_t>(b[at + 1])} << 16) |
               (std::uint32_t{static_cast<std::uint8_t>(b[at + 2])} << 8) |
               std::uint32_t{static_cast<std::uint8_t>(b[at + 3])};
    };
    std::uint32_t pageSize =
        (std::uint32_t{static_cast<std::uint8_t>(b[16])} << 8) | static_cast<std::uint8_t>(b[17]);
    if (pageSize == 1) pageSize = 65536;
    // The page count is valid only when written by the same change as the counter.
    if (u32(24) == u32(92)) h.declaredBytes = std::uint64_t{u32(28)} * pageSize;
    return h;
}

bool fileSizeOf(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// A file whose write bits are all clear is read-only to this program, also
// for root, who may write it anyway.
bool writableFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

// Why no file can be made in the folder of path (a write-ahead log, a new
// archive), in words naming the cause; empty when one can.
std::string folderWriteProblem(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(dir.c_str(), W_OK) == 0) return {};
    return errno == EROFS ? "is on a read-only file system" : "is in a read-only folder";
}

// The file name as an SQLite URI, so that parameters can follow it: every byte
// but the plain ones percent-encoded, so that no name reads as a parameter.
std::string fileUri(const std::string& path, bool immutable) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '.' || c == '_' || c == '-' || c == '~') {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    if (immutable) uri += "?immutable=1";
    return uri;
}

}  // namespace

void decodeArchivedFrame(std::span<const std::uint8_t> ax25, std::string_view timeText, BeaconRecord& out) {
    decodeBeaconInto(ax25, timeText, out);
}

MissionArchive::~MissionArchive() {
    if (importOpen_) rollbackImport();
    st_.reset();  // statements go before their connection
}

std::string MissionArchive::sqliteError(std::string_view what) const {
    std::string m = path_;
    m += ": ";
    m += what;
    m += ": ";
    m += db_.get() != nullptr ? sqlite3_errmsg(db_.get()) : "out of memory";
    return m;
}

bool MissionArchive::exec(const char* sqlText, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_.get(), sqlText, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = path_ + ": " + (msg != nullptr ? msg : sqlite3_errmsg(db_.get()));
    sqlite3_free(msg);
    return false;
}

namespace {

// Two programs making one new archive at the same moment must not both switch
// the empty file to its write-ahead log: SQLite may then answer one of them
// "database is locked", or even "disk I/O error", without waiting. Their
// set-ups take turns on a lock of the folder (flock, which SQLite's own locks
// on the file never meet), held only while a new archive is made. Where the
// folder cannot be locked in time, the set-up goes on as it would without.
class FolderTurn {
public:
    FolderTurn(const std::string& path, int waitMs) {
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        for (int waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += kStepMs) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            ::usleep(kStepMs * 1000);
        }
    }
    ~FolderTurn() {
        if (fd_ >= 0) ::close(fd_);  // the lock goes with it
    }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    static constexpr int kStepMs = 10;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<MissionArchive> MissionArchive::open(const std::string& path, ArchiveAccess access,
                                                     std::string& error) {
    if (path.empty()) {
        error = "no archive file name given";
        return nullptr;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = path + archive_text::kNotRegular;
        return nullptr;
    }
    if (!exists && access == ArchiveAccess::Read) {
        error = path + archive_text::kDoesNotExist;
        return nullptr;
    }
    if (exists && ::access(path.c_str(), R_OK) != 0) {
        error = path + archive_text::kUnreadable + std::strerror(errno);
        return nullptr;
    }
    const std::string folderProblem = folderWriteProblem(path);
    std::uint64_t size = 0;
    HeaderFacts header;
    if (exists) {
        fileSizeOf(path, size);
        header = readHeader(path, size);
        if (!header.empty && !header.sqlite) {
            error = path + archive_text::kNotSqlite;
            return nullptr;
        }
        if (header.empty && access == ArchiveAccess::Read) {
            error = path + archive_text::kEmpty;
            return nullptr;
        }
        // Pages that are neither in the file nor in its write-ahead log are lost.
        std::uint64_t walSize = 0;
        const bool wal = fileSizeOf(path + "-wal", walSize) && walSize > 0;
        if (header.declaredBytes > size && !wal) {
            error = path + archive_text::kTruncated;
            return nullptr;
        }
        if (access == ArchiveAccess::Write && !writableFile(path)) {
            error = path + archive_text::kReadOnly;
            return nullptr;
        }
    }
    // Writing keeps a log beside the archive, so the folder must take new files.
    if (access == ArchiveAccess::Write && !folderProblem.empty()) {
        error = path + " " + folderProblem + archive_text::kNothingImported;
        return nullptr;
    }

    std::optional<FolderTurn> turn;
    if (access == ArchiveAccess::Write && (!exists || header.empty)) turn.emplace(path, kBusyTimeoutMs);

    std::unique_ptr<MissionArchive> a(new MissionArchive());
    a->path_ = path;
    a->writable_ = access == ArchiveAccess::Write;
    // A reader of a file it may write opens it for writing all the same, with
    // queries only: closing the last connection then checkpoints the write-ahead
    // log and removes it, instead of leaving an empty one beside the archive.
    const bool readerMayWrite = !a->writable_ && writableFile(path) && folderProblem.empty();
    // An archive nobody may write here (by its mode, its folder or its mount)
    // is read as it stands, so that no log or index is left beside it; unless
    // a log with content shows a writer at work, whose frames would be missed.
    std::uint64_t walSize = 0;
    const bool immutable =
        !a->writable_ && !readerMayWrite && !(fileSizeOf(path + "-wal", walSize) && walSize > 0);
    const int flags = (a->writable_     ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                       : readerMayWrite ? SQLITE_OPEN_READWRITE
                                        : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open_v2(fileUri(path, immutable).c_str(), &connection, flags, nullptr);
    a->db_.reset(connection);  // closed whatever comes next, also when the open failed
    if (opened != SQLITE_OK) {
        error = a->sqliteError(archive_text::kCannotOpen);
        return nullptr;
    }
    sqlite3_extended_result_codes(a->db_.get(), 1);
    sqlite3_busy_timeout(a->db_.get(), kBusyTimeoutMs);
    if (readerMayWrite && !a->exec("PRAGMA query_only=ON;", error)) return nullptr;
    if (a->writable_ && sqlite3_db_readonly(a->db_.get(), "main") == 1) {
        error = path + archive_text::kReadOnly;
        return nullptr;
    }

    // Only reads until the file is known to be an archive of this program:
    // a foreign or damaged file must stay exactly as it was.
    FileFacts facts;
    if (!a->readFacts(facts, error)) return nullptr;
    if (facts.blank() && !a->writable_) {
        error = path + archive_text::kEmpty;
        return nullptr;
    }
    if (!facts.blank() && !a->usableFacts(facts, error)) return nullptr;
    const std::int64_t version = facts.version;

    if (!facts.blank() && version < kSchemaVersion && !a->writable_) {
        // Upgrade through a writing connection, then read as asked.
        if (!writableFile(path) || !folderProblem.empty()) {
            error = path + " is an archive of an older version (" + std::to_string(version) +
                    ") and read-only: it cannot be upgraded";
            return nullptr;
        }
        a.reset();
        auto upgraded = open(path, ArchiveAccess::Write, error);
        if (!upgraded) return nullptr;
        const int from = upgraded->upgradedFrom();
        upgraded.reset();
        auto reader = open(path, ArchiveAccess::Read, error);
        if (reader) reader->upgradedFrom_ = from;
        return reader;
    }

    if (a->writable_) {
        // Readers never wait for a writer, and a killed import is undone
        // on the next open.
        if (!a->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;", error))
            return nullptr;
        if (facts.blank()) {
            // Another program may be creating the same new archive at this
            // moment: whoever takes the write lock first creates the schema,
            // the other waits for it (the busy timeout) and then finds an
            // archive, as if it had come later.
            if (!a->exec("BEGIN IMMEDIATE;", error)) return nullptr;
            if (!a->readFacts(facts, error)) {
                a->exec("ROLLBACK;", error);
                return nullptr;
            }
            if (facts.blank()) {
                const std::string create =
                    "PRAGMA application_id=" + std::to_string(kApplicationId) + ";\n" + currentSchema() +
                    "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";\nCOMMIT;";
                if (!a->exec(create.c_str(), error)) {
                    std::string ignored;
                    a->exec("ROLLBACK;", ignored);
                    return nullptr;
                }
            } else {
                std::string ignored;
                a->exec("ROLLBACK;", ignored);
                if (!a->usableFacts(facts, error)) return nullptr;
                if (facts.version < kSchemaVersion && !a->upgrade(static_cast<int>(facts.version), error))
                    return nullptr;
            }
        } else if (version < kSchemaVersion) {
            if (!a->upgrade(static_cast<int>(version), error)) return nullptr;
        }
    }
    if (!a->prepareStatements(error)) return nullptr;
    return a;
}

bool MissionArchive::readFacts(FileFacts& facts, std::string& error) {
    sql::Statement q(db_.get(),
                     "SELECT (SELECT application_id FROM pragma_application_id), "
                     "(SELECT user_version FROM pragma_user_version), "
                     "(SELECT COUNT(*) FROM sqlite_schema)");
    if (!q || q.step() != SQLITE_ROW) {
        // Only a file SQLite finds broken is called damaged; anything else
        // (a lock, a log it may not read) is named as SQLite names it.
        const int code = sqlite3_errcode(db_.get()) & 0xff;
        error = path_ +
                (code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? archive_text::kDamaged
                                                                 : archive_text::kUnreadable) +
                sqlite3_errmsg(db_.get());
        return false;
    }
    facts.appId = q.int64(0);
    facts.version = q.int64(1);
    facts.objects = q.int64(2);
    return true;
}

bool MissionArchive::usableFacts(const FileFacts& facts, std::string& error) {
    if (facts.appId != kApplicationId) {
        error = path_ + archive_text::kForeign;
        return false;
    }
    if (facts.version < 1 || facts.version > kSchemaVersion) {
        error = path_ + (facts.version > kSchemaVersion
                             ? " was written by a newer version of this program (archive version " +
                                   std::to_string(facts.version) + "); this version reads up to version " +
                                   std::to_string(kSchemaVersion)
                             : " is not a usable Orlisk archive (archive version " +
                                   std::to_string(facts.version) + ")");
        return false;
    }
    return checkObjects(static_cast<int>(facts.version), error);
}

// Every query of this program names these objects: a file that makes one of
// them something else (a view of its own, which may never end, in place of
// the frames) would stop the program inside SQLite. Objects a user added
// for queries of their own (views, indexes of other names) stay allowed;
// triggers are not, as they run inside this program's writes.
bool MissionArchive::checkObjects(int version, std::string& error) {
    struct Expected {
        const char* name;
        const char* type;
        bool needed;
    };
    const bool v2 = version >= 2;
    const Expected expected[] = {
        {"frames", "table", true},          {"sources", "table", v2},        {"frame_sources", "table", v2},
        {"periods", "table", v2},           {"fetch_state", "table", false}, {"beacons", "view", false},
        {"frames_by_time", "index", false},
    };
    sql::Statement q(db_.get(), "SELECT type, name FROM sqlite_schema WHERE type = 'trigger' OR name = ?1");
    if (!q) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    for (const Expected& e : expected) {
        q.reset();
        q.bind(1, std::string_view(e.name));
        bool found = false;
        int rc = SQLITE_ROW;
        while ((rc = q.step()) == SQLITE_ROW) {
            const std::string_view type = q.text(0);
            const std::string name(q.text(1));
            if (type == "trigger") {
                error = path_ + archive_text::kNotUsable + "it holds a trigger ('" + name +
                        "'), which this program never makes";
                return false;
            }
            found = true;
            if (type != e.type) {
                error = path_ + archive_text::kNotUsable + "its '" + name + "' is a " + std::string(type) +
                        " where this program keeps a " + e.type;
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            error = sqliteError(archive_text::kCannotRead);
            return false;
        }
        if (e.needed && !found) {
            error = path_ + archive_text::kNotUsable + "it has no '" + e.name + "' " + e.type;
            return false;
        }
    }
    return true;
}

bool MissionArchive::upgrade(int from, std::string& error) {
    // Version 1 kept the frames, their first time and reception count. The
    // decoded values, the time as an instant and the sources came with 2.
    if (!exec("BEGIN IMMEDIATE;", error)) return false;
    auto fail = [this](std::string& err) {
        std::string ignored;
        exec("ROLLBACK;", ignored);
        err = path_ + " could not be upgraded from archive version 1: " + err;
        return false;
    };
    if (!exec("ALTER TABLE frames RENAME TO frames_v1;", error)) return fail(error);
    if (!exec(currentSchema().c_str(), error)) return fail(error);
    {
        sql::Statement read(db_.get(), "SELECT id, bytes, first_time, receptions FROM frames_v1 ORDER BY id");
        std::string insertText = "INSERT INTO frames(id, bytes, time_text, time_ms, receptions" +
                                 valueColumns(", ", "") + ") VALUES(?1, ?2, ?3, ?4, ?5";
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i) insertText += ", ?" + std::to_string(6 + i);
        insertText += ")";
        sql::Statement insert(db_.get(), insertText);
        if (!read || !insert) {
            error = sqlite3_errmsg(db_.get());
            return fail(error);
        }
        BeaconRecord rec;
        int rc = SQLITE_ROW;
        while ((rc = read.step()) == SQLITE_ROW) {
            const std::string_view time = first19(read.text(2));
            decodeArchivedFrame(read.blob(1), time, rec);
            insert.reset();
            insert.bind(1, read.int64(0));
            insert.bind(2, read.blob(1));
            insert.bind(3, time);
            if (const auto ms = parseRecordTime(time)) insert.bind(4, *ms);
            insert.bind(5, std::max<std::int64_t>(1, read.int64(3)));
            for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
                insert.bind(static_cast<int>(6 + i), rec.values[i]);
            if (insert.step() != SQLITE_DONE) break;
        }
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db_.get());
            return fail(error);
        }
    }
    const std::string periods = "INSERT INTO periods SELECT " + periodSqlOf("time_ms") + " AS p, " +
                                periodAggregates() + " FROM frames WHERE time_ms IS NOT NULL GROUP BY p;";
    if (!exec(periods.c_str(), error)) return fail(error);
    const std::string finish =
        "DROP TABLE frames_v1;\nPRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!exec(finish.c_str(), error)) return fail(error);
    if (!exec("COMMIT;", error)) return fail(error);
    upgradedFrom_ = from;
    return true;
}

bool MissionArchive::prepareStatements(std::string& error) {
    st_ = std::make_unique<Statements>();
    if (!writable_) return true;
    Statements& s = *st_;
    std::string insertText = "INSERT INTO frames(bytes, time_text, time_ms, receptions" +
                             valueColumns(", ", "") + ") VALUES(?1, ?2, ?3, 1";
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) insertText += ", ?" + std::to_string(4 + i);
    insertText += ")";
    std::string mergeText = "INSERT INTO periods VALUES(?1, ?2";
    for (std::size_t i = 0; i < 2 * kBeaconFields.size(); ++i) mergeText += ", ?" + std::to_string(3 + i);
    mergeText += ") ON CONFLICT(period) DO UPDATE SET count = count + excluded.count";
    for (const char* m : {"min_", "max_"})
        for (const FieldLayout& f : kBeaconFields) {
            const std::string c = quoteName(std::string(m) + std::string(f.key));
            mergeText += ", " + c + " = " + (m[1] == 'i' ? "MIN(" : "MAX(") + c + ", excluded." + c + ")";
        }
    const bool ok =
        s.findFrame.prepare(db_.get(), "SELECT id, time_ms FROM frames WHERE bytes = ?1") == SQLITE_OK &&
        s.insertFrame.prepare(db_.get(), insertText) == SQLITE_OK &&
        s.setTime.prepare(db_.get(), "UPDATE frames SET time_text = ?2, time_ms = ?3 WHERE id = ?1") ==
            SQLITE_OK &&
        s.bumpReceptions.prepare(db_.get(), "UPDATE frames SET receptions = receptions + 1 WHERE id = ?1") ==
            SQLITE_OK &&
        s.findFrameSource.prepare(
            db_.get(), "SELECT receptions FROM frame_sources WHERE frame_id = ?1 AND source_id = ?2") ==
            SQLITE_OK &&
        s.putFrameSource.prepare(
            db_.get(),
            "INSERT INTO frame_sources(frame_id, source_id, receptions) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(frame_id, source_id) DO UPDATE SET receptions = excluded.receptions") == SQLITE_OK &&
        s.findSource.prepare(db_.get(), "SELECT id FROM sources WHERE kind = ?1 AND name = ?2") ==
            SQLITE_OK &&
        s.insertSource.prepare(db_.get(), "INSERT INTO sources(kind, name) VALUES(?1, ?2)") == SQLITE_OK &&
        s.mergePeriod.prepare(db_.get(), mergeText) == SQLITE_OK &&
        s.clearPeriod.prepare(db_.get(), "DELETE FROM periods WHERE period = ?1") == SQLITE_OK &&
        s.recountPeriod.prepare(db_.get(), "INSERT INTO periods SELECT ?1, " + periodAggregates() +
                                               " FROM frames WHERE time_ms >= ?2 AND time_ms < ?3") ==
            SQLITE_OK;
    if (!ok) {
        error = path_ + archive_text::kNotUsable + sqlite3_errmsg(db_.get());
        return false;
    }
    return true;
}
}  // namespace orlisk
