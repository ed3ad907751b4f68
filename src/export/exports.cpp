/*
 * Builds the output file names from an input path and the two text exports of stored beacon
 * records: a semicolon-separated CSV of every record and a fixed-width TLM report of one record.
 * Each CSV line is first written into a buffer by writeCsvRecord and then appended to the text in
 * one piece. buildCsvExport reserves room for all the lines first. The report is built in two
 * steps: reportFieldsOf turns one record into a caption, value text and unit for each shown field,
 * and buildTlmReport lays these out two to a line.
 */
#include "export/exports.h"

#include "model/cell_text.h"

#include <array>

namespace orlisk {

std::string outputNameFor(std::string_view inputPath, std::string_view suffix) {
    // Only a "." after the last "/" counts, and the first such one. So "data.v1/rec.a.raw" with
    // "_tlm.csv" gives "data.v1/rec_tlm.csv", and a name without "." keeps the whole path.
    const std::size_t slash = inputPath.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = inputPath.find('.', nameStart);
    std::string name(inputPath.substr(0, dot));
    name += suffix;
    return name;
}

std::string bitmapNameFor(std::string_view imagePath, std::string_view inputPath) {
    const std::size_t slash = inputPath.rfind('/');
    std::string_view file = slash == std::string_view::npos ? inputPath : inputPath.substr(slash + 1);
    // This cuts at the last ".", unlike outputNameFor, so input "in/rec.a.raw" with imagePath
    // "shots/" gives "shots/rec.a.bmp". imagePath is joined as given, with no "/" added.
    const std::size_t dot = file.rfind('.');
    std::string name(imagePath);
    if (dot == std::string_view::npos) {
        name += file;
        name += '.';
    } else {
        name += file.substr(0, dot + 1);
    }
    name += "bmp";
    return name;
}

std::string pngNameFor(std::string_view bitmapName) {
    // Drops the last three characters, the "bmp" that bitmapNameFor ends every name with, so
    // "shots/rec.bmp" becomes "shots/rec.png".
    std::string name(bitmapName.substr(0, bitmapName.size() - 3));
    name += "png";
    return name;
}

void appendCsvHeader(std::string& out, const FieldCatalogue& catalogue) {
    out += kCsvTimeCell;
    out += ';';
    // Every caption is followed by ';', the last one included, just as every value is in the
    // record lines.
    for (int i = 0; i < kShownFieldCount; ++i) {
        out += catalogue.caption(i);
        out += ';';
    }
    out += "\r\n";
}

std::size_t csvRecordMax(const BeaconRecord& record) {
    // The time as written (one byte per character, through cellByte) and its ';', then every value
    // at its longest with its ';', then CR LF.
    return record.time.size() + 1 + kValueCount * (kTwoDecimalsMax + 1) + 2;
}

char* writeCsvRecord(char* p, const BeaconRecord& record, const NumberFormat& fmt) {
    for (char c : record.time) *p++ = cellByte(c);
    *p++ = ';';
    for (double v : record.values) {
        p = writeTwoDecimals(p, v, fmt.decimalSeparator);
        *p++ = ';';
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

void appendCsvRecord(std::string& out, const BeaconRecord& record, const NumberFormat& fmt) {
    // The line goes to a buffer with room for its longest form, then to the
    // text in one piece.
    static constexpr std::size_t kLineMax = kValueCount * (kTwoDecimalsMax + 1) + 2;
    std::array<char, kLineMax + 64> line;
    // Times of up to 64 characters go into the stack buffer. A longer time gets a heap buffer of
    // csvRecordMax(record) characters instead.
    if (record.time.size() > 64) {
        std::string longer(csvRecordMax(record), '\0');
        out.append(longer.data(), writeCsvRecord(longer.data(), record, fmt));
        return;
    }
    out.append(line.data(), writeCsvRecord(line.data(), record, fmt));
}

std::string buildCsvExport(const AppState& state, const NumberFormat& fmt) {
    std::string out;
    const int n = state.store.recordCount();
    // Room for the usual line (about 1,130 characters for random payloads,
    // fewer for real ones). Kept below 32 MB for 20,000 records: glibc then
    // reuses the memory of one export for the next instead of mapping (and
    // faulting in) fresh pages each time.
    out.reserve(4096 + static_cast<std::size_t>(n) * 1200);
    appendCsvHeader(out, state.catalogue);
    // Records are numbered from 1, so the loop runs 1..n inclusive. With no records the export is
    // the header line alone.
    for (int r = 1; r <= n; ++r) appendCsvRecord(out, state.store.record(r), fmt);
    return out;
}

std::string padRight(std::string_view text, int width) {
    std::string s(text);
    // Text as wide as width or wider comes back whole, never cut, so an overlong caption or value
    // pushes the following columns to the right.
    if (static_cast<int>(s.size()) < width) s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string buildTlmReport(const ReportFields& fields) {
    std::string out;
    out.reserve(6000);
    out += kTlmTitle;
    out += "\r\n";
    out.append(kTlmTitle.size(), '=');
    out += "\r\n\r\n";
    // Fields are paired 0 with 1, 2 with 3 and so on, while both exist. The left triple takes 32,
    // 10 and 10 columns, the right one 32, 10 and 8, joined by " |  ".
    for (int i = 0; i + 1 < kShownFieldCount; i += 2) {
        const ReportField& a = fields[static_cast<std::size_t>(i)];
        const ReportField& b = fields[static_cast<std::size_t>(i + 1)];
        out += padRight(a.caption, 32);
        out += padRight(a.value, 10);
        out += padRight(a.unit, 10);
        out += " |  ";
        out += padRight(b.caption, 32);
        out += padRight(b.value, 10);
        out += padRight(b.unit, 8);
        out += "\r\n";
    }
    // Field 92 has no partner: its three columns stand alone on the last line.
    const ReportField& last = fields[kShownFieldCount - 1];
    out += padRight(last.caption, 32);
    out += padRight(last.value, 10);
    out += padRight(last.unit, 10);
    out += "\r\n";
    return out;
}

ReportFields reportFieldsOf(const AppState& state, const BeaconRecord& record, const NumberFormat& fmt) {
    ReportFields fields;
    for (int i = 0; i < kShownFieldCount; ++i) {
        auto& f = fields[static_cast<std::size_t>(i)];
        f.caption = state.catalogue.caption(i);
        f.value = valueText(i, record.values[static_cast<std::size_t>(i)], fmt);
        f.unit = state.catalogue.unit(i);
    }
    return fields;
}

}  // namespace orlisk
