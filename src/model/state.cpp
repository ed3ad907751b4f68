/*
 * Keeps the record store's slots and fills the field catalogue and the telemetry ID table. With
 * records kept, the store hands out slots from 256-record chunks made as the count reaches them;
 * with records off, it reuses one record. The FieldCatalogue constructor sets each field's group,
 * kind and status captions, and initCatalogue adds the remaining captions, the units and the ID
 * texts, then empties the store.
 */
#include "model/state.h"

#include <algorithm>
#include <utility>

#include "model/telemetry_ids.h"

namespace orlisk {

bool RecordStore::append(BeaconRecord&& record) {
    // Every append goes through appendSlot, so skipped beacons are counted in one place.
    BeaconRecord* slot = appendSlot();
    if (slot == nullptr) return false;
    *slot = std::move(record);
    return true;
}

BeaconRecord* RecordStore::appendSlot() {
    if (full()) {
        ++skipped_;
        return nullptr;
    }
    if (!keep_) {
        // Made on first use and written over by each later record.
        if (!last_) last_ = std::make_unique<BeaconRecord>();
        ++count_;
        return last_.get();
    }
    const auto i = static_cast<std::size_t>(count_);
    // A chunk is made only when the count crosses into it: with count_ 256, i / 256 is 1, which is
    // not below a size of 1, so a second chunk is added.
    if (i / kChunk >= chunks_.size()) chunks_.push_back(std::make_unique<BeaconRecord[]>(kChunk));
    ++count_;
    // slot() subtracts one from the number, so this is index i, the new record.
    return &slot(count_);
}

void RecordStore::setKeepRecords(bool keep) {
    // Emptied first, so records held one way are never read the other way.
    empty();
    keep_ = keep;
}

void RecordStore::resize(int count) {
    // Clamped to 0..kCapacity, so the appendSlot calls below never meet a full store and count no
    // skips.
    count = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
    while (count_ < count) appendSlot();
    if (count_ > count) {
        count_ = count;
        // Drops whole trailing chunks: a count of 300 keeps (300 + 255) / 256 = 2.
        chunks_.resize((static_cast<std::size_t>(count) + kChunk - 1) / kChunk);
    }
}

void RecordStore::empty() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    last_.reset();
    count_ = 0;
    skipped_ = 0;
}

FieldCatalogue::FieldCatalogue() {
    for (int i = 0; i < kShownFieldCount; ++i) {
        const auto& layout = kBeaconFields[static_cast<std::size_t>(i)];
        auto& e = entries_[static_cast<std::size_t>(i)];
        e.group = layout.group;
        e.kind = layout.kind;
        // Other groups get their captions in initCatalogue.
        if (layout.group == FieldGroup::Status) e.caption = std::string(layout.caption);
    }
}

std::optional<std::string_view> TelemetryIdTable::description(int id) const {
    // In range, the index is id - kFirstId: ID 141 reads texts_[41].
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
    // Each description's id must lie in kFirstId..kLastId, or the index falls outside texts_.
    for (const auto& d : kTelemetryIdDescriptions)
        state.idTable.texts_[static_cast<std::size_t>(d.id - TelemetryIdTable::kFirstId)].assign(d.text);
}

}  // namespace orlisk
