// Importing into the archive: one transaction per source, each frame kept
// once with its receptions, sources and earliest time, and the chart
// summaries of the periods an import touched.
#include <sqlite3.h>

#include <algorithm>

#include "archive/archive.h"
#include "archive/archive_internal.h"
#include "model/record_time.h"

namespace orlisk {

namespace {

// Any kind other than File is stored as "live".
std::string_view sourceKindText(ArchiveSourceKind kind) {
    return kind == ArchiveSourceKind::File ? "file" : "live";
}

}  // namespace

// Nothing is imported into a read-only archive. The per-import state is reset, and BEGIN IMMEDIATE
// takes the write lock at once, so a second writer fails here rather than partway through the
// frames.
bool MissionArchive::beginImport(ArchiveSourceKind kind, const std::string& sourceName, std::string& error) {
    if (!writable_) {
        error = path_ + archive_text::kReadingOnly;
        return false;
    }
    // An import still open is rolled back, not committed, so its frames are lost.
    if (importOpen_) rollbackImport();
    counts_ = {};
    seen_.clear();
    newInPeriod_.clear();
    recountPeriods_.clear();
    importKind_ = kind;
    busy_ = false;
    if (!exec("BEGIN IMMEDIATE;", error)) {
        // The low byte of the error code is the primary code, so extended busy codes also set
        // busy_.
        busy_ = (sqlite3_errcode(db_.get()) & 0xff) == SQLITE_BUSY;
        return false;
    }
    importOpen_ = true;
    return switchImportSource(kind, sourceName, error);
}

bool MissionArchive::switchImportSource(ArchiveSourceKind kind, const std::string& sourceName,
                                        std::string& error) {
    if (!importOpen_) {
        error = path_ + archive_text::kNoImport;
        return false;
    }
    Statements& s = *st_;
    s.findSource.reset();
    s.findSource.bind(1, sourceKindText(kind));
    s.findSource.bind(2, std::string_view(sourceName));
    const int rc = s.findSource.step();
    // A sourceId_ of 0 marks a source not yet in the table; recordSource inserts it with the first
    // frame.
    sourceId_ = rc == SQLITE_ROW ? s.findSource.int64(0) : 0;
    s.findSource.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error = sqliteError(archive_text::kCannotRead);
        // A failed lookup ends the whole import, not just this source.
        rollbackImport();
        return false;
    }
    // A new source is recorded with its first frame: a file that gives none
    // (this program's own export, an empty log) leaves no trace.
    sourceName_ = sourceName;
    importKind_ = kind;
    // What this import saw of the previous source says nothing about the next.
    seen_.clear();
    return true;
}

// The source row is inserted at most once per source: its rowid becomes sourceId_, which later
// frames reuse.
bool MissionArchive::recordSource(std::string& error) {
    if (sourceId_ != 0) return true;
    Statements& s = *st_;
    s.insertSource.reset();
    s.insertSource.bind(1, sourceKindText(importKind_));
    s.insertSource.bind(2, std::string_view(sourceName_));
    const bool ok = s.insertSource.step() == SQLITE_DONE;
    s.insertSource.reset();
    if (!ok) {
        error = sqliteError(archive_text::kSourceNotRecorded);
        rollbackImport();
        return false;
    }
    sourceId_ = sqlite3_last_insert_rowid(db_.get());
    return true;
}

// A frame is matched by its bytes alone. A new frame is inserted with its decoded values; a known
// one may gain a reception, a source count and an earlier time. Any failure rolls back everything
// since beginImport.
bool MissionArchive::addFrame(std::span<const std::uint8_t> ax25, std::string_view timeText,
                              const BeaconRecord* decoded, std::string& error,
                              std::optional<std::int64_t> timeMs) {
    if (!importOpen_) {
        error = path_ + archive_text::kNoImport;
        return false;
    }
    if (!recordSource(error)) return false;
    Statements& s = *st_;
    const std::string_view time = first19(timeText);
    std::optional<std::int64_t> ms = parseRecordTime(time);
    // The text time has second resolution, so timeMs is kept only within that second: text parsing
    // to T with timeMs T+250 gives T+250, while T+1000 keeps T.
    if (ms && timeMs && *timeMs >= *ms && *timeMs < *ms + 1000) ms = timeMs;
    auto failed = [&](std::string_view what) {
        error = sqliteError(what);
        rollbackImport();
        return false;
    };

    s.findFrame.reset();
    s.findFrame.bind(1, ax25);
    const int rc = s.findFrame.step();
    if (rc == SQLITE_DONE) {
        BeaconRecord own;
        // Callers without a decoded record get one decoded here from the bytes and time text.
        if (decoded == nullptr) {
            decodeArchivedFrame(ax25, time, own);
            decoded = &own;
        }
        s.insertFrame.reset();
        s.insertFrame.bind(1, ax25);
        s.insertFrame.bind(2, time);
        if (ms) s.insertFrame.bind(3, *ms);
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
            s.insertFrame.bind(static_cast<int>(4 + i), decoded->values[i]);
        if (s.insertFrame.step() != SQLITE_DONE) return failed(archive_text::kFrameNotStored);
        const std::int64_t id = sqlite3_last_insert_rowid(db_.get());
        s.insertFrame.reset();
        // Seen once in this import, and never before from this source.
        seen_[id] = Seen{1, 0};
        s.putFrameSource.reset();
        s.putFrameSource.bind(1, id);
        s.putFrameSource.bind(2, sourceId_);
        s.putFrameSource.bind(3, std::int64_t{1});
        if (s.putFrameSource.step() != SQLITE_DONE) return failed(archive_text::kFrameNotStored);
        // Only timed new frames enter a period summary.
        if (ms) notePeriodValues(*ms, *decoded);
        ++counts_.added;
        return true;
    }
    if (rc != SQLITE_ROW) return failed(archive_text::kCannotRead);
    const std::int64_t id = s.findFrame.int64(0);
    const bool storedHasTime = !s.findFrame.isNull(1);
    const std::int64_t storedMs = s.findFrame.int64(1);
    s.findFrame.reset();
    ++counts_.repeated;

    // The first time this import meets the frame from this source, the count that source already
    // had is read; before stays 0 when there is none.
    auto [it, first] = seen_.try_emplace(id);
    Seen& seen = it->second;
    if (first) {
        s.findFrameSource.reset();
        s.findFrameSource.bind(1, id);
        s.findFrameSource.bind(2, sourceId_);
        const int r = s.findFrameSource.step();
        if (r == SQLITE_ROW)
            seen.before = s.findFrameSource.int64(0);
        else if (r != SQLITE_DONE)
            return failed(archive_text::kCannotRead);
        s.findFrameSource.reset();
    }
    ++seen.now;
    // Reading the same file again counts none of its receptions twice; a live
    // source hears every frame anew.
    const bool live = importKind_ == ArchiveSourceKind::Live;
    // With a file, a re-read only counts occurrences beyond the earlier ones: before 2, the third
    // copy (now 3) bumps, while the first two do not.
    if (live || seen.now > seen.before) {
        s.bumpReceptions.reset();
        s.bumpReceptions.bind(1, id);
        if (s.bumpReceptions.step() != SQLITE_DONE) return failed(archive_text::kFrameNotStored);
        s.putFrameSource.reset();
        s.putFrameSource.bind(1, id);
        s.putFrameSource.bind(2, sourceId_);
        // A file records the highest count one reading reached; a live source records the running
        // sum.
        s.putFrameSource.bind(3, live ? seen.before + seen.now : std::int64_t{seen.now});
        if (s.putFrameSource.step() != SQLITE_DONE) return failed(archive_text::kFrameNotStored);
    }
    // Only an earlier time replaces the stored one; a later reception changes nothing.
    if (ms && (!storedHasTime || *ms < storedMs)) {
        // The frame moves to its earlier time: both periods are counted anew,
        // unless it stays within its period, whose summary it leaves as it was
        // (the usual case: stations a few seconds apart).
        if (!storedHasTime || periodOf(storedMs) != periodOf(*ms)) {
            // Both periods are rebuilt from the frames in storePeriods, since the summary's minima
            // and maxima cannot be undone for one frame.
            if (storedHasTime) recountPeriods_.insert(periodOf(storedMs));
            recountPeriods_.insert(periodOf(*ms));
        }
        s.setTime.reset();
        s.setTime.bind(1, id);
        s.setTime.bind(2, time);
        s.setTime.bind(3, *ms);
        if (s.setTime.step() != SQLITE_DONE) return failed(archive_text::kFrameNotStored);
    }
    return true;
}

// Keeps the count and the per-field minimum and maximum of the new frames of each period; the
// first frame of a period sets both.
void MissionArchive::notePeriodValues(std::int64_t timeMs, const BeaconRecord& record) {
    auto [it, first] = newInPeriod_.try_emplace(periodOf(timeMs));
    PeriodValues& p = it->second;
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
        const double v = record.values[i];
        if (first || v < p.min[i]) p.min[i] = v;
        if (first || v > p.max[i]) p.max[i] = v;
    }
    ++p.count;
}

bool MissionArchive::storePeriods(std::string& error) {
    Statements& s = *st_;
    for (const auto& [period, values] : newInPeriod_) {
        // A recounted period is rebuilt from all its frames, new ones included, so merging it here
        // too would count them twice.
        if (recountPeriods_.count(period) != 0) continue;
        s.mergePeriod.reset();
        s.mergePeriod.bind(1, period);
        s.mergePeriod.bind(2, values.count);
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
            s.mergePeriod.bind(static_cast<int>(3 + i), values.min[i]);
            s.mergePeriod.bind(static_cast<int>(3 + kBeaconFields.size() + i), values.max[i]);
        }
        if (s.mergePeriod.step() != SQLITE_DONE) {
            error = sqliteError(archive_text::kSummaryNotStored);
            return false;
        }
    }
    for (const std::int64_t period : recountPeriods_) {
        s.clearPeriod.reset();
        s.clearPeriod.bind(1, period);
        s.recountPeriod.reset();
        s.recountPeriod.bind(1, period);
        s.recountPeriod.bind(2, period * kSummaryPeriodMs);
        s.recountPeriod.bind(3, (period + 1) * kSummaryPeriodMs);
        // Clearing before recounting rebuilds the row from the frames now within [period*P,
        // (period+1)*P).
        if (s.clearPeriod.step() != SQLITE_DONE || s.recountPeriod.step() != SQLITE_DONE) {
            error = sqliteError(archive_text::kSummaryNotStored);
            return false;
        }
    }
    s.mergePeriod.reset();
    s.clearPeriod.reset();
    s.recountPeriod.reset();
    newInPeriod_.clear();
    recountPeriods_.clear();
    return true;
}

// The summaries are written inside the same transaction, so they commit or roll back together with
// the frames.
bool MissionArchive::commitImport(std::string& error) {
    if (!importOpen_) return true;
    if (!storePeriods(error)) {
        rollbackImport();
        return false;
    }
    if (sqlite3_exec(db_.get(), "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqliteError(archive_text::kImportNotSaved);
        rollbackImport();
        return false;
    }
    // The import is closed only after a successful COMMIT; every failure path rolls back instead.
    importOpen_ = false;
    seen_.clear();
    return true;
}

bool MissionArchive::setPageCacheKiB(int kib, std::string& error) {
    // A negative cache_size is taken by SQLite as KiB rather than pages; values below 1 become 1.
    const std::string pragma = "PRAGMA cache_size=-" + std::to_string(std::max(kib, 1)) + ";";
    return exec(pragma.c_str(), error);
}

void MissionArchive::setBusyTimeoutMs(int ms) {
    // A negative timeout becomes 0, which turns the busy handler off.
    sqlite3_busy_timeout(db_.get(), std::max(ms, 0));
}

void MissionArchive::rollbackImport() {
    if (!importOpen_) return;
    importOpen_ = false;
    seen_.clear();
    newInPeriod_.clear();
    recountPeriods_.clear();
    // SQLite may already have ended the transaction after some errors; ROLLBACK is sent only while
    // one is still open.
    if (sqlite3_get_autocommit(db_.get()) == 0)
        sqlite3_exec(db_.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
}

}  // namespace orlisk
