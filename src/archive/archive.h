// The mission archive: every Orlisk beacon frame ever imported, kept once in
// one SQLite file, keyed by its AX.25 bytes, with its first reception time,
// how often and where it was received, and its decoded values in columns named
// by the field keys. Plain C++ over the SQLite C API; no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "intake/beacon_intake.h"
#include "model/state.h"

struct sqlite3;

namespace orlisk {

namespace sql {
// Closes a connection when its owner goes.
struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
}  // namespace sql

enum class ArchiveAccess {
    Read,   // an existing archive; an older one is upgraded first when it can be written
    Write,  // created when the file does not exist or is empty
};

enum class ArchiveSourceKind { File, Live };

// Both ends inclusive, in milliseconds since 1970 (UTC); a missing end is open.
// Frames without a reception time belong to a range only when it is open at both ends.
struct ArchiveRange {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    bool unbounded() const { return !fromMs && !toMs; }
};

struct ArchiveImportCounts {
    std::uint64_t added = 0;     // frames the archive did not hold
    std::uint64_t repeated = 0;  // frames it held already, or that came earlier in this source
};

// One frame as the archive keeps it. The views are valid during the callback only.
struct ArchivedFrame {
    std::int64_t id = 0;
    std::span<const std::uint8_t> ax25;
    std::string_view timeText;  // "YYYY-MM-DD HH:MM:SS" of the first reception, or empty
};

// Minimum and maximum of one field within one pixel column of a chart.
struct ArchiveColumnSpan {
    int column = 0;
    double min = 0;
    double max = 0;
    std::int64_t count = 0;
};

class MissionArchive {
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr std::int32_t kApplicationId = 0x4F524C4B;  // "ORLK" in the file header
    // How long every connection waits for another program's write to end
    // (a live run's minute, an import of a file) before it gives up.
    static constexpr int kBusyTimeoutMs = 8000;

    // Nullptr and a message naming the file when it cannot be used; a file
    // that is no archive of this program is left exactly as it was.
    static std::unique_ptr<MissionArchive> open(const std::string& path, ArchiveAccess access,
                                                std::string& error);
    ~MissionArchive();
    MissionArchive(const MissionArchive&) = delete;
    MissionArchive& operator=(const MissionArchive&) = delete;

    const std::string& path() const { return path_; }
    int upgradedFrom() const { return upgradedFrom_; }  // 0 when no upgrade was needed

    // --- Importing: one transaction per source (a file, or a minute of a live source).
    // Frames added before commitImport are undone by rollbackImport, by a
    // failure, by closing the archive or by the end of the process.
    bool beginImport(ArchiveSourceKind kind, const std::string& sourceName, std::string& error);
    // ax25: the frame without its KISS command byte. decoded: the record the
    // decoder made of it, when the caller has it (saves decoding it again).
    // timeMs: the reception time with its milliseconds, when the source knows
    // them; used only when it falls within the second of timeText.
    bool addFrame(std::span<const std::uint8_t> ax25, std::string_view timeText, const BeaconRecord* decoded,
                  std::string& error, std::optional<std::int64_t> timeMs = std::nullopt);
    // Within an open import, the frames added from now on come from another
    // source; the transaction stays the same.
    bool switchImportSource(ArchiveSourceKind kind, const std::string& sourceName, std::string& error);

    // --- Fetch state: per satellite and server, the
    // reception time up to which every frame has been fetched. nullopt with
    // an empty error: never fetched. The setter keeps the later of the stored
    // and the given time; inside an open import it is part of it.
    std::optional<std::int64_t> fetchedUpTo(std::int64_t satellite, const std::string& server,
                                            std::string& error);
    bool setFetchedUpTo(std::int64_t satellite, const std::string& server, std::int64_t ms,
                        std::string& error);
    bool commitImport(std::string& error);
    void rollbackImport();
    // Caps the connection's page cache (64 MiB when opened for writing, for
    // big imports and charts). A long fetch of small pages gains little from
    // it and would only grow to it.
    bool setPageCacheKiB(int kib, std::string& error);
    // How long this connection waits for another program's write before a
    // write gives up with busy() (kBusyTimeoutMs when opened).
    void setBusyTimeoutMs(int ms);
    bool importOpen() const { return importOpen_; }
    // Whether the last beginImport failed because another program's write
    // held the archive for longer than a connection waits for it.
    bool busy() const { return busy_; }
    const ArchiveImportCounts& importCounts() const { return counts_; }

    // --- Reading
    std::optional<std::int64_t> frameCount(std::string& error);
    std::optional<std::int64_t> countInRange(const ArchiveRange& range, std::string& error);
    // Oldest and newest reception time; nullopt when no frame has one.
    std::optional<std::pair<std::int64_t, std::int64_t>> timeSpan(std::string& error);

    // Frames of the range in time order (frames without a time first, then by
    // import order among equal times). limit 0: all. newest: the last `limit`
    // frames of the range instead of the first, still delivered in time order.
    // The callback returns false to stop.
    bool forEachFrame(const ArchiveRange& range, std::size_t limit, bool newest,
                      const std::function<bool(const ArchivedFrame&)>& visit, std::string& error);

    // Frames with a reception time, numbered 1.. in time order (import order
    // among equal times): how many come before a time, and a run of them by
    // number. For charts that place the whole archive on a time axis.
    std::optional<std::int64_t> timedBefore(std::int64_t ms, std::string& error);
    bool forEachTimedFrame(std::int64_t first, std::int64_t count,
                           const std::function<bool(const ArchivedFrame&, std::int64_t timeMs)>& visit,
                           std::string& error);

    // One minimum/maximum of field `field` (0..92) per pixel column: column c
    // of `columns` covers times [fromMs + c*w, fromMs + (c+1)*w) with
    // w = (toMs - fromMs) / columns; toMs is exclusive. Columns without a
    // frame are left out; the others come in column order. Where a column
    // spans a summary period or more, whole periods come from their stored
    // minimum and maximum (a period that straddles two columns counts in the
    // column where it starts); the rest from the frames themselves.
    static constexpr std::int64_t kSummaryPeriodMs = 10 * 60 * 1000;
    bool minMaxPerColumn(int field, std::int64_t fromMs, std::int64_t toMs, int columns,
                         std::vector<ArchiveColumnSpan>& out, std::string& error);

private:
    MissionArchive() = default;
    bool prepareStatements(std::string& error);
    struct FileFacts {
        std::int64_t appId = 0, version = 0, objects = 0;
        bool blank() const { return appId == 0 && version == 0 && objects == 0; }
    };
    bool readFacts(FileFacts& facts, std::string& error);
    // Whether the file is an archive of this program that this version can
    // use, its objects of the kind its queries take them for.
    bool usableFacts(const FileFacts& facts, std::string& error);
    bool checkObjects(int version, std::string& error);
    bool upgrade(int from, std::string& error);
    std::string sqliteError(std::string_view what) const;
    bool exec(const char* sql, std::string& error);

    std::unique_ptr<sqlite3, sql::ConnectionCloser> db_;
    std::string path_;
    bool writable_ = false;
    int upgradedFrom_ = 0;

    struct Statements;
    std::unique_ptr<Statements> st_;

    bool importOpen_ = false;
    bool busy_ = false;
    ArchiveSourceKind importKind_ = ArchiveSourceKind::File;
    std::int64_t sourceId_ = 0;  // 0 until the source is recorded, with its first frame
    std::string sourceName_;
    bool recordSource(std::string& error);
    ArchiveImportCounts counts_;
    // Per frame of the current source: receptions seen in this import, and
    // receptions the archive had already counted from this source.
    struct Seen {
        std::uint32_t now = 0;
        std::int64_t before = 0;
    };
    std::unordered_map<std::int64_t, Seen> seen_;

    // Per summary period touched by the current import: the new frames' values
    // to merge, or (a frame moved to an earlier time) a recount from the frames.
    struct PeriodValues {
        std::int64_t count = 0;
        std::array<double, kShownFieldCount> min{}, max{};
    };
    std::unordered_map<std::int64_t, PeriodValues> newInPeriod_;
    std::unordered_set<std::int64_t> recountPeriods_;
    void notePeriodValues(std::int64_t timeMs, const BeaconRecord& record);
    bool storePeriods(std::string& error);
    bool rawMinMax(const std::string& column, std::int64_t fromMs, std::int64_t toMs, std::int64_t rangeFrom,
                   std::int64_t rangeTo, int columns, std::map<int, ArchiveColumnSpan>& out,
                   std::string& error);
};

// Decodes a stored frame exactly as a load decodes it: ax25 without the KISS
// command byte, positions beyond the frame read as 0.
void decodeArchivedFrame(std::span<const std::uint8_t> ax25, std::string_view timeText, BeaconRecord& out);

// The frames of the range, in time order, into the beacon intake as the
// frames of a file go: the newest ones when the range holds more than its
// store has room for (newest) or else the oldest. Returns how many frames
// the range holds, or nullopt. The last decode (the dump, the ID lists)
// stays that of the last frame received.
std::optional<std::int64_t> takeArchiveRange(MissionArchive& archive, const ArchiveRange& range, bool newest,
                                             BeaconIntake& intake, std::string& error);
// The same into an emptied store.
std::optional<std::int64_t> loadArchiveRange(MissionArchive& archive, const ArchiveRange& range, bool newest,
                                             AppState& state, std::string& error);

}  // namespace orlisk
