#include "model/state.h"

#include <algorithm>
#include <cstring>

#include "model/telemetry_ids.h"

namespace orlisk {

void FrameBuffer::assign(const std::uint8_t* ax25, std::size_t count) {
    const std::size_t n = std::min<std::size_t>(count, kSize - 1);
    // memmove, not memcpy: GCC expands a memcpy of bounded size inline as
    // "rep movsq", whose start-up cost dominates the short frames of a log;
    // the library call halves the time of a whole KISS intake.
    if (n > 0) std::memmove(&bytes_[2], ax25, n);
    finishFrame(n);
}

void FrameBuffer::finishFrame(std::size_t count) {
    const std::size_t last = 1 + std::min<std::size_t>(count, kSize - 1);
    if (highWater_ > last) std::memset(&bytes_[last + 1], 0, highWater_ - last);
    highWater_ = last;
}

FieldCatalogue::FieldCatalogue() {
    for (int i = 0; i < kShownFieldCount; ++i) {
        const auto& layout = kBeaconFields[static_cast<std::size_t>(i)];
        auto& e = entries_[static_cast<std::size_t>(i)];
        e.group = layout.group;
        e.kind = layout.kind;
        if (layout.group == FieldGroup::Status) e.caption = std::string(layout.caption);
    }
}

std::optional<std::string_view> TelemetryIdTable::description(int id) const {
    if (id < kFirstId || id > kLastId) return std::nullopt;
    return std::string_view(texts_[static_cast<std::size_t>(id - kFirstId)]);
}

void initCatalogue(AppState& state) {
    state.store.empty();
    for (int i = 0; i < kShownFieldCount; ++i) {
        const auto& layout = kBeaconFields[static_cast<std::size_t>(i)];
        auto& e = state.catalogue.entries_[static_cast<std::size_t>(i)];
        if (layout.group != FieldGroup::Status) e.caption.assign(layout.caption);
        if (!layout.unit.empty()) e.unit.assign(layout.unit);
    }
    for (const auto& d : kTelemetryIdDescriptions)
        state.idTable.texts_[static_cast<std::size_t>(d.id - TelemetryIdTable::kFirstId)].assign(d.text);
}

}  // namespace orlisk
