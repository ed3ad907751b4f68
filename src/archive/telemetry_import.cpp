#include "archive/telemetry_import.h"

#include "intake/intake.h"
#include "model/record_time.h"

namespace orlisk {

std::string satnogsObserverSource(std::string_view observer) {
    return "satnogs:" + std::string(observer);
}

std::string satnogsSourceName(const TelemetryFrame& frame) {
    if (frame.observer.empty() && frame.stationId != 0)
        return "satnogs:station " + std::to_string(frame.stationId);
    return satnogsObserverSource(frame.observer);
}

bool StationFrames::add(const std::string& source, std::span<const std::uint8_t> ax25,
                        std::string_view timeText, std::optional<std::int64_t> ms) {
    // A time is kept in the record's form whatever form it came in, so that
    // an export writing it with a T stores what a fetch stores.
    std::string text = ms ? formatRecordTime(*ms) + " UTC" : std::string(timeText);
    std::vector<Heard>& list = bySource_[source];
    const std::string key(reinterpret_cast<const char*>(ax25.data()), ax25.size());
    auto [it, first] = firstOf_[source].try_emplace(key, list.size());
    if (first) {
        list.push_back(Heard{std::vector<std::uint8_t>(ax25.begin(), ax25.end()), std::move(text), ms});
        return true;
    }
    Heard& h = list[it->second];
    if (ms && (!h.ms || *ms < *h.ms)) {
        h.ms = ms;
        h.timeText = std::move(text);
    }
    return false;
}

void StationFrames::clear() {
    bySource_.clear();
    firstOf_.clear();
}

bool StationFrames::store(MissionArchive& archive, bool importOpen, std::string& error,
                          std::vector<AddedFrame>* added) const {
    for (const auto& [source, frames] : bySource_) {
        const bool ok = importOpen ? archive.switchImportSource(ArchiveSourceKind::File, source, error)
                                   : archive.beginImport(ArchiveSourceKind::File, source, error);
        if (!ok) return false;
        importOpen = true;
        for (const Heard& h : frames) {
            const std::uint64_t before = archive.importCounts().added;
            if (!archive.addFrame(h.ax25, h.timeText, nullptr, error, h.ms)) return false;
            if (added != nullptr && archive.importCounts().added != before)
                added->push_back({source, h.ax25, h.ms});
        }
    }
    return true;
}

bool importTelemetryPage(MissionArchive& archive, const TelemetryPage& page, std::int64_t satellite,
                         const std::optional<FetchMark>& mark, TelemetryImportCounts& counts,
                         std::string& error, std::vector<AddedFrame>* added) {
    TelemetryImportCounts c;
    c.invalid = page.invalid;
    StationFrames heard;
    SatnogsFrameBytes bytes{};
    for (const TelemetryFrame& f : page.frames) {
        const std::size_t n = satnogsBeaconBytes(f.hex, bytes);
        if (n == 0) {
            ++c.other;
            continue;
        }
        // Its time text is the one a SatNOGS export line of this frame gives.
        if (!heard.add(satnogsSourceName(f), std::span(bytes.data(), n), {}, f.timeMs)) ++c.repeated;
    }

    // A page without beacons still opens its transaction: its mark is stored
    // as any other page's, and another writer holding the archive is seen
    // the same way (MissionArchive::busy).
    if (heard.empty()) {
        if (!archive.beginImport(ArchiveSourceKind::File, "satnogs:", error)) return false;
    }
    std::vector<AddedFrame> news;
    if (!heard.empty() && !heard.store(archive, false, error, added != nullptr ? &news : nullptr))
        return false;
    if (mark && !archive.setFetchedUpTo(satellite, mark->server, mark->fetchedToMs, error)) return false;
    const ArchiveImportCounts stored = archive.importCounts();
    if (!archive.commitImport(error)) return false;
    if (added != nullptr)
        for (AddedFrame& f : news) added->push_back(std::move(f));
    c.added += stored.added;
    c.repeated += stored.repeated;
    counts += c;
    return true;
}

}  // namespace orlisk
