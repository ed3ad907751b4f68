// What a KISS frame is, decided in one place for every way frames come in: a
// log read from a file and a live link must turn the same bytes into the same
// records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orlisk {

// The command of a KISS frame: the low four bits of its first byte (the high
// four bits are the TNC port). A TNC sends data frames; the other codes set
// up a TNC and only reach a log when something wrote them there. TimeStamp is
// no KISS standard code: gr-satellites writes its reception time with it.
enum class KissCommand : std::uint8_t {
    Data = 0x0,
    TxDelay = 0x1,
    Persistence = 0x2,
    SlotTime = 0x3,
    TxTail = 0x4,
    FullDuplex = 0x5,
    SetHardware = 0x6,
    TimeStamp = 0x9,
    Return = 0xF,
};

inline KissCommand kissCommandOf(std::uint8_t commandByte) {
    return static_cast<KissCommand>(commandByte & 0x0F);
}

enum class KissFrameKind {
    Beacon,        // an Orlisk beacon: becomes a record
    OtherStation,  // the shape of a beacon, another sender: other traffic
    TimeStamp,     // gives the time of the beacons after it
    Traffic,       // any other data frame
    TncControl,    // any other command: no traffic at all
};

struct KissFrameClass {
    KissFrameKind kind = KissFrameKind::Traffic;
    KissCommand command = KissCommand::Data;
    std::string time;  // the time text of a TimeStamp frame
};

// The one rule, the one stored logs have always been read by: a frame of the
// beacon shape is a beacon (or another station's frame of that shape) whatever
// its command byte says, so that logs written with a stray command byte keep
// their beacons; then a frame that carries a time is a time stamp; what is left
// is traffic when it is a data frame and TNC control otherwise. kissFrame is
// the unescaped frame (or its head), command byte first; length its full size.
KissFrameClass classifyKissFrame(std::span<const std::uint8_t> kissFrame, std::uint64_t length);

}  // namespace orlisk
