// The mission archive on real files: frames kept once across imports and
// files, re-imports that add nothing, the CSV export of a range, the upgrade
// of a version-1 file, an import killed half way, and files that are no
// usable archive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive_v1.h"
#include "export/exports.h"
#include "intake/intake.h"
#include "model/record_time.h"
#include "open_archive.h"
#include "synth.h"
#include "test_util.h"
#include "v1_fixture_frames.h"

namespace orlisk {
namespace {

namespace fs = std::filesystem;
using test::openArchive;
using test::TempDir;

struct Frame {
    std::vector<std::uint8_t> ax25;
    std::string time;
};

// A beacon told apart by its runtime, with a battery voltage to query.
Frame beaconAt(std::uint16_t runtime, const std::string& time, std::uint16_t batteryMv = 7400) {
    synth::BeaconValues v;
    v.runtime = runtime;
    v.batteryMv = batteryMv;
    v.mcuTemp256 = static_cast<std::int16_t>(runtime * 3 - 500);
    return {synth::beaconAx25(v), time};
}

ArchiveImportCounts importFrames(MissionArchive& a, const std::string& source,
                                 const std::vector<Frame>& frames,
                                 ArchiveSourceKind kind = ArchiveSourceKind::File) {
    std::string error;
    EXPECT_TRUE(a.beginImport(kind, source, error)) << error;
    for (const Frame& f : frames) EXPECT_TRUE(a.addFrame(f.ax25, f.time, nullptr, error)) << error;
    const ArchiveImportCounts counts = a.importCounts();
    EXPECT_TRUE(a.commitImport(error)) << error;
    return counts;
}

// One row per frame straight from the file, with plain SQL as a user would.
struct Row {
    std::string time;
    std::int64_t receptions;
    double batteryVolt;
    std::int64_t sources;
};
std::vector<Row> rowsOf(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT time, receptions, battery_volt, (SELECT COUNT(*) FROM frame_sources "
                                 "WHERE frame_id = beacons.id) FROM beacons ORDER BY runtime",
                                 -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    std::vector<Row> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                        sqlite3_column_int64(st, 1), sqlite3_column_double(st, 2),
                        sqlite3_column_int64(st, 3)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

std::int64_t countOf(MissionArchive& a) {
    std::string error;
    return a.frameCount(error).value_or(-1);
}

TEST(ArchiveImport, KeepsEachFrameOnceWithItsReceptionsSourcesAndFirstTime) {
    TempDir dir;
    const std::string path = dir / "mission.sqlite";
    {
        auto a = openArchive(path);
        ASSERT_TRUE(a);
        // Station A hears 1, 2, 3, and 2 twice (two stations in one export).
        auto first =
            importFrames(*a, "/data/a.csv",
                         {beaconAt(1, "2026-06-09 10:00:30", 7301), beaconAt(2, "2026-06-09 10:01:00"),
                          beaconAt(2, "2026-06-09 10:01:00"), beaconAt(3, "2026-06-09 10:01:30")});
        EXPECT_EQ(first.added, 3u);
        EXPECT_EQ(first.repeated, 1u);
        // Station B heard 3 earlier than A did, and 4.
        auto second = importFrames(*a, "/data/b.kss",
                                   {beaconAt(3, "2026-06-09 10:01:29"), beaconAt(4, "2026-06-09 10:02:00")});
        EXPECT_EQ(second.added, 1u);
        EXPECT_EQ(second.repeated, 1u);
    }
    // Reopened from disk, read with plain SQL.
    const auto rows = rowsOf(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].time, "2026-06-09 10:00:30");
    EXPECT_EQ(rows[0].batteryVolt, 7301);
    EXPECT_EQ(rows[1].receptions, 2);
    EXPECT_EQ(rows[1].sources, 1);
    EXPECT_EQ(rows[2].time, "2026-06-09 10:01:29");  // the earlier reception
    EXPECT_EQ(rows[2].receptions, 2);
    EXPECT_EQ(rows[2].sources, 2);
    EXPECT_EQ(rows[3].receptions, 1);
}

TEST(ArchiveImport, ImportingTheSameFramesAgainAddsNothing) {
    TempDir dir;
    const std::string path = dir / "mission.sqlite";
    const std::vector<Frame> file = {beaconAt(1, "2026-06-09 10:00:00"), beaconAt(2, "2026-06-09 10:00:30"),
                                     beaconAt(2, "2026-06-09 10:00:30")};
    auto a = openArchive(path);
    ASSERT_TRUE(a);
    importFrames(*a, "/data/a.kss", file);
    const auto before = rowsOf(path);
    for (int again = 0; again < 2; ++again) {
        const auto counts = importFrames(*a, "/data/a.kss", file);
        EXPECT_EQ(counts.added, 0u);
        EXPECT_EQ(counts.repeated, 3u);
    }
    const auto after = rowsOf(path);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].receptions, before[i].receptions);
        EXPECT_EQ(after[i].sources, before[i].sources);
    }
    // The same file grown by a further reception counts only that one.
    auto grown = file;
    grown.push_back(beaconAt(1, "2026-06-09 10:00:00"));
    const auto counts = importFrames(*a, "/data/a.kss", grown);
    EXPECT_EQ(counts.added, 0u);
    EXPECT_EQ(rowsOf(path)[0].receptions, 2);
    // A live source hears every frame anew.
    importFrames(*a, "tcp:127.0.0.1:8001", {beaconAt(1, "2026-06-09 10:00:00")}, ArchiveSourceKind::Live);
    importFrames(*a, "tcp:127.0.0.1:8001", {beaconAt(1, "2026-06-09 10:00:00")}, ArchiveSourceKind::Live);
    EXPECT_EQ(rowsOf(path)[0].receptions, 4);
}

TEST(ArchiveImport, RolledBackImportLeavesNothing) {
    TempDir dir;
    auto a = openArchive(dir / "m.sqlite");
    ASSERT_TRUE(a);
    importFrames(*a, "a", {beaconAt(1, "2026-06-09 10:00:00")});
    std::string error;
    ASSERT_TRUE(a->beginImport(ArchiveSourceKind::File, "b", error));
    ASSERT_TRUE(a->addFrame(beaconAt(2, "").ax25, "", nullptr, error));
    a->rollbackImport();
    EXPECT_EQ(countOf(*a), 1);
}

// The CSV export of the archive is the CSV export of a load of the same frames.
TEST(ArchiveExport, IsByteForByteTheExportOfALoad) {
    TempDir dir;
    std::vector<Frame> frames;
    std::string log;
    for (int i = 0; i < 30; ++i) {
        Frame f = beaconAt(static_cast<std::uint16_t>(100 + i), synth::dateTimeText(1781000000 + 30 * i),
                           static_cast<std::uint16_t>(7000 + 13 * i));
        std::vector<std::uint8_t> stamp(f.time.begin(), f.time.end());
        synth::appendKissFrame(log, 0x00, stamp);
        synth::appendKissFrame(log, 0x00, f.ax25);
        frames.push_back(std::move(f));
    }
    auto state = test::freshState();
    ReadResult r;
    readKissBytes(*state, log, r);
    ASSERT_EQ(r.beacons, 30u);
    const NumberFormat fmt{','};
    const std::string expected = buildCsvExport(*state, fmt);

    auto a = openArchive(dir / "m.sqlite");
    ASSERT_TRUE(a);
    // Imported out of time order, and partly twice: the export is still in time order, each frame once.
    importFrames(*a, "second-half", std::vector<Frame>(frames.begin() + 15, frames.end()));
    importFrames(*a, "first-half", std::vector<Frame>(frames.begin(), frames.begin() + 20));
    std::int64_t written = 0;
    std::string error;
    ASSERT_TRUE(exportArchiveCsv(*a, {}, fmt, dir / "out.csv", written, error)) << error;
    EXPECT_EQ(written, 30);
    EXPECT_EQ(test::readFile(dir / "out.csv"), expected);

    // A range: both ends inclusive.
    ArchiveRange range{parseRecordTime(frames[3].time), parseRecordTime(frames[5].time)};
    ASSERT_TRUE(exportArchiveCsv(*a, range, fmt, dir / "range.csv", written, error)) << error;
    EXPECT_EQ(written, 3);
    const auto lines = test::crlfLines(test::readFile(dir / "range.csv"));
    const auto all = test::crlfLines(expected);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], all[4]);
    EXPECT_EQ(lines[3], all[6]);
}

TEST(ArchiveExport, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    auto a = openArchive(dir / "m.sqlite");
    ASSERT_TRUE(a);
    importFrames(*a, "a", {beaconAt(1, "2026-06-09 10:00:00")});
    std::int64_t written = 0;
    std::string error;
    EXPECT_FALSE(exportArchiveCsv(*a, {}, NumberFormat{}, dir / "missing-dir/out.csv", written, error));
    EXPECT_NE(error.find("missing-dir/out.csv could not be written"), std::string::npos) << error;
    EXPECT_FALSE(exportArchiveCsv(*a, {}, NumberFormat{}, dir.path(), written, error));
}

TEST(ArchiveRead, RangesComeInTimeOrderAndTheNewestAreTakenFromTheEnd) {
    TempDir dir;
    auto a = openArchive(dir / "m.sqlite");
    ASSERT_TRUE(a);
    // Import order is not time order; one frame has no time.
    importFrames(*a, "a",
                 {beaconAt(3, "2026-06-09 10:03:00"), beaconAt(1, "2026-06-09 10:01:00"), beaconAt(9, ""),
                  beaconAt(2, "2026-06-09 10:02:00"), beaconAt(4, "2026-06-09 10:04:00"), beaconAt(8, ""),
                  beaconAt(5, "2026-06-09 10:04:00")});
    auto runtimes = [&](const ArchiveRange& range, std::size_t limit, bool newest) {
        std::vector<int> out;
        std::string error;
        EXPECT_TRUE(a->forEachFrame(
            range, limit, newest,
            [&out](const ArchivedFrame& f) {
                BeaconRecord rec;
                decodeArchivedFrame(f.ax25, f.timeText, rec);
                out.push_back(static_cast<int>(rec.values[0]));
                return true;
            },
            error))
            << error;
        return out;
    };
    const auto t = [](const char* s) { return parseRecordTime(s); };
    EXPECT_EQ(runtimes({}, 0, false), (std::vector<int>{9, 8, 1, 2, 3, 4, 5}));
    EXPECT_EQ(runtimes({}, 2, false), (std::vector<int>{9, 8}));
    // The newest: from the end of the time order, equal times in import
    // order, reaching into the frames without a time and past them.
    EXPECT_EQ(runtimes({}, 2, true), (std::vector<int>{4, 5}));
    EXPECT_EQ(runtimes({}, 3, true), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(runtimes({}, 6, true), (std::vector<int>{8, 1, 2, 3, 4, 5}));
    EXPECT_EQ(runtimes({}, 7, true), (std::vector<int>{9, 8, 1, 2, 3, 4, 5}));
    EXPECT_EQ(runtimes({}, 20, true), (std::vector<int>{9, 8, 1, 2, 3, 4, 5}));
    EXPECT_EQ(runtimes({t("2026-06-09 10:01:00"), t("2026-06-09 10:03:00")}, 2, true),
              (std::vector<int>{2, 3}));
    EXPECT_EQ(runtimes({t("2026-06-09 10:02:00"), std::nullopt}, 0, false), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(runtimes({std::nullopt, t("2026-06-09 10:02:00")}, 0, false), (std::vector<int>{1, 2}));

    auto state = test::freshState();
    std::string error;
    EXPECT_EQ(
        loadArchiveRange(*a, {t("2026-06-09 10:02:00"), t("2026-06-09 10:03:59")}, false, *state, error), 2);
    ASSERT_EQ(state->store.recordCount(), 2);
    EXPECT_EQ(state->store.record(1).values[0], 2);
    EXPECT_EQ(state->store.record(1).time, "2026-06-09 10:02:00 UTC");
    EXPECT_EQ(state->store.record(2).route, "QX4TLM -> QY07GS");
}

TEST(ArchiveRead, OneMinimumAndMaximumPerPixelColumn) {
    TempDir dir;
    auto a = openArchive(dir / "m.sqlite");
    ASSERT_TRUE(a);
    const std::int64_t t0 = 1781000000;
    // Four columns of 10 s each over [t0, t0 + 40 s): two frames in column 0,
    // none in 1, one in 2, two in 3; one frame at the exclusive end.
    importFrames(
        *a, "a",
        {beaconAt(1, synth::dateTimeText(t0), 7000), beaconAt(2, synth::dateTimeText(t0 + 9), 7100),
         beaconAt(3, synth::dateTimeText(t0 + 25), 6900), beaconAt(4, synth::dateTimeText(t0 + 30), 7300),
         beaconAt(5, synth::dateTimeText(t0 + 39), 7200), beaconAt(6, synth::dateTimeText(t0 + 40), 1)});
    const int battery = 61;
    ASSERT_EQ(kBeaconFields[battery].key, "battery_volt");
    std::vector<ArchiveColumnSpan> cols;
    std::string error;
    ASSERT_TRUE(a->minMaxPerColumn(battery, t0 * 1000, (t0 + 40) * 1000, 4, cols, error)) << error;
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].column, 0);
    EXPECT_EQ(cols[0].min, 7000);
    EXPECT_EQ(cols[0].max, 7100);
    EXPECT_EQ(cols[0].count, 2);
    EXPECT_EQ(cols[1].column, 2);
    EXPECT_EQ(cols[1].min, 6900);
    EXPECT_EQ(cols[2].column, 3);
    EXPECT_EQ(cols[2].max, 7300);

    EXPECT_FALSE(a->minMaxPerColumn(93, t0, t0 + 1, 4, cols, error));
    EXPECT_FALSE(a->minMaxPerColumn(battery, t0, t0, 4, cols, error));
    EXPECT_FALSE(a->minMaxPerColumn(battery, INT64_MIN, INT64_MAX, 4, cols, error));
}

// Zoomed out, whole ten-minute periods come from their stored minimum and
// maximum: the same spans as from the frames themselves, also after a frame
// moved to an earlier reception time and after the import of a second file.
TEST(ArchiveRead, ZoomedOutSpansFromTheSummaryEqualThoseFromTheFrames) {
    TempDir dir;
    auto a = openArchive(dir / "m.sqlite");
    ASSERT_TRUE(a);
    const std::int64_t t0 = 1780963200;  // 2026-06-09 00:00:00
    std::vector<Frame> hourly;
    std::vector<std::pair<std::int64_t, int>> truth;  // time in s, battery
    for (int h = 0; h < 72; ++h) {
        const int mv = 7000 + (h * 37) % 500;
        hourly.push_back(beaconAt(static_cast<std::uint16_t>(h), synth::dateTimeText(t0 + 3600 * h),
                                  static_cast<std::uint16_t>(mv)));
        truth.emplace_back(t0 + 3600 * h, mv);
    }
    // One more five minutes into hour 65, the lowest voltage of all.
    hourly.push_back(beaconAt(500, synth::dateTimeText(t0 + 65 * 3600 + 300), 6000));
    truth.emplace_back(t0 + 65 * 3600 + 300, 6000);
    importFrames(*a, "first", std::vector<Frame>(hourly.begin(), hourly.begin() + 40));
    importFrames(*a, "second", std::vector<Frame>(hourly.begin() + 30, hourly.end()));
    // Frame 50 heard again, with a time 49 hours earlier: it moves to hour 1.
    // The last one heard again four minutes earlier: it stays in its period.
    Frame moved = hourly[50];
    moved.time = synth::dateTimeText(t0 + 3600 + 60);
    truth[50].first = t0 + 3600 + 60;
    Frame within = hourly.back();
    within.time = synth::dateTimeText(t0 + 65 * 3600 + 60);
    truth.back().first = t0 + 65 * 3600 + 60;
    importFrames(*a, "third", {moved, within});

    struct Window {
        std::int64_t from, to;
        int columns;
    };
    // Aligned to periods, offset by five minutes, and zoomed in (raw frames only).
    for (const Window w : {Window{t0, t0 + 72 * 3600, 12}, Window{t0 + 300, t0 + 71 * 3600 + 300, 10},
                           Window{t0 + 1800, t0 + 5 * 3600, 400}}) {
        std::map<int, ArchiveColumnSpan> expected;
        for (const auto& [t, mv] : truth) {
            if (t < w.from || t >= w.to) continue;
            const int px = static_cast<int>((t - w.from) * w.columns / (w.to - w.from));
            auto [it, first] = expected.try_emplace(px, ArchiveColumnSpan{px, double(mv), double(mv), 0});
            it->second.min = std::min(it->second.min, double(mv));
            it->second.max = std::max(it->second.max, double(mv));
            ++it->second.count;
        }
        std::vector<ArchiveColumnSpan> cols;
        std::string error;
        ASSERT_TRUE(a->minMaxPerColumn(61, w.from * 1000, w.to * 1000, w.columns, cols, error)) << error;
        ASSERT_EQ(cols.size(), expected.size()) << w.from << " " << w.columns;
        for (const ArchiveColumnSpan& c : cols) {
            const ArchiveColumnSpan& e = expected.at(c.column);
            EXPECT_EQ(c.min, e.min) << c.column;
            EXPECT_EQ(c.max, e.max) << c.column;
            EXPECT_EQ(c.count, e.count) << c.column;
        }
    }
}

TEST(ArchiveUpgrade, AVersionOneFileGetsItsDecodedValuesAndKeepsItsFrames) {
    TempDir dir;
    const std::string path = dir / "old.sqlite";
    fs::copy_file(ORLISK_V1_FIXTURE, path);
    const auto fixture = test::v1FixtureFrames();
    {
        auto a = openArchive(path, ArchiveAccess::Read);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->upgradedFrom(), 1);
    }
    auto a = openArchive(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->upgradedFrom(), 0);
    EXPECT_EQ(countOf(*a), 3);
    const auto rows = rowsOf(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].time, "2026-06-09 10:00:00");
    EXPECT_EQ(rows[1].batteryVolt, 7390);
    EXPECT_EQ(rows[1].receptions, 2);
    EXPECT_EQ(rows[2].time, "");

    // The upgraded file works as a new one: known frames are repeats, times select.
    const auto counts =
        importFrames(*a, "later", {{fixture[0].ax25, "2026-06-09 09:00:00"}, beaconAt(7, "")});
    EXPECT_EQ(counts.added, 1u);
    EXPECT_EQ(counts.repeated, 1u);
    std::string error;
    EXPECT_EQ(a->countInRange({parseRecordTime("2026-06-09 09:00:00"), std::nullopt}, error), 2);
    auto state = test::freshState();
    ASSERT_TRUE(loadArchiveRange(*a, {}, true, *state, error)) << error;
    ASSERT_EQ(state->store.recordCount(), 4);
    BeaconRecord direct;
    decodeArchivedFrame(fixture[1].ax25, fixture[1].firstTime, direct);
    EXPECT_EQ(state->store.record(4).values, direct.values);
}

// A child process is killed in the middle of importing a file: the archive is
// as it was before that file, and the next import works.
TEST(ArchiveCrash, AKilledImportLeavesTheArchiveAsBeforeThatFile) {
    TempDir dir;
    const std::string path = dir / "m.sqlite";
    {
        auto a = openArchive(path);
        ASSERT_TRUE(a);
        importFrames(*a, "first", {beaconAt(1, "2026-06-09 10:00:00"), beaconAt(2, "2026-06-09 10:00:30")});
    }
    const auto before = rowsOf(path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        std::string error;
        auto a = MissionArchive::open(path, ArchiveAccess::Write, error);
        if (!a || !a->beginImport(ArchiveSourceKind::File, "second", error)) ::_exit(3);
        // Enough frames that pages reach the write-ahead log before the kill.
        for (int i = 0; i < 3000; ++i) {
            const Frame f = i == 0 ? beaconAt(2, "2026-06-09 09:00:00")
                                   : beaconAt(static_cast<std::uint16_t>(100 + i), "2026-06-09 11:00:00");
            if (!a->addFrame(f.ax25, f.time, nullptr, error)) ::_exit(4);
        }
        const char c = 'x';
        if (::write(ready[1], &c, 1) != 1) ::_exit(5);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool signalled = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(signalled) << "child exited " << WEXITSTATUS(status);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::exists(path + "-wal"));

    const auto after = rowsOf(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1].time, before[1].time);
    EXPECT_EQ(after[1].receptions, before[1].receptions);
    auto a = openArchive(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(importFrames(*a, "second", {beaconAt(3, "")}).added, 1u);
    EXPECT_EQ(countOf(*a), 3);
}

// Two programs that create the same new archive at once both get it: the
// first to take the write lock creates the schema, the other waits for it
// and finds an archive. Many rounds, as the two must meet in the window.
TEST(ArchiveCreate, TwoWritersCreatingTheSameNewArchiveBothSucceed) {
    for (int round = 0; round < 25; ++round) {
        TempDir dir;
        const std::string path = dir / "new.sqlite";
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t kids[2];
        for (int k = 0; k < 2; ++k) {
            kids[k] = ::fork();
            ASSERT_GE(kids[k], 0);
            if (kids[k] != 0) continue;
            ::close(go[1]);
            char c = 0;
            if (::read(go[0], &c, 1) != 0) ::_exit(5);  // both start when the pipe closes
            std::string error;
            auto a = MissionArchive::open(path, ArchiveAccess::Write, error);
            if (!a) {
                std::fprintf(stderr, "%s\n", error.c_str());
                ::_exit(1);
            }
            const Frame f = beaconAt(static_cast<std::uint16_t>(k + 1), "2026-06-09 10:00:00");
            if (!a->beginImport(ArchiveSourceKind::File, "writer", error) ||
                !a->addFrame(f.ax25, f.time, nullptr, error) || !a->commitImport(error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t kid : kids) {
            int status = 0;
            ASSERT_EQ(::waitpid(kid, &status, 0), kid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        auto a = openArchive(path, ArchiveAccess::Read);
        ASSERT_TRUE(a);
        EXPECT_EQ(countOf(*a), 2);
    }
}

// Files that are no usable archive: each a message naming the file and what is
// wrong, and the file exactly as it was.
struct HostileCase {
    const char* name;
    const char* expected;  // part of the message
    std::function<void(const std::string&)> make;
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileArchives : public ::testing::TestWithParam<HostileCase> {};

void sqlExec(const std::string& path, const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

void makeArchive(const std::string& path, int frames) {
    std::string error;
    auto a = MissionArchive::open(path, ArchiveAccess::Write, error);
    ASSERT_TRUE(a) << error;
    std::vector<Frame> list;
    for (int i = 0; i < frames; ++i)
        list.push_back(beaconAt(static_cast<std::uint16_t>(i), "2026-06-09 10:00:00"));
    importFrames(*a, "a", list);
}

TEST_P(HostileArchives, AreRefusedAndLeftUnchanged) {
    TempDir dir;
    const std::string path = dir / "suspect.sqlite";
    GetParam().make(path);
    const std::string before = test::readFile(path);
    const auto mode = fs::status(path).permissions();
    for (ArchiveAccess access : {ArchiveAccess::Write, ArchiveAccess::Read}) {
        if (std::string(GetParam().name) == "read-only" && access == ArchiveAccess::Read) continue;
        std::string error;
        EXPECT_FALSE(MissionArchive::open(path, access, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
    }
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    EXPECT_FALSE(fs::exists(path + "-wal"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileArchives,
    ::testing::Values(
        HostileCase{
            "foreign-sqlite", "SQLite database of another program",
            [](const std::string& p) {
                sqlExec(p, "CREATE TABLE frames(x); INSERT INTO frames VALUES(1); PRAGMA user_version=2;");
            }},
        HostileCase{"truncated", "truncated",
                    [](const std::string& p) {
                        makeArchive(p, 400);
                        fs::resize_file(p, fs::file_size(p) / 2);
                    }},
        HostileCase{"not-sqlite", "not an SQLite database",
                    [](const std::string& p) { test::writeFile(p, "time;Runtime;\r\n"); }},
        HostileCase{"newer-version", "newer version",
                    [](const std::string& p) {
                        makeArchive(p, 1);
                        sqlExec(p, "PRAGMA user_version=9;");
                    }},
        // A view that never ends in place of the frames would stop every
        // query in SQLite (a range export, a chart).
        HostileCase{"recursive-view", "'frames' is a view where this program keeps a table",
                    [](const std::string& p) {
                        makeArchive(p, 2);
                        sqlExec(p,
                                "DROP TABLE frames; CREATE VIEW frames AS WITH RECURSIVE r(id) AS "
                                "(SELECT 1 UNION ALL SELECT id + 1 FROM r) SELECT id, x'00' AS bytes, "
                                "'' AS time_text, 0 AS time_ms, 1 AS receptions FROM r;");
                    }},
        HostileCase{"trigger", "it holds a trigger ('t')",
                    [](const std::string& p) {
                        makeArchive(p, 2);
                        sqlExec(p, "CREATE TRIGGER t AFTER INSERT ON frames BEGIN SELECT 1; END;");
                    }},
        HostileCase{"read-only", "read-only", [](const std::string& p) {
                        makeArchive(p, 2);
                        fs::permissions(
                            p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                    }}));

TEST(HostileArchives, AReadOnlyArchiveCanStillBeRead) {
    TempDir dir;
    const std::string path = dir / "ro.sqlite";
    makeArchive(path, 3);
    fs::permissions(path, fs::perms::owner_read);
    const std::string before = test::readFile(path);
    {
        auto a = openArchive(path, ArchiveAccess::Read);
        ASSERT_TRUE(a);
        EXPECT_EQ(countOf(*a), 3);
        std::vector<ArchiveColumnSpan> cols;
        std::string error;
        const std::int64_t t = *parseRecordTime("2026-06-09 10:00:00");
        EXPECT_TRUE(a->minMaxPerColumn(61, t, t + 1000, 1, cols, error)) << error;
        EXPECT_EQ(cols.size(), 1u);
        // What Open archive and Chart whole archive do with it.
        auto state = test::freshState();
        EXPECT_EQ(loadArchiveRange(*a, {}, true, *state, error), 3) << error;
        EXPECT_EQ(state->store.recordCount(), 3);
        EXPECT_FALSE(a->beginImport(ArchiveSourceKind::File, "x", error));
    }
    // Read as it stands: no log or index is left beside it.
    EXPECT_TRUE(test::readFile(path) == before);
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-shm"));
}

TEST(HostileArchives, AnEmptyFileBecomesANewArchiveOnlyWhenWriting) {
    TempDir dir;
    const std::string path = dir / "empty.sqlite";
    test::writeFile(path, "");
    std::string error;
    EXPECT_FALSE(MissionArchive::open(path, ArchiveAccess::Read, error));
    EXPECT_NE(error.find("holds no archive"), std::string::npos) << error;
    EXPECT_FALSE(MissionArchive::open(dir / "missing.sqlite", ArchiveAccess::Read, error));
    EXPECT_FALSE(fs::exists(dir / "missing.sqlite"));
    auto a = openArchive(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(countOf(*a), 0);
}

}  // namespace
}  // namespace orlisk
