// The data of one decoding session: the decoded records, the catalogue, the
// last decoded frame and what a load carries between files. Window state
// lives in the window. One owned object, passed by reference, so that tests can make as many as they like.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/beacon_layout.h"

namespace orlisk {

struct BeaconRecord {
    std::array<double, kValueCount> values{};
    std::string route;
    std::string mask;
    std::string time;
};

// The records of one load, numbered from 1. Memory grows with the records
// held, in chunks, so that an empty store costs next to nothing and a full
// one is never copied as it grows.
class RecordStore {
public:
    static constexpr int kCapacity = 20000;

    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    std::int32_t recordCount() const { return count_; }
    // Beacon frames of the current load that found the store full.
    std::uint64_t skippedBeacons() const { return skipped_; }
    bool full() const { return count_ >= kCapacity; }

    BeaconRecord& record(int number) { return slot(number); }
    const BeaconRecord& record(int number) const { return const_cast<RecordStore*>(this)->slot(number); }

    // Appends a record. When the store is full the beacon is only counted as
    // skipped, and the result is false.
    bool append(BeaconRecord&& record);
    // A new last record to write into (it may hold a record of an earlier
    // load: write all of it), or nullptr, counting the beacon as skipped,
    // when the store is full.
    BeaconRecord* appendSlot();

    // Starts a new load: no records, nothing skipped. The memory of an earlier
    // load is kept for the next one to write over.
    void empty();
    // Keeps the first count records, or adds blank ones up to count (at most
    // kCapacity): for tests and tools that need a store of a given size.
    void resize(int count);
    // Takes back the last record appended (its slot is kept for the next one).
    void dropLast() {
        if (count_ > 0) --count_;
    }

    // Whether the records are kept (the default). Off, the store only counts
    // the records of a load, the limit included, and holds the last one: for
    // tools that take each record as it is decoded (orlisk-cli streams them
    // into its export). Empties the store.
    void setKeepRecords(bool keep);
    bool keepsRecords() const { return keep_; }

private:
    static constexpr int kChunk = 256;
    BeaconRecord& slot(int number) {
        if (!keep_) return *last_;  // only the last record is held
        const auto i = static_cast<std::size_t>(number - 1);
        return chunks_[i / kChunk][i % kChunk];
    }

    std::vector<std::unique_ptr<BeaconRecord[]>> chunks_;
    std::unique_ptr<BeaconRecord> last_;  // the one record held when records are not kept
    bool keep_ = true;
    std::int32_t count_ = 0;
    std::uint64_t skipped_ = 0;
};

// What a load carries from frame to frame and from file to file.
struct LoadState {
    std::string currentInputPath;  // the file being read, or the last one read
    std::string timestampText;     // the latest time stamp; each load run starts without one
};

struct FieldEntry {
    std::string caption;
    std::string unit;
    FieldGroup group;
    FieldDisplayKind kind;
};

class FieldCatalogue {
public:
    FieldCatalogue();  // captions of the status fields come with the layout
    const FieldEntry& field(int index) const { return entries_[static_cast<std::size_t>(index)]; }
    const std::string& caption(int index) const { return field(index).caption; }
    const std::string& unit(int index) const { return field(index).unit; }

private:
    friend void initCatalogue(struct AppState&);
    std::array<FieldEntry, kShownFieldCount> entries_;
};

class TelemetryIdTable {
public:
    static constexpr int kFirstId = 100;
    static constexpr int kLastId = 300;

    // Empty text for an ID in range without a description; nullopt outside the range.
    std::optional<std::string_view> description(int id) const;

private:
    friend void initCatalogue(struct AppState&);
    std::array<std::string, kLastId - kFirstId + 1> texts_;
};

// What the decode dump and the two telemetry ID lists show: the last decoded
// frame. Kept as a copy so that they can be built once, when a file is done.
struct LastDecode {
    bool valid = false;
    std::vector<std::uint8_t> ax25;  // the frame's bytes as read (a KISS frame's first 1 MiB)
    // The hex text the dump shows; when empty, the hex of ax25.
    std::string frameHex;
    int recordNumber = 0;
};

struct AppState {
    FieldCatalogue catalogue;
    TelemetryIdTable idTable;
    RecordStore store;
    LoadState load;
    LastDecode lastDecode;
    std::vector<int> idList;           // the Mask/Telemetry tab's ID list
    std::vector<std::string> idLines;  // beside it, one description line per ID
};

// Puts captions, units and ID descriptions in place and empties the store.
void initCatalogue(AppState& state);

}  // namespace orlisk
