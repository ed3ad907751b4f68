#include "archive/file_import.h"

#include <filesystem>

#include "model/record_time.h"

namespace orlisk {

void FileImport::attach(LoadRunOptions& run, FileDone done) {
    done_ = std::move(done);
    run.observer = [this](const BeaconEvent& ev) { take(ev); };
    run.beforeFile = [this](const std::string& path, LoadKind) { return begin(path); };
    run.afterFile = [this](const FileSummary& file) { return fileRead(file); };
}

void FileImport::take(const BeaconEvent& ev) {
    if (failed_) return;
    if (ev.heardBy) {
        const auto ms = ev.timeMs ? ev.timeMs : parseRecordTime(ev.timeText.substr(0, kRecordTimeLength));
        if (!heard_.add(satnogsObserverSource(*ev.heardBy), ev.ax25, ev.timeText, ms)) ++heardRepeats_;
        return;
    }
    if (!archive_.addFrame(ev.ax25, ev.timeText, &ev.record, error_, ev.timeMs)) failed_ = true;
}

bool FileImport::begin(const std::string& path) {
    // Every file starts without a time: a log without time stamps must not
    // take the last time of the file before it, which would also hide its
    // frames' true time from a later source (the earliest time wins).
    state_.load.timestampText.clear();
    heard_.clear();
    heardRepeats_ = 0;
    std::error_code ec;
    const std::string source = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (!archive_.beginImport(ArchiveSourceKind::File, ec ? path : source, error_)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool FileImport::fileRead(const FileSummary& file) {
    if (!file.read.error.empty()) {
        // The file could not be read to its end: nothing of it is kept.
        heard_.clear();
        archive_.rollbackImport();
        if (done_) done_(file, nullptr);
        return !failed_;
    }
    if (failed_ || !heard_.store(archive_, true, error_) || !archive_.commitImport(error_)) {
        failed_ = true;
        return false;
    }
    ArchiveImportCounts counts = archive_.importCounts();
    counts.repeated += heardRepeats_;
    if (done_) done_(file, &counts);
    return true;
}

}  // namespace orlisk
