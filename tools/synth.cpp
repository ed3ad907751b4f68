/*
 * Generates beacon traffic deterministically from a seed. plausibleBeacon draws one beacon's
 * values as smooth functions of elapsed seconds plus Gaussian noise, beaconAx25 lays them into an
 * AX.25 frame through the model's field table, and appendKissFrame wraps any payload in escaped
 * KISS framing. kissLog and satnogsCsv run these once per beacon, interleave other stations'
 * frames and time stamps, and draw everything from one mt19937 per call, so the order of draws
 * fixes the output for a given seed. A field key missing from the table throws std::logic_error.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/field_codec.h"
#include "model/record_time.h"

namespace orlisk::synth {

namespace {

constexpr std::uint8_t kHeader[17] = {0xA2, 0xB0, 0x68, 0xA8, 0x98, 0x9A, 0xE0,  // QX4TLM
                                      0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA6, 0x61,  // QY07GS
                                      0x03, 0xF0, 0xFF};

// Writes a field's raw value through the field table, by its key.
void put(std::vector<std::uint8_t>& positions, std::string_view key, std::int32_t raw) {
    const FieldLayout* f = fieldByKey(key);
    if (f == nullptr) throw std::logic_error("no beacon field " + std::string(key));
    writeFieldRaw(positions, *f, raw);
}

// Writes raw bytes from the position of a field on: the status and state
// bytes, whose bits are flag fields.
void putBytes(std::vector<std::uint8_t>& positions, std::string_view firstKey, const std::uint8_t* bytes,
              int n) {
    // Copies n bytes as they are from the field's position onward, bypassing the codec, so all the
    // flag bits packed in them are set in one step; position plus n must stay inside the buffer.
    const FieldLayout* f = fieldByKey(firstKey);
    if (f == nullptr) throw std::logic_error("no beacon field " + std::string(firstKey));
    for (int i = 0; i < n; ++i) positions[static_cast<std::size_t>(f->position + i)] = bytes[i];
}

}  // namespace

std::vector<std::uint8_t> beaconAx25(const BeaconValues& v, std::size_t length) {
    // Frame positions: position k is AX.25 byte k - 2.
    std::vector<std::uint8_t> pos(std::max<std::size_t>(length, 129) + 2, 0x5A);
    std::copy(std::begin(kHeader), std::end(kHeader), pos.begin() + 2);
    // The 17 header bytes fill positions 2 to 18, so 19 is the first position after them.
    std::copy(std::begin(v.mask), std::end(v.mask), pos.begin() + 19);  // the mask follows the 0xFF
    put(pos, "runtime", v.runtime);
    putBytes(pos, "adcs_5v_enabled", v.status, 4);
    put(pos, "mcu_temperature", v.mcuTemp256);
    putBytes(pos, "miss_schedule_cmd", v.state, 4);
    const char* currents[] = {"adcs_5v_curr", "adcs_3v3_curr", "gps_3v3_curr"};
    for (int i = 0; i < 3; ++i) put(pos, currents[i], v.currents[i]);
    const char* temps[] = {"conv1_temp", "conv2_temp", "conv3_temp", "battery_temp"};
    for (int i = 0; i < 4; ++i) put(pos, temps[i], v.temps[i]);
    put(pos, "eps_reset_cause", v.resetCause);
    put(pos, "battery_mode", v.batteryMode);
    put(pos, "battery_volt", v.batteryMv);
    put(pos, "conv_current", v.convCurrent);
    put(pos, "battery_curr", v.batteryCurrent);
    const char* attitude[] = {"roll_angle", "pitch_angle", "yaw_angle"};
    const char* rates[] = {"angular_rate_x_adcs", "angular_rate_y_adcs", "angular_rate_z_adcs"};
    const char* sun[] = {"sun_vector_x", "sun_vector_y", "sun_vector_z"};
    const char* rates2[] = {"angular_rate_x_gyro", "angular_rate_y_gyro", "angular_rate_z_gyro"};
    const char* mag[] = {"raw_mag_x", "raw_mag_y", "raw_mag_z"};
    for (int i = 0; i < 3; ++i) {
        put(pos, attitude[i], v.attitude[i]);
        put(pos, rates[i], v.rates[i]);
        put(pos, sun[i], v.sun[i]);
        put(pos, rates2[i], v.rates2[i]);
        put(pos, mag[i], v.mag[i]);
    }
    put(pos, "latitude", v.latLon[0]);
    put(pos, "longitude", v.latLon[1]);
    put(pos, "altitude", v.altitude);
    put(pos, "nadir_centr_x", v.nadir[0]);
    put(pos, "nadir_centr_y", v.nadir[1]);
    put(pos, "nadir_busy_status", v.nadirBusy);
    put(pos, "nadir_detection", v.nadirDetect);
    put(pos, "sun_centr_x", v.sunCentre[0]);
    put(pos, "sun_centr_y", v.sunCentre[1]);
    put(pos, "sun_busy_status", v.sunBusy);
    put(pos, "sun_detection", v.sunDetect);
    // Drops the two leading positions, so the result starts at AX.25 byte 0.
    return {pos.begin() + 2, pos.end()};
}

// Noise draws take from rng in a fixed order, so adding or reordering a draw changes every later
// value for the same seed; runtime is 12000 + second truncated to 16 bits.
BeaconValues plausibleBeacon(std::mt19937& rng, std::uint32_t second) {
    std::normal_distribution<double> noise(0.0, 1.0);
    // Rounds, then saturates to the int16 range instead of wrapping.
    auto clamp16 = [](double x) {
        return static_cast<std::int16_t>(std::clamp(std::lround(x), -32768L, 32767L));
    };
    BeaconValues v;
    const double t = second / 60.0;
    v.runtime = static_cast<std::uint16_t>(12000 + second);
    v.mcuTemp256 = clamp16((24.0 + 3.0 * std::sin(t / 7.0) + 0.2 * noise(rng)) * 256.0);
    v.batteryMv = static_cast<std::uint16_t>(std::lround(7400 + 60 * std::sin(t / 5.0) + 8 * noise(rng)));
    // A negative draw wraps to its 16-bit two's complement, e.g. -1 becomes 65535.
    v.batteryCurrent = static_cast<std::uint16_t>(std::lround(180 + 25 * noise(rng)) & 0xFFFF);
    v.convCurrent = static_cast<std::uint16_t>(std::lround(310 + 15 * noise(rng)) & 0xFFFF);
    for (int i = 0; i < 3; ++i)
        v.currents[i] = static_cast<std::uint16_t>(std::lround((120 - 35 * i) + 4 * noise(rng)) & 0xFFFF);
    for (int i = 0; i < 4; ++i)
        v.temps[i] = static_cast<std::int8_t>(std::lround(18 + 2 * i + 4 * std::sin(t / 9.0 + i)));
    v.attitude[0] = clamp16(100 * (5 * std::sin(t) + noise(rng)));
    v.attitude[1] = clamp16(100 * (-3 * std::cos(t) + noise(rng)));
    // Yaw turns 12 degrees a minute and is shifted by -18000 into [-18000, 18000); at t = 15
    // minutes, 180 degrees gives 18000 - 18000 = 0.
    v.attitude[2] = clamp16(100 * std::fmod(t * 12.0, 360.0) - 18000);
    for (int i = 0; i < 3; ++i) {
        v.rates[i] = clamp16(100 * 0.3 * noise(rng));
        v.rates2[i] = clamp16(100 * 0.05 * noise(rng));
    }
    v.latLon[0] = clamp16(100 * 51.6 * std::sin(second / 920.0));
    // Longitude advances 0.0667 degrees a second, wrapped into [-180, 180) degrees and scaled by
    // 100.
    v.latLon[1] = clamp16(100 * (std::fmod(second * 0.0667, 360.0) - 180.0));
    v.altitude = static_cast<std::uint16_t>(std::lround(100 * (505 + 3 * std::sin(second / 920.0))));
    const double a = second / 300.0;
    v.sun[0] = clamp16(10000 * std::cos(a) * 0.8);
    v.sun[1] = clamp16(10000 * std::sin(a) * 0.6);
    v.sun[2] = clamp16(10000 * 0.2);
    v.nadir[0] = clamp16(512 + 40 * noise(rng));
    v.nadir[1] = clamp16(512 + 40 * noise(rng));
    v.nadirBusy = 0;
    v.nadirDetect = 1;
    v.sunCentre[0] = clamp16(300 + 60 * std::cos(a));
    v.sunCentre[1] = clamp16(-200 + 60 * std::sin(a));
    v.sunBusy = 0;
    // Detection is on during the half of each sun cycle where sin(a) is positive.
    v.sunDetect = static_cast<std::uint8_t>(std::sin(a) > 0 ? 1 : 0);
    for (int i = 0; i < 3; ++i) v.mag[i] = clamp16(2000 * std::sin(t / 3.0 + i) + 20 * noise(rng));
    // Bit 0x02 toggles every 600 seconds: clear for seconds 0 to 599, set for 600 to 1199.
    v.status[0] = static_cast<std::uint8_t>(0xE1 | ((second / 600) % 2 ? 0x02 : 0x00));
    return v;
}

// FEND 0xC0 becomes DB DC and FESC 0xDB becomes DB DD, the command byte included. Example: command
// 0 with payload {0xC0, 0x01} gives C0 00 DB DC 01 C0.
void appendKissFrame(std::string& out, std::uint8_t command, const std::vector<std::uint8_t>& payload) {
    out += static_cast<char>(0xC0);
    auto put = [&](std::uint8_t b) {
        if (b == 0xC0) {
            out += static_cast<char>(0xDB);
            out += static_cast<char>(0xDC);
        } else if (b == 0xDB) {
            out += static_cast<char>(0xDB);
            out += static_cast<char>(0xDD);
        } else {
            out += static_cast<char>(b);
        }
    };
    put(command);
    for (std::uint8_t b : payload) put(b);
    out += static_cast<char>(0xC0);
}

std::string dateTimeText(std::int64_t epochSeconds) {
    // formatRecordTime takes milliseconds, hence the factor of 1000.
    return formatRecordTime(epochSeconds * 1000);
}

namespace {

// Sixteen header bytes, then '!' and filler up to length; each byte at an index divisible by 17
// (17, 34, ...) is arbitrary and the others are printable. A length of 17 or less yields 17 bytes.
std::vector<std::uint8_t> otherTraffic(std::mt19937& rng, std::size_t length) {
    // An APRS-like UI frame from another station: no 0xFF after the PID.
    static constexpr std::uint8_t hdr[16] = {0x82, 0xA0, 0xA4, 0xA6, 0x40, 0x40, 0x60, 0x9C,
                                             0x6E, 0x98, 0x8A, 0x9A, 0x40, 0x61, 0x03, 0xF0};
    std::vector<std::uint8_t> f(hdr, hdr + 16);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::uniform_int_distribution<int> anyByte(0, 255);
    f.push_back(static_cast<std::uint8_t>('!'));
    while (f.size() < length)
        f.push_back(static_cast<std::uint8_t>(f.size() % 17 == 0 ? anyByte(rng) : printable(rng)));
    return f;
}

}  // namespace

std::string kissLog(const KissOptions& opt) {
    std::mt19937 rng(opt.seed);
    std::string out;
    out.reserve(
        static_cast<std::size_t>(opt.beacons) *
        (opt.beaconLength + 40 + static_cast<std::size_t>(opt.otherPerBeacon) * (opt.otherLength + 4)));
    std::uniform_int_distribution<int> gap(8, 12);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::int64_t t = opt.startEpoch;
    std::uint32_t second = 0;
    for (int i = 0; i < opt.beacons; ++i) {
        for (int k = 0; k < opt.otherPerBeacon; ++k) {
            std::vector<std::uint8_t> other = otherTraffic(rng, opt.otherLength);
            // Overwrites everything after the 16 header bytes of the other frame; for beacons it
            // starts at 17, after kHeader.
            if (opt.randomPayloads)
                for (std::size_t j = 16; j < other.size(); ++j)
                    other[j] = static_cast<std::uint8_t>(anyByte(rng));
            appendKissFrame(out, 0x00, other);
        }
        // One step advances both the absolute time and the pass-relative second, so the first
        // beacon falls 8 to 12 seconds after startEpoch.
        const int step = gap(rng);
        t += step;
        second += static_cast<std::uint32_t>(step);
        if (opt.binaryTimestamps) {
            std::vector<std::uint8_t> ms(8);
            // Milliseconds plus 250, big-endian over 8 bytes; t = 1781000000 gives 1781000000250.
            // The binary stamp takes precedence over text.
            const std::uint64_t v = static_cast<std::uint64_t>(t) * 1000 + 250;
            for (int b = 0; b < 8; ++b)
                ms[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (56 - 8 * b));
            appendKissFrame(out, 0x09, ms);
        } else if (opt.textTimestamps) {
            const std::string text = dateTimeText(t);
            appendKissFrame(out, 0x00, std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        std::vector<std::uint8_t> ax = beaconAx25(plausibleBeacon(rng, second), opt.beaconLength);
        if (opt.randomPayloads)
            for (std::size_t j = 17; j < ax.size(); ++j) ax[j] = static_cast<std::uint8_t>(anyByte(rng));
        appendKissFrame(out, 0x00, ax);
    }
    return out;
}

std::string satnogsCsv(const CsvOptions& opt) {
    std::mt19937 rng(opt.seed);
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto hex = [&](const std::vector<std::uint8_t>& bytes) {
        std::string s;
        for (std::uint8_t b : bytes) {
            s += kHex[b >> 4];
            s += kHex[b & 15];
        }
        return s;
    };
    const char* eol = opt.crlf ? "\r\n" : "\n";
    std::string out;
    std::int64_t t = opt.startEpoch;
    std::uint32_t second = 0;
    const int total = opt.beacons + opt.otherLines;
    // The range is kept valid when there are no lines; each line is a beacon with fixed
    // probability beacons/total until one kind runs out, after which the rest are all of the other
    // kind.
    std::uniform_int_distribution<int> pick(0, total - 1 > 0 ? total - 1 : 0);
    int beaconsLeft = opt.beacons, otherLeft = opt.otherLines;
    while (beaconsLeft + otherLeft > 0) {
        const bool beacon = otherLeft == 0 || (beaconsLeft > 0 && pick(rng) < opt.beacons);
        // Every line is 10 seconds after the previous one, so times increase down the file.
        t += 10;
        second += 10;
        out += dateTimeText(t);
        out += '|';
        if (beacon) {
            out += hex(beaconAx25(plausibleBeacon(rng, second), opt.beaconLength));
            --beaconsLeft;
        } else {
            // Other stations' lines are always 40 bytes before hex encoding.
            out += hex(otherTraffic(rng, 40));
            --otherLeft;
        }
        out += eol;
    }
    return out;
}

}  // namespace orlisk::synth
