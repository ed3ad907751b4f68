/*
 * Cuts a KISS byte stream into frames, reads a frame's time stamp, tests frames for the beacon
 * shape and decodes one frame into a record. KissDeframer is fed bytes through push() as they
 * arrive and hands each finished frame to the sink, with the bytes it kept and the full unescaped
 * length. finish() flushes a frame still open at the end of the input. ShimDecoder builds one
 * AppState and its catalogue once and reuses them for every decode() call.
 */
#include "live/core_shim.h"

#include <algorithm>
#include <ctime>

#include "decode/decoder.h"
#include "intake/intake.h"

namespace orlisk {

// Every unescaped byte is counted, but only the first max_ are kept, so a frame longer than max_
// reaches the sink with a fullLength larger than the span's size.
void KissDeframer::put(std::uint8_t b) {
    ++length_;
    if (buf_.size() < max_) buf_.push_back(b);
}

// An escape still pending at the frame end is kept as a literal 0xDB. A frame with no bytes, as
// between two 0xC0 in a row, never reaches the sink.
void KissDeframer::close(const Sink& sink) {
    if (escape_) put(0xDB);
    escape_ = false;
    if (length_ > 0) sink(buf_, length_);
    buf_.clear();
    length_ = 0;
}

// Bytes before the first 0xC0 are skipped. After 0xDB, 0xDC gives 0xC0 and 0xDD gives 0xDB; any
// other byte keeps the 0xDB and is then handled as usual, so DB 41 gives DB 41.
void KissDeframer::push(std::span<const std::uint8_t> bytes, const Sink& sink) {
    for (std::uint8_t c : bytes) {
        if (c == 0xC0) {
            if (inFrame_) close(sink);
            inFrame_ = true;
            continue;
        }
        if (!inFrame_) continue;
        if (escape_) {
            escape_ = false;
            if (c == 0xDC) {
                put(0xC0);
                continue;
            }
            if (c == 0xDD) {
                put(0xDB);
                continue;
            }
            put(0xDB);
        }
        if (c == 0xDB) {
            escape_ = true;
            continue;
        }
        put(c);
    }
}

// A frame with no closing 0xC0 is still delivered before the state is cleared.
void KissDeframer::finish(const Sink& sink) {
    if (inFrame_) close(sink);
    reset();
}

void KissDeframer::reset() {
    buf_.clear();
    length_ = 0;
    inFrame_ = false;
    escape_ = false;
}

// There are two forms. One is nine bytes, command 0x09 and a big-endian millisecond count: a count
// of 1000 gives "1970-01-01 00:00:01", with the milliseconds dropped. The other is a command byte
// followed by text that matches the shape character by character.
std::optional<std::string> frameTimestamp(std::span<const std::uint8_t> f) {
    if (f.size() == 9 && f[0] == 0x09) {
        std::uint64_t ms = 0;
        for (int i = 1; i <= 8; ++i) ms = (ms << 8) | f[static_cast<std::size_t>(i)];
        // A count at or above this limit gives no text.
        if (ms >= 253402300800000ULL) return std::nullopt;
        const std::time_t secs = static_cast<std::time_t>(ms / 1000);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(buf);
    }
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (f.size() < 20) return std::nullopt;
    for (std::size_t i = 0; i < 19; ++i) {
        const char c = static_cast<char>(f[i + 1]);
        if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != kShape[i]) return std::nullopt;
    }
    // Everything after the command byte is returned, up to 64 bytes, so characters after the
    // seconds are kept too.
    return std::string(reinterpret_cast<const char*>(f.data() + 1), std::min<std::size_t>(f.size() - 1, 64));
}

// length is the full unescaped length; f holds only the kept bytes.
bool hasBeaconShape(std::span<const std::uint8_t> f, std::uint64_t length) {
    return length > 100 && f.size() > 17 && f[17] == 0xFF;
}
bool isOrliskBeacon(std::span<const std::uint8_t> f, std::uint64_t length) {
    static const std::uint8_t call[6] = {0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA6};
    // Compares the six bytes from offset 8 with the fixed table.
    return hasBeaconShape(f, length) && std::equal(call, call + 6, f.begin() + 8);
}

ShimDecoder::ShimDecoder() : state_(std::make_unique<AppState>()) {
    initCatalogue(*state_);
}
ShimDecoder::~ShimDecoder() = default;

BeaconRecord ShimDecoder::decode(std::span<const std::uint8_t> ax25, std::string_view timeText) {
    state_->store.empty();
    // The frame is cut to one byte less than the buffer, while frameLength stays the full size
    // plus one.
    state_->frame.assign(ax25.data(), std::min<std::size_t>(ax25.size(), FrameBuffer::kSize - 1));
    state_->load.frameLength = static_cast<std::int32_t>(ax25.size() + 1);
    state_->load.timestampText.assign(timeText);
    state_->load.frameHex.clear();
    decodeBeacon(*state_);
    return state_->store.record(1);
}

}  // namespace orlisk
