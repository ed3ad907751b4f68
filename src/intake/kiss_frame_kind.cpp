/*
 * Applies the frame rule in a fixed order: beacon shape first, whatever the command byte says,
 * then a time text, and only then the command byte, which separates traffic from TNC control.
 */
#include "intake/kiss_frame_kind.h"

#include "decode/decoder.h"
#include "intake/frame_timestamp.h"

namespace orlisk {

KissFrameClass classifyKissFrame(std::span<const std::uint8_t> kissFrame, std::uint64_t length) {
    KissFrameClass c;
    // An empty frame keeps the defaults: Traffic with command Data.
    if (kissFrame.empty()) return c;
    c.command = kissCommandOf(kissFrame[0]);
    if (hasBeaconShape(kissFrame, length)) {
        c.kind = isOrliskBeacon(kissFrame, length) ? KissFrameKind::Beacon : KissFrameKind::OtherStation;
        return c;
    }
    if (auto time = frameTimestamp(kissFrame)) {
        c.kind = KissFrameKind::TimeStamp;
        c.time = std::move(*time);
        return c;
    }
    c.kind = c.command == KissCommand::Data ? KissFrameKind::Traffic : KissFrameKind::TncControl;
    return c;
}

}  // namespace orlisk
