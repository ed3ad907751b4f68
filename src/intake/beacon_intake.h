// The one way a decoded beacon enters the store, for every source: a KISS log,
// a SatNOGS export and a live pass.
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
    // The same for a beacon already decoded from ax25.
    int takeDecoded(std::span<const std::uint8_t> ax25, std::string_view timeText,
                    const BeaconRecord& record);

    // The station and the time to the millisecond the observer is told of
    // for the beacons taken from now on.
    void setReception(std::optional<std::string_view> station, std::optional<std::int64_t> timeMs) {
        heardBy_ = station;
        timeMs_ = timeMs;
    }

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
};

}  // namespace orlisk
