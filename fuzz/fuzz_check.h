// Invariants the fuzz targets check after every input, and a small reference
// decoding of a few fields written independently of the decoder's field table.
// A failed check prints what broke and aborts, which libFuzzer and the corpus
// replay test both report as a failure.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "export/exports.h"
#include "intake/intake.h"
#include "model/state.h"

namespace orlisk::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line, const std::string& detail) {
    std::fprintf(stderr, "fuzz invariant failed: %s at %s:%d %s\n", what, file, line, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                  \
    do {                                                                  \
        if (!(cond)) ::orlisk::fuzz::fail(#cond, __FILE__, __LINE__, {}); \
    } while (0)
#define FUZZ_CHECK_MSG(cond, detail)                                            \
    do {                                                                        \
        if (!(cond)) ::orlisk::fuzz::fail(#cond, __FILE__, __LINE__, (detail)); \
    } while (0)

// A state reused across inputs (the record slots are large): everything an
// input could leave behind is reset, so that each input runs alone.
inline AppState& freshState() {
    static AppState* state = [] {
        auto* s = new AppState;
        initCatalogue(*s);
        return s;
    }();
    initCatalogue(*state);
    state->load = LoadState{};
    state->lastDecode = LastDecode{};
    return *state;
}

// The frame-buffer byte at a position, as a reader should have left it.
using PositionFn = std::uint8_t (*)(const void* ctx, int position);

inline std::int32_t le16(std::uint8_t lo, std::uint8_t hi, bool isSigned) {
    const std::int32_t v = lo | (hi << 8);
    return isSigned && v > 32767 ? v - 65536 : v;
}

inline char hexDigit(unsigned v) {
    return "0123456789ABCDEF"[v & 15];
}

// Checks one record against the frame it was decoded from and the time text
// that was current then.
inline void checkRecordAgainstFrame(const BeaconRecord& rec, const void* ctx, PositionFn pos,
                                    std::string_view timestamp) {
    auto at = [&](int p) { return pos(ctx, p); };
    std::string time(timestamp.substr(0, 19));
    time += " UTC";
    FUZZ_CHECK_MSG(rec.time == time, rec.time + " vs " + time);

    std::string route;
    for (int p : {2, 3, 4, 5, 6, 7, -1, 9, 10, 11, 12, 13, 14}) {
        if (p < 0) {
            route += " -> ";
            continue;
        }
        // Half the byte, rounded to nearest with ties to even (the default mode).
        route += static_cast<char>(static_cast<int>(std::nearbyint(at(p) / 2.0)));
    }
    FUZZ_CHECK_MSG(rec.route == route, rec.route + " vs " + route);

    std::string mask;
    for (int p = 19; p <= 28; ++p) {
        mask += hexDigit(at(p) >> 4);
        mask += hexDigit(at(p));
        mask += ' ';
    }
    FUZZ_CHECK_MSG(rec.mask == mask, rec.mask + " vs " + mask);

    const auto& v = rec.values;
    FUZZ_CHECK(v[0] == le16(at(29), at(30), false));
    FUZZ_CHECK(v[1] == ((at(31) & 0x80) ? 1.0 : 0.0));
    FUZZ_CHECK(v[32] == ((at(34) & 0x01) ? 1.0 : 0.0));
    FUZZ_CHECK(v[33] == le16(at(35), at(36), true) / 256.0);
    FUZZ_CHECK(v[55] == static_cast<std::int8_t>(at(47)));
    FUZZ_CHECK(v[59] == at(51));
    FUZZ_CHECK(v[64] == le16(at(77), at(78), true) * 0.01);
    FUZZ_CHECK(v[72] == le16(at(93), at(94), false) * 0.01);
    FUZZ_CHECK(v[73] == le16(at(95), at(96), true) / 10000.0);
    FUZZ_CHECK(v[78] == le16(at(105), at(106), true) * 0.01);
    FUZZ_CHECK(v[82] == le16(at(125), at(126), true));
    FUZZ_CHECK(v[84] == le16(at(129), at(130), true));
    FUZZ_CHECK(v[85] == le16(at(113), at(114), true));
    FUZZ_CHECK(v[88] == at(118));
    // The raw sun sensor has its own block at 119.
    FUZZ_CHECK(v[89] == le16(at(119), at(120), true));
    FUZZ_CHECK(v[92] == at(124));
}

// What must hold for every record of every store.
inline void checkRecordShape(const BeaconRecord& rec) {
    FUZZ_CHECK_MSG(rec.mask.size() == 30, rec.mask);
    for (std::size_t i = 2; i < 30; i += 3) FUZZ_CHECK(rec.mask[i] == ' ');
    FUZZ_CHECK(rec.route.size() == 16 && rec.route.substr(6, 4) == " -> ");
    FUZZ_CHECK(rec.time.size() >= 4 && rec.time.size() <= 23);
    FUZZ_CHECK(rec.time.compare(rec.time.size() - 4, 4, " UTC") == 0);
    for (std::size_t i = 0; i < rec.values.size(); ++i) {
        FUZZ_CHECK(std::isfinite(rec.values[i]));
        if ((i >= 79 && i <= 81) || i >= 93) FUZZ_CHECK_MSG(rec.values[i] == 0.0, std::to_string(i));
    }
}

inline void checkStore(const AppState& state, int firstNew) {
    const int n = state.store.recordCount();
    FUZZ_CHECK_MSG(n >= 0 && n <= RecordStore::kCapacity, std::to_string(n));
    for (int r = firstNew; r <= n; ++r) checkRecordShape(state.store.record(r));
}

inline std::vector<std::string_view> splitCrLf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t e = text.find("\r\n", start);
        FUZZ_CHECK_MSG(e != std::string_view::npos, "text does not end with CR LF");
        lines.push_back(text.substr(start, e - start));
        start = e + 2;
    }
    return lines;
}

inline std::size_t countOf(std::string_view s, char c) {
    std::size_t n = 0;
    for (char x : s) n += (x == c);
    return n;
}

// A CSV export: the header of 94 cells, then one line of 202 cells per record,
// every cell ended by ";", every line by CR LF and no line break inside a line.
inline void checkCsvExport(std::string_view csv, int records) {
    const auto lines = splitCrLf(csv);
    FUZZ_CHECK_MSG(lines.size() == static_cast<std::size_t>(records) + 1,
                   std::to_string(lines.size()) + " lines for " + std::to_string(records));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        FUZZ_CHECK(countOf(l, '\r') == 0 && countOf(l, '\n') == 0);
        FUZZ_CHECK(!l.empty() && l.back() == ';');
        const std::size_t cells = countOf(l, ';');
        FUZZ_CHECK_MSG(cells == (i == 0 ? 94u : 202u),
                       "line " + std::to_string(i + 1) + ": " + std::to_string(cells) + " cells");
    }
    FUZZ_CHECK(lines.empty() || lines[0].substr(0, 5) == "time;");
}

// A TLM report: title and rule of 52 characters, an empty line, 46 pair lines
// of at least 106 characters and the line of field 92 alone.
inline void checkTlmReport(std::string_view report) {
    const auto lines = splitCrLf(report);
    FUZZ_CHECK_MSG(lines.size() == 50, std::to_string(lines.size()));
    FUZZ_CHECK(lines[0].size() == 52);
    FUZZ_CHECK(lines[1] == std::string(52, '='));
    FUZZ_CHECK(lines[2].empty());
    for (std::size_t i = 3; i < 49; ++i) FUZZ_CHECK_MSG(lines[i].size() >= 106, std::string(lines[i]));
    FUZZ_CHECK(lines[49].size() >= 52);
}

// Runs a reader over an input on a fresh state, in which some inputs meet a
// store that is nearly full, and checks the store. firstNew is the number the
// input's first record got.
using BytesReader = void (*)(AppState&, std::string_view, ReadResult&, const BeaconObserver*);
inline AppState& runReader(BytesReader read, std::string_view input, ReadResult& result, int& firstNew) {
    AppState& state = freshState();
    firstNew = input.size() % 7 == 3 ? RecordStore::kCapacity - 1 : 1;
    state.store.resize(firstNew - 1);
    read(state, input, result, nullptr);
    checkStore(state, firstNew);
    return state;
}

// The records an input added, written as the CSV export writes them.
inline void checkNewRecordsExport(const AppState& state, int firstNew, const NumberFormat& fmt) {
    std::string csv;
    appendCsvHeader(csv, state.catalogue);
    for (int i = firstNew; i <= state.store.recordCount(); ++i)
        appendCsvRecord(csv, state.store.record(i), fmt);
    checkCsvExport(csv, state.store.recordCount() - firstNew + 1);
}

}  // namespace orlisk::fuzz
