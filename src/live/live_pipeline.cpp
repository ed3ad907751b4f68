#include "live/live_pipeline.h"

#include <array>

#include "intake/frame_timestamp.h"
#include "intake/kiss_deframer.h"
#include "intake/kiss_frame_kind.h"
#include "live/capture_writer.h"

namespace orlisk::live {

std::array<std::uint8_t, 9> LivePipeline::stampFrameFor(std::int64_t epochMs) {
    std::array<std::uint8_t, 9> f{};
    f[0] = 0x09;
    auto ms = static_cast<std::uint64_t>(epochMs < 0 ? 0 : epochMs);
    for (int i = 8; i >= 1; --i) {
        f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ms & 0xFF);
        ms >>= 8;
    }
    return f;
}

std::string receptionTimeText(std::int64_t epochMs) {
    // The reader's own reading of the stamp the capture gets: the live record
    // and the record of the loaded capture cannot differ.
    const auto stamp = LivePipeline::stampFrameFor(epochMs);
    return frameTimestamp(stamp).value_or(std::string());
}

LivePipeline::LivePipeline(BeaconIntake& intake)
    : intake_(intake), deframer_(std::make_unique<KissDeframer>(kMaxFrame)) {}

LivePipeline::~LivePipeline() = default;

void LivePipeline::push(std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
    nowMs_ = nowMs;
    counters_.bytes += bytes.size();
    deframer_->push(bytes, [this](const KissFrame& f) { onFrame(f.bytes, f.length); });
    // Whether a frame is open at the end of these bytes, for the count of
    // partial frames a reconnect throws away.
    for (std::size_t i = bytes.size(); i-- > 0;) {
        if (bytes[i] == 0xC0) {
            seenFend_ = true;
            midFrame_ = i + 1 < bytes.size();
            break;
        }
        if (i == 0 && seenFend_) midFrame_ = true;
    }
    if (capture_ != nullptr) capture_->sync();
}

void LivePipeline::reset() {
    if (midFrame_) ++counters_.dropped;
    midFrame_ = false;
    seenFend_ = false;
    deframer_->reset();
    streamStamp_.clear();
    streamTime_.clear();
}

void LivePipeline::onFrame(std::span<const std::uint8_t> frame, std::uint64_t fullLength) {
    ++counters_.frames;
    if (fullLength > frame.size()) {
        ++counters_.oversized;
        return;
    }

    // The reader's own classification, so that the same bytes give the same
    // records live and from a file, and the capture read back gives these
    // records. TNC control frames are neither decoded nor captured.
    KissFrameClass kind = classifyKissFrame(frame, fullLength);
    if (kind.kind == KissFrameKind::TncControl) {
        ++counters_.ignored;
        return;
    }

    // The time this frame gets, and the stamp before it in the capture that
    // gives it the same time when the capture is read.
    std::array<std::uint8_t, 9> ownStamp{};
    std::span<const std::uint8_t> stamp;
    std::string timeText;
    if (!streamStamp_.empty()) {
        stamp = streamStamp_;
        timeText = streamTime_;
    } else {
        ownStamp = stampFrameFor(nowMs_);
        stamp = ownStamp;
        timeText = frameTimestamp(ownStamp).value_or(std::string());
    }
    if (capture_ != nullptr && capture_->isOpen()) capture_->append(stamp, frame);

    switch (kind.kind) {
        case KissFrameKind::Beacon: {
            ++counters_.beacons;
            intake_.setReceived(nowMs_);
            intake_.take(frame.subspan(1), timeText);
            break;
        }
        case KissFrameKind::TimeStamp:
            ++counters_.timestamps;
            streamStamp_.assign(frame.begin(), frame.end());
            streamTime_ = std::move(kind.time);
            break;
        case KissFrameKind::OtherStation:
        case KissFrameKind::Traffic:
        case KissFrameKind::TncControl:
            break;
    }
}

}  // namespace orlisk::live
