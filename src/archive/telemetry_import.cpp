#include "archive/telemetry_import.h"

#include <map>
#include <unordered_map>
#include <vector>

#include "intake/intake.h"
#include "model/record_time.h"

namespace orlisk {

std::string satnogsSourceName(const TelemetryFrame& frame) {
    if (!frame.observer.empty()) return "satnogs:" + frame.observer;
    if (frame.stationId != 0) return "satnogs:station " + std::to_string(frame.stationId);
    return "satnogs:";
}

bool importTelemetryPage(MissionArchive& archive, const TelemetryPage& page, std::int64_t satellite,
                         const std::optional<FetchMark>& mark, TelemetryImportCounts& counts,
                         std::string& error) {
    TelemetryImportCounts c;
    c.invalid = page.invalid;
    struct Beacon {
        std::vector<std::uint8_t> ax25;
        std::int64_t ms;
    };
    // Per station, each frame once at its earliest time: a station hears a
    // frame once however often the server lists it.
    std::map<std::string, std::vector<Beacon>> byStation;
    std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> firstOf;
    SatnogsFrameBytes bytes{};
    for (const TelemetryFrame& f : page.frames) {
        const std::size_t n = satnogsBeaconBytes(f.hex, bytes);
        if (n == 0) {
            ++c.other;
            continue;
        }
        const std::string source = satnogsSourceName(f);
        std::vector<Beacon>& list = byStation[source];
        const std::string key(reinterpret_cast<const char*>(bytes.data()), n);
        auto [it, first] = firstOf[source].try_emplace(key, list.size());
        if (first) {
            list.push_back(Beacon{std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n), f.timeMs});
        } else {
            ++c.repeated;
            list[it->second].ms = std::min(list[it->second].ms, f.timeMs);
        }
    }

    // A page without beacons still opens its transaction: its mark is stored
    // as any other page's, and another writer holding the archive is seen
    // the same way (MissionArchive::busy).
    if (!archive.beginImport(ArchiveSourceKind::File,
                             byStation.empty() ? "satnogs:" : byStation.begin()->first, error))
        return false;
    bool first = true;
    for (const auto& [source, beacons] : byStation) {
        if (!first && !archive.switchImportSource(ArchiveSourceKind::File, source, error)) return false;
        first = false;
        for (const Beacon& b : beacons) {
            // The time text a SatNOGS export line of this frame would carry.
            const std::string text = formatRecordTime(b.ms) + " UTC";
            if (!archive.addFrame(b.ax25, text, nullptr, error, b.ms)) return false;
        }
    }
    if (mark && !archive.setFetchedUpTo(satellite, mark->server, mark->fetchedToMs, error)) return false;
    const ArchiveImportCounts stored = archive.importCounts();
    if (!archive.commitImport(error)) return false;
    c.added += stored.added;
    c.repeated += stored.repeated;
    counts += c;
    return true;
}

}  // namespace orlisk
