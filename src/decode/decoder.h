// Turns the beacon frame in the frame buffer into a new record, and builds the
// telemetry ID lists and the decode dump of the last decoded frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/state.h"

namespace orlisk {

// Two uppercase hex digits.
std::array<char, 2> toHex2(std::uint8_t byte);
void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count);

std::int16_t readInt8(const FrameBuffer& frame, int position);
std::int16_t readInt16(const FrameBuffer& frame, int position);
std::int32_t readUInt16(const FrameBuffer& frame, int position);

// Little-endian integer from positions first..last of a byte sequence whose
// positions count from 1; the byte at last carries the sign unless unsignedFlag.
// last <= 0 means the end of the sequence. A position outside the sequence, or
// beyond the 16-bit position range, gives 0.
double assembleLittleEndian(std::span<const std::uint8_t> bytes, std::int32_t first, std::int32_t last,
                            bool unsignedFlag);

// Writes the fields of the six-byte block at base into record number recordNumber.
void decodeBlock(const FrameBuffer& frame, int base, BeaconRecord& record);

// Appends a record for the frame in the frame buffer. Returns false, and only
// counts the frame, when the store is already full.
bool decodeBeacon(AppState& state);

// Telemetry IDs that mask positions 19 to 25 of a frame announce, in table order.
std::vector<int> listMaskIds(const std::uint8_t* framePositions);

// The description line of each listed ID: "ID: 221  tlm01 :  Orlisk State ...".
std::vector<std::string> idListLines(const std::vector<int>& ids, const TelemetryIdTable& table);

// Builds the two ID lists and the telemetry rows from the last decoded frame.
// Readers call it when they return; does nothing when no frame was decoded.
void refreshIdList(AppState& state);

// The decode dump of the last decoded frame: frame hex, mask and nine rows, CR LF ended.
std::string decodeDumpText(const AppState& state);

inline constexpr const char* kDecodeDumpName = "orlisk_help.txt";

}  // namespace orlisk
