// Telemetry API pages into the archive: a fetched frame is stored exactly as
// the same frame imported from a SatNOGS CSV export, counted once per station
// with its earliest time, and a page's fetch mark goes in with its frames.
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/telemetry_import.h"
#include "intake/load_run.h"
#include "model/record_time.h"
#include "open_archive.h"
#include "stored_frames.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::openArchive;
using test::Stored;
using test::storedOf;
using test::TempDir;

constexpr std::int64_t kNorad = 99999;

std::string beaconHex(std::uint16_t runtime) {
    synth::BeaconValues v;
    v.runtime = runtime;
    return test::hexText(synth::beaconAx25(v));
}

TelemetryFrame frameOf(const std::string& hex, std::int64_t ms, const std::string& observer,
                       std::optional<std::int64_t> norad = kNorad) {
    TelemetryFrame f;
    f.hex = hex;
    f.timeMs = ms;
    f.observer = observer;
    f.noradId = norad;
    return f;
}

std::string exportOf(MissionArchive& a, const std::string& path) {
    std::int64_t records = 0;
    std::string error;
    EXPECT_TRUE(exportArchiveCsv(a, {}, NumberFormat{'.'}, path, records, error)) << error;
    return test::readFile(path);
}

TEST(TelemetryImport, AFetchedFrameIsStoredAsTheSameLineOfASatnogsExport) {
    TempDir dir;
    synth::CsvOptions opt;
    opt.beacons = 60;
    opt.otherLines = 15;
    const std::string csv = synth::satnogsCsv(opt);
    test::writeFile(dir / "export.csv", csv);

    // The same frames as the API gives them: the CSV line's time in ISO form,
    // some with fractions of a second, some with lowercase hex.
    TelemetryPage page;
    int n = 0;
    for (const std::string& line : test::crlfLines(csv)) {
        std::string hex = line.substr(20);
        if (n % 3 == 1)
            for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::int64_t ms = *parseRecordTime(line.substr(0, 19)) + (n % 2 == 0 ? 0 : 731);
        page.frames.push_back(frameOf(hex, ms, "STATION" + std::to_string(n % 4)));
        ++n;
    }
    std::string error;
    auto fetched = openArchive(dir / "fetched.sqlite");
    TelemetryImportCounts counts;
    ASSERT_TRUE(importTelemetryPage(*fetched, page, kNorad, std::nullopt, counts, error)) << error;

    auto imported = openArchive(dir / "imported.sqlite");
    auto state = test::freshState();
    LoadRunOptions run;
    run.beforeFile = [&](const std::string& path, LoadKind) {
        return imported->beginImport(ArchiveSourceKind::File, path, error);
    };
    run.observer = [&](const BeaconEvent& ev) {
        imported->addFrame(ev.ax25, ev.timeText, &ev.record, error);
    };
    run.afterFile = [&](const FileSummary&) { return imported->commitImport(error); };
    runLoad(*state, {dir / "export.csv"}, run);
    ASSERT_EQ(error, "");

    EXPECT_EQ(counts.added, static_cast<std::uint64_t>(imported->frameCount(error).value_or(-1)));
    EXPECT_EQ(counts.added + counts.repeated, static_cast<std::uint64_t>(state->store.recordCount()));
    EXPECT_EQ(counts.other, static_cast<std::uint64_t>(opt.otherLines));
    EXPECT_GT(counts.added, 50u);
    const std::string fromFetch = exportOf(*fetched, dir / "fetched.csv");
    EXPECT_EQ(fromFetch, exportOf(*imported, dir / "imported.csv"));
    EXPECT_EQ(test::crlfLines(fromFetch).size(), counts.added + 1);
}

TEST(TelemetryImport, EachStationCountsOnceAndTheEarliestTimeWins) {
    TempDir dir;
    const std::string path = dir / "mission.sqlite";
    const std::int64_t t0 = *parseRecordTime("2026-06-09 10:00:00");
    // Page 1: frame 1 from A twice (the later listing first) and from B;
    // frame 2 from A; frame 3 from a satellite entry merged into this one (its
    // own NORAD ID: the server gives it for this satellite, and it is kept), a
    // frame that is no Orlisk beacon and one with no observer but a station number.
    TelemetryPage one;
    one.invalid = 2;
    one.frames = {frameOf(beaconHex(1), t0 + 5250, "A-JO22"),
                  frameOf(beaconHex(1), t0 + 4100, "A-JO22"),
                  frameOf(beaconHex(1), t0 + 4900, "B-JO33"),
                  frameOf(beaconHex(2), t0 + 60000, "A-JO22"),
                  frameOf(beaconHex(3), t0 + 61000, "A-JO22", 12345),
                  frameOf("A2B068A8989AE0A2B2606E8EA66103F0", t0 + 62000, "A-JO22"),
                  frameOf(beaconHex(4), t0 + 63000, "")};
    one.frames.back().stationId = 77;
    // Page 2: frame 2 again from A (earlier than before), from C, and frame 1 from B again.
    TelemetryPage two;
    two.frames = {frameOf(beaconHex(2), t0 + 59000, "A-JO22"), frameOf(beaconHex(2), t0 + 70000, "C-KO11"),
                  frameOf(beaconHex(1), t0 + 4900, "B-JO33")};
    const std::map<int, Stored> expected = {
        {1, {"2026-06-09 10:00:04", t0 + 4100, 2, "satnogs:A-JO22=1,satnogs:B-JO33=1"}},
        {2, {"2026-06-09 10:00:59", t0 + 59000, 2, "satnogs:A-JO22=1,satnogs:C-KO11=1"}},
        {3, {"2026-06-09 10:01:01", t0 + 61000, 1, "satnogs:A-JO22=1"}},
        {4, {"2026-06-09 10:01:03", t0 + 63000, 1, "satnogs:station 77=1"}},
    };

    for (int run = 0; run < 2; ++run) {
        auto a = openArchive(path);
        ASSERT_TRUE(a);
        std::string error;
        TelemetryImportCounts c1, c2;
        ASSERT_TRUE(importTelemetryPage(*a, one, kNorad, std::nullopt, c1, error)) << error;
        ASSERT_TRUE(importTelemetryPage(*a, two, kNorad, std::nullopt, c2, error)) << error;
        EXPECT_EQ(c1.added, run == 0 ? 4u : 0u);
        EXPECT_EQ(c1.repeated, run == 0 ? 2u : 6u);
        EXPECT_EQ(c1.other, 1u);
        EXPECT_EQ(c1.invalid, 2u);
        EXPECT_EQ(c2.added, 0u);
        EXPECT_EQ(c2.repeated, 3u);
        a.reset();
        EXPECT_EQ(storedOf(path), expected) << "run " << run;
    }
}

TEST(TelemetryImport, TheFetchMarkGoesInWithItsPageAndNeverMovesBack) {
    TempDir dir;
    const std::string path = dir / "mission.sqlite";
    auto a = openArchive(path);
    ASSERT_TRUE(a);
    std::string error;
    EXPECT_FALSE(a->fetchedUpTo(kNorad, "https://db.example", error).has_value());
    EXPECT_EQ(error, "");
    const std::int64_t t0 = *parseRecordTime("2026-06-09 10:00:00");
    TelemetryPage page;
    page.frames = {frameOf(beaconHex(1), t0, "A")};
    TelemetryImportCounts c;
    ASSERT_TRUE(importTelemetryPage(*a, page, kNorad, FetchMark{"https://db.example", t0 + 1000}, c, error));
    // A page with nothing to store still moves the mark; an earlier mark does not move it back.
    ASSERT_TRUE(importTelemetryPage(*a, TelemetryPage{}, kNorad, FetchMark{"https://db.example", t0 + 9000},
                                    c, error));
    ASSERT_TRUE(importTelemetryPage(*a, page, kNorad, FetchMark{"https://db.example", t0 + 5000}, c, error));
    EXPECT_EQ(a->fetchedUpTo(kNorad, "https://db.example", error), t0 + 9000);
    EXPECT_FALSE(a->fetchedUpTo(kNorad, "https://other.example", error).has_value());
    EXPECT_FALSE(a->fetchedUpTo(kNorad + 1, "https://db.example", error).has_value());

    // An import that is rolled back takes its mark with it.
    ASSERT_TRUE(a->beginImport(ArchiveSourceKind::File, "satnogs:A", error));
    ASSERT_TRUE(a->setFetchedUpTo(kNorad, "https://db.example", t0 + 99000, error));
    a->rollbackImport();
    EXPECT_EQ(a->fetchedUpTo(kNorad, "https://db.example", error), t0 + 9000);
}

}  // namespace
}  // namespace orlisk
