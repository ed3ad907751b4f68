// What happens to the bytes of a live KISS stream, whatever carries them: the
// deframer cuts them into frames, each frame gets its time, goes into the
// capture, and a frame that is an Orlisk beacon goes into the beacon intake,
// as a beacon of a file does. Plain C++, no sockets and no Qt, so that it can
// be tested byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "intake/beacon_intake.h"

namespace orlisk {
class KissDeframer;
}

namespace orlisk::live {

class CaptureWriter;

struct LiveCounters {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;      // whole frames received, of every kind
    std::uint64_t beacons = 0;     // beacon records delivered
    std::uint64_t timestamps = 0;  // time-stamp frames of the stream itself
    std::uint64_t ignored = 0;     // TNC control frames: neither decoded nor captured
    std::uint64_t oversized = 0;   // frames longer than kMaxFrame: dropped whole
    std::uint64_t dropped = 0;     // partial frames thrown away at a reconnect
};

class LivePipeline {
public:
    // Longest frame kept. Real AX.25 frames are a few hundred bytes; a longer
    // one is counted and dropped rather than held.
    static constexpr std::size_t kMaxFrame = std::size_t{1} << 16;

    // Every beacon goes into intake (not owned; it outlives the pipeline),
    // which stores it and tells its observer, with the reception time.
    explicit LivePipeline(BeaconIntake& intake);
    ~LivePipeline();
    LivePipeline(const LivePipeline&) = delete;
    LivePipeline& operator=(const LivePipeline&) = delete;

    // Not owned; nullptr for none. Frames are written to it as they come.
    void setCapture(CaptureWriter* capture) { capture_ = capture; }

    // Bytes as they arrived at nowMs (ms since 1970 UTC). The capture is
    // synced once per call, after its frames.
    void push(std::span<const std::uint8_t> bytes, std::int64_t nowMs);
    // The connection ended: a frame still open is dropped, never decoded, and
    // the stream's own time is forgotten.
    void reset();

    const LiveCounters& counters() const { return counters_; }

    // The binary time-stamp frame for a time: command 0x09, eight bytes of ms
    // since 1970, most significant first.
    static std::array<std::uint8_t, 9> stampFrameFor(std::int64_t epochMs);

private:
    void onFrame(std::span<const std::uint8_t> frame, std::uint64_t fullLength);

    BeaconIntake& intake_;
    CaptureWriter* capture_ = nullptr;
    // Held by pointer: its header is not for Qt code, whose "emit" keyword
    // is a macro that its member of that name collides with.
    std::unique_ptr<KissDeframer> deframer_;
    LiveCounters counters_;
    std::int64_t nowMs_ = 0;
    bool midFrame_ = false;
    bool seenFend_ = false;
    // The last time-stamp frame of the stream and its time: the frames after it
    // carry that time instead of their reception time.
    std::vector<std::uint8_t> streamStamp_;
    std::string streamTime_;
};

// "YYYY-MM-DD HH:MM:SS" of a time, as the KISS reader reads a binary stamp.
std::string receptionTimeText(std::int64_t epochMs);

}  // namespace orlisk::live
