// Archive version 1, the first layout of the archive file: frames with their
// first reception time and count, nothing decoded. Kept so that the fixture
// tests/archive/fixtures/archive-v1.sqlite can be made again
// (orlisk-make-v1-archive FILE) and newer programs tested on upgrading it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlisk::test {

struct V1Frame {
    std::vector<std::uint8_t> ax25;
    std::string firstTime;  // "YYYY-MM-DD HH:MM:SS" or empty
    int receptions = 1;
};

inline void writeVersion1Archive(const std::string& path, const std::vector<V1Frame>& frames) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path);
    const char* schema =
        "PRAGMA application_id=1330793547;"  // 0x4F524C4B
        "PRAGMA user_version=1;"
        "CREATE TABLE frames(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL UNIQUE,"
        " first_time TEXT NOT NULL, receptions INTEGER NOT NULL);";
    bool ok = sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO frames(bytes, first_time, receptions) VALUES(?1, ?2, ?3)",
                                  -1, &st, nullptr) == SQLITE_OK;
    for (const V1Frame& f : frames) {
        if (!ok) break;
        sqlite3_reset(st);
        sqlite3_bind_blob(st, 1, f.ax25.data(), static_cast<int>(f.ax25.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, f.firstTime.data(), static_cast<int>(f.firstTime.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 3, f.receptions);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace orlisk::test
