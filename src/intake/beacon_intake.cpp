/*
 * Stores each beacon through BeaconIntake: `take` asks the store for the next slot and decodes
 * into it, `stored` makes it the last decode, and `tell` hands it to the observer with the
 * reception details last set. When no slot is left, the beacon is decoded into spare_ only if an
 * observer is set, and is reported with number 0.
 */
#include "intake/beacon_intake.h"

#include "decode/decoder.h"

namespace orlisk {

int BeaconIntake::take(std::span<const std::uint8_t> ax25, std::string_view timeText,
                       std::string_view frameHex) {
    BeaconRecord* rec = state_.store.appendSlot();
    if (rec == nullptr) {
        if (observer_ != nullptr && *observer_) {
            decodeBeaconInto(ax25, timeText, spare_);
            tell(ax25, timeText, spare_, 0);
        }
        return 0;
    }
    decodeBeaconInto(ax25, timeText, *rec);
    return stored(ax25, timeText, frameHex, *rec);
}

int BeaconIntake::stored(std::span<const std::uint8_t> ax25, std::string_view timeText,
                         std::string_view frameHex, const BeaconRecord& record) {
    LastDecode& last = state_.lastDecode;
    last.valid = true;
    last.ax25.assign(ax25.begin(), ax25.end());
    last.frameHex.assign(frameHex);
    // The number is the store's count as read after the slot was taken.
    last.recordNumber = state_.store.recordCount();
    tell(ax25, timeText, record, last.recordNumber);
    return last.recordNumber;
}

void BeaconIntake::tell(std::span<const std::uint8_t> ax25, std::string_view timeText,
                        const BeaconRecord& record, int number) const {
    if (observer_ != nullptr && *observer_)
        (*observer_)(BeaconEvent{ax25, timeText, record, number, heardBy_, timeMs_, receivedMs_});
}

}  // namespace orlisk
