/*
 * Serves the mission archive to the charts as numbered records, where record n is the n-th frame
 * with a reception time, in time order. reset reads the counts and time span once. value, timeText
 * and key go through row, which decodes single frames on demand into a map cache. recordsIn
 * decodes the whole visible run in one fetch, so the chart's following per-record calls find it
 * cached. columnSpans decodes frames itself on the record axis but leaves the per-column minimum
 * and maximum to the archive on the time axis, so nothing is decoded when zoomed out. Each archive
 * call here is handed error_ to report into.
 */
#include "ui/archive_chart_source.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orlisk::ui {

namespace {

// Frames decoded for a zoomed-in view are kept up to this many.
constexpr std::size_t kCacheRows = 8192;

// A key as a whole number, held within the 64-bit range: the charts ask for
// everything with infinite bounds, and converting those straight is undefined.
std::int64_t clampedKey(double key) {
    // NaN has no integer value; 0 keeps the conversion defined.
    if (std::isnan(key)) return 0;
    // A double beyond about 9.22e18 overflows int64_t on conversion, so keys past these margins
    // saturate; e.g. -inf gives INT64_MIN.
    if (key <= -9.2e18) return INT64_MIN;
    if (key >= 9.2e18) return INT64_MAX;
    return static_cast<std::int64_t>(key);
}

}  // namespace

// Reads the counts at once, so recordCount and extent are valid right after construction.
ArchiveChartSource::ArchiveChartSource(std::unique_ptr<MissionArchive> archive)
    : archive_(std::move(archive)) {
    reset();
}

void ArchiveChartSource::reset() {
    // Cached rows are keyed by the old numbering, so they go first.
    cache_.clear();
    error_.clear();
    // All frames, then those with a time in the widest range; the difference is the frames without
    // a reception time. A failed count reads as 0 through value_or.
    const auto all = archive_->frameCount(error_);
    const auto timed = archive_->countInRange({INT64_MIN, INT64_MAX}, error_);
    span_ = archive_->timeSpan(error_);
    // Clamped to INT_MAX because the chart interface counts records in int; e.g. 1000 frames with
    // 990 timed give timed_ 990 and untimed_ 10.
    timed_ = static_cast<int>(std::min<std::int64_t>(timed.value_or(0), INT_MAX));
    untimed_ = static_cast<int>(std::min<std::int64_t>(all.value_or(0) - timed.value_or(0), INT_MAX));
}

int ArchiveChartSource::recordCount() const {
    return timed_;
}

void ArchiveChartSource::fetch(std::int64_t first, std::int64_t count) const {
    // A batch that would push the cache past kCacheRows empties it first rather than evicting
    // single rows; e.g. with 8000 cached and a run of 500, only the 500 remain.
    if (cache_.size() + static_cast<std::size_t>(count) > kCacheRows) cache_.clear();
    std::int64_t number = first;
    archive_->forEachTimedFrame(
        first, count,
        [this, &number](const ArchivedFrame& f, std::int64_t ms) {
            // Record numbers run on from first in the order frames are handed over; the time is
            // kept in seconds to match the time axis.
            Row& r = cache_[static_cast<int>(number++)];
            r.seconds = static_cast<double>(ms) / 1000.0;
            decodeArchivedFrame(f.ax25, f.timeText, r.record);
            return true;
        },
        error_);
}

const ArchiveChartSource::Row* ArchiveChartSource::row(int record) const {
    // Out of range gives null without touching the archive.
    if (record < 1 || record > timed_) return nullptr;
    auto it = cache_.find(record);
    if (it == cache_.end()) {
        // A miss decodes just this record; if the read fails, the second lookup misses too and
        // null is returned.
        fetch(record, 1);
        it = cache_.find(record);
    }
    return it == cache_.end() ? nullptr : &it->second;
}

double ArchiveChartSource::value(int record, int field) const {
    const Row* r = row(record);
    return r != nullptr && field >= 0 && field < kValueCount
               ? r->record.values[static_cast<std::size_t>(field)]
               : 0.0;
}

std::string ArchiveChartSource::timeText(int record) const {
    const Row* r = row(record);
    return r != nullptr ? r->record.time : std::string();
}

std::optional<double> ArchiveChartSource::key(int record, ChartAxis axis) const {
    // On the record axis the key is the record number itself, so no frame is decoded.
    if (axis == ChartAxis::Record)
        return record >= 1 && record <= timed_ ? std::optional<double>(record) : std::nullopt;
    const Row* r = row(record);
    return r != nullptr ? std::optional<double>(r->seconds) : std::nullopt;
}

KeyExtent ArchiveChartSource::extent(ChartAxis axis) const {
    KeyExtent e;
    // With no timed frames the extent keeps its defaults and only reports how many were left out.
    if (timed_ == 0) {
        e.leftOut = untimed_;
        return e;
    }
    if (axis == ChartAxis::Record) return {1, double(timed_), timed_, 0};
    // span_ holds milliseconds; e.g. 5500 ms becomes 5.5 s.
    e.first = static_cast<double>(span_->first) / 1000.0;
    e.last = static_cast<double>(span_->second) / 1000.0;
    e.records = timed_;
    e.leftOut = untimed_;
    return e;
}

bool ArchiveChartSource::recordsIn(ChartAxis axis, double from, double to, int limit,
                                   std::vector<int>& out) const {
    std::int64_t first = 0, last = 0;  // record numbers, inclusive
    if (axis == ChartAxis::Record) {
        // ceil and floor keep only whole record numbers inside [from, to]; e.g. from 2.3 to 7.9
        // gives records 3 to 7.
        first = std::max<std::int64_t>(1, clampedKey(std::ceil(from)));
        last = std::min<std::int64_t>(timed_, clampedKey(std::floor(to)));
    } else {
        // Time bounds are rounded inward to whole milliseconds, so a frame just outside the view
        // is not counted.
        const std::int64_t fromMs = clampedKey(std::ceil(from * 1000.0));
        const std::int64_t toMs = clampedKey(std::floor(to * 1000.0));
        // The timed frames before fromMs give the rank of the first one in view, and those in
        // range how many follow: records before+1 to before+inRange.
        const auto before = archive_->timedBefore(fromMs, error_);
        const auto inRange = archive_->countInRange({fromMs, toMs}, error_);
        // A failed query counts as an empty view, true with nothing added; the message stays in
        // error_.
        if (!before || !inRange) return true;
        first = *before + 1;
        last = *before + *inRange;
    }
    if (last < first) return true;
    // false tells the caller the view holds more than limit records, without decoding any.
    if (last - first + 1 > limit) return false;
    // One batch decode for the whole run, so later value and key calls on these records hit the
    // cache.
    fetch(first, last - first + 1);
    for (std::int64_t r = first; r <= last; ++r) out.push_back(static_cast<int>(r));
    return true;
}

void ArchiveChartSource::columnSpans(int field, ChartAxis axis, double from, double to, int columns,
                                     std::vector<ColumnSpan>& out) const {
    // Every column starts at ColumnSpan{}, so columns without data stay empty.
    out.assign(static_cast<std::size_t>(std::max(columns, 0)), ColumnSpan{});
    // !(to > from) also rejects NaN bounds.
    if (columns <= 0 || !(to > from) || field < 0 || field >= kShownFieldCount) return;
    if (axis == ChartAxis::Record) {
        // Record numbers are ranks in time order: the records of each column are read in one run.
        const double per = (to - from) / columns;
        const auto first = std::max<std::int64_t>(1, clampedKey(std::ceil(from)));
        // ceil(to) - 1 leaves out a record exactly at to, as the columns are half open; e.g. from
        // 0 to 10 gives records 1 to 9.
        const auto last = std::min<std::int64_t>(timed_, clampedKey(std::ceil(to)) - 1);
        if (last < first) return;
        std::int64_t number = first;
        // rec is reused for each frame and not stored, so this path leaves the cache untouched.
        BeaconRecord rec;
        archive_->forEachTimedFrame(
            first, last - first + 1,
            [&](const ArchivedFrame& f, std::int64_t) {
                decodeArchivedFrame(f.ax25, f.timeText, rec);
                addToColumn(out, from, per, double(number++), rec.values[static_cast<std::size_t>(field)]);
                return true;
            },
            error_);
        return;
    }
    std::vector<ArchiveColumnSpan> spans;
    // Time bounds are widened outward to whole milliseconds here, unlike the inward rounding in
    // recordsIn.
    const std::int64_t fromMs = clampedKey(std::floor(from * 1000.0));
    const std::int64_t toMs = clampedKey(std::ceil(to * 1000.0));
    // The archive computes minimum, maximum and count per column; on failure out stays all empty.
    if (!archive_->minMaxPerColumn(field, fromMs, toMs, columns, spans, error_)) return;
    for (const ArchiveColumnSpan& s : spans) {
        // Column numbers outside 0..columns-1 are skipped, never written out of bounds.
        if (s.column < 0 || s.column >= columns) continue;
        out[static_cast<std::size_t>(s.column)] = {s.min, s.max, static_cast<int>(s.count)};
    }
}

}  // namespace orlisk::ui
