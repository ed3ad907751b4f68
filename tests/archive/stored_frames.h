// What the archive holds per beacon, read with plain SQL as a user would:
// the time kept, the receptions and every source with its count.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace orlisk::test {

// Per frame (by runtime): the reception time kept, receptions, and sources.
struct Stored {
    std::string time;
    std::int64_t timeMs;
    std::int64_t receptions;
    std::string sources;
    bool operator==(const Stored&) const = default;
};
inline void PrintTo(const Stored& s, std::ostream* os) {
    *os << s.time << " " << s.timeMs << " x" << s.receptions << " [" << s.sources << "]";
}

inline std::map<int, Stored> storedOf(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {};
    sqlite3_stmt* st = nullptr;
    // A database without beacons (or none at all) holds nothing.
    if (sqlite3_prepare_v2(db,
                           "SELECT runtime, time, time_ms, receptions, (SELECT group_concat(name || '=' || "
                           "fs.receptions, ',') FROM (SELECT name, fs.receptions FROM frame_sources fs "
                           "JOIN sources s ON s.id = fs.source_id WHERE fs.frame_id = beacons.id "
                           "ORDER BY name) fs) FROM beacons",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    std::map<int, Stored> out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out[sqlite3_column_int(st, 0)] = {reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                          sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3),
                                          reinterpret_cast<const char*>(sqlite3_column_text(st, 4))};
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace orlisk::test
