#include "cli_archive_live.h"

#include "live/live_pipeline.h"

namespace orlisk::cli {

std::unique_ptr<LiveArchive> LiveArchive::open(const std::string& path, const std::string& source,
                                               std::string& error) {
    std::unique_ptr<LiveArchive> a(new LiveArchive());
    a->archive_ = MissionArchive::open(path, ArchiveAccess::Write, error);
    if (!a->archive_) return nullptr;
    a->source_ = source;
    if (!a->archive_->beginImport(ArchiveSourceKind::Live, source, error)) return nullptr;
    a->minute_.setInterval(60000);
    connect(&a->minute_, &QTimer::timeout, a.get(), [p = a.get()] { p->commitMinute(); });
    a->minute_.start();
    return a;
}

LiveArchive::~LiveArchive() {
    std::string ignored;
    finish(ignored);
}

void LiveArchive::attach(live::LivePipeline& pipeline) {
    pipeline.addBeaconObserver([this](const live::BeaconFrameEvent& ev) {
        if (!error_.empty() || !archive_->importOpen()) return;
        if (!archive_->addFrame(ev.ax25, ev.timeText, ev.record, error_)) return;
    });
}

bool LiveArchive::commitMinute() {
    if (!error_.empty() || !archive_->importOpen()) return false;
    const ArchiveImportCounts c = archive_->importCounts();
    if (!archive_->commitImport(error_)) return false;
    added_ += c.added;
    repeated_ += c.repeated;
    return archive_->beginImport(ArchiveSourceKind::Live, source_, error_);
}

bool LiveArchive::finish(std::string& error) {
    minute_.stop();
    if (error_.empty() && archive_ && archive_->importOpen()) {
        const ArchiveImportCounts c = archive_->importCounts();
        if (archive_->commitImport(error_)) {
            added_ += c.added;
            repeated_ += c.repeated;
        }
    }
    error = error_;
    return error_.empty();
}

}  // namespace orlisk::cli
