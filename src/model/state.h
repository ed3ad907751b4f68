// The shared state of one decoding session: the frame being decoded, the
// decoded records, the catalogue and the handful of load members. One owned
// object, passed by reference, so that tests can make as many as they like.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/beacon_layout.h"

namespace orlisk {

// The current frame's bytes at positions 1..512. Position k holds byte k-1 of
// the AX.25 frame; position 1, the place of the KISS command byte, stays 0.
class FrameBuffer {
public:
    static constexpr int kSize = 512;

    std::uint8_t at(int position) const { return bytes_[static_cast<std::size_t>(position)]; }
    void set(int position, std::uint8_t b) { bytes_[static_cast<std::size_t>(position)] = b; }

    // Puts a frame's AX.25 bytes at positions 2.. and clears every position
    // beyond them, so a short frame never shows bytes of an earlier one.
    void assign(const std::uint8_t* ax25, std::size_t count);
    // Marks positions 2..2+count-1 as written by the caller and clears the rest.
    void finishFrame(std::size_t count);

    const std::uint8_t* data() const { return bytes_.data(); }  // index = position

private:
    std::array<std::uint8_t, kSize + 1> bytes_{};  // index 0 unused
    std::size_t highWater_ = 1;                    // last position that may be nonzero
};

struct BeaconRecord {
    std::array<double, kValueCount> values{};
    std::string route;
    std::string mask;
    std::string time;
};

class RecordStore {
public:
    static constexpr int kCapacity = 20000;

    RecordStore() : records_(kCapacity) {}

    std::int32_t recordCount = 0;
    // Beacon frames of the current load that found the store full.
    std::uint64_t skippedBeacons = 0;

    // Record numbers count from 1.
    BeaconRecord& record(int number) { return records_[static_cast<std::size_t>(number - 1)]; }
    const BeaconRecord& record(int number) const { return records_[static_cast<std::size_t>(number - 1)]; }
    bool full() const { return recordCount >= kCapacity; }

    // Starts a new load: the slots keep their contents for the next decodes to overwrite.
    void empty() {
        recordCount = 0;
        skippedBeacons = 0;
    }

private:
    std::vector<BeaconRecord> records_;  // allocated once for the whole run
};

struct LoadState {
    std::string currentInputPath;
    std::string imagePath;
    std::string frameHex;
    std::int32_t frameLength = 0;
    std::string timestampText;
    std::int32_t selectedField = 0;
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
// frame. Kept as a snapshot so that they can be built once, when a reader returns.
struct LastDecode {
    bool valid = false;
    std::string frameHex;
    std::array<std::uint8_t, FrameBuffer::kSize + 1> frame{};  // index = position
    int recordNumber = 0;
};

struct AppState {
    FieldCatalogue catalogue;
    TelemetryIdTable idTable;
    RecordStore store;
    FrameBuffer frame;
    LoadState load;
    LastDecode lastDecode;
    std::array<std::string, 21> telemetryRows;  // rows 1..20 of the decode dump
    std::vector<int> idList;                    // List1: announced telemetry IDs
    std::vector<std::string> idLines;           // List2: one description line per ID
};

// Puts captions, units and ID descriptions in place and empties the store.
void initCatalogue(AppState& state);

}  // namespace orlisk
