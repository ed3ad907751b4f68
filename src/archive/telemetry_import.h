// Pages of the SatNOGS DB telemetry API into the mission archive. A fetched
// frame is taken exactly as the same frame on a line of a SatNOGS CSV export
// with that time: the same beacon header test, the same bytes, the time text
// to the second (the archive keeps the milliseconds). Its source is the
// station that heard it, so that a frame counts once per station.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive.h"
#include "intake/satnogs_telemetry.h"

namespace orlisk {

struct TelemetryImportCounts {
    std::uint64_t added = 0;     // beacons the archive did not hold
    std::uint64_t repeated = 0;  // beacons it held already, or that came earlier in the page
    std::uint64_t other = 0;     // frames that are no Orlisk beacon
    std::uint64_t invalid = 0;   // objects without a usable frame or time
    TelemetryImportCounts& operator+=(const TelemetryImportCounts& o) {
        added += o.added;
        repeated += o.repeated;
        other += o.other;
        invalid += o.invalid;
        return *this;
    }
};

// The archive's source name of a station's frames: by its observer text
// (call sign and locator), as a fetched frame and a line of a SatNOGS export
// name it alike; a fetched frame without one by its station number.
std::string satnogsObserverSource(std::string_view observer);
std::string satnogsSourceName(const TelemetryFrame& frame);

// Beacons as SatNOGS stations heard them, gathered before they are stored:
// per station each frame once, at its earliest time, however often the
// server or its export lists it. A page of a fetch and a SatNOGS export thus
// give the archive the same frames and receptions.
// A beacon that a store added to the archive (new to its source), for whoever
// sends new frames on (a dashboard feed).
struct AddedFrame {
    std::string source;
    std::vector<std::uint8_t> ax25;
    std::optional<std::int64_t> ms;
};

class StationFrames {
public:
    // ax25: an Orlisk beacon. A time (ms) is stored in the record's form,
    // "YYYY-MM-DD HH:MM:SS UTC", whatever form timeText has; without one,
    // timeText as it is. False when the station had the frame already (a repeat).
    bool add(const std::string& source, std::span<const std::uint8_t> ax25, std::string_view timeText,
             std::optional<std::int64_t> ms);
    bool empty() const { return bySource_.empty(); }
    void clear();
    // Adds them to the archive source by source, within the open import
    // (importOpen) or a new one; the caller commits.
    // added: when given, the frames that were new to their source are put there.
    bool store(MissionArchive& archive, bool importOpen, std::string& error,
               std::vector<AddedFrame>* added = nullptr) const;

private:
    struct Heard {
        std::vector<std::uint8_t> ax25;
        std::string timeText;
        std::optional<std::int64_t> ms;
    };
    std::map<std::string, std::vector<Heard>> bySource_;
    std::map<std::string, std::unordered_map<std::string, std::size_t>> firstOf_;
};

// Where a fetch stands once a page is stored: everything of this satellite
// from this server up to fetchedToMs is in the archive.
struct FetchMark {
    std::string server;
    std::int64_t fetchedToMs = 0;
};

// Stores one page in one transaction, the fetch mark included when given:
// the page is in the archive whole or not at all. Every row the server gave
// for the query is kept, also rows of satellite entries merged into
// `satellite` that carry their own NORAD ID (the commissioning weeks under a
// temporary number), as the server's own export keeps them; `satellite`
// names the fetch mark. False with archive.busy() when another program's
// write held the archive for longer than the connection waits.
// added: when given, the beacons new to the archive, once the page is committed.
bool importTelemetryPage(MissionArchive& archive, const TelemetryPage& page, std::int64_t satellite,
                         const std::optional<FetchMark>& mark, TelemetryImportCounts& counts,
                         std::string& error, std::vector<AddedFrame>* added = nullptr);

}  // namespace orlisk
