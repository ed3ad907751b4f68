// SatNOGS CSV reader: one received frame per line, reception time, a separator
// and the frame as hex text, in the current export form followed by the
// observation and the station that heard it. Lines are taken from the last to
// the first.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "decode/decoder.h"
#include "export/exports.h"
#include "intake/beacon_intake.h"
#include "intake/file_input.h"
#include "intake/intake.h"
#include "intake/read_finish.h"
#include "intake/satnogs_telemetry.h"
#include "model/record_time.h"

namespace orlisk {

namespace {

// Hex digit value, or -1.
constexpr int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of a pair of hex characters as parseHexNumber reads it: digits up
// to the first non-digit ("1G" is 1, "G1" is 0). A prefix cannot fit in two
// characters and still leave a digit, so none needs handling here.
std::uint8_t pairValue(const char* p, std::size_t avail) {
    const int hi = hexValue(static_cast<unsigned char>(p[0]));
    if (hi < 0) return 0;
    if (avail < 2) return static_cast<std::uint8_t>(hi);
    const int lo = hexValue(static_cast<unsigned char>(p[1]));
    if (lo < 0) return static_cast<std::uint8_t>(hi);
    return static_cast<std::uint8_t>(hi * 16 + lo);
}

bool startsWithHeader(std::string_view data) {
    if (data.size() < kSatnogsBeaconHeader.size()) return false;
    for (std::size_t i = 0; i < kSatnogsBeaconHeader.size(); ++i) {
        // Hex digits in either case; the header holds only digits and A-F.
        const char c = data[i] >= 'a' && data[i] <= 'f' ? static_cast<char>(data[i] - 32) : data[i];
        if (c != kSatnogsBeaconHeader[i]) return false;
    }
    return true;
}

// The parts of a line. The older export form is the time, one separator and
// the frame's hex text; the current one is timestamp|frame|observation_id|observer.
struct CsvLine {
    std::string_view time;  // at least its first 19 characters are the record's time
    std::string_view data;  // the frame's hex text (the older form: the whole rest of the line)
    std::optional<std::string_view> observer;  // the current form only; may be empty
};

// The time field ends at the first '|' when what comes before it is a time
// longer than the usual 19 characters (a fraction or a zone after it);
// otherwise it is the line's first 19 characters and one separator follows,
// whatever character it is.
CsvLine splitLine(std::string_view line) {
    CsvLine out;
    const std::size_t bar = line.find('|');
    if (bar != std::string_view::npos && bar > kRecordTimeLength && parseRecordTime(line.substr(0, bar))) {
        out.time = line.substr(0, bar);
        out.data = line.substr(bar + 1);
    } else {
        out.time = line.substr(0, kRecordTimeLength);
        out.data =
            line.size() > kRecordTimeLength + 1 ? line.substr(kRecordTimeLength + 1) : std::string_view();
    }
    // The current form: hex text, an observation number (digits, perhaps
    // none) and the observer, the rest of the line. Hex text never holds a
    // '|', so a line of the older form never looks like this.
    const std::size_t a = out.data.find('|');
    if (a == std::string_view::npos) return out;
    const std::size_t b = out.data.find('|', a + 1);
    if (b == std::string_view::npos) return out;
    const std::string_view frame = out.data.substr(0, a);
    const std::string_view observation = out.data.substr(a + 1, b - a - 1);
    if (!isFrameHex(frame) ||
        !std::all_of(observation.begin(), observation.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return out;
    out.observer = out.data.substr(b + 1);
    out.data = frame;
    return out;
}

// A CSV field as written quoted (a '|' or a quote in it): the quotes go, a doubled one stays once.
std::string_view unquoted(std::string_view field, std::string& buffer) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
    buffer.clear();
    for (std::size_t i = 1; i + 1 < field.size(); ++i) {
        buffer += field[i];
        if (field[i] == '"' && field[i + 1] == '"') ++i;
    }
    return buffer;
}

class SatnogsIntake {
public:
    SatnogsIntake(AppState& state, ReadResult& result, const BeaconObserver* observer)
        : state_(state), result_(result), beacons_(state, observer) {}

    void takeLine(std::string_view line) {
        ++result_.frames;
        const CsvLine parts = splitLine(line);
        std::string& time = state_.load.timestampText;
        const std::optional<std::int64_t> ms = parseRecordTime(parts.time);
        if (parts.time.size() > kRecordTimeLength)
            // A longer time (seconds' fractions, an offset) in the record's own form, in UTC.
            time = formatRecordTime(*ms);
        else
            time.assign(parts.time);
        time += " UTC";
        const std::size_t pairs = satnogsBeaconBytes(parts.data, bytes_);
        if (pairs == 0) return;
        const std::span<const std::uint8_t> ax25(bytes_.data(), pairs);

        std::optional<std::string_view> heardBy;
        if (parts.observer) heardBy = unquoted(*parts.observer, observer_);
        beacons_.setReception(heardBy, ms);
        // The dump shows the frame's hex text as the line has it.
        if (beacons_.take(ax25, time, parts.data) > 0)
            ++result_.beacons;
        else
            ++result_.skipped;
    }

private:
    AppState& state_;
    ReadResult& result_;
    BeaconIntake beacons_;
    SatnogsFrameBytes bytes_{};
    std::string observer_;
};

}  // namespace

bool startsWithBeaconHeader(std::string_view data) {
    return startsWithHeader(data);
}

std::size_t satnogsBeaconBytes(std::string_view data, SatnogsFrameBytes& out) {
    if (!startsWithHeader(data)) return 0;
    // Pair i of the hex text is AX.25 byte i; bytes past the 511th are not kept.
    const std::size_t pairs = std::min<std::size_t>((data.size() + 1) / 2, out.size());
    for (std::size_t i = 0; i < pairs; ++i) out[i] = pairValue(data.data() + 2 * i, data.size() - 2 * i);
    return pairs;
}

void readSatnogsText(AppState& state, std::string_view content, ReadResult& result,
                     const BeaconObserver* observer) {
    result.bytes += content.size();
    // A byte-order mark, as an editor may put before the first line, is no part of it.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    if (startsAsCsvExport(content)) {
        result.ownExport = true;
        return;
    }
    // A line ends at LF (a CR before it is dropped); the last line counts
    // without a line end. Walking backwards needs no index of the lines.
    std::size_t lineEnd = content.size();
    if (lineEnd > 0 && content[lineEnd - 1] == '\n') --lineEnd;
    if (content.empty()) return;
    SatnogsIntake intake(state, result, observer);
    for (;;) {
        const void* nl = lineEnd > 0 ? memrchr(content.data(), '\n', lineEnd) : nullptr;
        const std::size_t start =
            nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - content.data()) + 1 : 0;
        std::string_view line = content.substr(start, lineEnd - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        intake.takeLine(line);
        if (nl == nullptr) break;
        lineEnd = start - 1;
    }
}

ReadResult readSatnogsCsv(AppState& state, const std::string& path, IntakeHooks& hooks,
                          const BeaconObserver* observer) {
    ReadResult result;
    ReadScope scope(hooks);
    hooks.pumpEvents();
    std::string content;
    result.opened = readWholeFile(path, content, result.error);
    if (result.opened) readSatnogsText(state, content, result, observer);
    finishRead(state, result);
    return result;
}

std::int32_t parseHexNumber(std::string_view text) {
    if (text.size() >= 2) {
        const char a = text[0], b = static_cast<char>(text[1] & ~0x20);
        if ((a == '0' && b == 'X') || (a == '&' && b == 'H')) text.remove_prefix(2);
    }
    std::uint64_t v = 0;
    bool any = false;
    for (char c : text) {
        const int d = hexValue(static_cast<unsigned char>(c));
        if (d < 0) break;
        any = true;
        v = v * 16 + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFULL) return 0;  // does not fit: reads as nothing
    }
    if (!any) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace orlisk
