// The incremental KISS deframer under arbitrary bytes cut into arbitrary
// chunks, as a live link delivers them: every chunking must give the frames a
// plain reference framing gives (frames closed by a FEND only, escapes undone,
// empty frames dropped, a frame's head kept up to the bound with its full
// length), and the live pipeline must give the same records whatever the
// chunking.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/exports.h"
#include "fuzz_check.h"
#include "intake/beacon_intake.h"
#include "intake/kiss_deframer.h"
#include "live/live_pipeline.h"

namespace {

using namespace orlisk;

constexpr unsigned char FEND = 0xC0, FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD;

struct Frame {
    std::string kept;
    std::uint64_t length = 0;
    bool operator==(const Frame&) const = default;
};

// Frames closed by a FEND; what follows the last FEND is still open.
std::vector<Frame> referenceFrames(std::string_view in, std::size_t maxKept) {
    std::vector<Frame> frames;
    std::string raw;
    bool inFrame = false;
    for (char ch : in) {
        if (static_cast<unsigned char>(ch) != FEND) {
            if (inFrame) raw += ch;
            continue;
        }
        if (inFrame) {
            std::string f;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                const auto c = static_cast<unsigned char>(raw[i]);
                const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
                if (c == FESC && i + 1 < raw.size() && (next == TFEND || next == TFESC)) {
                    f += static_cast<char>(next == TFEND ? FEND : FESC);
                    ++i;
                } else {
                    f += static_cast<char>(c);
                }
            }
            if (!f.empty()) frames.push_back({f.substr(0, maxKept), f.size()});
            raw.clear();
        }
        inFrame = true;
    }
    return frames;
}

// Chunk sizes drawn from the input itself, so the fuzzer steers them too.
std::vector<std::size_t> chunking(std::string_view in, std::uint8_t seed) {
    std::vector<std::size_t> sizes;
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t done = 0; done < in.size();) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const std::size_t n = seed % 4 == 0 ? 1 : 1 + x % (seed % 4 == 1 ? 3 : seed % 4 == 2 ? 17 : 300);
        sizes.push_back(n);
        done += n;
    }
    return sizes;
}

std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t seed = data[0];
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t maxKept = 8 + seed % 200;

    const std::vector<Frame> want = referenceFrames(in, maxKept);
    KissDeframer deframer(maxKept);
    std::vector<Frame> got;
    std::size_t at = 0;
    for (std::size_t n : chunking(in, seed)) {
        const std::string_view chunk = in.substr(at, n);
        at += chunk.size();
        deframer.push(bytes(chunk), [&](const KissFrame& f) {
            FUZZ_CHECK(f.bytes.size() <= maxKept);
            FUZZ_CHECK(!f.bytes.empty());
            FUZZ_CHECK(f.cut() == (f.length > maxKept));
            got.push_back(
                {std::string(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()), f.length});
        });
    }
    FUZZ_CHECK_MSG(got == want, std::to_string(got.size()) + " frames vs " + std::to_string(want.size()));

    // The pipeline: records and counters do not depend on the chunking.
    std::string whole, chunked;
    AppState wholeState, chunkedState;
    wholeState.store.setKeepRecords(false);
    chunkedState.store.setKeepRecords(false);
    const BeaconObserver toWhole = [&](const BeaconEvent& e) {
        appendCsvRecord(whole, e.record, NumberFormat{'.'});
    };
    const BeaconObserver toChunked = [&](const BeaconEvent& e) {
        appendCsvRecord(chunked, e.record, NumberFormat{'.'});
    };
    BeaconIntake wholeIntake(wholeState, &toWhole), chunkedIntake(chunkedState, &toChunked);
    live::LivePipeline a(wholeIntake);
    live::LivePipeline b(chunkedIntake);
    a.push(bytes(in), 1781000000000);
    at = 0;
    for (std::size_t n : chunking(in, static_cast<std::uint8_t>(seed + 1))) {
        b.push(bytes(in.substr(at, n)), 1781000000000);
        at += n;
    }
    FUZZ_CHECK(whole == chunked);
    FUZZ_CHECK(a.counters().frames == b.counters().frames);
    FUZZ_CHECK(a.counters().beacons == b.counters().beacons);
    return 0;
}
