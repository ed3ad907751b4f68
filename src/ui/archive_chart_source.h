// The whole mission archive as a chart source on the time axis: one
// minimum/maximum per pixel column straight from the archive when zoomed out,
// the frames themselves, decoded, when few enough are in view. Records are
// the frames with a reception time, numbered in time order.
#pragma once

#include <map>
#include <memory>

#include "archive/archive.h"
#include "ui/chart_source.h"

namespace orlisk::ui {

class ArchiveChartSource : public ChartSource {
public:
    explicit ArchiveChartSource(std::unique_ptr<MissionArchive> archive);

    MissionArchive& archive() const { return *archive_; }
    // The last failure to read the archive; empty while all is well.
    const std::string& error() const { return error_; }

    int recordCount() const override;
    double value(int record, int field) const override;
    std::string timeText(int record) const override;
    std::optional<double> key(int record, ChartAxis axis) const override;
    KeyExtent extent(ChartAxis axis) const override;
    bool recordsIn(ChartAxis axis, double from, double to, int limit, std::vector<int>& out) const override;
    void columnSpans(int field, ChartAxis axis, double from, double to, int columns,
                     std::vector<ColumnSpan>& out) const override;
    void reset() override;

private:
    struct Row {
        double seconds = 0;
        BeaconRecord record;
    };
    // Decodes records first..first+count-1 into the cache (which keeps the last few thousand).
    void fetch(std::int64_t first, std::int64_t count) const;
    const Row* row(int record) const;

    std::unique_ptr<MissionArchive> archive_;
    mutable std::string error_;
    mutable std::map<int, Row> cache_;
    int timed_ = 0;
    int untimed_ = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> span_;
};

}  // namespace orlisk::ui
