/*
 * Turns an AX.25 beacon frame into a BeaconRecord, and builds the ID list and hex dump of the last
 * decoded frame. decodeBeaconInto copies the frame into a zero-filled position array, so the field
 * table is read without bounds tests. It then fills the route, mask and values. refreshIdList
 * stores listMaskIds and idListLines in AppState. decodeDumpText reads LastDecode through
 * FramePositions, where out-of-range positions read as 0.
 */
#include "decode/decoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "model/field_codec.h"
#include "model/telemetry_ids.h"

namespace orlisk {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

std::array<char, 2> toHex2(std::uint8_t byte) {
    return {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
}

// Grows the string once and writes both digits of each byte in place; byte 0x3C appends "3C".
void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + 2 * count);
    char* p = out.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
        *p++ = kHexDigits[bytes[i] >> 4];
        *p++ = kHexDigits[bytes[i] & 0x0F];
    }
}

namespace {

// Positions 0..kReadSize-1 of a frame, zero where the frame has no byte: every
// field of the table lies below kReadSize, so reading needs no bounds tests.
constexpr int kReadSize = 136;
// Each field must keep position + 1 below kReadSize, so a field's byte and the one after it both
// lie inside the array.
constexpr bool fieldsFit() {
    for (const FieldLayout& f : kBeaconFields)
        if (f.position + 1 >= kReadSize) return false;
    return true;
}
static_assert(fieldsFit(), "a beacon field lies beyond the positions the decoder reads");

using ReadPositions = std::array<std::uint8_t, kReadSize>;

ReadPositions readPositions(std::span<const std::uint8_t> ax25) {
    ReadPositions pos{};  // position 1 and everything beyond the frame read as 0
    // Position k holds byte k-2, so at most kReadSize - 2 = 134 bytes fit; a 200-byte frame loses
    // bytes 134 onward.
    const std::size_t n = std::min<std::size_t>(ax25.size(), kReadSize - 2);
    std::copy_n(ax25.begin(), n, pos.begin() + 2);
    return pos;
}

char callSignChar(std::uint8_t b) {
    // Half the byte, a tie going to the even code.
    unsigned q = b >> 1;
    // For example, 0xA2 gives 0x51, Q, while 0x87 halves to 67.5 and rounds to the even 68 (0x44).
    if ((b & 1U) && (q & 1U)) ++q;
    return static_cast<char>(q);
}

}  // namespace

// length may exceed the span, but the size test keeps index 17 readable, which also covers the six
// bytes isOrliskBeacon compares from index 8.
bool hasBeaconShape(std::span<const std::uint8_t> kissFrame, std::uint64_t length) {
    return length > kBeaconLengthAbove && kissFrame.size() > kBeaconMarkerIndex &&
           kissFrame[kBeaconMarkerIndex] == kBeaconMarker;
}

bool isOrliskBeacon(std::span<const std::uint8_t> kissFrame, std::uint64_t length) {
    return hasBeaconShape(kissFrame, length) && std::equal(kOrliskSourceCall.begin(), kOrliskSourceCall.end(),
                                                           kissFrame.begin() + kSourceCallIndex);
}

void decodeBeaconInto(std::span<const std::uint8_t> ax25, std::string_view timeText, BeaconRecord& rec) {
    const ReadPositions pos = readPositions(ax25);

    rec.time.assign(timeText.substr(0, 19));
    rec.time += " UTC";

    char route[16];
    // Positions 2 to 7 are the destination address and 9 to 14 the source; position 8, the
    // destination SSID, is skipped, giving 16 characters.
    for (int i = 0; i < 6; ++i) route[i] = callSignChar(pos[static_cast<std::size_t>(2 + i)]);
    std::memcpy(route + 6, " -> ", 4);
    for (int i = 0; i < 6; ++i) route[10 + i] = callSignChar(pos[static_cast<std::size_t>(9 + i)]);
    rec.route.assign(route, sizeof route);

    char mask[30];
    // Positions 19 to 28 take three characters each, trailing space included, filling exactly 30.
    for (int i = 0; i < 10; ++i) {
        const auto h = toHex2(pos[static_cast<std::size_t>(19 + i)]);
        mask[3 * i] = h[0];
        mask[3 * i + 1] = h[1];
        mask[3 * i + 2] = ' ';
    }
    rec.mask.assign(mask, sizeof mask);

    // Every field the table describes; fields 79 to 81 and 93 to 200 are 0.
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
        rec.values[i] = fieldValue(kBeaconFields[i], readFieldRaw(pos, kBeaconFields[i]));
    // Zeroing the rest keeps a reused record from showing values of an earlier frame.
    std::fill(rec.values.begin() + kBeaconFields.size(), rec.values.end(), 0.0);
}

BeaconRecord decodeBeacon(std::span<const std::uint8_t> ax25, std::string_view timeText) {
    BeaconRecord rec;
    decodeBeaconInto(ax25, timeText, rec);
    return rec;
}

std::vector<int> listMaskIds(const FramePositions& frame) {
    std::vector<int> ids;
    for (const TelemetryId& row : kTelemetryIds)
        if (frame.at(row.maskPosition) & row.maskBit) ids.push_back(row.id);
    return ids;
}

std::vector<std::string> idListLines(const std::vector<int>& ids, const TelemetryIdTable& table) {
    std::vector<std::string> lines;
    lines.reserve(ids.size());
    int slot = 0;
    for (int id : ids) {
        ++slot;
        std::string line = "ID: " + std::to_string(id) + "  tlm";
        // Slot 3 gives tlm03 and slot 12 gives tlm12; an ID without a description ends after the
        // colon.
        if (slot < 10) line += '0';
        line += std::to_string(slot);
        line += " :  ";
        line += table.description(id).value_or("");
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// Row r (1..9) of the decode dump: six bytes from position 23 + 6r on.
std::string telemetryRow(const FramePositions& frame, int r) {
    // Row 1 covers positions 29 to 34, and row 9 positions 77 to 82.
    std::string row;
    for (int k = 0; k <= 5; ++k) {
        const auto h = toHex2(frame.at(23 + 6 * r + k));
        row.append(h.data(), 2);
        row += ' ';
    }
    return row;
}

}  // namespace

void refreshIdList(AppState& state) {
    const LastDecode& last = state.lastDecode;
    // With nothing decoded, the lists stay as they were.
    if (!last.valid) return;
    const FramePositions frame(last.ax25);
    state.idList = listMaskIds(frame);
    state.idLines = idListLines(state.idList, state.idTable);
}

std::string decodeDumpText(const LastDecode& last) {
    std::string out;
    if (!last.valid) return out;
    const FramePositions frame(last.ax25);
    // The stored hex text is used when present; without it, the bytes are written out.
    if (last.frameHex.empty())
        appendHex(out, last.ax25.data(), last.ax25.size());
    else
        out += last.frameHex;
    out += "\r\n";
    for (int p = 19; p <= 28; ++p) {
        const auto h = toHex2(frame.at(p));
        out.append(h.data(), 2);
        out += ' ';
    }
    out += "\r\n";
    for (int r = 1; r <= 9; ++r) {
        out += "tlm";
        out += std::to_string(r);
        out += ": ";
        out += telemetryRow(frame, r);
        out += "\r\n";
    }
    return out;
}

}  // namespace orlisk
