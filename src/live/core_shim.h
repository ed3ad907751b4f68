// Temporary stand-ins for the core's incremental deframer, time-stamp test,
// beacon test and pure decoder, with the agreed names; removed once those land.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/state.h"

namespace orlisk {

class KissDeframer {
public:
    using Sink = std::function<void(std::span<const std::uint8_t> kept, std::uint64_t fullLength)>;
    explicit KissDeframer(std::size_t maxKept = std::size_t{1} << 16) : max_(maxKept) {}
    void push(std::span<const std::uint8_t> bytes, const Sink& sink);
    void finish(const Sink& sink);
    void reset();

private:
    void put(std::uint8_t b);
    void close(const Sink& sink);
    std::size_t max_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t length_ = 0;
    bool inFrame_ = false;
    bool escape_ = false;
};

std::optional<std::string> frameTimestamp(std::span<const std::uint8_t> kissFrame);
bool isOrliskBeacon(std::span<const std::uint8_t> kissFrame, std::uint64_t length);
bool hasBeaconShape(std::span<const std::uint8_t> kissFrame, std::uint64_t length);

// Decodes into a record without touching a store.
class ShimDecoder {
public:
    ShimDecoder();
    ~ShimDecoder();
    BeaconRecord decode(std::span<const std::uint8_t> ax25, std::string_view timeText);

private:
    std::unique_ptr<AppState> state_;
};

}  // namespace orlisk
