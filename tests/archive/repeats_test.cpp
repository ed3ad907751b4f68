// Frames heard by several stations in one load run: counted as repeats, and
// with the switch on kept only at their first reception. The observer (the
// archive) sees every reception either way.
#include <gtest/gtest.h>

#include "intake/load_run.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::TempDir;

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    return test::hexText(bytes);
}

std::vector<std::uint8_t> beaconBytes(std::uint16_t runtime) {
    synth::BeaconValues v;
    v.runtime = runtime;
    return synth::beaconAx25(v);
}

// A SatNOGS export, newest line last: each (runtime, second) pair is one line.
std::string satnogs(const std::vector<std::pair<std::uint16_t, int>>& lines) {
    std::string out;
    for (auto [runtime, second] : lines)
        out += synth::dateTimeText(1781000000 + second) + "|" + hexOf(beaconBytes(runtime)) + "\r\n";
    return out;
}

struct RepeatCase {
    bool merge;
    int records;
    std::vector<double> runtimes;  // of the records, in store order
};

class LoadRunRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(LoadRunRepeats, AreCountedAndMergedOnRequest) {
    TempDir dir;
    // Station A heard 1, 2, 3; station B heard 2 and 3 again and 4; the
    // export of A also holds 3 twice (two of its receivers).
    test::writeFile(dir / "a.csv", satnogs({{1, 0}, {2, 10}, {3, 20}, {3, 21}}));
    test::writeFile(dir / "b.csv", satnogs({{2, 11}, {3, 22}, {4, 30}}));
    auto state = test::freshState();
    LoadRunOptions options;
    options.mergeRepeatedFrames = GetParam().merge;
    int seen = 0;
    options.observer = [&seen](const BeaconEvent&) { ++seen; };
    const LoadRunResult run = runLoad(*state, {dir / "b.csv", dir / "a.csv"}, options);

    EXPECT_EQ(seen, 7);
    EXPECT_EQ(run.repeatedFrames, 3u);
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0].repeatedFrames, 1u);  // a.csv: 3 twice
    EXPECT_EQ(run.files[1].repeatedFrames, 2u);  // b.csv: 2 and 3 again
    ASSERT_EQ(state->store.recordCount(), GetParam().records);
    std::vector<double> runtimes;
    for (int r = 1; r <= state->store.recordCount(); ++r)
        runtimes.push_back(state->store.record(r).values[0]);
    EXPECT_EQ(runtimes, GetParam().runtimes);
}

// A SatNOGS export is taken newest line first.
INSTANTIATE_TEST_SUITE_P(Switch, LoadRunRepeats,
                         ::testing::Values(RepeatCase{false, 7, {3, 3, 2, 1, 4, 3, 2}},
                                           RepeatCase{true, 4, {3, 2, 1, 4}}));

}  // namespace
}  // namespace orlisk
