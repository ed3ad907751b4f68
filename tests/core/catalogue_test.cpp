// The field catalogue, the telemetry ID table, emptying the store and the
// order and kind of the files of a load.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "decode/mask_bits.h"
#include "intake/intake.h"
#include "model/state.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

// One expected catalogue entry, looked up by its field number.
struct CatalogueRow {
    int field;
    const char* caption;
    const char* unit;
    FieldGroup group;
    FieldDisplayKind kind;
};
// Makes gtest name a failing parameter by its field number instead of dumping the raw bytes of the
// struct.
void PrintTo(const CatalogueRow& r, std::ostream* os) {
    *os << r.field;
}

class Catalogue : public ::testing::TestWithParam<CatalogueRow> {};

// Each row gets a fresh AppState with the catalogue initialised. The test then compares the
// caption, unit, group and display kind of that one field.
TEST_P(Catalogue, Entry) {
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    const CatalogueRow& r = GetParam();
    const FieldEntry& e = state->catalogue.field(r.field);
    EXPECT_EQ(e.caption, r.caption);
    EXPECT_EQ(e.unit, r.unit);
    EXPECT_EQ(e.group, r.group);
    EXPECT_EQ(e.kind, r.kind);
}

using G = FieldGroup;
using K = FieldDisplayKind;
// Captions repeat: "Angular Rate X" at 67 (deg) and 76 (deg/s), and "Busy Status" at 87 and 91. A
// field can only be identified by its number, not by its caption.
INSTANTIATE_TEST_SUITE_P(Rows, Catalogue,
                         ::testing::Values(CatalogueRow{0, "Runtime", "", G::Status, K::Plain},
                                           CatalogueRow{1, "ADCS 5V enabled", "", G::Status, K::Flag},
                                           CatalogueRow{11, "ADCS 5V Latchuo", "", G::Status, K::Flag},
                                           CatalogueRow{33, "MCU Temperature", "", G::Status, K::TwoDecimals},
                                           CatalogueRow{51, "Normal Operations", "", G::Status, K::Flag},
                                           CatalogueRow{52, "5V ADCS Curr", "mA", G::EPS, K::Plain},
                                           CatalogueRow{59, "EPS Reset Cause", "", G::EPS, K::Plain},
                                           CatalogueRow{61, "Battery Volt", "mV", G::EPS, K::Plain},
                                           CatalogueRow{63, "Battery Curr", "mA", G::EPS, K::Plain},
                                           CatalogueRow{64, "Roll Angle", "deg", G::ADCS, K::Plain},
                                           CatalogueRow{67, "Angular Rate X", "deg", G::ADCS, K::Plain},
                                           CatalogueRow{72, "Altitude", "km", G::ADCS, K::Plain},
                                           CatalogueRow{75, "Sun Vector Z", "", G::ADCS, K::Plain},
                                           CatalogueRow{76, "Angular Rate X", "deg/s", G::ADCS, K::Plain},
                                           CatalogueRow{81, "Wheel Speed Z", "rpm", G::ADCS, K::Plain},
                                           CatalogueRow{84, "raw Mag Z", "", G::ADCS, K::Plain},
                                           CatalogueRow{87, "Busy Status", "", G::ADCS, K::Plain},
                                           CatalogueRow{90, "Sun Centr Y", "deg", G::ADCS, K::Plain},
                                           CatalogueRow{91, "Busy Status", "", G::ADCS, K::Plain},
                                           CatalogueRow{92, "Detection", "", G::ADCS, K::Plain}));

// Checks totals over every shown field. Every caption is non-empty, fields 0 to 51 have no unit,
// there are 50 flags, and 29 fields have a unit. Fields such as 59, 75, 84, 87, 91 and 92 lie
// outside the listed unit ranges and so carry none.
TEST(Catalogue, KindsAndUnitsOverAllFields) {
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    int flags = 0, withUnit = 0;
    for (int i = 0; i < kShownFieldCount; ++i) {
        const FieldEntry& e = state->catalogue.field(i);
        EXPECT_FALSE(e.caption.empty()) << i;
        flags += e.kind == FieldDisplayKind::Flag;
        withUnit += !e.unit.empty();
        if (i <= 51) {
            EXPECT_EQ(e.unit, "") << i;
        }
    }
    EXPECT_EQ(flags, 32 + 18);
    EXPECT_EQ(withUnit, 7 + 3 + 9 + 6 + 2 + 2);  // 52..58, 61..63, 64..72, 76..81, 85..86, 89..90
}

// Every ID from 100 to 300 has a description, possibly empty; IDs outside that range have none.
// The loop below dereferences description(id) and relies on this. It then requires the 53
// non-empty descriptions to be exactly the IDs in kMaskBitTable, so adding a mask bit without a
// description, or the other way round, fails here.
TEST(TelemetryIdTable, DescriptionsOfTheMaskIds) {
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    const TelemetryIdTable& t = state->idTable;
    EXPECT_EQ(t.description(221).value(), "Orlisk State (see Table 6 for details)");
    EXPECT_EQ(t.description(139).value(), "");
    EXPECT_EQ(t.description(100).value(), "");
    EXPECT_EQ(t.description(300).value(), "");
    EXPECT_FALSE(t.description(99).has_value());
    EXPECT_FALSE(t.description(301).has_value());
    // The IDs with a description are exactly the IDs the mask can announce.
    std::set<int> described, announced;
    for (int id = 100; id <= 300; ++id)
        if (!t.description(id)->empty()) described.insert(id);
    for (const MaskBit& row : kMaskBitTable) announced.insert(row.id);
    EXPECT_EQ(described.size(), 53u);
    EXPECT_EQ(described, announced);
}

// Loads five synthetic beacons and calls initCatalogue again. The store is emptied, with its
// record count and skipped-beacon count both at zero, while captions, units and the ID table stay
// as they were in the copy taken before the load.
TEST(InitCatalogue, IsIdempotentAndOnlyEmptiesTheStore) {
    auto state = std::make_unique<AppState>();
    initCatalogue(*state);
    const FieldCatalogue before = state->catalogue;
    ReadResult r;
    synth::KissOptions opt;
    opt.beacons = 5;
    readKissBytes(*state, synth::kissLog(opt), r);
    ASSERT_EQ(state->store.recordCount(), 5);

    initCatalogue(*state);
    EXPECT_EQ(state->store.recordCount(), 0);
    for (int i = 0; i < kShownFieldCount; ++i) {
        EXPECT_EQ(state->catalogue.caption(i), before.caption(i));
        EXPECT_EQ(state->catalogue.unit(i), before.unit(i));
    }
    EXPECT_EQ(state->idTable.description(175).value(), "Raw Sun Sensor (see Table 50 for details)");
    EXPECT_EQ(state->store.skippedBeacons(), 0u);
}

// Sorting is plain character order with letter case ignored, not numeric. "pass10" comes before
// "pass2" because '1' < '2', and "pass1.kss" comes before "pass10.kss" because '.' sorts below
// '0'. "PASS1" and "Pass1" are equal when case is ignored, so either order is accepted.
TEST(LoadOrder, AscendingLetterCaseIgnored) {
    std::vector<std::string> paths = {"c.kss", "A.kss", "b.kss"};
    sortLoadOrder(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"A.kss", "b.kss", "c.kss"}));
    paths = {"/x/pass10.kss", "/x/Pass1.kss", "/x/pass2.kss", "/x/PASS1.kss"};
    sortLoadOrder(paths);
    EXPECT_EQ(paths[2], "/x/pass10.kss");
    EXPECT_EQ(paths[3], "/x/pass2.kss");
    EXPECT_TRUE((paths[0] == "/x/PASS1.kss" && paths[1] == "/x/Pass1.kss") ||
                (paths[1] == "/x/PASS1.kss" && paths[0] == "/x/Pass1.kss"));
}

// Only a ".csv" ending, in any letter case, selects the SatNOGS CSV reader; the bare name ".csv"
// counts too. Anything else falls back to a KISS log, including "", "csv", "x.csvx" and
// "x.csv.kss".
TEST(LoadKind, CsvInAnyLetterCaseIsSatnogs) {
    for (const char* p : {"x.csv", "X.CSV", "/a/b.Csv", ".csv"})
        EXPECT_EQ(loadKindForPath(p), LoadKind::SatnogsCsv) << p;
    for (const char* p : {"x.kss", "x.txt", "x.csv.kss", "csv", "x.csvx", ""})
        EXPECT_EQ(loadKindForPath(p), LoadKind::KissLog) << p;
}

}  // namespace
}  // namespace orlisk
