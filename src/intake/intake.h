// Frame intake: the KISS log reader, the SatNOGS CSV reader and what they share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder.h"
#include "model/state.h"

namespace orlisk {

enum class LoadKind { KissLog, SatnogsCsv };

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
    std::uint64_t bytes = 0;    // bytes read
    std::uint64_t frames = 0;   // KISS frames, or CSV lines taken
    std::uint64_t beacons = 0;  // records appended
    std::uint64_t skipped = 0;  // beacon frames that found the store full
    // KISS: frames sent by QY07GS, and beacon-like frames of other stations
    // (other traffic, no record).
    std::uint64_t fromOrlisk = 0;
    std::uint64_t otherStations = 0;
    std::uint64_t timeStamps = 0;  // KISS time-stamp frames
    bool sawFend = false;          // KISS: the bytes held a 0xC0 at all
    bool ownExport = false;        // a CSV export of this program: not read as a SatNOGS export
};

// Why a file that could be read yielded no beacon, in words a user can act on;
// empty when it yielded one (or found the store full).
std::string noBeaconReason(const ReadResult& result, LoadKind kind);

// One beacon frame on its way into the store, from any source: a file of a
// load run, a live pass or an archive range. The observer (archive,
// forwarding, limits) sees every beacon frame, also those that found the
// store full (recordNumber 0 then). The views live only for the call: copy
// what you keep.
struct BeaconEvent {
    std::span<const std::uint8_t> ax25;  // the AX.25 frame (a KISS frame's first 1 MiB)
    std::string_view timeText;  // the time stamp in force (the record's time is its first 19 characters)
    const BeaconRecord& record;
    int recordNumber;
    // The station that heard the frame, when the recording names one (the
    // observer column of a SatNOGS export); it may be named by an empty text.
    std::optional<std::string_view> heardBy;
    // The reception time to the millisecond, when the recording gives it
    // finer than the time text does (a SatNOGS time with fractions).
    std::optional<std::int64_t> timeMs;
    // When this program received the frame, ms since 1970 UTC by the system
    // clock: a live pass. The record's time may be the stream's own instead.
    std::optional<std::int64_t> receivedMs;
};
using BeaconObserver = std::function<void(const BeaconEvent&)>;

// Both readers append to the store and never empty it; the latest time stamp
// comes from and goes to state.load.timestampText. When a frame was decoded
// they build the ID lists of the last one. The decode dump is the load run's
// (writeDecodeDump), not the readers'.
ReadResult readKissLog(AppState& state, const std::string& path, IntakeHooks& hooks,
                       const BeaconObserver* observer = nullptr);
ReadResult readSatnogsCsv(AppState& state, const std::string& path, IntakeHooks& hooks,
                          const BeaconObserver* observer = nullptr);

// The same readers over bytes already in memory (tests, fuzzing, benchmarks).
// No dump is written and no ID lists are built.
void readKissBytes(AppState& state, std::string_view bytes, ReadResult& result,
                   const BeaconObserver* observer = nullptr);
void readSatnogsText(AppState& state, std::string_view content, ReadResult& result,
                     const BeaconObserver* observer = nullptr);

// The number a hex text spells: an optional "0x" or "&H" prefix (any case),
// then hex digits up to the first other character. 0 when nothing can be read,
// also when the digits do not fit in 32 bits.
std::int32_t parseHexNumber(std::string_view text);

// The AX.25 bytes every SatNOGS beacon line starts with: the ground
// station's address, the satellite's (kOrliskSourceCall and its SSID),
// control, PID, the beacon marker and the fixed head of the beacon.
inline constexpr auto kSatnogsBeaconHeaderBytes = [] {
    constexpr std::array<std::uint8_t, 7> kDestination{0xA2, 0xB0, 0x68, 0xA8, 0x98, 0x9A, 0xE0};
    constexpr std::array<std::uint8_t, 3> kSsidControlPid{0x61, 0x03, 0xF0};
    constexpr std::array<std::uint8_t, 10> kBeaconHead{0x70, 0x06, 0xA8, 0x25, 0x18,
                                                       0x00, 0x40, 0x00, 0x00, 0x00};
    std::array<std::uint8_t, 7 + 6 + 3 + 1 + 10> out{};
    std::size_t n = 0;
    for (std::uint8_t b : kDestination) out[n++] = b;
    for (std::uint8_t b : kOrliskSourceCall) out[n++] = b;
    for (std::uint8_t b : kSsidControlPid) out[n++] = b;
    out[n++] = kBeaconMarker;
    for (std::uint8_t b : kBeaconHead) out[n++] = b;
    return out;
}();
// A KISS frame puts its command byte before these, so the beacon test's
// indexes are one lower here.
static_assert(kSatnogsBeaconHeaderBytes[kBeaconMarkerIndex - 1] == kBeaconMarker);
static_assert(kSatnogsBeaconHeaderBytes[kSourceCallIndex - 1] == kOrliskSourceCall[0]);

// The same as upper-case hex digits, as the lines hold them (either case is read).
inline constexpr auto kSatnogsBeaconHeaderDigits = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<char, 2 * kSatnogsBeaconHeaderBytes.size()> out{};
    for (std::size_t i = 0; i < kSatnogsBeaconHeaderBytes.size(); ++i) {
        out[2 * i] = kDigits[kSatnogsBeaconHeaderBytes[i] >> 4];
        out[2 * i + 1] = kDigits[kSatnogsBeaconHeaderBytes[i] & 0xF];
    }
    return out;
}();
inline constexpr std::string_view kSatnogsBeaconHeader{kSatnogsBeaconHeaderDigits.data(),
                                                       kSatnogsBeaconHeaderDigits.size()};

// Whether a line's hex text (after its time) starts with that header.
bool startsWithBeaconHeader(std::string_view hex);

// What a file looks like by its first bytes, whichever reader it was given
// to: a KISS log holds a KISS data frame (FEND, then command 0), a SatNOGS
// export a line with the beacon header after its time. Neither: nullopt.
// Used to hint at the other reader when a file gave its reader no beacon.
std::optional<LoadKind> looksLike(std::string_view head);
inline constexpr std::size_t kLooksLikeBytes = 64 * 1024;  // the head looked at

// The bytes of a beacon as the SatNOGS reader takes them from a line's data
// text (the hex after the time and separator), for every path by which
// SatNOGS frames come in. 0 when the text fails the beacon header test;
// otherwise how many bytes were written to out.
using SatnogsFrameBytes = std::array<std::uint8_t, FramePositions::kSize - 1>;
std::size_t satnogsBeaconBytes(std::string_view data, SatnogsFrameBytes& out);

// .csv in any letter case is a SatNOGS export, anything else a KISS log.
LoadKind loadKindForPath(std::string_view path);

// The order a load run reads its files in: ascending by bytes, a-z compared
// as A-Z; names equal but for letter case keep a fixed order among them.
void sortLoadOrder(std::vector<std::string>& paths);

}  // namespace orlisk
