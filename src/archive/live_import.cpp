/*
 * Buffers beacon frames in memory and writes them to the archive in one Live import transaction
 * per write. take copies each frame's bytes and time text into pending_. write adds every pending
 * frame and commits, and only then clears the buffer and adds the counts. A failure is kept in
 * error_, and after it take and write store nothing. The destructor runs finish, a last write that
 * treats a busy archive as an error.
 */
#include "archive/live_import.h"

namespace orlisk {

std::unique_ptr<LiveImport> LiveImport::open(const std::string& path, const std::string& source,
                                             std::string& error) {
    std::unique_ptr<LiveImport> a(new LiveImport());
    a->archive_ = MissionArchive::open(path, ArchiveAccess::Write, error);
    if (!a->archive_) return nullptr;
    a->source_ = source;
    return a;
}

LiveImport::~LiveImport() {
    std::string ignored;
    finish(ignored);
}

void LiveImport::take(const BeaconEvent& ev) {
    if (!error_.empty()) return;
    pending_.push_back({std::vector<std::uint8_t>(ev.ax25.begin(), ev.ax25.end()), std::string(ev.timeText)});
    if (pending_.size() >= kMaxPending) write(true);
}

bool LiveImport::write(bool lastTry) {
    if (!error_.empty() || !archive_) return false;
    if (pending_.empty()) return true;
    std::string error;
    if (!archive_->beginImport(ArchiveSourceKind::Live, source_, error)) {
        // Another program's import held the archive past the wait: the frames
        // stay here for the next write.
        if (!lastTry && archive_->busy()) return true;
        error_ = error;
        return false;
    }
    for (const Pending& p : pending_)
        if (!archive_->addFrame(p.ax25, p.timeText, nullptr, error)) {
            error_ = error;
            return false;
        }
    // Read before the commit, but added to the totals only once the commit succeeds.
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

bool LiveImport::finish(std::string& error) {
    write(true);
    error = error_;
    return error_.empty();
}

}  // namespace orlisk
