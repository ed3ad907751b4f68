// KISS log reader under arbitrary bytes. The reader's result is compared with a
// plain reference framing written here: frame count, beacons, every record's
// time, route, mask and a sample of fields. Some inputs also go through a file
// with readKissLog, which must give the same records and a well-formed dump.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "export/exports.h"
#include "fuzz_check.h"
#include "intake/intake.h"
#include "intake/load_run.h"

namespace {

using namespace orlisk;

// KISS framing byte values: frame end, escape, and the two bytes that follow an escape in place of
// those two.
constexpr unsigned char FEND = 0xC0, FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD;

// Reference framing: bytes before the first frame end are ignored. Each frame end closes the open
// frame and opens a new one, and the end of input closes the last one. Empty frames are dropped,
// so C0 01 C0 C0 gives the single frame 01.
std::vector<std::string> referenceFrames(std::string_view in) {
    std::vector<std::string> frames;
    std::string raw;
    bool inFrame = false;
    auto close = [&] {
        std::string f;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const auto c = static_cast<unsigned char>(raw[i]);
            const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
            // An escape followed by the matching transposed byte gives the escaped byte back, so
            // DB DC becomes C0. Any other escape, including one at the end, is kept as it is.
            if (c == FESC && i + 1 < raw.size() && (next == TFEND || next == TFESC)) {
                f += static_cast<char>(next == TFEND ? FEND : FESC);
                ++i;
            } else {
                f += static_cast<char>(c);
            }
        }
        if (!f.empty()) frames.push_back(std::move(f));
        raw.clear();
    };
    for (char ch : in) {
        if (static_cast<unsigned char>(ch) == FEND) {
            if (inFrame) close();
            inFrame = true;
        } else if (inFrame) {
            raw += ch;
        }
    }
    if (inFrame) close();
    return frames;
}

// Only the first 19 characters must match, where d is a digit. Anything after them is ignored.
bool isDateTime(std::string_view t) {
    if (t.size() < 19) return false;
    for (int i = 0; i < 19; ++i) {
        const char c = t[static_cast<std::size_t>(i)];
        const char want = "dddd-dd-dd dd:dd:dd"[i];
        if (want == 'd' ? (c < '0' || c > '9') : c != want) return false;
    }
    return true;
}

// Carries the frame through the untyped context pointer of the position callback.
struct FrameCtx {
    const std::string* frame;
};

// Positions are 1-based. Position 513 and beyond, and any past the frame, read 0.
std::uint8_t kissPosition(const void* ctx, int p) {
    const std::string& f = *static_cast<const FrameCtx*>(ctx)->frame;
    // Position k holds byte k of the frame; positions past the frame read 0.
    return p <= static_cast<int>(f.size()) && p <= 512
               ? static_cast<std::uint8_t>(f[static_cast<std::size_t>(p - 1)])
               : 0;
}

struct Expected {
    std::uint64_t frames = 0, beacons = 0, skipped = 0;
};

// Walks the reference frames like a reader and checks each decoded record.
Expected checkAgainstReference(const AppState& state, const std::vector<std::string>& frames, int firstNew) {
    Expected e;
    std::string ts;
    // next starts at the index the reader gave the first record of this input.
    int next = firstNew;
    for (const std::string& f : frames) {
        ++e.frames;
        if (f.size() > 100 && static_cast<unsigned char>(f[17]) == 0xFF) {
            // Only QY07GS sends beacons; a beacon-like frame of another station is other traffic.
            if (f.compare(8, 6, "\xA2\xB2\x60\x6E\x8E\xA6") != 0) continue;
            // Beacons that find the store full are counted as skipped, not stored.
            if (next > RecordStore::kCapacity) {
                ++e.skipped;
                continue;
            }
            FrameCtx ctx{&f};
            // The record must carry the last time taken from a time frame, which is empty until
            // one is seen.
            fuzz::checkRecordAgainstFrame(state.store.record(next), &ctx, kissPosition, ts);
            ++next;
            ++e.beacons;
        } else if (isDateTime(std::string_view(f).substr(1))) {
            ts = f.substr(1, 19);
        } else if (f.size() == 9 && static_cast<unsigned char>(f[0]) == 0x09) {
            // Bytes 1 to 8 give a big-endian millisecond count. For example, 00 00 00 00 00 00 03
            // E8 is 1000 ms, which gives 1970-01-01 00:00:01.
            std::uint64_t ms = 0;
            for (int i = 1; i <= 8; ++i)
                ms = (ms << 8) | static_cast<unsigned char>(f[static_cast<std::size_t>(i)]);
            // A count at or above this bound leaves the current time as it was.
            if (ms < 253402300800000ULL) {
                const std::time_t secs = static_cast<std::time_t>(ms / 1000);
                std::tm tm{};
                FUZZ_CHECK(gmtime_r(&secs, &tm) != nullptr);
                char buf[64];
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                              tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
                ts = buf;
            }
        }
    }
    // Every beacon that found room was stored, in frame order.
    FUZZ_CHECK_MSG(state.store.recordCount() == next - 1,
                   std::to_string(state.store.recordCount()) + " vs " + std::to_string(next - 1));
    return e;
}

std::string tempDir() {
    // The folder is made once per process. If mkdtemp fails, /tmp is used instead.
    static const std::string dir = [] {
        char t[] = "/tmp/orlisk-fuzz-kiss-XXXXXX";
        const char* d = mkdtemp(t);
        return std::string(d != nullptr ? d : "/tmp");
    }();
    return dir;
}

bool writeFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure, and the file is closed either way.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

void viaFile(std::string_view in, const std::vector<BeaconRecord>& fromMemory, int firstNew) {
    // The input file name holds a space, ';' and '$(x)', so the file reader is run on a name with
    // such characters.
    const std::string path = tempDir() + "/in put;$(x).kss";
    const std::string dump = tempDir() + "/orlisk_help.txt";
    ::unlink(dump.c_str());
    if (!writeFile(path, in)) return;
    AppState& state = fuzz::freshState();
    // Records read from the file then start at firstNew, as the memory run's did, so the two can
    // be compared index by index.
    state.store.resize(firstNew - 1);
    IntakeHooks hooks;
    const ReadResult r = readKissLog(state, path, hooks);
    // The dump as a load run writes it after a file that decoded a beacon.
    FUZZ_CHECK(r.opened && r.error.empty() &&
               (r.beacons == 0 || writeDecodeDump(state.lastDecode, dump).empty()));
    FUZZ_CHECK(state.store.recordCount() - firstNew + 1 == static_cast<int>(fromMemory.size()));
    for (int i = firstNew; i <= state.store.recordCount(); ++i) {
        const BeaconRecord& a = state.store.record(i);
        const BeaconRecord& b = fromMemory[static_cast<std::size_t>(i - firstNew)];
        FUZZ_CHECK(a.values == b.values && a.time == b.time && a.mask == b.mask && a.route == b.route);
    }
    std::string text;
    const int fd = ::open(dump.c_str(), O_RDONLY | O_CLOEXEC);
    // The dump was removed before the read, so it exists exactly when a beacon was decoded.
    FUZZ_CHECK((fd >= 0) == (r.beacons > 0));
    if (fd >= 0) {
        char buf[1 << 16];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        const auto lines = fuzz::splitCrLf(text);
        // Eleven CRLF lines: the hex of the last decoded AX.25 bytes, a line of 30 characters,
        // then nine lines of 24 characters each.
        FUZZ_CHECK(lines.size() == 11);
        std::string hex;
        appendHex(hex, state.lastDecode.ax25.data(), state.lastDecode.ax25.size());
        FUZZ_CHECK(lines[0] == hex);
        FUZZ_CHECK(lines[1].size() == 30);
        for (std::size_t i = 2; i < 11; ++i) FUZZ_CHECK(lines[i].size() == 6 + 18);
    }
    ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    ReadResult r;
    int firstNew = 1;
    // r holds the reader's counts, and firstNew is the index of the first record this input added.
    AppState& state = fuzz::runReader(readKissBytes, in, r, firstNew);

    const auto frames = referenceFrames(in);
    const Expected e = checkAgainstReference(state, frames, firstNew);
    FUZZ_CHECK_MSG(r.frames == e.frames, std::to_string(r.frames) + " vs " + std::to_string(e.frames));
    FUZZ_CHECK(r.beacons == e.beacons && r.skipped == e.skipped);
    FUZZ_CHECK(state.store.skippedBeacons() == e.skipped);

    // The records of this input as the CSV export writes them.
    fuzz::checkNewRecordsExport(state, firstNew, {});

    // Through a file for about one input in eight: slower, but the real path.
    unsigned h = 2166136261u;
    // A hash of at most the first 64 bytes, so the same input always takes the same path.
    for (std::size_t i = 0; i < size && i < 64; ++i) h = (h ^ data[i]) * 16777619u;
    if ((h & 7) == 0) {
        std::vector<BeaconRecord> records;
        // The records are copied out first: viaFile calls fuzz::freshState and compares against
        // this copy.
        for (int i = firstNew; i <= state.store.recordCount(); ++i) records.push_back(state.store.record(i));
        viaFile(in, records, firstNew);
    }
    return 0;
}
