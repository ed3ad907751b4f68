/*
 * Collects beacon frames from a live pipeline and writes them into the mission archive in batches.
 * open creates the object with a writable archive and a timer that calls writePending every
 * minute. attach registers a beacon observer that copies each frame's AX.25 bytes and time text
 * into pending_, writing early once kMaxPending frames wait. Each batch is one import:
 * beginImport, addFrame for each frame, then commitImport. The first error is kept in error_, and
 * after it nothing more is queued or written.
 */
#include "cli_archive_live.h"

#include "live/live_pipeline.h"

namespace orlisk::cli {

std::unique_ptr<LiveArchive> LiveArchive::open(const std::string& path, const std::string& source,
                                               std::string& error) {
    std::unique_ptr<LiveArchive> a(new LiveArchive());
    a->archive_ = MissionArchive::open(path, ArchiveAccess::Write, error);
    if (!a->archive_) return nullptr;
    a->source_ = source;
    a->minute_.setInterval(60000);
    // The timer passes lastTry false, so an archive held by another program keeps the frames for
    // the next minute.
    connect(&a->minute_, &QTimer::timeout, a.get(), [p = a.get()] { p->writePending(false); });
    a->minute_.start();
    return a;
}

LiveArchive::~LiveArchive() {
    std::string ignored;
    // Destruction also writes whatever is still queued. The message is dropped, since there is
    // nobody left to tell.
    finish(ignored);
}

void LiveArchive::attach(live::LivePipeline& pipeline) {
    pipeline.addBeaconObserver([this](const live::BeaconFrameEvent& ev) {
        if (!error_.empty()) return;
        pending_.push_back(
            {std::vector<std::uint8_t>(ev.ax25.begin(), ev.ax25.end()), std::string(ev.timeText)});
        if (pending_.size() >= kMaxPending) writePending(true);
    });
}

bool LiveArchive::writePending(bool lastTry) {
    if (!error_.empty() || !archive_) return false;
    if (pending_.empty()) return true;
    std::string error;
    if (!archive_->beginImport(ArchiveSourceKind::Live, source_, error)) {
        // Another program's import held the archive past the wait: the frames
        // stay here for the next minute.
        if (!lastTry && archive_->busy()) return true;
        error_ = error;
        return false;
    }
    for (const Pending& p : pending_)
        if (!archive_->addFrame(p.ax25, p.timeText, nullptr, error)) {
            error_ = error;
            return false;
        }
    // The counts are read before the commit but added only after it succeeds, so a failed batch
    // adds nothing to the totals.
    const ArchiveImportCounts c = archive_->importCounts();
    if (!archive_->commitImport(error)) {
        error_ = error;
        return false;
    }
    added_ += c.added;
    repeated_ += c.repeated;
    pending_.clear();
    return true;
}

bool LiveArchive::finish(std::string& error) {
    minute_.stop();
    writePending(true);
    error = error_;
    return error_.empty();
}

}  // namespace orlisk::cli
