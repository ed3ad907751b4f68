/*
 * Moves a field's raw integer between a frame's bytes and the layout table's coding, in both
 * directions, and turns it into a scaled double. Every byte access is bounds-checked, so a field
 * lying past the span's end reads 0 and is never written. kaitaiFieldValue builds as text the same
 * read and scale that readFieldRaw and fieldValue compute, so the three must change together. The
 * last functions look a field up by key in kBeaconFields and name it, adding a sensor qualifier
 * when two fields share a caption.
 */
#include "model/field_codec.h"

namespace orlisk {

std::int32_t readFieldRaw(std::span<const std::uint8_t> positions, const FieldLayout& f) {
    auto at = [&](int p) -> std::uint8_t {
        return p >= 0 && static_cast<std::size_t>(p) < positions.size()
                   ? positions[static_cast<std::size_t>(p)]
                   : 0;
    };
    const int p = f.position;
    switch (f.coding) {
        case Coding::None:
            return 0;
        case Coding::U16:
            // Little-endian: bytes 0x34 then 0x12 give 0x1234 = 4660, and a missing second byte
            // reads as 0.
            return at(p) | at(p + 1) << 8;
        case Coding::S16:
            // The 16 bits are reinterpreted as signed, so 0xFF 0xFF gives -1.
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(at(p) | at(p + 1) << 8));
        case Coding::S8:
            return static_cast<std::int8_t>(at(p));
        case Coding::U8:
            return at(p);
        case Coding::Flag:
            return (at(p) >> f.bit) & 1;
    }
    return 0;
}

void writeFieldRaw(std::span<std::uint8_t> positions, const FieldLayout& f, std::int32_t raw) {
    auto put = [&](int p, std::uint8_t b) {
        if (p >= 0 && static_cast<std::size_t>(p) < positions.size())
            positions[static_cast<std::size_t>(p)] = b;
    };
    const int p = f.position;
    // Going through uint32 keeps a negative raw's two's-complement bytes: -1 writes 0xFF 0xFF,
    // which S16 reads back as -1.
    const auto u = static_cast<std::uint32_t>(raw);
    switch (f.coding) {
        case Coding::None:
            return;
        case Coding::U16:
        case Coding::S16:
            put(p, static_cast<std::uint8_t>(u & 0xFF));
            put(p + 1, static_cast<std::uint8_t>((u >> 8) & 0xFF));
            return;
        case Coding::S8:
        case Coding::U8:
            put(p, static_cast<std::uint8_t>(u & 0xFF));
            return;
        case Coding::Flag:
            if (p >= 0 && static_cast<std::size_t>(p) < positions.size()) {
                auto& b = positions[static_cast<std::size_t>(p)];
                const auto bit = static_cast<std::uint8_t>(1U << f.bit);
                // Any nonzero raw sets the bit, and the byte's other bits are kept.
                b = static_cast<std::uint8_t>(raw != 0 ? (b | bit) : (b & ~bit));
            }
            return;
    }
}

double fieldValue(const FieldLayout& f, std::int32_t raw) {
    const double v = raw;
    switch (f.scale) {
        case Scale::None:
            return v;
        case Scale::Times001:
            return v * 0.01;  // not v / 100: a different double for some values
        case Scale::Div256:
            return v / 256.0;
        case Scale::Div10000:
            return v / 10000.0;
    }
    return v;
}

std::string kaitaiFieldValue(const FieldLayout& f, const std::function<std::string(int)>& byteAt) {
    const int p = f.position;
    // Kaitai's integers have no fixed width: the sign is made by hand.
    std::string raw;
    // U8 is byteAt's expression alone, while every other coding builds an operator expression that
    // needs brackets before a scale is appended.
    bool compound = true;
    switch (f.coding) {
        case Coding::None:
            return "0";
        case Coding::U16:
            raw = byteAt(p) + " | (" + byteAt(p + 1) + " << 8)";
            break;
        case Coding::S16:
            // Xor then subtract makes the unsigned value signed: 0xFFFF ^ 0x8000 = 0x7FFF, minus
            // 0x8000 is -1, while 0x0001 stays 1.
            raw = "((" + byteAt(p) + " | (" + byteAt(p + 1) + " << 8)) ^ 0x8000) - 0x8000";
            break;
        case Coding::S8:
            raw = "(" + byteAt(p) + " ^ 0x80) - 0x80";
            break;
        case Coding::U8:
            raw = byteAt(p);
            compound = false;
            break;
        case Coding::Flag:
            raw = "(" + byteAt(p) + " >> " + std::to_string(f.bit) + ") & 1";
            break;
    }
    // A float literal on one side: an integer division would truncate.
    const char* scaled = nullptr;
    switch (f.scale) {
        case Scale::None:
            return raw;
        case Scale::Times001:
            scaled = " * 0.01";
            break;
        case Scale::Div256:
            scaled = " / 256.0";
            break;
        case Scale::Div10000:
            scaled = " / 10000.0";
            break;
    }
    // Without the brackets, " / 256.0" after a U16's "b0 | (b1 << 8)" would bind only to the
    // shifted operand, since division binds tighter than '|'.
    return (compound ? "(" + raw + ")" : raw) + scaled;
}

const FieldLayout* fieldByKey(std::string_view key) {
    for (const FieldLayout& f : kBeaconFields)
        if (f.key == key) return &f;
    return nullptr;
}

namespace {

// Two fields share some captions; their keys tell which sensor is meant.
std::string_view qualifierOf(const FieldLayout& field) {
    int sharing = 0;
    // The field itself is counted, so fewer than two means its caption is unique and it gets no
    // qualifier.
    for (const FieldLayout& f : kBeaconFields) sharing += f.caption == field.caption ? 1 : 0;
    if (sharing < 2) return {};
    const std::string_view key = field.key;
    // Suffixes are tested before prefixes, and a shared caption whose key matches none of the four
    // patterns stays bare.
    if (key.ends_with("_adcs")) return "ADCS estimate";
    if (key.ends_with("_gyro")) return "gyro";
    if (key.starts_with("nadir_")) return "nadir sensor";
    if (key.starts_with("sun_")) return "sun sensor";
    return {};
}

}  // namespace

std::string fieldDisplayText(const FieldLayout& field) {
    std::string name(field.caption);
    if (const std::string_view q = qualifierOf(field); !q.empty()) name += " (" + std::string(q) + ")";
    return name;
}

}  // namespace orlisk
