// What a chart reads: a field's values over records placed on a key axis,
// either their record number or their UTC time. The chart asks only for the
// records it draws, or for one lowest and highest value per pixel column, so
// that a source far larger than the screen costs what the screen shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/state.h"

namespace orlisk::ui {

enum class ChartAxis { Record, Time };

// Up to this many records a chart hands its lines to the plot whole, once per
// drawing; a larger source is drawn per pixel column of the range shown.
inline constexpr int kWholeLineLimit = 200000;

// The keys a source has on an axis.
struct KeyExtent {
    double first = 0, last = 0;  // lowest and highest key; both 0 when no record has one
    int records = 0;             // records placed on the axis
    int leftOut = 0;             // records without a key on it (no time)
};

// One pixel column: the lowest and highest value of its records.
struct ColumnSpan {
    double low = 0, high = 0;
    int count = 0;  // records in the column; 0 leaves it empty (and low, high meaningless)
};

// Adds the value of a record at `key` to its column among those that split
// [from, from + perColumn * out.size()) evenly; a key outside falls into the
// first or last. A value that is no finite number has no height to show.
void addToColumn(std::vector<ColumnSpan>& out, double from, double perColumn, double key, double value);

class ChartSource {
public:
    virtual ~ChartSource() = default;

    // Records are numbered 1..recordCount().
    virtual int recordCount() const = 0;
    virtual double value(int record, int field) const = 0;
    virtual std::string timeText(int record) const = 0;
    // The record's place: its number, or seconds since 1970 UTC; none when it has no time.
    virtual std::optional<double> key(int record, ChartAxis axis) const = 0;
    virtual KeyExtent extent(ChartAxis axis) const = 0;

    // Appends to `out` the records whose key lies in [from, to], in key order.
    // Stops and returns false once more than `limit` would be listed.
    virtual bool recordsIn(ChartAxis axis, double from, double to, int limit,
                           std::vector<int>& out) const = 0;

    // Splits [from, to) into `columns` equal key spans and gives each the
    // lowest and highest value of `field` among its records.
    virtual void columnSpans(int field, ChartAxis axis, double from, double to, int columns,
                             std::vector<ColumnSpan>& out) const = 0;

    // The contents changed: a new load, or records appended since the last call.
    virtual void reset() {}
    virtual void recordsAppended() {}
};

// The records of a RecordStore, 1..recordCount. Times are read from the
// records' time texts when the time axis first needs them, and kept sorted
// so that a store in reverse time order (a SatNOGS export) plots correctly.
class StoreChartSource : public ChartSource {
public:
    explicit StoreChartSource(const RecordStore& store) : store_(store) {}

    const RecordStore& store() const { return store_; }

    int recordCount() const override;
    double value(int record, int field) const override;
    std::string timeText(int record) const override;
    std::optional<double> key(int record, ChartAxis axis) const override;
    KeyExtent extent(ChartAxis axis) const override;
    bool recordsIn(ChartAxis axis, double from, double to, int limit, std::vector<int>& out) const override;
    void columnSpans(int field, ChartAxis axis, double from, double to, int columns,
                     std::vector<ColumnSpan>& out) const override;
    void reset() override;
    void recordsAppended() override {}  // the time index catches up when next asked

private:
    struct Timed {
        double seconds;
        int record;
    };
    bool holds(int record) const;
    void indexTimes() const;
    // Index range [first, last) of byTime_ with seconds in [from, to].
    std::pair<std::size_t, std::size_t> timeSlice(double from, double to) const;

    const RecordStore& store_;
    mutable std::vector<Timed> byTime_;   // sorted by time, then record
    mutable std::vector<double> timeOf_;  // per record - 1: seconds, NaN without a time
    mutable int indexed_ = 0;             // records 1..indexed_ are in the index
};

}  // namespace orlisk::ui
