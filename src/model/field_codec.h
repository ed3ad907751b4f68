// The field table meets the bytes here, in both directions: a field's raw
// integer read from, or written into, a frame at the place and in the coding
// the table gives, and the record value it stands for. The decoder reads
// through it; the sample generator, the tests and the fuzz checker build
// frames through it, so that no position is written down twice.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "model/beacon_layout.h"

namespace orlisk {

// `positions` is indexed by frame position (index 0 and 1 unused by fields);
// a position outside it reads as 0. Flags read 0 or 1.
std::int32_t readFieldRaw(std::span<const std::uint8_t> positions, const FieldLayout& field);

// Writes raw (cut to the coding's bytes; a flag sets or clears its bit) and
// leaves every other byte and bit alone. Positions outside the span are not written.
void writeFieldRaw(std::span<std::uint8_t> positions, const FieldLayout& field, std::int32_t raw);

// The record value of a raw integer: scaled exactly as the table says.
double fieldValue(const FieldLayout& field, std::int32_t raw);

// readFieldRaw and fieldValue in one expression of Kaitai Struct's language,
// for the SatNOGS decoder description: byteAt(position) gives the expression
// of the byte at a frame position (0 where the frame ends before it). Kept
// beside the two so that a coding or a scale changes in all three at once;
// the description's test holds them to the same numbers.
std::string kaitaiFieldValue(const FieldLayout& field, const std::function<std::string(int)>& byteAt);

// The field with this key, or nullptr.
const FieldLayout* fieldByKey(std::string_view key);

// What a field is called wherever it is named on its own (a chart's list, a
// dashboard's legend): its caption, and where two fields share a caption, the
// sensor it comes from in brackets ("Busy Status (nadir sensor)"). Latin-1.
std::string fieldDisplayText(const FieldLayout& field);

}  // namespace orlisk
