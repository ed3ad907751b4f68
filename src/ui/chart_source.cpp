/*
 * Serves the records held in the RecordStore to the charts. On the record axis the key is the
 * record number; on the time axis it is each record's parsed time in seconds, kept in two indexes,
 * timeOf_ by record number and byTime_ sorted by time. indexTimes builds these on the first
 * time-axis query, extends them when the store has grown and rebuilds them when it has shrunk.
 * recordsIn and columnSpans find the records in view by binary search over byTime_, and
 * addToColumn folds values into a minimum and maximum per pixel column.
 */
#include "ui/chart_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/record_time.h"

namespace orlisk::ui {

namespace {

bool validField(int field) {
    return field >= 0 && field < kValueCount;
}

}  // namespace

int StoreChartSource::recordCount() const {
    // Clamped into 0..kCapacity, the range every other method here relies on.
    return std::clamp(store_.recordCount(), 0, RecordStore::kCapacity);
}

// A load run empties the store (and gives its memory back) before the chart
// is drawn again; a chart asked in between gets nothing, never a freed record.
bool StoreChartSource::holds(int record) const {
    return record >= 1 && record <= recordCount();
}

double StoreChartSource::value(int record, int field) const {
    // An out-of-range field or record gives 0.0.
    return validField(field) && holds(record) ? store_.record(record).values[static_cast<std::size_t>(field)]
                                              : 0.0;
}

std::string StoreChartSource::timeText(int record) const {
    return holds(record) ? store_.record(record).time : std::string();
}

void StoreChartSource::reset() {
    // The next time-axis query rebuilds both indexes from record 1.
    byTime_.clear();
    timeOf_.clear();
    indexed_ = 0;
}

void StoreChartSource::indexTimes() const {
    const int n = recordCount();
    if (n < indexed_) {
        // Fewer records than indexed: a new load. Start again.
        byTime_.clear();
        timeOf_.clear();
        indexed_ = 0;
    }
    if (n == indexed_) return;
    // before marks where the new entries begin in byTime_.
    const std::size_t before = byTime_.size();
    timeOf_.resize(static_cast<std::size_t>(n));
    for (int r = indexed_ + 1; r <= n; ++r) {
        const std::optional<std::int64_t> ms = parseRecordTime(store_.record(r).time);
        // A time that does not parse gives NaN in timeOf_ and no entry in byTime_, so that record
        // has no time key.
        const double s = ms ? static_cast<double>(*ms) / 1000.0 : std::numeric_limits<double>::quiet_NaN();
        timeOf_[static_cast<std::size_t>(r - 1)] = s;
        if (ms) byTime_.push_back({s, r});
    }
    indexed_ = n;
    // Ties on time are ordered by record number, so the order is total and the same on every run.
    auto less = [](const Timed& a, const Timed& b) {
        return a.seconds < b.seconds || (a.seconds == b.seconds && a.record < b.record);
    };
    // Appended records in time order only extend the index; others are merged in.
    const auto mid = byTime_.begin() + static_cast<std::ptrdiff_t>(before);
    // Only the new tail is sorted; e.g. records 1 to 100 indexed and 101 to 120 added sorts just
    // those 20 entries.
    if (!std::is_sorted(mid, byTime_.end(), less)) std::sort(mid, byTime_.end(), less);
    // A merge is needed only when the first new entry sorts before the last old one; e.g. old
    // entries ending at 50.0 s and new ones starting at 49.5 s.
    if (mid != byTime_.begin() && mid != byTime_.end() && less(*mid, *(mid - 1)))
        std::inplace_merge(byTime_.begin(), mid, byTime_.end(), less);
}

std::optional<double> StoreChartSource::key(int record, ChartAxis axis) const {
    if (record < 1 || record > recordCount()) return std::nullopt;
    if (axis == ChartAxis::Record) return record;
    // Extends the index first, so timeOf_ has an entry for every record up to recordCount.
    indexTimes();
    const double s = timeOf_[static_cast<std::size_t>(record - 1)];
    if (std::isnan(s)) return std::nullopt;
    return s;
}

KeyExtent StoreChartSource::extent(ChartAxis axis) const {
    KeyExtent e;
    const int n = recordCount();
    if (axis == ChartAxis::Record) {
        if (n > 0) e = {1, double(n), n, 0};
        return e;
    }
    indexTimes();
    e.records = static_cast<int>(byTime_.size());
    // Records without a parsable time are reported as left out.
    e.leftOut = n - e.records;
    if (!byTime_.empty()) {
        e.first = byTime_.front().seconds;
        e.last = byTime_.back().seconds;
    }
    return e;
}

std::pair<std::size_t, std::size_t> StoreChartSource::timeSlice(double from, double to) const {
    // The first entry at or after from, then the first after to: the slice covers [from, to]
    // inclusive.
    const auto lo = std::lower_bound(byTime_.begin(), byTime_.end(), from,
                                     [](const Timed& t, double k) { return t.seconds < k; });
    const auto hi =
        std::upper_bound(lo, byTime_.end(), to, [](double k, const Timed& t) { return k < t.seconds; });
    return {static_cast<std::size_t>(lo - byTime_.begin()), static_cast<std::size_t>(hi - byTime_.begin())};
}

bool StoreChartSource::recordsIn(ChartAxis axis, double from, double to, int limit,
                                 std::vector<int>& out) const {
    if (axis == ChartAxis::Record) {
        // from and to are clamped to [-1, 1e9] before the int conversion, which would be undefined
        // for infinite bounds.
        const int first = std::max(1, static_cast<int>(std::ceil(std::max(from, -1.0))));
        const int last = std::min(recordCount(), static_cast<int>(std::floor(std::min(to, 1e9))));
        if (last - first + 1 > limit) return false;
        for (int r = first; r <= last; ++r) out.push_back(r);
        return true;
    }
    indexTimes();
    const auto [lo, hi] = timeSlice(from, to);
    // A negative limit counts as 0.
    if (hi - lo > static_cast<std::size_t>(std::max(limit, 0))) return false;
    for (std::size_t i = lo; i < hi; ++i) out.push_back(byTime_[i].record);
    return true;
}

void addToColumn(std::vector<ColumnSpan>& out, double from, double perColumn, double key, double value) {
    // NaN and infinite values are skipped so they never become a low or high.
    if (out.empty() || !std::isfinite(value)) return;
    const int last = static_cast<int>(out.size()) - 1;
    // The column is floor((key - from) / perColumn), clamped into range; e.g. from 0 and perColumn
    // 2.5 put key 6 in column 2, and keys beyond either end fall into the first or last column.
    const auto c =
        static_cast<std::size_t>(std::clamp(static_cast<int>(std::floor((key - from) / perColumn)), 0, last));
    ColumnSpan& s = out[c];
    // The first value of a column sets both ends.
    if (s.count++ == 0) {
        s.low = s.high = value;
    } else {
        s.low = std::min(s.low, value);
        s.high = std::max(s.high, value);
    }
}

void StoreChartSource::columnSpans(int field, ChartAxis axis, double from, double to, int columns,
                                   std::vector<ColumnSpan>& out) const {
    out.assign(static_cast<std::size_t>(std::max(columns, 0)), ColumnSpan{});
    if (columns <= 0 || !(to > from)) return;
    const double perColumn = (to - from) / columns;
    auto add = [&](double k, int record) { addToColumn(out, from, perColumn, k, value(record, field)); };
    if (axis == ChartAxis::Record) {
        const int first = std::max(1, static_cast<int>(std::ceil(std::max(from, -1.0))));
        // ceil(to) - 1 leaves out a record exactly at to, matching the half-open columns; e.g. to
        // 10 stops at record 9.
        const int last = std::min(recordCount(), static_cast<int>(std::ceil(std::min(to, 1e9))) - 1);
        for (int r = first; r <= last; ++r) add(r, r);
        return;
    }
    indexTimes();
    auto [lo, hi] = timeSlice(from, to);
    // The column span is half open: a record exactly at `to` belongs to the next one.
    while (hi > lo && byTime_[hi - 1].seconds >= to) --hi;
    for (std::size_t i = lo; i < hi; ++i) add(byTime_[i].seconds, byTime_[i].record);
}

}  // namespace orlisk::ui
