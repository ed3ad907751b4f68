// The one way a decoded beacon enters the store, for every source: a KISS log,
// a SatNOGS export, a live pass and a range of the mission archive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "intake/intake.h"
#include "model/state.h"

namespace orlisk {

// The record goes into the next slot and becomes the last decode (what the
// mask lists and the decode dump show), and the observer hears of it. When the
// store is full the beacon is counted as skipped and the observer still hears
// of it, with record number 0: an archive or a forwarder loses nothing.
class BeaconIntake {
public:
    explicit BeaconIntake(AppState& state, const BeaconObserver* observer = nullptr)
        : state_(state), observer_(observer) {}

    // Decodes ax25 (the AX.25 frame) with the time text. frameHex is what the
    // decode dump shows as the frame; empty: the hex of ax25. The record
    // number, 0 when the store was full.
    int take(std::span<const std::uint8_t> ax25, std::string_view timeText, std::string_view frameHex = {});

    // The station and the time to the millisecond the observer is told of
    // for the beacons taken from now on.
    void setReception(std::optional<std::string_view> station, std::optional<std::int64_t> timeMs) {
        heardBy_ = station;
        timeMs_ = timeMs;
    }
    // The state whose store the beacons go into.
    AppState& state() const { return state_; }

    // When this program received the beacons taken from now on (a live pass).
    void setReceived(std::optional<std::int64_t> ms) { receivedMs_ = ms; }

private:
    int stored(std::span<const std::uint8_t> ax25, std::string_view timeText, std::string_view frameHex,
               const BeaconRecord& record);
    void tell(std::span<const std::uint8_t> ax25, std::string_view timeText, const BeaconRecord& record,
              int number) const;

    AppState& state_;
    const BeaconObserver* observer_;
    BeaconRecord spare_;  // a beacon that found the store full, for the observer
    std::optional<std::string_view> heardBy_;
    std::optional<std::int64_t> timeMs_;
    std::optional<std::int64_t> receivedMs_;
};

}  // namespace orlisk
