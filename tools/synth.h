// Synthetic Orlisk downlink traffic for samples, tests and benchmarks: beacon
// frames with plausible values, other AX.25 traffic and time-stamp frames,
// written as KISS logs or SatNOGS CSV exports.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orlisk::synth {

// The values a synthetic beacon carries, in the frame's own integer units.
struct BeaconValues {
    std::uint16_t runtime = 0;
    std::uint8_t status[4] = {0xE1, 0x00, 0x30, 0x00};  // positions 31..34
    std::int16_t mcuTemp256 = 0;                        // MCU temperature x 256
    std::uint8_t state[4] = {0x1C, 0x00, 0x00, 0xE0};   // positions 37..40
    std::uint16_t currents[3] = {120, 85, 40};          // mA
    std::int8_t temps[4] = {21, 22, 20, 18};            // C
    std::uint8_t resetCause = 2;
    std::uint8_t batteryMode = 1;
    std::uint16_t batteryMv = 7400;
    std::uint16_t convCurrent = 310;
    std::uint16_t batteryCurrent = 180;
    std::int16_t attitude[3] = {0, 0, 0};  // deg x 100
    std::int16_t rates[3] = {0, 0, 0};     // deg x 100
    std::int16_t latLon[2] = {0, 0};       // deg x 100
    std::uint16_t altitude = 0;            // km x 100
    std::int16_t sun[3] = {0, 0, 0};       // x 10000
    std::int16_t rates2[3] = {0, 0, 0};    // deg/s x 100
    std::int16_t nadir[2] = {0, 0};
    std::uint8_t nadirBusy = 0, nadirDetect = 0;
    std::int16_t sunCentre[2] = {0, 0};
    std::uint8_t sunBusy = 0, sunDetect = 0;
    std::int16_t mag[3] = {0, 0, 0};
    std::uint8_t mask[10] = {0x70, 0x06, 0xA8, 0x25, 0x18, 0x00, 0x40, 0x00, 0x00, 0x00};
};

// The AX.25 bytes of a beacon (frame-buffer positions 2 and up), padded with
// filler to `length` bytes (at least 129, so that every block is present).
std::vector<std::uint8_t> beaconAx25(const BeaconValues& v, std::size_t length = 160);

// A plausible beacon of a pass: battery near 7.4 V, temperatures, attitude,
// a runtime that grows with `second`.
BeaconValues plausibleBeacon(std::mt19937& rng, std::uint32_t second);

// A KISS frame: FEND, command byte, escaped payload, FEND.
void appendKissFrame(std::string& out, std::uint8_t command, const std::vector<std::uint8_t>& payload);

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970 (UTC).
std::string dateTimeText(std::int64_t epochSeconds);

struct KissOptions {
    std::uint32_t seed = 1;
    int beacons = 40;                      // beacon frames
    int otherPerBeacon = 2;                // other AX.25 frames between beacons
    std::size_t otherLength = 60;          // length of those frames
    bool textTimestamps = true;            // a text time-stamp frame before each beacon
    bool binaryTimestamps = false;         // a binary (command 0x09) time stamp instead
    std::int64_t startEpoch = 1781000000;  // 2026-06-09
    std::size_t beaconLength = 160;
    // Random bytes after each beacon's header (mask and values, so that the
    // values take every size) and in the other frames, instead of plausible ones.
    bool randomPayloads = false;
};

// A whole KISS log.
std::string kissLog(const KissOptions& opt);

struct CsvOptions {
    std::uint32_t seed = 2;
    int beacons = 40;
    int otherLines = 10;  // lines of other stations' frames
    std::int64_t startEpoch = 1781000000;
    std::size_t beaconLength = 160;
    bool crlf = true;
    bool newestFirst = false;  // as SatNOGS writes its exports
};

// A SatNOGS CSV export: time, "|", hex text, newest line last unless
// newestFirst asks for the order of a real export.
std::string satnogsCsv(const CsvOptions& opt);

}  // namespace orlisk::synth
