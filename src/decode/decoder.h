// The beacon decoder: one frame's bytes and its time text in, one record out.
// Pure: it reads nothing else and changes nothing. Also the telemetry ID
// lists and the decode dump of a decoded frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/state.h"

namespace orlisk {

// Two uppercase hex digits.
std::array<char, 2> toHex2(std::uint8_t byte);
void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count);

// A frame read by position: position k is byte k-1 of the AX.25 frame, so
// position 2 is its first byte and position 18 the first byte after the
// address, control and PID fields. Position 1 (the place of the KISS command
// byte) and every position beyond the frame read as 0.
class FramePositions {
public:
    static constexpr int kSize = 512;  // the highest position a frame is read at

    FramePositions() = default;
    explicit FramePositions(std::span<const std::uint8_t> ax25)
        : ax25_(ax25.first(ax25.size() < kSize - 1 ? ax25.size() : kSize - 1)) {}

    std::uint8_t at(int position) const {
        const auto i = static_cast<std::size_t>(position - 2);
        return position >= 2 && i < ax25_.size() ? ax25_[i] : 0;
    }
    std::span<const std::uint8_t> ax25() const { return ax25_; }

private:
    std::span<const std::uint8_t> ax25_;
};

// The AX.25 source call sign of the Orlisk satellite, QY07GS, as its six
// address bytes (each character shifted left by one). The SSID byte after
// them is not part of the test: its C/R and reserved bits vary by sender.
inline constexpr std::array<std::uint8_t, 6> kOrliskSourceCall{0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA6};
// Where the source address starts in a KISS frame (AX.25 byte 7).
inline constexpr std::size_t kSourceCallIndex = 8;
// A beacon's marker: 0xFF as the first byte after the address, control and
// PID fields, KISS frame byte 17 (frame byte 18).
inline constexpr std::size_t kBeaconMarkerIndex = 17;
inline constexpr std::uint8_t kBeaconMarker = 0xFF;
// A beacon's KISS frame is longer than this.
inline constexpr std::uint64_t kBeaconLengthAbove = 100;

// Whether a KISS frame (command byte first) of the given full length is an
// Orlisk beacon: longer than 100 bytes, 0xFF as the first byte after the
// address, control and PID fields (frame byte 18), and sent by QY07GS.
// kissFrame may be only the head of a longer frame.
bool isOrliskBeacon(std::span<const std::uint8_t> kissFrame, std::uint64_t length);
inline bool isOrliskBeacon(std::span<const std::uint8_t> kissFrame) {
    return isOrliskBeacon(kissFrame, kissFrame.size());
}
// The same shape (length and 0xFF) without the sender test: a frame that has
// it and fails isOrliskBeacon is a beacon-like frame of another station.
bool hasBeaconShape(std::span<const std::uint8_t> kissFrame, std::uint64_t length);

// Decodes one beacon: ax25 is the AX.25 frame without the KISS command byte.
// The record's time is the first 19 characters of timeText and " UTC".
BeaconRecord decodeBeacon(std::span<const std::uint8_t> ax25, std::string_view timeText);
// The same into an existing record, reusing its texts' storage.
void decodeBeaconInto(std::span<const std::uint8_t> ax25, std::string_view timeText, BeaconRecord& record);

// Telemetry IDs that mask positions 19 to 25 of a frame announce, in table order.
std::vector<int> listMaskIds(const FramePositions& frame);

// The description line of each listed ID: "ID: 221  tlm01 :  Orlisk State ...".
std::vector<std::string> idListLines(const std::vector<int>& ids, const TelemetryIdTable& table);

// Builds the two ID lists and the telemetry rows from the last decoded frame;
// does nothing when no frame was decoded.
void refreshIdList(AppState& state);

// The decode dump of the last decoded frame: frame hex, mask and nine rows,
// CR LF ended. Empty when no frame was decoded.
std::string decodeDumpText(const LastDecode& last);

inline constexpr const char* kDecodeDumpName = "orlisk_help.txt";

}  // namespace orlisk
