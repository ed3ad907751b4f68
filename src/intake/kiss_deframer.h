// Cuts a KISS byte stream into frames. An explicit state machine: bytes may
// arrive in any chunking (a file read in blocks, a TCP socket), and the frames
// that come out are the same whatever the chunk boundaries, also when a
// boundary falls inside an escape pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace orlisk {

// One unescaped KISS frame: the command byte first, then the AX.25 frame (or
// the text of a time-stamp frame).
struct KissFrame {
    // The frame's first bytes, at most the deframer's kept size. Valid only
    // during the sink call.
    std::span<const std::uint8_t> bytes;
    // The frame's full unescaped length; larger than bytes.size() when the
    // frame was longer than what is kept.
    std::uint64_t length = 0;

    bool cut() const { return length > bytes.size(); }
};

class KissDeframer {
public:
    static constexpr std::uint8_t FEND = 0xC0;
    static constexpr std::uint8_t FESC = 0xDB;
    static constexpr std::uint8_t TFEND = 0xDC;
    static constexpr std::uint8_t TFESC = 0xDD;

    // Bytes of one frame held in memory; a longer frame is counted to its end
    // but only its head is kept. Memory grows with the longest kept frame only.
    static constexpr std::size_t kDefaultMaxKept = std::size_t{1} << 20;

    explicit KissDeframer(std::size_t maxKept = kDefaultMaxKept) : maxKept_(maxKept < 1 ? 1 : maxKept) {}

    // Calls sink(const KissFrame&) for every non-empty frame that a FEND in
    // these bytes closes. Every FEND ends the frame before it and opens the
    // next; bytes before the first FEND belong to no frame.
    template <class Sink>
    void push(std::span<const std::uint8_t> bytes, Sink&& sink) {
        const std::uint8_t* p = bytes.data();
        const std::uint8_t* const end = p + bytes.size();
        while (p < end) {
            const auto* f =
                static_cast<const std::uint8_t*>(std::memchr(p, FEND, static_cast<std::size_t>(end - p)));
            if (!inFrame_) {
                if (f == nullptr) return;
                p = f + 1;
                inFrame_ = true;
                continue;
            }
            const std::uint8_t* segEnd = f != nullptr ? f : end;
            if (f != nullptr && length_ == 0 && !escape_) {
                // A whole frame inside these bytes without escapes is handed
                // over where it lies, without a copy.
                const auto n = static_cast<std::size_t>(f - p);
                if (n > 0 && n <= maxKept_ && std::memchr(p, FESC, n) == nullptr) {
                    sink(KissFrame{std::span<const std::uint8_t>(p, n), n});
                    p = f + 1;
                    continue;
                }
            }
            collect(p, segEnd);
            p = segEnd;
            if (f != nullptr) {
                closeFrame(sink);
                ++p;
            }
        }
    }

    // End of a file: a frame still open counts as if a FEND closed it. A live
    // source never calls this: a partial frame there is not a frame.
    template <class Sink>
    void finish(Sink&& sink) {
        if (inFrame_) closeFrame(sink);
        inFrame_ = false;
    }

    // Forgets any partial frame and waits for the next FEND (a reconnect).
    void reset() {
        kept_.clear();
        length_ = 0;
        inFrame_ = false;
        escape_ = false;
    }

    std::size_t maxKept() const { return maxKept_; }

private:
    void collect(const std::uint8_t* p, const std::uint8_t* end);
    void append(const std::uint8_t* p, std::size_t n) {
        length_ += n;
        const std::size_t room = maxKept_ - kept_.size();
        if (room > 0) kept_.insert(kept_.end(), p, p + (n < room ? n : room));
    }
    void emit(std::uint8_t b) { append(&b, 1); }

    template <class Sink>
    void closeFrame(Sink& sink) {
        if (escape_) {
            escape_ = false;
            emit(FESC);  // a FESC that ends the frame stays
        }
        if (length_ > 0) sink(KissFrame{std::span<const std::uint8_t>(kept_.data(), kept_.size()), length_});
        kept_.clear();
        length_ = 0;
    }

    std::size_t maxKept_;
    std::vector<std::uint8_t> kept_;
    std::uint64_t length_ = 0;
    bool inFrame_ = false;
    bool escape_ = false;  // the last byte of the previous chunk was a FESC
};

}  // namespace orlisk
