// The frames the version-1 fixture holds, so that the upgrade test knows what
// to find in it.
#pragma once

#include <vector>

#include "archive_v1.h"
#include "synth.h"

namespace orlisk::test {

inline std::vector<V1Frame> v1FixtureFrames() {
    std::vector<V1Frame> frames;
    const char* times[] = {"2026-06-09 10:00:00", "2026-06-09 10:00:30", ""};
    for (int i = 0; i < 3; ++i) {
        synth::BeaconValues v;
        v.runtime = static_cast<std::uint16_t>(1000 + i);
        v.batteryMv = static_cast<std::uint16_t>(7400 - 10 * i);
        v.mcuTemp256 = static_cast<std::int16_t>(-256 * i + 77);
        v.altitude = 42000;
        frames.push_back({synth::beaconAx25(v), times[i], i == 1 ? 2 : 1});
    }
    return frames;
}

}  // namespace orlisk::test
