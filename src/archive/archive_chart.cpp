// Chart summaries: the minimum and maximum of a field per pixel column, from
// the frames themselves or, zoomed out, from the stored period summaries.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>

#include "archive/archive.h"
#include "archive/archive_internal.h"

namespace orlisk {

namespace {

void mergeSpan(std::map<int, ArchiveColumnSpan>& spans, const sql::Statement& q) {
    const int px = static_cast<int>(q.int64(0));
    auto [it, first] = spans.try_emplace(px, ArchiveColumnSpan{px, q.real(1), q.real(2), 0});
    if (!first) {
        it->second.min = std::min(it->second.min, q.real(1));
        it->second.max = std::max(it->second.max, q.real(2));
    }
    it->second.count += q.int64(3);
}

// Runs one query of spans, its parameters ?1..?5 in order, and merges its
// rows; false when it cannot be read.
bool mergeQuery(sqlite3* db, const std::string& text, const std::array<std::int64_t, 5>& params,
                std::map<int, ArchiveColumnSpan>& spans) {
    sql::Statement q(db, text);
    if (!q) return false;
    for (std::size_t i = 0; i < params.size(); ++i) q.bind(static_cast<int>(i + 1), params[i]);
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) mergeSpan(spans, q);
    return rc == SQLITE_DONE;
}

}  // namespace

bool MissionArchive::rawMinMax(const std::string& column, std::int64_t fromMs, std::int64_t toMs,
                               std::int64_t rangeFrom, std::int64_t rangeTo, int columns,
                               std::map<int, ArchiveColumnSpan>& out, std::string& error) {
    if (toMs <= fromMs) return true;
    const std::string text = "SELECT (time_ms - ?1) * ?3 / (?2 - ?1) AS px, MIN(" + column + "), MAX(" +
                             column +
                             "), COUNT(*) FROM frames WHERE time_ms >= ?4 AND time_ms < ?5 GROUP BY px";
    if (!mergeQuery(db_.get(), text, {rangeFrom, rangeTo, columns, fromMs, toMs}, out)) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    return true;
}

bool MissionArchive::minMaxPerColumn(int field, std::int64_t fromMs, std::int64_t toMs, int columns,
                                     std::vector<ArchiveColumnSpan>& out, std::string& error) {
    out.clear();
    if (field < 0 || field >= kShownFieldCount || columns < 1 || toMs <= fromMs) {
        error = "no such field or time range";
        return false;
    }
    // The column of a time is (t - from) * columns / (to - from): it must fit in 64 bits.
    const auto width = static_cast<std::uint64_t>(toMs) - static_cast<std::uint64_t>(fromMs);
    if (width > static_cast<std::uint64_t>(INT64_MAX / 4) / static_cast<std::uint64_t>(columns)) {
        error = "time range too wide";
        return false;
    }
    const std::string_view key = kBeaconFields[static_cast<std::size_t>(field)].key;
    const std::string column = quoteName(key);
    std::map<int, ArchiveColumnSpan> spans;
    // Zoomed out so far that a column holds a whole period or more: the whole
    // periods of the range come from the summary, the part periods at both
    // ends from their frames. Zoomed in further: all from the frames.
    const std::int64_t firstWhole = periodOf(fromMs - 1) + 1;
    const std::int64_t endWhole = periodOf(toMs);
    const bool summary =
        width / static_cast<std::uint64_t>(columns) >= static_cast<std::uint64_t>(kSummaryPeriodMs) &&
        firstWhole < endWhole;
    if (!summary) {
        if (!rawMinMax(column, fromMs, toMs, fromMs, toMs, columns, spans, error)) return false;
        for (const auto& entry : spans) out.push_back(entry.second);
        return true;
    }
    if (!rawMinMax(column, fromMs, firstWhole * kSummaryPeriodMs, fromMs, toMs, columns, spans, error) ||
        !rawMinMax(column, endWhole * kSummaryPeriodMs, toMs, fromMs, toMs, columns, spans, error))
        return false;
    const std::string minCol = quoteName("min_" + std::string(key));
    const std::string maxCol = quoteName("max_" + std::string(key));
    const std::string text =
        "SELECT (period * " + std::to_string(kSummaryPeriodMs) + " - ?1) * ?3 / (?2 - ?1) AS px, MIN(" +
        minCol + "), MAX(" + maxCol +
        "), SUM(count) FROM periods WHERE period >= ?4 AND period < ?5 AND count > 0 GROUP BY px";
    if (!mergeQuery(db_.get(), text, {fromMs, toMs, columns, firstWhole, endWhole}, spans)) {
        error = sqliteError(archive_text::kCannotRead);
        return false;
    }
    out.reserve(spans.size());
    for (const auto& entry : spans) out.push_back(entry.second);
    return true;
}

}  // namespace orlisk
