// Recordings into the mission archive through a load run: one transaction
// per file, so that a file is in the archive whole or not at all, and every
// file read without the time of the file before it. orlisk-cli's import and
// the window share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive.h"
#include "archive/telemetry_import.h"
#include "intake/load_run.h"

namespace orlisk {

class FileImport {
public:
    // archive open for writing; state is the store the run reads into.
    FileImport(MissionArchive& archive, AppState& state) : archive_(archive), state_(state) {}
    FileImport(const FileImport&) = delete;
    FileImport& operator=(const FileImport&) = delete;

    // Told of every file once its transaction has ended: counts when it was
    // committed; nullptr when the file could not be read to its end, and
    // nothing of it was kept (the run goes on with the next file).
    using FileDone = std::function<void(const FileSummary& file, const ArchiveImportCounts* counts)>;

    // Sets the run's observer, beforeFile and afterFile; the run must not
    // outlive this object. A failure of the archive ends the run.
    void attach(LoadRunOptions& run, FileDone done);
    // After the run: a transaction the run left open (it was stopped inside
    // a file) is rolled back.
    void end() { archive_.rollbackImport(); }

    // Whether the archive failed, and its message.
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

private:
    void take(const BeaconEvent& event);
    bool begin(const std::string& path);
    bool fileRead(const FileSummary& file);

    MissionArchive& archive_;
    AppState& state_;
    FileDone done_;
    // Frames of a SatNOGS export that names the stations: each station is a
    // source, and its frames are stored as a fetch stores them.
    StationFrames heard_;
    std::uint64_t heardRepeats_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace orlisk
