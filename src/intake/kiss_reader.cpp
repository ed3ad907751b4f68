// KISS log reader. Streams the file in blocks: memory use does not depend on
// the size of the file or of a single frame.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "decode/decoder.h"
#include "export/atomic_file.h"
#include "intake/file_input.h"
#include "intake/intake.h"
#include "intake/read_finish.h"

namespace orlisk {

namespace {

constexpr std::uint8_t FEND = 0xC0;
constexpr std::uint8_t FESC = 0xDB;
constexpr std::uint8_t TFEND = 0xDC;
constexpr std::uint8_t TFESC = 0xDD;

// Bytes of a frame kept in memory. The first 512 reach the frame buffer; a
// beacon keeps more for its hex text in the decode dump, up to this bound.
constexpr std::size_t kHeadBytes = FrameBuffer::kSize;
constexpr std::size_t kMaxBeaconBytes = std::size_t{1} << 20;

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// "YYYY-MM-DD HH:MM:SS" at the start of the text.
bool startsWithDateTime(const std::uint8_t* t, std::size_t n) {
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (n < 19) return false;
    for (std::size_t i = 0; i < 19; ++i) {
        if (kShape[i] == 'd') {
            if (!isDigit(t[i])) return false;
        } else if (t[i] != static_cast<std::uint8_t>(kShape[i])) {
            return false;
        }
    }
    return true;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

void put2(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// Milliseconds since 1970 as "YYYY-MM-DD HH:MM:SS" (UTC); false past year 9999.
bool formatEpochMillis(std::uint64_t ms, std::string& out) {
    constexpr std::uint64_t kYear10000 = 253402300800000ULL;
    if (ms >= kYear10000) return false;
    const std::uint64_t secs = ms / 1000;
    const long long days = static_cast<long long>(secs / 86400);
    const unsigned sod = static_cast<unsigned>(secs % 86400);
    long long y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[19];
    put2(buf, static_cast<unsigned>(y / 100));
    put2(buf + 2, static_cast<unsigned>(y % 100));
    buf[4] = '-';
    put2(buf + 5, m);
    buf[7] = '-';
    put2(buf + 8, d);
    buf[10] = ' ';
    put2(buf + 11, sod / 3600);
    buf[13] = ':';
    put2(buf + 14, sod / 60 % 60);
    buf[16] = ':';
    put2(buf + 17, sod % 60);
    out.assign(buf, 19);
    return true;
}

class KissScanner {
public:
    KissScanner(AppState& state, ReadResult& result)
        : state_(state), result_(result), head_(new std::uint8_t[kMaxBeaconBytes]) {}

    void feed(const std::uint8_t* p, const std::uint8_t* end) {
        while (p < end) {
            if (!inFrame_) {
                // Bytes before the first FEND belong to no frame.
                const auto* f = static_cast<const std::uint8_t*>(std::memchr(p, FEND, end - p));
                if (f == nullptr) return;
                p = f + 1;
                inFrame_ = true;
                continue;
            }
            const auto* f = static_cast<const std::uint8_t*>(std::memchr(p, FEND, end - p));
            const std::uint8_t* segEnd = f != nullptr ? f : end;
            collect(p, segEnd);
            p = segEnd;
            if (f != nullptr) {
                // Every FEND ends the frame before it and opens the next one.
                endFrame();
                ++p;
            }
        }
    }

    // A file that ends inside a frame still delivers that frame.
    void finish() {
        if (inFrame_) endFrame();
    }

private:
    void collect(const std::uint8_t* p, const std::uint8_t* end) {
        if (p == end) return;
        if (escape_) {
            escape_ = false;
            p = unescape(p);
        }
        while (p < end) {
            const auto* e = static_cast<const std::uint8_t*>(std::memchr(p, FESC, end - p));
            if (e == nullptr) {
                append(p, static_cast<std::size_t>(end - p));
                return;
            }
            append(p, static_cast<std::size_t>(e - p));
            p = e + 1;
            if (p == end) {
                escape_ = true;  // the pair may continue in the next block
                return;
            }
            p = unescape(p);
        }
    }

    // The byte after a FESC: the pair stands for one FEND or FESC; after any
    // other byte the FESC stays and that byte is read as usual.
    const std::uint8_t* unescape(const std::uint8_t* p) {
        if (*p == TFEND) {
            emit(FEND);
            return p + 1;
        }
        if (*p == TFESC) {
            emit(FESC);
            return p + 1;
        }
        emit(FESC);
        return p;
    }

    void emit(std::uint8_t b) { append(&b, 1); }

    void append(const std::uint8_t* p, std::size_t n) {
        length_ += n;
        if (keptLen_ >= keepLimit_) return;
        std::size_t take = std::min(n, keepLimit_ - keptLen_);
        std::memcpy(head_.get() + keptLen_, p, take);
        keptLen_ += take;
        if (keptLen_ == kHeadBytes && keepLimit_ == kHeadBytes && head_[17] == 0xFF) {
            // A beacon: keep the rest for its hex text.
            keepLimit_ = kMaxBeaconBytes;
            const std::size_t more = std::min(n - take, keepLimit_ - keptLen_);
            std::memcpy(head_.get() + keptLen_, p + take, more);
            keptLen_ += more;
        }
    }

    void endFrame() {
        if (escape_) {
            escape_ = false;
            emit(FESC);  // a FESC that ends the frame stays
        }
        if (length_ > 0) handleFrame();
        length_ = 0;
        keptLen_ = 0;
        keepLimit_ = kHeadBytes;
    }

    void handleFrame() {
        ++result_.frames;
        const std::uint64_t n = length_;
        const std::uint8_t* b = head_.get();  // b[k-1] is byte k of the frame
        LoadState& load = state_.load;
        load.frameLength = static_cast<std::int32_t>(std::min<std::uint64_t>(n, INT32_MAX));
        state_.frame.assign(b + 1, std::min<std::size_t>(keptLen_, kHeadBytes) - 1);

        if (n > 100 && b[17] == 0xFF) {
            if (state_.store.full()) {
                ++state_.store.skippedBeacons;
                ++result_.skipped;
                return;
            }
            load.frameHex.clear();
            appendHex(load.frameHex, b + 1, keptLen_ - 1);
            if (decodeBeacon(state_)) ++result_.beacons;
            return;
        }
        if (startsWithDateTime(b + 1, keptLen_ - 1)) {
            // Only the first 19 characters are ever used as a time.
            load.timestampText.assign(reinterpret_cast<const char*>(b + 1),
                                      std::min<std::size_t>(keptLen_ - 1, 64));
        } else if (n == 9 && b[0] == 0x09) {
            std::uint64_t ms = 0;
            for (int i = 1; i <= 8; ++i) ms = (ms << 8) | b[i];
            formatEpochMillis(ms, load.timestampText);
        }
    }

    AppState& state_;
    ReadResult& result_;
    std::unique_ptr<std::uint8_t[]> head_;
    std::size_t keptLen_ = 0;
    std::size_t keepLimit_ = kHeadBytes;
    std::uint64_t length_ = 0;
    bool inFrame_ = false;
    bool escape_ = false;
};

}  // namespace

void readKissBytes(AppState& state, std::string_view bytes, ReadResult& result) {
    KissScanner scanner(state, result);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    scanner.feed(p, p + bytes.size());
    scanner.finish();
}

ReadResult readKissLog(AppState& state, const std::string& path, IntakeHooks& hooks,
                       const std::string& dumpPath) {
    ReadResult result;
    ReadScope scope(hooks);
    const int fd = openInputFile(path, result.error);
    if (fd < 0) return result;
    result.opened = true;
    {
        KissScanner scanner(state, result);
        constexpr std::size_t kBlock = std::size_t{1} << 20;
        std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kBlock]);
        for (;;) {
            const ssize_t n = ::read(fd, buf.get(), kBlock);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                result.error = path + " could not be read: " + std::strerror(errno);
                break;
            }
            scanner.feed(buf.get(), buf.get() + n);
        }
        scanner.finish();
    }
    ::close(fd);
    finishRead(state, result, dumpPath);
    return result;
}

void finishRead(AppState& state, ReadResult& result, const std::string& dumpPath) {
    if (result.beacons == 0) return;
    refreshIdList(state);
    if (!dumpPath.empty()) {
        const std::string err = writeFileAtomically(dumpPath, decodeDumpText(state));
        if (!err.empty()) result.dumpError = err;
    }
}

}  // namespace orlisk
