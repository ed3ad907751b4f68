/*
 * Stores beacon frames in an SQLite database. Each distinct frame is kept once, with its decoded
 * values in one column per field, the time it was first heard and its reception counts per source,
 * beside a table of per-period minima and maxima. open checks the file before SQLite touches it,
 * refuses foreign, damaged or newer files, upgrades an older archive through a writing connection
 * and creates the schema in a blank file. A writer then runs beginImport, any number of addFrame
 * calls and commitImport or rollbackImport, all inside one transaction. The readers count, list
 * and chart frames, taking the chart's wide zooms from the period table.
 */
#include "archive/archive.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include "archive/sqlite_handle.h"
#include "decode/decoder.h"
#include "model/record_time.h"

namespace orlisk {

namespace {

// The 16 bytes include the closing zero byte, which the explicit length keeps, and are compared
// with the first 16 bytes of the file.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// Column list of the decoded values, from the compiled-in field table only.
// Each column name is namePrefix plus a field key, quoted.
std::string valueColumns(std::string_view prefix, std::string_view suffix, std::string_view namePrefix = {}) {
    std::string s;
    // Keys come only from the compiled-in table. With prefix ", ", empty suffix, namePrefix "min_"
    // and keys k1 and k2, the result is , "min_k1", "min_k2".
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

// The current schema. Frames are unique by their bytes; their decoded values
// sit in one column per field key so that queries read like the window's
// captions. time_ms orders and selects; time_text is what the decoder was given.
std::string currentSchema() {
    // The same text creates a blank archive in open and the new tables in upgrade. time_ms may be
    // NULL, for a frame whose time text does not read as a time.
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
    // The min_ and max_ columns follow the count in field-table order, which periodAggregates and
    // the merge statement rely on when they fill the table by position.
    s += valueColumns(",\n  ", " REAL", "min_");
    s += valueColumns(",\n  ", " REAL", "max_");
    s += ");\n"
         "CREATE VIEW beacons AS SELECT id, time_text AS time, time_ms, receptions";
    s += valueColumns(", ", "");
    s += " FROM frames;\n";
    return s;
}

// Wraps a key or a prefixed key in double quotes so that it is used as an SQL identifier.
std::string quoteName(std::string_view key) {
    std::string s = "\"";
    s += key;
    s += '"';
    return s;
}

// Reads what the first 100 bytes of an SQLite file say about its size.
struct HeaderFacts {
    // True when the file starts with the 16-byte SQLite magic.
    bool sqlite = false;
    // A zero-byte file: open takes it as a new archive for writing and refuses it for reading.
    bool empty = false;
    std::uint64_t declaredBytes = 0;  // 0 when the header does not vouch for its page count
};

// Reads at most the first 100 bytes. Fewer than 16 bytes or a wrong magic leave sqlite false, and
// fewer than 100 leave declaredBytes 0.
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
    // A big-endian 32-bit field at the given offset of the header.
    auto u32 = [&b](int at) {
        return (std::uint32_t{static_cast<std::uint8_t>(b[at])} << 24) |
               (std::uint32_t{static_cast<std::uint8_t>(b[at + 1])} << 16) |
               (std::uint32_t{static_cast<std::uint8_t>(b[at + 2])} << 8) |
               std::uint32_t{static_cast<std::uint8_t>(b[at + 3])};
    };
    // The page size is the big-endian 16-bit field at offsets 16 and 17, as the SQLite file format
    // lays it out.
    std::uint32_t pageSize =
        (std::uint32_t{static_cast<std::uint8_t>(b[16])} << 8) | static_cast<std::uint8_t>(b[17]);
    // In the SQLite file format the value 1 stands for 65536, which does not fit in 16 bits.
    if (pageSize == 1) pageSize = 65536;
    // The page count is valid only when written by the same change as the counter.
    if (u32(24) == u32(92)) h.declaredBytes = std::uint64_t{u32(28)} * pageSize;
    // declaredBytes is the page count at offset 28 times the page size. For example, 10 pages of
    // 4096 bytes give 40960, which open compares with the real file size.
    return h;
}

// On a failed stat it returns false and leaves size as it was.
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
    // After the mode bits, access asks the system whether this user may write, which also fails on
    // a read-only mount.
    return ::access(path.c_str(), W_OK) == 0;
}

// Why no file can be made in the folder of path (a write-ahead log, a new
// archive), in words naming the cause; empty when one can.
std::string folderWriteProblem(const std::string& path) {
    // The folder is everything before the last slash: "/a" gives "/", and a name without a slash
    // gives the current folder ".".
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(dir.c_str(), W_OK) == 0) return {};
    // errno is still the one set by the failed access call.
    return errno == EROFS ? "is on a read-only file system" : "is in a read-only folder";
}

// The file name as an SQLite URI, so that parameters can follow it: every byte
// but the plain ones percent-encoded, so that no name reads as a parameter.
std::string fileUri(const std::string& path, bool immutable) {
    // For example, "/a b/x.db" becomes "file:/a%20b/x.db". A '?', '#' or '%' in a name is encoded
    // as well, so the only parameter is the one added below.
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
    // With immutable=1 SQLite treats the file as unchanging and takes no locks and writes no
    // journal beside it.
    if (immutable) uri += "?immutable=1";
    return uri;
}

// Texts of 19 characters or fewer pass unchanged. Both upgrade and addFrame store and parse only
// this part of a time text.
std::string_view first19(std::string_view t) {
    return t.substr(0, std::min<std::size_t>(t.size(), 19));
}

}  // namespace

// These are created for every connection but prepared only for a writer, then reset and rebound
// for each use across imports.
struct MissionArchive::Statements {
    sql::Statement findFrame, insertFrame, setTime, bumpReceptions, findFrameSource, putFrameSource;
    sql::Statement findSource, insertSource;
    sql::Statement mergePeriod, clearPeriod, recountPeriod;
};

namespace {

// The two texts match the CHECK on sources.kind.
std::string_view sourceKindText(ArchiveSourceKind kind) {
    return kind == ArchiveSourceKind::File ? "file" : "live";
}

// Floor division by the period length P. For ms = -1: -1 / P is 0 and -1 % P is negative, so the
// result is -1. For ms = P the result is 1.
std::int64_t periodOf(std::int64_t ms) {
    constexpr std::int64_t p = MissionArchive::kSummaryPeriodMs;
    return ms / p - (ms % p < 0 ? 1 : 0);
}

// Count, minima and maxima of the frames of one period, as the periods table holds them.
std::string periodAggregates() {
    // The order of count, then all minima, then all maxima matches the periods table, so the
    // result can be inserted positionally.
    return "COUNT(*)" + valueColumns(", MIN(", ")") + valueColumns(", MAX(", ")");
}

}  // namespace

// Every decode in the archive goes through here: the upgrade, addFrame when no decoded record is
// given, and loadArchiveRange.
void decodeArchivedFrame(std::span<const std::uint8_t> ax25, std::string_view timeText, BeaconRecord& out) {
    decodeBeaconInto(ax25, timeText, out);
}

MissionArchive::~MissionArchive() {
    if (importOpen_) rollbackImport();
    st_.reset();  // statements go before their connection
    sqlite3_close_v2(db_);
}

// Messages read "path: what: SQLite message". A null handle is reported as out of memory.
std::string MissionArchive::sqliteError(std::string_view what) const {
    std::string m = path_;
    m += ": ";
    m += what;
    m += ": ";
    m += db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    return m;
}

// sqlite3_exec may run several statements. Its own message is preferred, and it is freed
// afterwards.
bool MissionArchive::exec(const char* sqlText, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sqlText, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = path_ + ": " + (msg != nullptr ? msg : sqlite3_errmsg(db_));
    sqlite3_free(msg);
    return false;
}

std::unique_ptr<MissionArchive> MissionArchive::open(const std::string& path, ArchiveAccess access,
                                                     std::string& error) {
    // All checks before sqlite3_open_v2 look at the file without SQLite, so a refused file is
    // never opened or changed.
    if (path.empty()) {
        error = "no archive file name given";
        return nullptr;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return nullptr;
    }
    // Reading never creates a file. Only a writer may start from a missing path.
    if (!exists && access == ArchiveAccess::Read) {
        error = path + " does not exist";
        return nullptr;
    }
    if (exists && ::access(path.c_str(), R_OK) != 0) {
        error = path + " cannot be read: " + std::strerror(errno);
        return nullptr;
    }
    // The folder is checked once. The result decides writing, a reader's write access and whether
    // an upgrade is possible.
    const std::string folderProblem = folderWriteProblem(path);
    std::uint64_t size = 0;
    HeaderFacts header;
    if (exists) {
        fileSizeOf(path, size);
        header = readHeader(path, size);
        // An empty file is let through only for writing, where it becomes a blank archive.
        if (!header.empty && !header.sqlite) {
            error = path + " is not an Orlisk archive: it is not an SQLite database";
            return nullptr;
        }
        if (header.empty && access == ArchiveAccess::Read) {
            error = path + " is empty: it holds no archive";
            return nullptr;
        }
        // Pages that are neither in the file nor in its write-ahead log are lost.
        std::uint64_t walSize = 0;
        // A non-empty write-ahead log may hold the pages the main file lacks, so truncation is
        // judged only without one.
        const bool wal = fileSizeOf(path + "-wal", walSize) && walSize > 0;
        // For example, a header declaring 40960 bytes on a file of 8192 bytes with no log is
        // refused as truncated.
        if (header.declaredBytes > size && !wal) {
            error = path + " is damaged: the file is shorter than its header says (truncated)";
            return nullptr;
        }
        if (access == ArchiveAccess::Write && !writableFile(path)) {
            error = path + " is read-only: nothing can be imported into it";
            return nullptr;
        }
    }
    // Writing keeps a log beside the archive, so the folder must take new files.
    if (access == ArchiveAccess::Write && !folderProblem.empty()) {
        error = path + " " + folderProblem + ": nothing can be imported into it";
        return nullptr;
    }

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
    // The file is immutable only for a plain reader: no write access of its own and no log with
    // content beside it.
    const bool immutable =
        !a->writable_ && !readerMayWrite && !(fileSizeOf(path + "-wal", walSize) && walSize > 0);
    // A writer may create the file, a reader that may write opens read-write without creating, and
    // any other opens read-only. The URI flag lets fileUri's parameter take effect.
    const int flags = (a->writable_     ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                       : readerMayWrite ? SQLITE_OPEN_READWRITE
                                        : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    // SQLite usually sets the handle even on failure. The destructor of a closes it when a is
    // dropped on return.
    if (sqlite3_open_v2(fileUri(path, immutable).c_str(), &a->db_, flags, nullptr) != SQLITE_OK) {
        error = a->sqliteError("cannot be opened");
        return nullptr;
    }
    // With extended result codes on, each comparison with a primary code below masks the code with
    // 0xff first.
    sqlite3_extended_result_codes(a->db_, 1);
    sqlite3_busy_timeout(a->db_, kBusyTimeoutMs);
    // query_only keeps the read-write connection from changing anything.
    if (readerMayWrite && !a->exec("PRAGMA query_only=ON;", error)) return nullptr;
    // sqlite3_db_readonly gives 1 when SQLite opened the file read-only despite the read-write
    // flags.
    if (a->writable_ && sqlite3_db_readonly(a->db_, "main") == 1) {
        error = path + " is read-only: nothing can be imported into it";
        return nullptr;
    }

    // Only reads until the file is known to be an archive of this program:
    // a foreign or damaged file must stay exactly as it was.
    std::int64_t appId = 0, version = 0, objects = 0;
    {
        // One row with the application id, the user version and the number of schema objects, read
        // without writing anything.
        sql::Statement q(a->db_,
                         "SELECT (SELECT application_id FROM pragma_application_id), "
                         "(SELECT user_version FROM pragma_user_version), "
                         "(SELECT COUNT(*) FROM sqlite_schema)");
        // A failed prepare or step both end here. The masked code separates a file SQLite finds
        // corrupt from other failures.
        if (!q || q.step() != SQLITE_ROW) {
            // Only a file SQLite finds broken is called damaged; anything else
            // (a lock, a log it may not read) is named as SQLite names it.
            const int code = sqlite3_errcode(a->db_) & 0xff;
            error =
                path +
                (code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? " is damaged or not an Orlisk archive: "
                                                                 : " cannot be read: ") +
                sqlite3_errmsg(a->db_);
            return nullptr;
        }
        appId = q.int64(0);
        version = q.int64(1);
        objects = q.int64(2);
    }
    // A new file or an empty one has no id, version 0 and no objects. Only a writer goes on with
    // it.
    const bool blank = appId == 0 && version == 0 && objects == 0;
    if (blank && !a->writable_) {
        error = path + " is empty: it holds no archive";
        return nullptr;
    }
    if (!blank && appId != kApplicationId) {
        error = path + " is not an Orlisk archive: it is an SQLite database of another program";
        return nullptr;
    }
    if (!blank && (version < 1 || version > kSchemaVersion)) {
        error = path +
                (version > kSchemaVersion
                     ? " was written by a newer version of this program (archive version " +
                           std::to_string(version) + "); this version reads up to version " +
                           std::to_string(kSchemaVersion)
                     : " is not a usable Orlisk archive (archive version " + std::to_string(version) + ")");
        return nullptr;
    }

    // A reader cannot upgrade, so a writing connection does the upgrade and a new reader is opened
    // afterwards.
    if (!blank && version < kSchemaVersion && !a->writable_) {
        // Upgrade through a writing connection, then read as asked.
        if (!writableFile(path) || !folderProblem.empty()) {
            error = path + " is an archive of an older version (" + std::to_string(version) +
                    ") and read-only: it cannot be upgraded";
            return nullptr;
        }
        // This read connection is closed before the writing one opens the same file.
        a.reset();
        // The writing open upgrades at the branch further down and comes back at the current
        // version, so this recursion runs once.
        auto upgraded = open(path, ArchiveAccess::Write, error);
        if (!upgraded) return nullptr;
        const int from = upgraded->upgradedFrom();
        // The writer is closed before reading, and its version of origin is carried over to the
        // reader.
        upgraded.reset();
        auto reader = open(path, ArchiveAccess::Read, error);
        if (reader) reader->upgradedFrom_ = from;
        return reader;
    }

    // WAL mode lets readers go on while a writer works, and it undoes a killed import on the next
    // open. A negative cache_size is a size in KiB, here 65536 KiB.
    if (a->writable_) {
        // Readers never wait for a writer, and a killed import is undone
        // on the next open.
        if (!a->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;", error))
            return nullptr;
        if (blank) {
            // Id, schema and version go in one immediate transaction. A creation cut short leaves
            // a blank file, which the next writing open creates again.
            std::string create = "BEGIN IMMEDIATE;\nPRAGMA application_id=" + std::to_string(kApplicationId) +
                                 ";\n" + currentSchema() +
                                 "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";\nCOMMIT;";
            if (!a->exec(create.c_str(), error)) {
                a->exec("ROLLBACK;", error);
                return nullptr;
            }
        } else if (version < kSchemaVersion) {
            if (!a->upgrade(static_cast<int>(version), error)) return nullptr;
        }
    }
    // A reader also gets an empty Statements object, so st_ is set on every connection this
    // function returns.
    if (!a->prepareStatements(error)) return nullptr;
    return a;
}

bool MissionArchive::upgrade(int from, std::string& error) {
    // Version 1 kept the frames, their first time and reception count. The
    // decoded values, the time as an instant and the sources came with 2.
    if (!exec("BEGIN IMMEDIATE;", error)) return false;
    // Rolling back also undoes the rename, so a failed upgrade leaves the version-1 table as it
    // was.
    auto fail = [this](std::string& err) {
        std::string ignored;
        exec("ROLLBACK;", ignored);
        err = path_ + " could not be upgraded from archive version 1: " + err;
        return false;
    };
    // The rename keeps the old rows while currentSchema creates a new frames table under the same
    // name.
    if (!exec("ALTER TABLE frames RENAME TO frames_v1;", error)) return fail(error);
    if (!exec(currentSchema().c_str(), error)) return fail(error);
    {
        // first_time and receptions are the version-1 columns that carry over into time_text and
        // receptions.
        sql::Statement read(db_, "SELECT id, bytes, first_time, receptions FROM frames_v1 ORDER BY id");
        std::string insertText = "INSERT INTO frames(id, bytes, time_text, time_ms, receptions" +
                                 valueColumns(", ", "") + ") VALUES(?1, ?2, ?3, ?4, ?5";
        // The value parameters start at ?6 and follow the field-table order used by valueColumns.
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i) insertText += ", ?" + std::to_string(6 + i);
        insertText += ")";
        sql::Statement insert(db_, insertText);
        if (!read || !insert) {
            error = sqlite3_errmsg(db_);
            return fail(error);
        }
        BeaconRecord rec;
        int rc = SQLITE_ROW;
        while ((rc = read.step()) == SQLITE_ROW) {
            // The old time text is clipped to 19 characters, as addFrame clips new ones.
            const std::string_view time = first19(read.text(2));
            decodeArchivedFrame(read.blob(1), time, rec);
            insert.reset();
            insert.bind(1, read.int64(0));
            insert.bind(2, read.blob(1));
            insert.bind(3, time);
            if (const auto ms = parseRecordTime(time)) insert.bind(4, *ms);
            // A stored count below 1 becomes 1. For example, 0 or -3 is stored as 1.
            insert.bind(5, std::max<std::int64_t>(1, read.int64(3)));
            for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
                insert.bind(static_cast<int>(6 + i), rec.values[i]);
            // A failed insert leaves the loop with rc still SQLITE_ROW, which the check below
            // reports as a failure.
            if (insert.step() != SQLITE_DONE) break;
        }
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            return fail(error);
        }
    }
    const std::string period = std::to_string(kSummaryPeriodMs);
    // This is SQL's form of periodOf's floor. For time_ms = -1: (-1 % P + P) % P is P - 1, so (-1
    // - (P - 1)) / P gives -1.
    const std::string periods = "INSERT INTO periods SELECT (time_ms - ((time_ms % " + period + ") + " +
                                period + ") % " + period + ") / " + period + " AS p, " + periodAggregates() +
                                " FROM frames WHERE time_ms IS NOT NULL GROUP BY p;";
    if (!exec(periods.c_str(), error)) return fail(error);
    // The old table goes and the version changes in the same transaction as the copied rows.
    const std::string finish =
        "DROP TABLE frames_v1;\nPRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!exec(finish.c_str(), error)) return fail(error);
    if (!exec("COMMIT;", error)) return fail(error);
    upgradedFrom_ = from;
    return true;
}

bool MissionArchive::prepareStatements(std::string& error) {
    // The statements are prepared only for a writer. A reader keeps them empty.
    st_ = std::make_unique<Statements>();
    if (!writable_) return true;
    Statements& s = *st_;
    // A new frame always starts with one reception. The field values are bound from ?4 on.
    std::string insertText = "INSERT INTO frames(bytes, time_text, time_ms, receptions" +
                             valueColumns(", ", "") + ") VALUES(?1, ?2, ?3, 1";
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) insertText += ", ?" + std::to_string(4 + i);
    insertText += ")";
    // The parameters are ?1 for the period, ?2 for the count, then every minimum, then every
    // maximum, in the order storePeriods binds them.
    std::string mergeText = "INSERT INTO periods VALUES(?1, ?2";
    for (std::size_t i = 0; i < 2 * kBeaconFields.size(); ++i) mergeText += ", ?" + std::to_string(3 + i);
    // On an existing period the counts add up and each minimum and maximum widens to cover both
    // the stored and the new values.
    mergeText += ") ON CONFLICT(period) DO UPDATE SET count = count + excluded.count";
    for (const char* m : {"min_", "max_"})
        for (const FieldLayout& f : kBeaconFields) {
            const std::string c = quoteName(std::string(m) + std::string(f.key));
            // The second letter tells "min_" from "max_".
            mergeText += ", " + c + " = " + (m[1] == 'i' ? "MIN(" : "MAX(") + c + ", excluded." + c + ")";
        }
    // The chain stops at the first statement that fails to prepare, and the error then carries
    // SQLite's message for it.
    const bool ok =
        s.findFrame.prepare(db_, "SELECT id, time_ms FROM frames WHERE bytes = ?1") == SQLITE_OK &&
        s.insertFrame.prepare(db_, insertText) == SQLITE_OK &&
        s.setTime.prepare(db_, "UPDATE frames SET time_text = ?2, time_ms = ?3 WHERE id = ?1") == SQLITE_OK &&
        s.bumpReceptions.prepare(db_, "UPDATE frames SET receptions = receptions + 1 WHERE id = ?1") ==
            SQLITE_OK &&
        s.findFrameSource.prepare(
            db_, "SELECT receptions FROM frame_sources WHERE frame_id = ?1 AND source_id = ?2") ==
            SQLITE_OK &&
        s.putFrameSource.prepare(
            db_,
            "INSERT INTO frame_sources(frame_id, source_id, receptions) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(frame_id, source_id) DO UPDATE SET receptions = excluded.receptions") == SQLITE_OK &&
        s.findSource.prepare(db_, "SELECT id FROM sources WHERE kind = ?1 AND name = ?2") == SQLITE_OK &&
        s.insertSource.prepare(db_, "INSERT INTO sources(kind, name) VALUES(?1, ?2)") == SQLITE_OK &&
        s.mergePeriod.prepare(db_, mergeText) == SQLITE_OK &&
        s.clearPeriod.prepare(db_, "DELETE FROM periods WHERE period = ?1") == SQLITE_OK &&
        s.recountPeriod.prepare(db_, "INSERT INTO periods SELECT ?1, " + periodAggregates() +
                                         " FROM frames WHERE time_ms >= ?2 AND time_ms < ?3") == SQLITE_OK;
    if (!ok) {
        error = path_ + " is not a usable Orlisk archive: " + sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool MissionArchive::beginImport(ArchiveSourceKind kind, const std::string& sourceName, std::string& error) {
    if (!writable_) {
        error = path_ + " is open for reading only";
        return false;
    }
    // An import still open is dropped, not saved.
    if (importOpen_) rollbackImport();
    counts_ = {};
    seen_.clear();
    newInPeriod_.clear();
    recountPeriods_.clear();
    importKind_ = kind;
    // busy_ is true only when BEGIN failed because another connection holds the write lock.
    busy_ = false;
    // BEGIN IMMEDIATE takes the write lock at once, so a busy archive shows here, after the busy
    // timeout, and not at the first frame.
    if (!exec("BEGIN IMMEDIATE;", error)) {
        busy_ = (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY;
        return false;
    }
    importOpen_ = true;
    Statements& s = *st_;
    s.findSource.reset();
    s.findSource.bind(1, sourceKindText(kind));
    s.findSource.bind(2, std::string_view(sourceName));
    const int rc = s.findSource.step();
    // 0 means the source is not yet in the table. recordSource inserts it at the first frame.
    sourceId_ = rc == SQLITE_ROW ? s.findSource.int64(0) : 0;
    // The reset ends the lookup so that no statement is left mid-read.
    s.findSource.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error = sqliteError("cannot be read");
        rollbackImport();
        return false;
    }
    // A new source is recorded with its first frame: a file that gives none
    // (this program's own export, an empty log) leaves no trace.
    sourceName_ = sourceName;
    return true;
}

// This inserts the source at most once per import. Once sourceId_ is set, it returns at once.
bool MissionArchive::recordSource(std::string& error) {
    if (sourceId_ != 0) return true;
    Statements& s = *st_;
    s.insertSource.reset();
    s.insertSource.bind(1, sourceKindText(importKind_));
    s.insertSource.bind(2, std::string_view(sourceName_));
    const bool ok = s.insertSource.step() == SQLITE_DONE;
    s.insertSource.reset();
    if (!ok) {
        error = sqliteError("the source could not be recorded");
        rollbackImport();
        return false;
    }
    // The new row id becomes the source id for every frame_sources row of this import.
    sourceId_ = sqlite3_last_insert_rowid(db_);
    return true;
}

bool MissionArchive::addFrame(std::span<const std::uint8_t> ax25, std::string_view timeText,
                              const BeaconRecord* decoded, std::string& error) {
    if (!importOpen_) {
        error = path_ + ": no import is open";
        return false;
    }
    // The source row is written only when a frame arrives. A failure after this point rolls back
    // the whole import.
    if (!recordSource(error)) return false;
    Statements& s = *st_;
    const std::string_view time = first19(timeText);
    const std::optional<std::int64_t> ms = parseRecordTime(time);
    // Every SQL failure rolls back the whole import, so the caller must call beginImport again
    // before adding frames.
    auto failed = [&](std::string_view what) {
        error = sqliteError(what);
        rollbackImport();
        return false;
    };

    // A frame is matched by its exact bytes, which the frames table keeps unique.
    s.findFrame.reset();
    s.findFrame.bind(1, ax25);
    const int rc = s.findFrame.step();
    if (rc == SQLITE_DONE) {
        BeaconRecord own;
        // When the caller passes no decoded record, the frame is decoded here with the clipped
        // time.
        if (decoded == nullptr) {
            decodeArchivedFrame(ax25, time, own);
            decoded = &own;
        }
        s.insertFrame.reset();
        s.insertFrame.bind(1, ax25);
        s.insertFrame.bind(2, time);
        if (ms) s.insertFrame.bind(3, *ms);
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
            s.insertFrame.bind(static_cast<int>(4 + i), decoded->values[i]);
        if (s.insertFrame.step() != SQLITE_DONE) return failed("a frame could not be stored");
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        s.insertFrame.reset();
        // seen_ is kept per frame for this import: now counts its sightings in this import, before
        // counts the receptions this source had recorded before it. A new frame starts at 1 and 0.
        seen_[id] = Seen{1, 0};
        s.putFrameSource.reset();
        s.putFrameSource.bind(1, id);
        s.putFrameSource.bind(2, sourceId_);
        s.putFrameSource.bind(3, std::int64_t{1});
        if (s.putFrameSource.step() != SQLITE_DONE) return failed("a frame could not be stored");
        // Only a frame with a readable time enters the period summary. Its values are gathered
        // here and written at commit.
        if (ms) notePeriodValues(*ms, *decoded);
        ++counts_.added;
        return true;
    }
    if (rc != SQLITE_ROW) return failed("cannot be read");
    const std::int64_t id = s.findFrame.int64(0);
    const bool storedHasTime = !s.findFrame.isNull(1);
    // This reads 0 for a NULL time and is used only when storedHasTime is true.
    const std::int64_t storedMs = s.findFrame.int64(1);
    s.findFrame.reset();
    // Every repeat is counted here, including one that adds no reception.
    ++counts_.repeated;

    // On the frame's first repeat in this import, this source's earlier count is read once. Later
    // repeats use the cached one.
    auto [it, first] = seen_.try_emplace(id);
    Seen& seen = it->second;
    if (first) {
        s.findFrameSource.reset();
        s.findFrameSource.bind(1, id);
        s.findFrameSource.bind(2, sourceId_);
        const int r = s.findFrameSource.step();
        if (r == SQLITE_ROW)
            seen.before = s.findFrameSource.int64(0);
        else if (r != SQLITE_DONE)
            return failed("cannot be read");
        s.findFrameSource.reset();
    }
    ++seen.now;
    // Reading the same file again counts none of its receptions twice; a live
    // source hears every frame anew.
    const bool live = importKind_ == ArchiveSourceKind::Live;
    // For a file that gave the frame twice before (before is 2), the first two sightings again add
    // nothing, and a third stores 3. A live source stores before + now, for example 2 + 1 = 3.
    if (live || seen.now > seen.before) {
        s.bumpReceptions.reset();
        s.bumpReceptions.bind(1, id);
        if (s.bumpReceptions.step() != SQLITE_DONE) return failed("a frame could not be stored");
        s.putFrameSource.reset();
        s.putFrameSource.bind(1, id);
        s.putFrameSource.bind(2, sourceId_);
        s.putFrameSource.bind(3, live ? seen.before + seen.now : std::int64_t{seen.now});
        if (s.putFrameSource.step() != SQLITE_DONE) return failed("a frame could not be stored");
    }
    // The earliest readable time wins, and a frame that had no time gets one.
    if (ms && (!storedHasTime || *ms < storedMs)) {
        // The frame moves to its earlier time: both periods are counted anew.
        if (storedHasTime) recountPeriods_.insert(periodOf(storedMs));
        recountPeriods_.insert(periodOf(*ms));
        s.setTime.reset();
        s.setTime.bind(1, id);
        s.setTime.bind(2, time);
        s.setTime.bind(3, *ms);
        if (s.setTime.step() != SQLITE_DONE) return failed("a frame could not be stored");
    }
    return true;
}

// The first value in a period sets its minimum and maximum, and later values widen them.
void MissionArchive::notePeriodValues(std::int64_t timeMs, const BeaconRecord& record) {
    auto [it, first] = newInPeriod_.try_emplace(periodOf(timeMs));
    PeriodValues& p = it->second;
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
        const double v = record.values[i];
        if (first || v < p.min[i]) p.min[i] = v;
        if (first || v > p.max[i]) p.max[i] = v;
    }
    ++p.count;
}

// Must run inside the import's transaction: the summary is saved together with the frames or not
// at all.
bool MissionArchive::storePeriods(std::string& error) {
    Statements& s = *st_;
    for (const auto& [period, values] : newInPeriod_) {
        // A period that is computed again from the frames already includes this import's new
        // frames, so merging it as well would count them twice.
        if (recountPeriods_.count(period) != 0) continue;
        s.mergePeriod.reset();
        s.mergePeriod.bind(1, period);
        s.mergePeriod.bind(2, values.count);
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
            s.mergePeriod.bind(static_cast<int>(3 + i), values.min[i]);
            s.mergePeriod.bind(static_cast<int>(3 + kBeaconFields.size() + i), values.max[i]);
        }
        if (s.mergePeriod.step() != SQLITE_DONE) {
            error = sqliteError("the chart summary could not be stored");
            return false;
        }
    }
    for (const std::int64_t period : recountPeriods_) {
        s.clearPeriod.reset();
        s.clearPeriod.bind(1, period);
        s.recountPeriod.reset();
        s.recountPeriod.bind(1, period);
        // Period n covers [n·P, (n+1)·P). For example, period 5 covers [5P, 6P).
        s.recountPeriod.bind(2, period * kSummaryPeriodMs);
        s.recountPeriod.bind(3, (period + 1) * kSummaryPeriodMs);
        if (s.clearPeriod.step() != SQLITE_DONE || s.recountPeriod.step() != SQLITE_DONE) {
            error = sqliteError("the chart summary could not be stored");
            return false;
        }
    }
    // The resets leave no statement mid-read before COMMIT.
    s.mergePeriod.reset();
    s.clearPeriod.reset();
    s.recountPeriod.reset();
    newInPeriod_.clear();
    recountPeriods_.clear();
    return true;
}

bool MissionArchive::commitImport(std::string& error) {
    // Without an open import there is nothing to save, and the result is success.
    if (!importOpen_) return true;
    if (!storePeriods(error)) {
        rollbackImport();
        return false;
    }
    if (sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqliteError("the import could not be saved");
        rollbackImport();
        return false;
    }
    // storePeriods has already cleared the period state, so only seen_ is left to clear here.
    importOpen_ = false;
    seen_.clear();
    return true;
}

void MissionArchive::rollbackImport() {
    if (!importOpen_) return;
    importOpen_ = false;
    seen_.clear();
    newInPeriod_.clear();
    recountPeriods_.clear();
    // SQLite may already have ended the transaction after an error. ROLLBACK is sent only while
    // one is still open.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

namespace {

// The WHERE clause of a range: fixed texts, the bounds go in as parameters.
const char* rangeWhere(const ArchiveRange& r) {
    // BETWEEN includes both bounds. Frames without a time never match a bounded range, and only an
    // unbounded range counts them.
    return r.unbounded() ? "" : " WHERE time_ms BETWEEN ?1 AND ?2";
}

void bindRange(sql::Statement& q, const ArchiveRange& r) {
    if (r.unbounded()) return;
    // An end left open takes the extreme 64-bit value, so only the given bound limits the range.
    q.bind(1, r.fromMs.value_or(INT64_MIN));
    q.bind(2, r.toMs.value_or(INT64_MAX));
}

}  // namespace

// This counts every frame, those without a time included.
std::optional<std::int64_t> MissionArchive::frameCount(std::string& error) {
    return countInRange({}, error);
}

std::optional<std::int64_t> MissionArchive::countInRange(const ArchiveRange& range, std::string& error) {
    sql::Statement q(db_, std::string("SELECT COUNT(*) FROM frames") + rangeWhere(range));
    if (!q) {
        error = sqliteError("cannot be read");
        return std::nullopt;
    }
    bindRange(q, range);
    if (q.step() != SQLITE_ROW) {
        error = sqliteError("cannot be read");
        return std::nullopt;
    }
    return q.int64(0);
}

std::optional<std::pair<std::int64_t, std::int64_t>> MissionArchive::timeSpan(std::string& error) {
    sql::Statement q(db_, "SELECT MIN(time_ms), MAX(time_ms) FROM frames");
    if (!q || q.step() != SQLITE_ROW) {
        error = sqliteError("cannot be read");
        return std::nullopt;
    }
    // MIN ignores NULL, so an archive with no timed frame gives nullopt with error unchanged.
    if (q.isNull(0)) return std::nullopt;
    return std::make_pair(q.int64(0), q.int64(1));
}

bool MissionArchive::forEachFrame(const ArchiveRange& range, std::size_t limit, bool newest,
                                  const std::function<bool(const ArchivedFrame&)>& visit,
                                  std::string& error) {
    // newest matters only with a limit. The last frames in descending order are taken and then
    // visited oldest first.
    const bool reverse = newest && limit > 0;
    std::string text = std::string("SELECT id, bytes, time_text FROM frames") + rangeWhere(range) +
                       (reverse ? " ORDER BY time_ms DESC, id DESC" : " ORDER BY time_ms, id") + " LIMIT ?3";
    sql::Statement q(db_, text);
    if (!q) {
        error = sqliteError("cannot be read");
        return false;
    }
    bindRange(q, range);
    // In SQLite, LIMIT -1 means no limit.
    q.bind(3, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));

    struct Held {
        std::int64_t id;
        std::vector<std::uint8_t> bytes;
        std::string time;
    };
    // Column pointers from SQLite stay valid only until the next step, so the newest frames are
    // copied before the reversed visit.
    std::vector<Held> held;
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) {
        if (reverse) {
            const auto b = q.blob(1);
            held.push_back(
                {q.int64(0), std::vector<std::uint8_t>(b.begin(), b.end()), std::string(q.text(2))});
            continue;
        }
        // A visitor that returns false stops the walk, and the walk still counts as a success.
        if (!visit(ArchivedFrame{q.int64(0), q.blob(1), q.text(2)})) return true;
    }
    if (rc != SQLITE_DONE) {
        error = sqliteError("cannot be read");
        return false;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (!visit(ArchivedFrame{it->id, it->bytes, it->time})) break;
    return true;
}

// Frames without a time are not counted. In forEachTimedFrame's order, timedBefore(t) + 1 is the
// position of the first frame at or after t.
std::optional<std::int64_t> MissionArchive::timedBefore(std::int64_t ms, std::string& error) {
    sql::Statement q(db_, "SELECT COUNT(*) FROM frames WHERE time_ms < ?1");
    if (!q) {
        error = sqliteError("cannot be read");
        return std::nullopt;
    }
    q.bind(1, ms);
    if (q.step() != SQLITE_ROW) {
        error = sqliteError("cannot be read");
        return std::nullopt;
    }
    return q.int64(0);
}

bool MissionArchive::forEachTimedFrame(std::int64_t first, std::int64_t count,
                                       const std::function<bool(const ArchivedFrame&, std::int64_t)>& visit,
                                       std::string& error) {
    sql::Statement q(db_,
                     "SELECT id, bytes, time_text, time_ms FROM frames WHERE time_ms IS NOT NULL "
                     "ORDER BY time_ms, id LIMIT ?2 OFFSET ?1");
    if (!q) {
        error = sqliteError("cannot be read");
        return false;
    }
    // first is 1-based: first = 1 gives OFFSET 0. A count of 0 or less gives no rows.
    q.bind(1, std::max<std::int64_t>(0, first - 1));
    q.bind(2, std::max<std::int64_t>(0, count));
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW)
        if (!visit(ArchivedFrame{q.int64(0), q.blob(1), q.text(2)}, q.int64(3))) return true;
    if (rc != SQLITE_DONE) {
        error = sqliteError("cannot be read");
        return false;
    }
    return true;
}

namespace {

// The row's columns are pixel, minimum, maximum and count. A pixel reached by both raw frames and
// summary rows is merged into one span.
void mergeSpan(std::map<int, ArchiveColumnSpan>& spans, const sql::Statement& q) {
    const int px = static_cast<int>(q.int64(0));
    auto [it, first] = spans.try_emplace(px, ArchiveColumnSpan{px, q.real(1), q.real(2), 0});
    if (!first) {
        it->second.min = std::min(it->second.min, q.real(1));
        it->second.max = std::max(it->second.max, q.real(2));
    }
    it->second.count += q.int64(3);
}

}  // namespace

// Only frames in [fromMs, toMs) are read, but the pixel comes from their place in the whole chart
// range. With a range of 0 to 1000 and 10 columns, t = 250 gives 250 * 10 / 1000 = 2.
bool MissionArchive::rawMinMax(const std::string& column, std::int64_t fromMs, std::int64_t toMs,
                               std::int64_t rangeFrom, std::int64_t rangeTo, int columns,
                               std::map<int, ArchiveColumnSpan>& out, std::string& error) {
    // An empty slice, such as a range with no part period at one end, reads nothing.
    if (toMs <= fromMs) return true;
    const std::string text = "SELECT (time_ms - ?1) * ?3 / (?2 - ?1) AS px, MIN(" + column + "), MAX(" +
                             column +
                             "), COUNT(*) FROM frames WHERE time_ms >= ?4 AND time_ms < ?5 GROUP BY px";
    sql::Statement q(db_, text);
    if (!q) {
        error = sqliteError("cannot be read");
        return false;
    }
    q.bind(1, rangeFrom);
    q.bind(2, rangeTo);
    q.bind(3, std::int64_t{columns});
    q.bind(4, fromMs);
    q.bind(5, toMs);
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) mergeSpan(out, q);
    if (rc != SQLITE_DONE) {
        error = sqliteError("cannot be read");
        return false;
    }
    return true;
}

bool MissionArchive::minMaxPerColumn(int field, std::int64_t fromMs, std::int64_t toMs, int columns,
                                     std::vector<ArchiveColumnSpan>& out, std::string& error) {
    out.clear();
    if (field < 0 || field >= kShownFieldCount || columns < 1 || toMs <= fromMs) {
        error = "no such field or time range";
        return false;
    }
    // The column of a time is (t - from) * columns / (to - from): it must fit in 64 bits.
    const auto width = static_cast<std::uint64_t>(toMs) - static_cast<std::uint64_t>(fromMs);
    // This keeps (t - from) * columns below a quarter of INT64_MAX. With 1000 columns, the widest
    // range is about 2.3e15 ms.
    if (width > static_cast<std::uint64_t>(INT64_MAX / 4) / static_cast<std::uint64_t>(columns)) {
        error = "time range too wide";
        return false;
    }
    const std::string_view key = kBeaconFields[static_cast<std::size_t>(field)].key;
    const std::string column = quoteName(key);
    std::map<int, ArchiveColumnSpan> spans;
    // Zoomed out so far that a column holds a whole period or more: the whole
    // periods of the range come from the summary, the part periods at both
    // ends from their frames. Zoomed in further: all from the frames.
    const std::int64_t firstWhole = periodOf(fromMs - 1) + 1;
    const std::int64_t endWhole = periodOf(toMs);
    // The summary is used only when one column spans at least a period and at least one period
    // lies wholly in the range.
    const bool summary =
        width / static_cast<std::uint64_t>(columns) >= static_cast<std::uint64_t>(kSummaryPeriodMs) &&
        firstWhole < endWhole;
    if (!summary) {
        if (!rawMinMax(column, fromMs, toMs, fromMs, toMs, columns, spans, error)) return false;
        for (const auto& entry : spans) out.push_back(entry.second);
        return true;
    }
    // The two part ends are [fromMs, start of firstWhole) and [start of endWhole, toMs), placed on
    // the same pixel scale as the whole range.
    if (!rawMinMax(column, fromMs, firstWhole * kSummaryPeriodMs, fromMs, toMs, columns, spans, error) ||
        !rawMinMax(column, endWhole * kSummaryPeriodMs, toMs, fromMs, toMs, columns, spans, error))
        return false;
    const std::string minCol = quoteName("min_" + std::string(key));
    const std::string maxCol = quoteName("max_" + std::string(key));
    // Each summary row is placed at its period's start time. Periods with a count of 0 are left
    // out.
    const std::string text =
        "SELECT (period * " + std::to_string(kSummaryPeriodMs) + " - ?1) * ?3 / (?2 - ?1) AS px, MIN(" +
        minCol + "), MAX(" + maxCol +
        "), SUM(count) FROM periods WHERE period >= ?4 AND period < ?5 AND count > 0 GROUP BY px";
    sql::Statement q(db_, text);
    if (!q) {
        error = sqliteError("cannot be read");
        return false;
    }
    q.bind(1, fromMs);
    q.bind(2, toMs);
    q.bind(3, std::int64_t{columns});
    q.bind(4, firstWhole);
    q.bind(5, endWhole);
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) mergeSpan(spans, q);
    if (rc != SQLITE_DONE) {
        error = sqliteError("cannot be read");
        return false;
    }
    // The map gives the columns in ascending pixel order. A column with no frames has no span.
    out.reserve(spans.size());
    for (const auto& entry : spans) out.push_back(entry.second);
    return true;
}

std::optional<std::int64_t> loadArchiveRange(MissionArchive& archive, const ArchiveRange& range, bool newest,
                                             AppState& state, std::string& error) {
    // total counts every frame in the range, even those beyond the store's capacity. It is
    // returned so the caller can tell how many did not fit.
    const std::optional<std::int64_t> total = archive.countInRange(range, error);
    if (!total) return std::nullopt;
    state.store.empty();
    RecordStore& store = state.store;
    const bool ok = archive.forEachFrame(
        range, RecordStore::kCapacity, newest,
        [&store](const ArchivedFrame& f) {
            // A full store gives no slot, which stops the walk with success.
            BeaconRecord* slot = store.appendSlot();
            if (slot == nullptr) return false;
            decodeArchivedFrame(f.ax25, f.timeText, *slot);
            return true;
        },
        error);
    if (!ok) return std::nullopt;
    return total;
}

}  // namespace orlisk
