// The mission archive at mission size: ten million beacons heard by 50
// SatNOGS stations over three years, many frames by several of them.
//
// The archive is built straight into SQLite (the schema from the archive
// itself, the rows with plain INSERTs in large transactions), in $TMPDIR,
// and removed at exit. Then, each figure as wall time and processor time:
// - importing a SatNOGS export (the stations' lines, newest first, a third
//   of the frames heard twice or more) into it, as orlisk-cli --archive does;
// - one field over the whole archive as a minimum/maximum per pixel column;
// - ranges of 20,000 beacons at several places, decoded into the store;
// - the newest 20,000 at start-up: opening the archive and loading them;
// - the file's size per beacon, beside the frame bytes and the size of each
//   table and index.
//
// Usage: orlisk_archive_scale_bench [--beacons N] [--import N] [--archive FILE]
//   (default 10,000,000 beacons in the archive, 100,000 lines imported;
//   --archive: an archive this benchmark built before, measured and added
//   to instead of building one, and kept)
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_internal.h"
#include "archive/sqlite_handle.h"
#include "archive/telemetry_import.h"
#include "export/atomic_file.h"
#include "intake/load_run.h"
#include "model/record_time.h"
#include "model/state.h"
#include "synth.h"

namespace {

using namespace orlisk;

constexpr std::int64_t kStartEpoch = 1700000000;  // 2023-11-14
constexpr int kStations = 50;
constexpr std::int64_t kBeaconSpacingS = 9;  // ten million in about three years

std::string tempPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orlisk-scale-" +
           std::to_string(::getpid()) + "-" + name;
}

void removeArchive(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

double clockSeconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timer {
    double wall0 = clockSeconds(CLOCK_MONOTONIC);
    double cpu0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    double wall() const { return clockSeconds(CLOCK_MONOTONIC) - wall0; }
    double cpu() const { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0; }
};

struct Figure {
    double wall = 0, cpu = 0;
};

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Figure median(const std::vector<Figure>& runs) {
    std::vector<double> w, c;
    for (const Figure& f : runs) {
        w.push_back(f.wall);
        c.push_back(f.cpu);
    }
    return {medianOf(w), medianOf(c)};
}

void report(const char* what, const Figure& f, const char* target) {
    std::printf("%-58s wall %9.1f ms   cpu %9.1f ms   %s\n", what, f.wall * 1e3, f.cpu * 1e3, target);
    std::fflush(stdout);
}

// Beacon number n: its values vary as a pass's do, and three of them count
// n so that no two beacons have the same bytes.
std::vector<std::uint8_t> beaconFrame(std::mt19937& rng, std::int64_t n) {
    synth::BeaconValues v = synth::plausibleBeacon(rng, static_cast<std::uint32_t>(kBeaconSpacingS * n));
    v.runtime = static_cast<std::uint16_t>(n);
    v.mag[0] = static_cast<std::int16_t>(n >> 16);
    v.mag[1] = static_cast<std::int16_t>(n >> 32);
    return synth::beaconAx25(v);
}

// Filler bytes near the frame's end that no field reads.
constexpr std::size_t kStampAt = 150;
void stampNumber(std::vector<std::uint8_t>& ax, std::int64_t n) {
    for (std::size_t i = 0; i < 5; ++i) ax[kStampAt + i] = static_cast<std::uint8_t>(n >> (8 * i));
}

std::string stationName(int s) {
    char name[32];
    std::snprintf(name, sizeof name, "satnogs:OR%02d-JO62", s);
    return name;
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void execSql(sqlite3* db, const std::string& text) {
    char* msg = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        const std::string m = msg != nullptr ? msg : "?";
        sqlite3_free(msg);
        throw std::runtime_error(text.substr(0, 60) + ": " + m);
    }
}

// The archive of `count` beacons, each heard by one to three of the stations.
void buildArchive(const std::string& path, std::int64_t count) {
    {
        std::string error;
        if (!MissionArchive::open(path, ArchiveAccess::Write, error)) throw std::runtime_error(error);
    }
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    std::unique_ptr<sqlite3, sql::ConnectionCloser> db(raw);
    // A scratch file: no journal, no syncs, a large cache for the frames index.
    execSql(raw,
            "PRAGMA journal_mode=DELETE; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
            " PRAGMA cache_size=-1048576;");
    execSql(raw, "BEGIN;");
    std::vector<std::int64_t> stationIds;
    for (int s = 0; s < kStations; ++s) {
        execSql(raw, "INSERT INTO sources(kind, name) VALUES('file', '" + stationName(s) + "');");
        stationIds.push_back(sqlite3_last_insert_rowid(raw));
    }
    std::string insertText = "INSERT INTO frames(id, bytes, time_text, time_ms, receptions" +
                             valueColumns(", ", "") + ") VALUES(?1, ?2, ?3, ?4, ?5";
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) insertText += ", ?" + std::to_string(6 + i);
    insertText += ")";
    sql::Statement insert(raw, insertText);
    sql::Statement heard(raw, "INSERT INTO frame_sources(frame_id, source_id, receptions) VALUES(?1, ?2, 1)");
    if (!insert || !heard) throw std::runtime_error(sqlite3_errmsg(raw));
    // A pool of beacons with their values, stamped with their number in
    // filler bytes no field reads: every frame differs, and the build costs
    // what SQLite costs, not what making and decoding ten million frames does.
    std::mt19937 rng(29);
    constexpr std::size_t kPool = 4096;
    std::vector<std::vector<std::uint8_t>> pool;
    std::vector<BeaconRecord> values(kPool);
    for (std::size_t i = 0; i < kPool; ++i) {
        pool.push_back(beaconFrame(rng, static_cast<std::int64_t>(i)));
        decodeArchivedFrame(pool.back(), "", values[i]);
    }
    std::uniform_int_distribution<int> station(0, kStations - 1), listeners(1, 3);
    // The chart summaries as an import keeps them, one period after the other
    // (grouping ten million rows in SQL would sort them all first).
    std::string periodText = "INSERT INTO periods VALUES(?1, ?2";
    for (std::size_t i = 0; i < 2 * kBeaconFields.size(); ++i) periodText += ", ?" + std::to_string(3 + i);
    periodText += ")";
    sql::Statement putPeriod(raw, periodText);
    if (!putPeriod) throw std::runtime_error(sqlite3_errmsg(raw));
    std::int64_t period = 0, inPeriod = 0;
    std::vector<double> lo(kBeaconFields.size()), hi(kBeaconFields.size());
    auto flushPeriod = [&] {
        if (inPeriod == 0) return;
        putPeriod.reset();
        putPeriod.bind(1, period);
        putPeriod.bind(2, inPeriod);
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
            putPeriod.bind(static_cast<int>(3 + i), lo[i]);
            putPeriod.bind(static_cast<int>(3 + kBeaconFields.size() + i), hi[i]);
        }
        check(putPeriod.step(), raw, "insert period");
        inPeriod = 0;
    };
    const Timer t;
    for (std::int64_t n = 0; n < count; ++n) {
        std::vector<std::uint8_t>& ax = pool[static_cast<std::size_t>(n) % kPool];
        stampNumber(ax, n);
        const BeaconRecord& rec = values[static_cast<std::size_t>(n) % kPool];
        const std::int64_t seconds = kStartEpoch + kBeaconSpacingS * n;
        const std::string text = synth::dateTimeText(seconds);
        const std::string_view time = text;
        if (periodOf(seconds * 1000) != period) {
            flushPeriod();
            period = periodOf(seconds * 1000);
        }
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
            lo[i] = inPeriod == 0 ? rec.values[i] : std::min(lo[i], rec.values[i]);
            hi[i] = inPeriod == 0 ? rec.values[i] : std::max(hi[i], rec.values[i]);
        }
        ++inPeriod;
        const int k = listeners(rng);
        insert.reset();
        insert.bind(1, n + 1);
        insert.bind(2, std::span<const std::uint8_t>(ax));
        insert.bind(3, time);
        insert.bind(4, seconds * 1000);
        insert.bind(5, std::int64_t{k});
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
            insert.bind(static_cast<int>(6 + i), rec.values[i]);
        check(insert.step(), raw, "insert frame");
        const int first = station(rng);
        for (int j = 0; j < k; ++j) {
            heard.reset();
            heard.bind(1, n + 1);
            heard.bind(2, stationIds[static_cast<std::size_t>((first + 17 * j) % kStations)]);
            check(heard.step(), raw, "insert reception");
        }
        if ((n + 1) % 1000000 == 0) {
            execSql(raw, "COMMIT; BEGIN;");
            std::fprintf(stderr, "  %lld beacons built (%.0f s)\n", static_cast<long long>(n + 1), t.wall());
        }
    }
    flushPeriod();
    execSql(raw, "COMMIT; PRAGMA journal_mode=WAL;");
    std::fprintf(stderr, "  built in %.0f s\n", t.wall());
}

// A SatNOGS export of `lines` lines after the archive's last beacon, newest
// first as SatNOGS writes them: about 60% of the beacons heard by one
// station, the rest by two or three, a few seconds apart.
std::string satnogsExport(std::int64_t firstBeacon, std::int64_t lines, std::int64_t& beacons) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> station(0, kStations - 1), listeners(1, 5);
    std::vector<std::string> out;
    beacons = 0;
    for (std::int64_t n = firstBeacon; static_cast<std::int64_t>(out.size()) < lines; ++n, ++beacons) {
        const std::vector<std::uint8_t> ax = beaconFrame(rng, n);
        std::string hex;
        for (const std::uint8_t b : ax) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        const int k = std::max(1, listeners(rng) - 2);
        const int first = station(rng);
        for (int j = 0; j < k && static_cast<std::int64_t>(out.size()) < lines; ++j) {
            const std::int64_t seconds = kStartEpoch + kBeaconSpacingS * n + j;
            out.push_back(synth::dateTimeText(seconds) + "|" + hex + "|" + std::to_string(9000000 + n / 40) +
                          "|" + stationName((first + 17 * j) % kStations).substr(8) + "\r\n");
        }
    }
    std::string text = "timestamp|frame|observation_id|observer\r\n";
    for (auto it = out.rbegin(); it != out.rend(); ++it) text += *it;
    return text;
}

// The import of orlisk-cli --archive: the load run reads the export, the
// stations' frames are gathered and stored, one transaction.
std::uint64_t importExport(MissionArchive& archive, const std::string& file) {
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    std::string error;
    StationFrames heard;
    LoadRunOptions run;
    run.keepRecords = false;
    run.observer = [&](const BeaconEvent& ev) {
        const auto ms = ev.timeMs ? ev.timeMs : parseRecordTime(ev.timeText.substr(0, kRecordTimeLength));
        heard.add(satnogsObserverSource(ev.heardBy.value_or("")), ev.ax25, ev.timeText, ms);
    };
    run.beforeFile = [&](const std::string& p, LoadKind) {
        return archive.beginImport(ArchiveSourceKind::File, p, error);
    };
    run.afterFile = [&](const FileSummary&) {
        return heard.store(archive, true, error) && archive.commitImport(error);
    };
    runLoad(*state, {file}, run);
    if (!error.empty()) throw std::runtime_error(error);
    return archive.importCounts().added;
}

void runAll(std::int64_t count, std::int64_t importLines, const std::string& given) {
    const std::string path = given.empty() ? tempPath("archive.sqlite") : given;
    struct Cleanup {
        std::string path, csv;
        ~Cleanup() {
            if (!path.empty()) removeArchive(path);
            std::remove(csv.c_str());
        }
    } cleanup{given.empty() ? path : std::string(), tempPath("export.csv")};
    std::string error;
    if (given.empty()) {
        std::fprintf(stderr, "building %lld beacons in %s\n", static_cast<long long>(count), path.c_str());
        buildArchive(path, count);
    } else {
        // An archive an earlier run kept: what it holds, and new beacons after them.
        auto a = MissionArchive::open(path, ArchiveAccess::Read, error);
        const auto n = a ? a->frameCount(error) : std::nullopt;
        if (!n) throw std::runtime_error(error);
        count = *n;
    }

    // The size, before the import adds to it.
    {
        const auto bytes = std::filesystem::file_size(path);
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        std::unique_ptr<sqlite3, sql::ConnectionCloser> db(raw);
        std::printf("archive: %lld beacons, %llu bytes, %.1f bytes per beacon (frame bytes: 160)\n",
                    static_cast<long long>(count), static_cast<unsigned long long>(bytes),
                    static_cast<double>(bytes) / static_cast<double>(count));
        sql::Statement q(raw, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC");
        while (q && q.step() == SQLITE_ROW)
            std::printf("  %-28s %7.1f bytes per beacon\n", std::string(q.text(0)).c_str(),
                        static_cast<double>(q.int64(1)) / static_cast<double>(count));
    }

    // Start-up: the archive opened and its newest 20,000 in the store.
    {
        std::vector<Figure> runs;
        auto state = std::make_unique<AppState>();
        initCatalogue(*state);
        for (int i = 0; i < 5; ++i) {
            const Timer t;
            auto a = MissionArchive::open(path, ArchiveAccess::Read, error);
            if (!a) throw std::runtime_error(error);
            const auto n = loadArchiveRange(*a, {}, true, *state, error);
            if (!n || state->store.recordCount() != 20000) throw std::runtime_error("newest: " + error);
            runs.push_back({t.wall(), t.cpu()});
        }
        report("newest 20,000 at start-up (open, load; median of 5)", median(runs), "target 50 ms");
    }

    auto a = MissionArchive::open(path, ArchiveAccess::Read, error);
    if (!a) throw std::runtime_error(error);
    // Ranges of 20,000 at ten places through the mission.
    {
        std::vector<Figure> runs;
        auto state = std::make_unique<AppState>();
        initCatalogue(*state);
        std::mt19937 rng(5);
        std::uniform_int_distribution<std::int64_t> at(0, count - 20000);
        for (int i = 0; i < 10; ++i) {
            const std::int64_t from = (kStartEpoch + kBeaconSpacingS * at(rng)) * 1000;
            const Timer t;
            const auto n =
                loadArchiveRange(*a, {from, from + kBeaconSpacingS * 1000 * 19999}, false, *state, error);
            if (!n || state->store.recordCount() != 20000) throw std::runtime_error("range: " + error);
            runs.push_back({t.wall(), t.cpu()});
        }
        report("a range of 20,000 into the store (median of 10 places)", median(runs), "target 50 ms");
    }
    // One field over everything, 1,600 pixel columns.
    {
        std::vector<Figure> runs;
        const auto span = a->timeSpan(error);
        if (!span) throw std::runtime_error(error);
        std::vector<ArchiveColumnSpan> cols;
        for (const int field : {61, 5, 40, 61, 5}) {
            const Timer t;
            if (!a->minMaxPerColumn(field, span->first, span->second + 1, 1600, cols, error))
                throw std::runtime_error(error);
            runs.push_back({t.wall(), t.cpu()});
        }
        report("one field over the whole archive, 1,600 columns (median of 5)", median(runs),
               "target 100 ms");
    }
    a.reset();

    // The import of a SatNOGS export of newer beacons.
    {
        std::int64_t beacons = 0;
        const std::string csv = satnogsExport(count, importLines, beacons);
        if (!writeFileAtomically(cleanup.csv, csv).empty()) throw std::runtime_error("cannot write export");
        auto w = MissionArchive::open(path, ArchiveAccess::Write, error);
        if (!w) throw std::runtime_error(error);
        const Timer t;
        const std::uint64_t added = importExport(*w, cleanup.csv);
        const Figure f{t.wall(), t.cpu()};
        if (added != static_cast<std::uint64_t>(beacons)) throw std::runtime_error("import lost beacons");
        char what[120];
        std::snprintf(what, sizeof what, "import of a SatNOGS export, %lld lines (%lld beacons)",
                      static_cast<long long>(importLines), static_cast<long long>(beacons));
        report(what, f, "");
        std::printf("  %.0f lines/s of processor time, %.0f lines/s of wall time (target 100,000/s cpu)\n",
                    static_cast<double>(importLines) / f.cpu, static_cast<double>(importLines) / f.wall);
    }
}

long long argValue(int argc, char** argv, const char* name, long long fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoll(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const long long beacons = argValue(argc, argv, "--beacons", 10000000);
    const long long lines = argValue(argc, argv, "--import", 100000);
    std::string archive;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--archive") == 0) archive = argv[i + 1];
    if (beacons < 20000 || lines < 1) {
        std::fprintf(stderr, "usage: %s [--beacons N (>= 20000)] [--import N]\n", argv[0]);
        return 2;
    }
    try {
        runAll(beacons, lines, archive);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlisk_archive_scale_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
