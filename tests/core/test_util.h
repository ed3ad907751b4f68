// Helpers shared by the core and the orlisk-cli tests: temporary directories,
// whole-file reads and writes, KISS frame building, and a reference reading of
// a beacon's fields through the field table.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "intake/load_run.h"
#include "model/field_codec.h"
#include "model/state.h"
#include "synth.h"

namespace orlisk::test {

// A fresh directory below TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orlisk-test-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// A state as start-up leaves it: catalogue in place, store empty.
inline std::unique_ptr<AppState> freshState() {
    auto s = std::make_unique<AppState>();
    initCatalogue(*s);
    return s;
}

// One file read as a load run reads it, the decode dump written to dumpPath
// after it as the run writes it.
inline FileSummary loadWithDump(AppState& state, const std::string& path, const std::string& dumpPath) {
    LoadRunOptions options;
    options.dumpPath = dumpPath;
    return runLoad(state, {path}, options).files.at(0);
}

// A synthetic beacon's AX.25 bytes, told apart by their runtime.
inline std::vector<std::uint8_t> beacon(std::uint16_t runtime, std::size_t length = 160) {
    synth::BeaconValues v;
    v.runtime = runtime;
    return synth::beaconAx25(v, length);
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The lines of a text in which every line ends with CR LF. A text that does not
// end with CR LF, or holds a lone CR or LF, throws: the tests want to see that.
inline std::vector<std::string> crlfLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) throw std::runtime_error("text does not end with CR LF");
        const std::string_view line = text.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string_view::npos)
            throw std::runtime_error("lone CR or LF inside a line");
        lines.emplace_back(line);
        start = end + 2;
    }
    return lines;
}

// Cells of a line whose every cell ends with ';'.
inline std::vector<std::string> cells(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find(';', start);
        if (end == std::string_view::npos) throw std::runtime_error("last cell not ended by ';'");
        out.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline std::string bytesText(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

inline std::string hexText(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

// A KISS frame with its opening and closing FEND, escapes applied.
inline std::string kissFrame(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
    std::string s;
    synth::appendKissFrame(s, command, payload);
    return s;
}

// A data frame whose payload is `text`: a time stamp as a TNC sends it.
inline std::string textStamp(const std::string& text) {
    return kissFrame(0, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The runtime (value 0) of every record in the store, in record order.
inline std::vector<double> runtimes(const AppState& state) {
    std::vector<double> out;
    for (int r = 1; r <= state.store.recordCount(); ++r) out.push_back(state.store.record(r).values[0]);
    return out;
}

// Frame-buffer positions 0..512 of an AX.25 frame (position k = byte k-1 of
// the AX.25 frame, position 1 = 0), zero beyond the frame.
using Positions = std::array<std::uint8_t, 513>;
inline Positions positionsOf(const std::vector<std::uint8_t>& ax25) {
    Positions p{};
    for (std::size_t i = 0; i < ax25.size() && i + 2 <= 512; ++i) p[i + 2] = ax25[i];
    return p;
}

// A field's value as the beacon defines it: an integer and how it is scaled.
enum class RefScale { One, Times001, Div256, Div10000 };
struct RefField {
    long long raw = 0;
    RefScale scale = RefScale::One;

    double value() const {
        switch (scale) {
            case RefScale::One:
                return static_cast<double>(raw);
            case RefScale::Times001:
                return static_cast<double>(raw) * 0.01;
            case RefScale::Div256:
                return static_cast<double>(raw) / 256.0;
            case RefScale::Div10000:
                return static_cast<double>(raw) / 10000.0;
        }
        return 0;
    }
    long long denominator() const {
        switch (scale) {
            case RefScale::One:
                return 1;
            case RefScale::Times001:
                return 100;
            case RefScale::Div256:
                return 256;
            case RefScale::Div10000:
                return 10000;
        }
        return 1;
    }
};

// All 201 value slots of a beacon as the field table places and scales them,
// as integers: the texts below are worked out from them without floating point.
inline std::array<RefField, 201> referenceFields(const Positions& pos) {
    std::array<RefField, 201> f{};
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
        const FieldLayout& layout = kBeaconFields[i];
        f[i].raw = readFieldRaw(pos, layout);
        f[i].scale = layout.scale == Scale::Times001   ? RefScale::Times001
                     : layout.scale == Scale::Div256   ? RefScale::Div256
                     : layout.scale == Scale::Div10000 ? RefScale::Div10000
                                                       : RefScale::One;
    }
    return f;
}

// Integer-only texts of a reference value, for comparing against the
// core's number formatting without using it.

// The "0.00" text: the exact quotient rounded half away from zero to hundredths.
inline std::string refTwoDecimals(const RefField& v, char sep = '.') {
    const long long den = v.denominator();
    const bool negative = v.raw < 0;
    const long long mag = negative ? -v.raw : v.raw;
    const long long hundredths = (mag * 200 + den) / (2 * den);  // round half away from zero
    std::string s = (negative && hundredths != 0) ? "-" : "";
    s += std::to_string(hundredths / 100);
    s += sep;
    const long long frac = hundredths % 100;
    if (frac < 10) s += '0';
    s += std::to_string(frac);
    return s;
}

// The plain number text of a value with few significant digits: the exact
// decimal, trailing zeros and a bare separator dropped. Exact for every
// denominator used here (powers of 2 and 10 below 10^8, values of few digits).
inline std::string refPlain(const RefField& v, char sep = '.') {
    const long long den = v.denominator();
    const bool negative = v.raw < 0;
    const long long mag = negative ? -v.raw : v.raw;
    // Scale to 10^8 units: every denominator divides 10^8.
    const long long units = mag * (100000000 / den);
    std::string s = negative ? "-" : "";
    s += std::to_string(units / 100000000);
    std::string frac = std::to_string(units % 100000000);
    frac.insert(0, 8 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) {
        s += sep;
        s += frac;
    }
    if (s == "-0") s = "0";
    return s;
}

}  // namespace orlisk::test
