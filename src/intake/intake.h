// Frame intake: the KISS log reader, the SatNOGS CSV reader and what they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/state.h"

namespace orlisk {

// What a reader needs from whoever runs it (the window: wait pointer, event pump).
class IntakeHooks {
public:
    virtual ~IntakeHooks() = default;
    virtual void beginRead() {}
    virtual void endRead() {}
    virtual void pumpEvents() {}
};

struct ReadResult {
    bool opened = false;        // false: the file could not be opened, see error
    std::string error;          // a message naming the file; empty when all went well
    std::uint64_t frames = 0;   // KISS frames, or CSV lines taken
    std::uint64_t beacons = 0;  // records appended
    std::uint64_t skipped = 0;  // beacon frames that found the store full
    std::string dumpError;      // the decode dump could not be written
};

// Both readers append to the store and never empty it. When a frame was decoded
// they build the ID lists of the last one and, when dumpPath is not empty,
// write the decode dump there.
ReadResult readKissLog(AppState& state, const std::string& path, IntakeHooks& hooks,
                       const std::string& dumpPath = {});
ReadResult readSatnogsCsv(AppState& state, const std::string& path, IntakeHooks& hooks,
                          const std::string& dumpPath = {});

// The same readers over bytes already in memory (tests, fuzzing, benchmarks).
// No dump is written and no ID lists are built.
void readKissBytes(AppState& state, std::string_view bytes, ReadResult& result);
void readSatnogsText(AppState& state, std::string_view content, ReadResult& result);

// The number a hex text spells: an optional "0x" or "&H" prefix (any case),
// then hex digits up to the first other character. 0 when nothing can be read,
// also when the digits do not fit in 32 bits.
std::int32_t parseHexNumber(std::string_view text);

// The beacon header every SatNOGS beacon line starts with.
inline constexpr std::string_view kSatnogsBeaconHeader =
    "A2B068A8989AE0A2B2606E8EA66103F0FF7006A825180040000000";

enum class LoadKind { KissLog, SatnogsCsv };

// .csv in any letter case is a SatNOGS export, anything else a KISS log.
LoadKind loadKindForPath(std::string_view path);

// The order a load run reads its files in: ascending, letter case ignored.
void sortLoadOrder(std::vector<std::string>& paths);

}  // namespace orlisk
