// SatNOGS CSV reader under arbitrary text. A reference line split written here
// gives the lines, taken last to first; every beacon line's record is checked
// against its hex text, the bytes past its frame reading 0, and the records go
// through the CSV export.
#include <string>
#include <vector>

#include "export/exports.h"
#include "fuzz_check.h"
#include "intake/intake.h"

namespace {

using namespace orlisk;

std::vector<std::string_view> referenceLines(std::string_view in) {
    std::vector<std::string_view> lines;
    if (in.substr(0, 3) == "\xEF\xBB\xBF") in.remove_prefix(3);  // a byte-order mark is skipped
    if (in.substr(0, 13) == "time;Runtime;") return lines;       // an export of this program is not read
    if (in.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = in.find('\n', start);
        std::string_view l =
            in.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
        if (start == in.size()) break;  // a final line end opens no further line
    }
    return lines;
}

std::uint8_t satnogsPosition(const void* ctx, int p) {
    const std::string_view data = *static_cast<const std::string_view*>(ctx);
    // Pair i of the hex text is position i + 1; nothing past 512 or past the text.
    const std::size_t pairs = (data.size() + 1) / 2;
    if (p < 2 || p > 512 || static_cast<std::size_t>(p - 1) > pairs) return 0;
    const std::size_t at = 2 * static_cast<std::size_t>(p - 2);
    return static_cast<std::uint8_t>(parseHexNumber(data.substr(at, 2)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    ReadResult r;
    int firstNew = 1;
    AppState& state = fuzz::runReader(readSatnogsText, in, r, firstNew);

    const auto lines = referenceLines(in);
    FUZZ_CHECK_MSG(r.frames == lines.size(),
                   std::to_string(r.frames) + " vs " + std::to_string(lines.size()));
    int next = firstNew;
    std::uint64_t skipped = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string_view line = *it;
        const std::string_view dataText = line.size() > 20 ? line.substr(20) : std::string_view{};
        std::string head(dataText.substr(0, kSatnogsBeaconHeader.size()));
        for (char& c : head)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');  // hex digits in either case
        if (head != kSatnogsBeaconHeader) continue;
        if (next > RecordStore::kCapacity) {
            ++skipped;
            continue;
        }
        fuzz::checkRecordAgainstFrame(state.store.record(next), &dataText, satnogsPosition,
                                      line.substr(0, 19));
        ++next;
    }
    FUZZ_CHECK(state.store.recordCount() == next - 1);
    FUZZ_CHECK(r.beacons == static_cast<std::uint64_t>(next - firstNew) && r.skipped == skipped);
    if (!lines.empty()) {
        // Whatever the lines held, the time text is the first line's first 19 characters.
        FUZZ_CHECK(state.load.timestampText == std::string(lines.front().substr(0, 19)) + " UTC");
    }

    fuzz::checkNewRecordsExport(state, firstNew, {','});
    return 0;
}
