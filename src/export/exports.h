// The files written from the records: the CSV export of all records and the
// fixed-width TLM report of one record, and the names they are written under.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/state.h"
#include "model/value_text.h"

namespace orlisk {

// The input path cut at the first "." of its file name (not of a directory)
// plus the suffix; a file name without "." gets the suffix appended.
std::string outputNameFor(std::string_view inputPath, std::string_view suffix);
inline std::string csvExportName(std::string_view inputPath) {
    return outputNameFor(inputPath, "_tlm.csv");
}
inline std::string tlmReportName(std::string_view inputPath) {
    return outputNameFor(inputPath, ".tlm");
}

// The screenshot bitmap: imagePath followed by the input's file name with its
// extension replaced by "bmp" (".bmp" appended when it has none).
std::string bitmapNameFor(std::string_view imagePath, std::string_view inputPath);
// The same name ending in "png".
std::string pngNameFor(std::string_view bitmapName);

// The header line: the time cell, then the caption of every shown field,
// each cell ended by ';', the line by CR LF.
inline constexpr std::string_view kCsvTimeCell = "time";
constexpr std::size_t csvHeaderSize() {
    std::size_t n = kCsvTimeCell.size() + 1 + 2;
    for (int i = 0; i < kShownFieldCount; ++i)
        n += kBeaconFields[static_cast<std::size_t>(i)].caption.size() + 1;
    return n;
}

// Whether a text begins as an export of this program does: the time cell and
// the first caption. Such a file given as input is skipped, not read as a
// recording; kCsvExportSniffSize characters of it tell.
inline constexpr std::size_t kCsvExportSniffSize =
    kCsvTimeCell.size() + 1 + kBeaconFields[0].caption.size() + 1;
constexpr bool startsAsCsvExport(std::string_view text) {
    const std::size_t t = kCsvTimeCell.size();
    return text.size() >= kCsvExportSniffSize && text.substr(0, t) == kCsvTimeCell && text[t] == ';' &&
           text.substr(t + 1, kBeaconFields[0].caption.size()) == kBeaconFields[0].caption &&
           text[kCsvExportSniffSize - 1] == ';';
}
// Exports written before keep being recognised.
static_assert(startsAsCsvExport("time;Runtime;"));

// The longest line of a decoded beacon: its time (19 characters and " UTC"),
// every value slot as at most "-32768.00" (a 16-bit reading with two
// decimals) with its ';', and CR LF.
inline constexpr std::size_t kCsvDecodedLineMax = 23 + 1 + kValueCount * 10 + 2;

// Header line and one line per record 1..recordCount, every line CR LF ended.
std::string buildCsvExport(const AppState& state, const NumberFormat& fmt);
void appendCsvHeader(std::string& out, const FieldCatalogue& catalogue);
void appendCsvRecord(std::string& out, const BeaconRecord& record, const NumberFormat& fmt);
// The same line written at p, which has room for csvRecordMax(record)
// characters; returns its end.
std::size_t csvRecordMax(const BeaconRecord& record);
char* writeCsvRecord(char* p, const BeaconRecord& record, const NumberFormat& fmt);

// One field as the report shows it: caption, value text and unit.
struct ReportField {
    std::string caption;
    std::string value;
    std::string unit;
};
using ReportFields = std::array<ReportField, kShownFieldCount>;

inline constexpr std::string_view kTlmTitle = "Orlisk Telemetry Beacon Decoder -- Beacon TLM Report";
static_assert(kTlmTitle.size() == 52);

std::string padRight(std::string_view text, int width);
std::string buildTlmReport(const ReportFields& fields);

// The fields of a stored record as the window's value boxes show them.
ReportFields reportFieldsOf(const AppState& state, const BeaconRecord& record, const NumberFormat& fmt);

}  // namespace orlisk
