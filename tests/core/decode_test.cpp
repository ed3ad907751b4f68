// The beacon decoder: every field against a reference reading of the bytes,
// the byte readers, route, mask and time texts, the telemetry ID lists and the
// decode dump.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "decode/decoder.h"
#include "intake/intake.h"
#include "model/field_codec.h"
#include "model/state.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::freshState;

using test::Positions;

// Decodes an AX.25 beacon and appends its record.
const BeaconRecord& decodeAx25(AppState& state, const std::vector<std::uint8_t>& ax25) {
    // The returned record is fetched by count rather than kept from the append. A failed append is
    // reported here, but the test still goes on with whatever record is last.
    EXPECT_TRUE(state.store.append(decodeBeacon(ax25, state.load.timestampText)));
    // Records are numbered from 1, as the round trip below reads record(1) after one frame. So
    // recordCount() right after the append names the record just added.
    return state.store.record(state.store.recordCount());
}

// Compares all kValueCount decoded values with the reference reading of the same positions. Each
// failure is labelled with its field index, so one bad offset shows up as exactly the fields it
// touches.
void expectFieldsMatch(const BeaconRecord& rec, const Positions& pos) {
    const auto ref = test::referenceFields(pos);
    for (int i = 0; i < kValueCount; ++i)
        EXPECT_EQ(rec.values[static_cast<std::size_t>(i)], ref[static_cast<std::size_t>(i)].value())
            << "field " << i;
}

TEST(Decoder, EveryFieldMatchesTheBytesOfRandomFrames) {
    auto state = freshState();
    std::mt19937 rng(20260609);
    std::uniform_int_distribution<int> byte(0, 255);
    // 300 frames of random bytes put many values into every position. The fixed seed makes any
    // failing frame come back on the next run.
    for (int n = 0; n < 300; ++n) {
        std::vector<std::uint8_t> ax(159);
        for (auto& b : ax) b = static_cast<std::uint8_t>(byte(rng));
        // Frame index i is beacon position i + 2. Every frame built in these tests puts 0xFF at
        // index 16.
        ax[16] = 0xFF;  // position 18
        const BeaconRecord& rec = decodeAx25(*state, ax);
        expectFieldsMatch(rec, test::positionsOf(ax));
    }
    // A count of 300 shows the store accepted every random frame, not only the ones whose fields
    // matched.
    EXPECT_EQ(state->store.recordCount(), 300);
}

TEST(Decoder, SyntheticBeaconsDecodeToTheValuesTheyWereMadeFrom) {
    auto state = freshState();
    std::mt19937 rng(7);
    // Steps of 37 seconds give 82 beacons: seconds 0, 37, ... 2997.
    for (std::uint32_t second = 0; second < 3000; second += 37) {
        const synth::BeaconValues v = synth::plausibleBeacon(rng, second);
        const auto ax = synth::beaconAx25(v);
        const BeaconRecord& rec = decodeAx25(*state, ax);
        expectFieldsMatch(rec, test::positionsOf(ax));
        // A few fields straight from the values the generator put in.
        EXPECT_EQ(rec.values[0], v.runtime);
        // The MCU temperature is fixed point with 256 steps per degree. For example, 0x1980 = 6528
        // gives 6528 / 256 = 25.5.
        EXPECT_EQ(rec.values[33], v.mcuTemp256 / 256.0);
        EXPECT_EQ(rec.values[55], v.temps[0]);
        EXPECT_EQ(rec.values[61], v.batteryMv);
        EXPECT_EQ(rec.values[72], v.altitude * 0.01);
        // Sun vector components are divided by 10000, so 10000 reads 1.0 and 5000 reads 0.5.
        EXPECT_EQ(rec.values[75], v.sun[2] / 10000.0);
        EXPECT_EQ(rec.values[84], v.mag[2]);
        EXPECT_EQ(rec.values[89], v.sunCentre[0]);
        EXPECT_EQ(rec.values[92], v.sunDetect);
        // Every synthetic beacon carries the same two addresses, so the route text is the same
        // literal each time.
        EXPECT_EQ(rec.route, "QX4TLM -> QY07GS");
    }
}

// Worked examples of single fields: bytes at positions, the field and its value.
struct FieldCase {
    // Becomes the gtest parameter name, so it must stay letters, digits and underscores.
    const char* name;
    // Pairs of beacon position and byte. Every other byte of the frame is 0, except the 0xFF at
    // index 16.
    std::vector<std::pair<int, std::uint8_t>> bytes;
    // The field's index in the record's values.
    int field;
    double expected;
};
// gtest calls this to print the parameter in failure messages, so only the name appears instead of
// a dump of bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class DecoderFieldCase : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DecoderFieldCase, Decodes) {
    const FieldCase& c = GetParam();
    auto state = freshState();
    std::vector<std::uint8_t> ax(159, 0);
    ax[16] = 0xFF;
    // Subtracting 2 turns a beacon position into a frame index.
    for (auto [pos, b] : c.bytes) ax[static_cast<std::size_t>(pos - 2)] = b;
    const BeaconRecord& rec = decodeAx25(*state, ax);
    EXPECT_EQ(rec.values[static_cast<std::size_t>(c.field)], c.expected);
}

// The pairs show each coding. For example, 0xFF00 read signed is -256, and -256 / 256 = -1.0.
// 0xA410 = 42000 stays positive because altitude is unsigned, while 0xD8F0 read signed is -10000,
// which gives -1.0. 0xFFFE is 65534 for runtime but -2 for raw_mag_x.
INSTANTIATE_TEST_SUITE_P(
    Examples, DecoderFieldCase,
    ::testing::Values(FieldCase{"McuTemp25_5", {{35, 0x80}, {36, 0x19}}, 33, 25.5},
                      FieldCase{"McuTempMinus1", {{35, 0x00}, {36, 0xFF}}, 33, -1.0},
                      FieldCase{"AltitudeUnsigned", {{93, 0x10}, {94, 0xA4}}, 72, 42000 * 0.01},
                      FieldCase{"SunVectorPlus1", {{95, 0x10}, {96, 0x27}}, 73, 1.0},
                      FieldCase{"SunVectorMinus1", {{95, 0xF0}, {96, 0xD8}}, 73, -1.0},
                      FieldCase{"ResetCause255", {{51, 0xFF}}, 59, 255},
                      FieldCase{"BatteryMode255", {{52, 0xFF}}, 60, 255},
                      FieldCase{"ConvTempMinus1", {{47, 0xFF}}, 55, -1},
                      FieldCase{"Bit7OfPosition31", {{31, 0x80}}, 1, 1},
                      FieldCase{"Bit6ClearWith0x80", {{31, 0x80}}, 2, 0},
                      FieldCase{"Bit0OfPosition34", {{34, 0x01}}, 32, 1},
                      FieldCase{"Bit4OfPosition40", {{40, 0x10}}, 51, 1},
                      FieldCase{"RuntimeU16", {{29, 0xFE}, {30, 0xFF}}, 0, 65534},
                      FieldCase{"RawMagSigned", {{125, 0xFE}, {126, 0xFF}}, 82, -2},
                      FieldCase{"SunCentreAt119", {{119, 0x34}, {120, 0x12}}, 89, 4660},
                      FieldCase{"SunDetectionAt124", {{124, 7}}, 92, 7},
                      FieldCase{"NadirNotSunSensor", {{113, 0x05}, {119, 0x09}}, 85, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole beacons worked out by hand from the beacon's layout, independent of
// the field table and its reader (which the tests above share with the
// decoder, so that an offset wrong in the table would pass them): the bytes
// of positions 29 to 130, and every field's value. Fields not listed are 0.
struct WorkedBeacon {
    const char* name;
    // Must hold 204 hex digits, that is 102 bytes. Otherwise the size assertion in the test stops
    // the case.
    const char* positions29to130;  // hex, six bytes a block
    // Field keys and the values expected for them. A key missing from the field table fails the
    // test.
    std::vector<std::pair<const char*, double>> values;
};

// The AX.25 header, 0xFF and the mask (positions 2 to 28) of every beacon.
constexpr const char* kWorkedHeader = "A2B068A8989AE0A2B2606E8EA66103F0FF7006A825180040000000";

// Bytes at undecoded positions are 0x77, so reading them by mistake shows as a wrong value.
// Little-endian pairs give, for example, 34 12 = 4660 for runtime. 0xFE80 read signed is -384, and
// -384 / 256 = -1.5. 0xFF4C stays 65356 because battery current is unsigned. 0xC54A = 50506 gives
// 505.06 m of altitude.
const std::vector<WorkedBeacon> kWorkedBeacons = {
    {"every coding",
     "3412A53C815A"  // 29: runtime 0x1234; status flags A5 3C 81 5A
     "80FEB769FFAF"  // 35: MCU temperature 0xFE80; state flags B7 69, 39 unused, AF
     "11012202FF80"  // 41: currents 0x0111, 0x0222, 0x80FF
     "15EC807FC803"  // 47: temperatures +21 -20 -128 +127, reset cause 200, battery mode 3
     "E81C36014CFF"  // 53: battery volt 0x1CE8, conv current 0x0136, battery current 0xFF4C
     "777777777777777777777777777777777777"  // 59 to 76: not decoded
     "F4010CFE5046"                          // 77: attitude 500, -500, 18000 (x 0.01)
     "0100FFFF3930"                          // 83: rates 1, -1, 12345 (x 0.01)
     "2C1478EC4AC5"   // 89: latitude 5164, longitude -5000, altitude 50506 unsigned (x 0.01)
     "102788133CF6"   // 95: sun vector 10000, 5000, -2500 (/ 10000)
     "64009CFFD204"   // 101: rates 100, -100, 1234 (x 0.01)
     "777777777777"   // 107 to 112: not decoded
     "000200FE01FE"   // 113: nadir 512, -512, busy 1, detection 254
     "2C0138FF0209"   // 119: sun sensor 300, -200, busy 2, detection 9
     "D00730F80180",  // 125: magnetometer 2000, -2000, -32767
     {{"runtime", 4660},
      // A5 = 1010 0101
      {"adcs_5v_enabled", 1},
      {"adcs_3v3_enabled", 0},
      {"gps_3v3_enabled", 1},
      {"imager_5v_enabled", 0},
      {"fipex_5v_enabled", 0},
      {"fipex_3v3_enabled", 1},
      {"batt_heater_enabled", 0},
      {"antenna_enabled", 1},
      // 3C = 0011 1100
      {"gwe_enabled", 0},
      {"second_sd_card", 0},
      {"adcs_5v_latchup", 1},
      {"adcs_3v3_latchup", 1},
      {"gps_3v3_latchup", 1},
      {"imager_5v_latchup", 1},
      {"fipex_5v_latchup", 0},
      {"fipex_3v3_latchup", 0},
      // 81 = 1000 0001
      {"antenna_burn_active", 1},
      {"solar_burn_active", 0},
      {"sram1_enabled", 0},
      {"sram2_enabled", 0},
      {"cltiming_exceeded", 0},
      {"sram_latchup", 0},
      {"sram_latchup_recv", 0},
      {"prim_sdcard_error", 1},
      // 5A = 0101 1010
      {"sec_sdcard_error", 0},
      {"cmc_comms_error", 1},
      {"eps_comms_error", 0},
      {"imager_comms_error", 1},
      {"gwe_comms_error", 1},
      {"battery_volt_critical", 0},
      {"low_battery_voltage", 1},
      {"override_beacon_act", 0},
      {"mcu_temperature", -1.5},
      // B7 = 1011 01(11): bits 1 and 0 belong to no field
      {"miss_schedule_cmd", 1},
      {"schedule_parse_err", 0},
      {"antenna_comms_err", 1},
      {"hdrm1_deployed", 1},
      {"hdrm2_deployed", 0},
      {"antenna_ele_deploy", 1},
      // 69 = 0110 1001
      {"bootregister_corrupt", 0},
      {"eeprom_error", 1},
      {"external_flash_error", 1},
      {"internal_flash_error", 0},
      {"adcs_confload_err", 1},
      {"orbitparm_load_error", 0},
      {"missstate_load_err", 0},
      {"imgbcnlog_conf_err", 1},
      // AF = 1010 (1111): bits 3 to 0 belong to no field
      {"cmc_conf_load_err", 1},
      {"antenna_deployed", 0},
      {"solarpanel_deployed", 1},
      {"normal_operations", 0},
      {"adcs_5v_curr", 273},
      {"adcs_3v3_curr", 546},
      {"gps_3v3_curr", 33023},
      {"conv1_temp", 21},
      {"conv2_temp", -20},
      {"conv3_temp", -128},
      {"battery_temp", 127},
      {"eps_reset_cause", 200},
      {"battery_mode", 3},
      {"battery_volt", 7400},
      {"conv_current", 310},
      {"battery_curr", 65356},
      {"roll_angle", 5.0},
      {"pitch_angle", -5.0},
      {"yaw_angle", 180.0},
      {"angular_rate_x_adcs", 0.01},
      {"angular_rate_y_adcs", -0.01},
      {"angular_rate_z_adcs", 123.45},
      {"latitude", 51.64},
      {"longitude", -50.0},
      {"altitude", 505.06},
      {"sun_vector_x", 1.0},
      {"sun_vector_y", 0.5},
      {"sun_vector_z", -0.25},
      {"angular_rate_x_gyro", 1.0},
      {"angular_rate_y_gyro", -1.0},
      {"angular_rate_z_gyro", 12.34},
      {"nadir_centr_x", 512},
      {"nadir_centr_y", -512},
      {"nadir_busy_status", 1},
      {"nadir_detection", 254},
      {"sun_centr_x", 300},
      {"sun_centr_y", -200},
      {"sun_busy_status", 2},
      {"sun_detection", 9},
      {"raw_mag_x", 2000},
      {"raw_mag_y", -2000},
      {"raw_mag_z", -32767}}},
    {"every flag the other way",
     "000055AA55AA"  // 29: status flags 55 AA 55 AA
     "000054AA0050"  // 35: state flags 54 AA, 50
     // 41 to 130: zero
     "000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000",
     {// 55 = 0101 0101
      {"adcs_3v3_enabled", 1},
      {"imager_5v_enabled", 1},
      {"fipex_3v3_enabled", 1},
      {"antenna_enabled", 1},
      // AA = 1010 1010
      {"gwe_enabled", 1},
      {"adcs_5v_latchup", 1},
      {"gps_3v3_latchup", 1},
      {"fipex_5v_latchup", 1},
      // 55
      {"solar_burn_active", 1},
      {"sram2_enabled", 1},
      {"sram_latchup", 1},
      {"prim_sdcard_error", 1},
      // AA
      {"sec_sdcard_error", 1},
      {"eps_comms_error", 1},
      {"gwe_comms_error", 1},
      {"low_battery_voltage", 1},
      // 54 = 0101 01(00)
      {"schedule_parse_err", 1},
      {"hdrm1_deployed", 1},
      {"antenna_ele_deploy", 1},
      // AA
      {"bootregister_corrupt", 1},
      {"external_flash_error", 1},
      {"adcs_confload_err", 1},
      {"missstate_load_err", 1},
      // 50 = 0101 (0000)
      {"antenna_deployed", 1},
      {"normal_operations", 1}}},
};

TEST(Decoder, WorkedBeaconsGiveTheirValues) {
    for (const WorkedBeacon& w : kWorkedBeacons) {
        SCOPED_TRACE(w.name);
        // The header covers positions 2 to 28 in 54 hex digits. The beacon's own digits continue
        // from position 29.
        const std::string hex = std::string(kWorkedHeader) + w.positions29to130;
        // 129 bytes are positions 2 to 130, so 258 hex digits.
        ASSERT_EQ(hex.size(), 2U * 129) << "positions 2 to 130";
        std::vector<std::uint8_t> ax;
        // Each pair of hex digits is read in base 16 as one frame byte.
        for (std::size_t i = 0; i < hex.size(); i += 2)
            ax.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        // Decodes directly, without the store, and with an empty timestamp, because only the
        // values are checked.
        const BeaconRecord rec = decodeBeacon(ax, "");
        // Zero-initialised, so every field the beacon does not list is expected to read 0.
        std::array<double, kValueCount> expected{};
        for (const auto& [key, value] : w.values) {
            // fieldByKey gives nullptr for an unknown key, which stops the case before the pointer
            // is used.
            const FieldLayout* f = fieldByKey(key);
            ASSERT_NE(f, nullptr) << key;
            // The pointer's distance from the start of kBeaconFields is the field's index, the
            // same index it has in rec.values.
            expected[static_cast<std::size_t>(f - kBeaconFields.data())] = value;
        }
        // Runs over every value slot, including those past the field table, which must stay 0.
        // Only slots inside the table get a key in the message.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_DOUBLE_EQ(rec.values[i], expected[i])
                << "field " << i << (i < kBeaconFields.size() ? " " + std::string(kBeaconFields[i].key) : "");
    }
}

TEST(Decoder, PositionsWithoutAFieldChangeNothing) {
    auto state = freshState();
    std::vector<std::uint8_t> ax(159, 0);
    ax[16] = 0xFF;
    // auto deduces a value type here, so before is a copy and the next decode cannot change it.
    const auto before = decodeAx25(*state, ax).values;
    // Position 39, bits 1 and 0 of 37, bits 3..0 of 40, 59..76, 107..112.
    ax[39 - 2] = 0xFF;
    // 0x03 sets only bits 1 and 0, and 0x0F only bits 3 to 0, so the flags in the upper bits stay
    // clear.
    ax[37 - 2] = 0x03;
    ax[40 - 2] = 0x0F;
    for (int p = 59; p <= 76; ++p) ax[static_cast<std::size_t>(p - 2)] = 0xAA;
    for (int p = 107; p <= 112; ++p) ax[static_cast<std::size_t>(p - 2)] = 0xAA;
    EXPECT_EQ(decodeAx25(*state, ax).values, before);
    // In the frame with only position 18 set, fields 79 to 81 decode to 0.
    for (int f = 79; f <= 81; ++f) EXPECT_EQ(before[static_cast<std::size_t>(f)], 0.0);
}

TEST(Decoder, RouteMaskAndTime) {
    auto state = freshState();
    std::vector<std::uint8_t> ax(159, 0);
    const std::uint8_t dest[] = {0xA2, 0xB0, 0x68, 0xA8, 0x98, 0x9A};
    const std::uint8_t src[] = {0xA2, 0xB2, 0x60, 0x6E, 0x8E, 0xA6};
    // The destination fills indices 0 to 5 and the source fills 7 to 12. Indices 6 and 13 stay 0.
    std::copy(std::begin(dest), std::end(dest), ax.begin());
    std::copy(std::begin(src), std::end(src), ax.begin() + 7);
    ax[16] = 0xFF;
    const std::uint8_t mask[] = {0x70, 0x06, 0xA8, 0x25, 0x18, 0x00, 0x40, 0x00, 0x00, 0x00};
    // Ten mask bytes from index 17, which is positions 19 to 28.
    std::copy(std::begin(mask), std::end(mask), ax.begin() + 17);

    state->load.timestampText = "2026-06-09 12:34:56.789 extra text";
    const BeaconRecord& rec = decodeAx25(*state, ax);
    EXPECT_EQ(rec.route, "QX4TLM -> QY07GS");
    // Each mask byte becomes two upper-case hex digits and a space, including a trailing space
    // after the last one.
    EXPECT_EQ(rec.mask, "70 06 A8 25 18 00 40 00 00 00 ");
    // Only the first 19 characters of the timestamp are kept, and " UTC" is added. The fraction
    // and the trailing text are dropped.
    EXPECT_EQ(rec.time, "2026-06-09 12:34:56 UTC");

    state->load.timestampText.clear();
    // An empty timestamp still gets the suffix, and one shorter than 19 characters is kept whole.
    EXPECT_EQ(decodeAx25(*state, ax).time, " UTC");
    state->load.timestampText = "short";
    EXPECT_EQ(decodeAx25(*state, ax).time, "short UTC");
}

TEST(Decoder, CallSignBytesWithBit0SetRoundHalfToEven) {
    auto state = freshState();
    // 0x40 halved is 32, a space, so every call-sign character left unset reads as a space.
    std::vector<std::uint8_t> ax(159, 0x40);  // spaces
    ax[0] = 0x61;                             // 48.5 -> 48 "0"
    ax[1] = 0x63;                             // 49.5 -> 50 "2"
    ax[2] = 0xA3;                             // 81.5 -> 82 "R"
    ax[7] = 0x83;                             // 65.5 -> 66 "B"
    ax[16] = 0xFF;
    // Each call sign is six characters: "02R" plus three spaces, and "B" plus five spaces.
    EXPECT_EQ(decodeAx25(*state, ax).route, "02R    -> B     ");
}

TEST(FramePositions, ReadZeroOutsideTheFrame) {
    // kSize - 1 bytes fill exactly positions 2 to kSize.
    std::vector<std::uint8_t> ax25(FramePositions::kSize - 1);
    ax25.front() = 0x5A;
    ax25.back() = 0xA5;
    const FramePositions f(ax25);
    // Position 2 is the first byte, kSize the last; position 1 and those beyond read 0.
    EXPECT_EQ(f.at(2), 0x5A);
    EXPECT_EQ(f.at(FramePositions::kSize), 0xA5);
    EXPECT_EQ(f.at(1), 0);
    EXPECT_EQ(f.at(FramePositions::kSize + 1), 0);
    // A 20-byte span covers positions 2 to 21. Position 22 reads 0 even though the vector behind
    // it has more bytes, because the view ends where the span ends.
    EXPECT_EQ(FramePositions(std::span(ax25).first(20)).at(22), 0);
    EXPECT_EQ(FramePositions(std::span(ax25).first(20)).at(2), 0x5A);
}

TEST(ByteReaders, ToHex2) {
    // Two upper-case digits, zero-padded, read from the first two characters of the returned
    // buffer.
    EXPECT_EQ(std::string(toHex2(0x0A).data(), 2), "0A");
    EXPECT_EQ(std::string(toHex2(0xFF).data(), 2), "FF");
    EXPECT_EQ(std::string(toHex2(0x00).data(), 2), "00");
    EXPECT_EQ(std::string(toHex2(0xC3).data(), 2), "C3");
}

// The mask bit table's rows in order, as the IDs of an all-bits mask.
const std::vector<int> kAllIds = {141, 142, 143, 144, 221, 222, 223, 224, 135, 136, 137, 138, 226, 227,
                                  228, 218, 211, 213, 214, 217, 145, 146, 147, 148, 149, 150, 151, 152,
                                  153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 167, 168,
                                  169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 165};

struct MaskCase {
    const char* name;
    // Positions 19 to 28 of the beacon.
    std::array<std::uint8_t, 10> mask;
    std::vector<int> ids;
};
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

class MaskListing : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskListing, ListsAnnouncedIds) {
    const MaskCase& c = GetParam();
    // Zero-initialised and indexed by position, so only the mask differs from zero.
    Positions pos{};
    std::copy(c.mask.begin(), c.mask.end(), pos.begin() + 19);
    // Dropping entries 0 and 1 makes the view's first byte position 2, as FramePositions expects.
    EXPECT_EQ(listMaskIds(FramePositions(std::span(pos).subspan(2))), c.ids);
}

// Only some bits of position 21 are set by 0x47, and together they announce just ID 211. Positions
// 26 to 28 map to no ID even with all their bits set.
INSTANTIATE_TEST_SUITE_P(
    Examples, MaskListing,
    ::testing::Values(MaskCase{"WorkedExample",
                               {0x70, 0x06, 0xA8, 0x25, 0x18, 0x00, 0x40, 0x00, 0x00, 0x00},
                               {221, 222, 223, 136, 137, 213, 217, 145, 146, 148, 151, 157, 158, 178}},
                      MaskCase{"Only0x47AtPosition21", {0, 0, 0x47, 0, 0, 0, 0, 0, 0, 0}, {211}},
                      MaskCase{
                          "AllBits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kAllIds},
                      MaskCase{"Positions26To28AnnounceNothing", {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}, {}},
                      MaskCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaskListing, IdLinesNumberSlotsAndCarryDescriptions) {
    auto state = freshState();
    // The slot after "tlm" counts position in the list, from 01, not the ID. So ID 178 is tlm14 as
    // the 14th entry.
    const auto lines =
        idListLines({221, 222, 223, 136, 137, 213, 217, 145, 146, 148, 151, 157, 158, 178}, state->idTable);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "ID: 221  tlm01 :  Orlisk State (see Table 6 for details)");
    EXPECT_EQ(lines[8], "ID: 146  tlm09 :  Estimated Attitude Angles (see Table 23 for details)");
    EXPECT_EQ(lines[9], "ID: 148  tlm10 :  Estimated Angular Rates (see Table 25 for details)");
    EXPECT_EQ(lines[13], "ID: 178  tlm14 :  Raw Magnetometer (see Table 53 for details)");

    const auto all = idListLines(kAllIds, state->idTable);
    ASSERT_EQ(all.size(), 53u);
    EXPECT_EQ(all[52], "ID: 165  tlm53 :  Magnetorquer Command (see Table 54 for details)");
    for (std::size_t j = 0; j < all.size(); ++j) {
        const std::string prefix = "ID: " + std::to_string(kAllIds[j]) + "  tlm";
        // rfind with start 0 can only match at the beginning, so this is a starts-with check.
        EXPECT_EQ(all[j].rfind(prefix, 0), 0u) << all[j];
        EXPECT_NE(all[j].find(" for details)"), std::string::npos) << all[j];
    }
}

// The dump after a reader returns, built in the test from the frame's bytes.
std::string expectedDump(const std::vector<std::uint8_t>& ax25) {
    const Positions pos = test::positionsOf(ax25);
    // The first line is the whole frame in hex.
    std::string out = test::hexText(ax25) + "\r\n";
    // The second line is the ten mask bytes, positions 19 to 28, each followed by a space.
    for (int p = 19; p <= 28; ++p) out += test::hexText({pos[static_cast<std::size_t>(p)]}) + " ";
    out += "\r\n";
    // Nine rows of six bytes. Row r starts at position 23 + 6r, so tlm1 shows 29 to 34 and tlm9
    // shows 77 to 82.
    for (int r = 1; r <= 9; ++r) {
        out += "tlm" + std::to_string(r) + ": ";
        for (int k = 0; k <= 5; ++k)
            out += test::hexText({pos[static_cast<std::size_t>(23 + 6 * r + k)]}) + " ";
        out += "\r\n";
    }
    // Eleven lines in all, each ending in CR LF.
    return out;
}

TEST(DecodeDump, ElevenCrLfLinesOfTheLastDecodedFrame) {
    test::TempDir dir;
    auto state = freshState();
    std::mt19937 rng(3);
    std::string log;
    std::vector<std::uint8_t> last;
    for (int i = 0; i < 3; ++i) {
        last = synth::beaconAx25(synth::plausibleBeacon(rng, 100u * static_cast<unsigned>(i)), 140 + 10 * i);
        log += test::kissFrame(0, last);
        // Frames of 30 bytes of 0x41 follow each beacon and are not beacons. So the dump must show
        // the last beacon, not the last frame.
        log += test::kissFrame(0, std::vector<std::uint8_t>(30, 0x41));  // other traffic after it
    }
    test::writeFile(dir / "pass.kss", log);
    const ReadResult r = test::loadWithDump(*state, dir / "pass.kss", dir / "orlisk_help.txt").read;
    // The three frames between the beacons are not counted.
    ASSERT_EQ(r.beacons, 3u);
    const std::string dump = test::readFile(dir / "orlisk_help.txt");
    EXPECT_EQ(dump, expectedDump(last));
    const auto lines = test::crlfLines(dump);
    ASSERT_EQ(lines.size(), 11u);
    // Ten bytes as "HH " take 30 characters.
    EXPECT_EQ(lines[1].size(), 30u);
    // "tlm1: " takes 6 characters and six bytes as "HH " take 18, which is 24.
    EXPECT_EQ(lines[2].size(), 24u);
    EXPECT_EQ(lines[2].substr(0, 6), "tlm1: ");
    // The text kept in state matches the file byte for byte.
    EXPECT_EQ(decodeDumpText(state->lastDecode), dump);
    // The ID lists describe the same frame.
    EXPECT_EQ(state->idList, listMaskIds(FramePositions(last)));
    EXPECT_EQ(state->idLines.size(), state->idList.size());
}

TEST(DecodeDump, ShortFrameShowsZerosBeyondItAndNoDumpWithoutBeacons) {
    test::TempDir dir;
    auto state = freshState();
    std::vector<std::uint8_t> longFrame(300, 0x77);
    longFrame[16] = 0xFF;
    std::vector<std::uint8_t> shortFrame(40, 0x11);  // ends before the dump's rows do
    shortFrame[16] = 0xFF;
    // The short frame is no beacon (40 bytes); a beacon of exactly 101 bytes is.
    std::vector<std::uint8_t> beacon101(100, 0x22);
    // Index 7 starts the source address. The 100 bytes reach position 101.
    std::copy(kOrliskSourceCall.begin(), kOrliskSourceCall.end(), beacon101.begin() + 7);
    beacon101[16] = 0xFF;
    test::writeFile(dir / "a.kss", test::kissFrame(0, longFrame) + test::kissFrame(0, beacon101));
    test::loadWithDump(*state, dir / "a.kss", dir / "dump.txt");
    // The dump is built from beacon101, so the long frame before it does not appear in it.
    EXPECT_EQ(test::readFile(dir / "dump.txt"), expectedDump(beacon101));

    // A file without beacons writes no dump.
    test::writeFile(dir / "b.kss", test::kissFrame(0, shortFrame));
    test::loadWithDump(*state, dir / "b.kss", dir / "dump2.txt");
    // The earlier dump file is left alone, and the new name is never created.
    EXPECT_FALSE(std::filesystem::exists(dir / "dump2.txt"));
}

TEST(DecodeDump, MaskWithoutAnnouncedIdsLeavesListsEmpty) {
    test::TempDir dir;
    auto state = freshState();
    synth::BeaconValues v;
    std::fill(std::begin(v.mask), std::end(v.mask), 0);
    // Index 8 of the mask is position 27, which is 19 + 8.
    v.mask[8] = 0xFF;  // position 27: shows in the mask, announces nothing
    test::writeFile(dir / "a.kss", test::kissFrame(0, synth::beaconAx25(v)));
    test::loadWithDump(*state, dir / "a.kss", dir / "dump.txt");
    EXPECT_TRUE(state->idList.empty());
    EXPECT_TRUE(state->idLines.empty());
    // The dump's second line still shows the byte, even though the ID lists stay empty.
    EXPECT_EQ(test::crlfLines(test::readFile(dir / "dump.txt"))[1], "00 00 00 00 00 00 00 00 FF 00 ");
}

}  // namespace
}  // namespace orlisk

namespace orlisk {
namespace {

// The field table builds a frame from values and the decoder reads them back:
// random raw values of every field, through a KISS log and the reader.
TEST(FieldTable, BuildParseRoundTripOfEveryField) {
    std::mt19937 rng(8);
    for (int round = 0; round < 200; ++round) {
        // Indexed by position: entries 0 and 1 are unused, then 160 positions follow.
        std::vector<std::uint8_t> positions(2 + 160);
        const std::vector<std::uint8_t> head = test::beacon(0);
        // The first 27 frame bytes of a test beacon fill positions 2 to 28.
        std::copy(head.begin(), head.begin() + 27, positions.begin() + 2);  // addresses, 0xFF, mask
        // Sized for the shown fields and indexed like kBeaconFields.
        std::array<std::int32_t, kShownFieldCount> raw{};
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
            const FieldLayout& f = kBeaconFields[i];
            // Both bounds are inclusive.
            const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
            // Each coding draws over its full range, so signed fields also get their most negative
            // value. None fields stay 0.
            switch (f.coding) {
                case Coding::None:
                    raw[i] = 0;
                    break;
                case Coding::U16:
                    raw[i] = pick(0, 65535);
                    break;
                case Coding::S16:
                    raw[i] = pick(-32768, 32767);
                    break;
                case Coding::S8:
                    raw[i] = pick(-128, 127);
                    break;
                case Coding::U8:
                    raw[i] = pick(0, 255);
                    break;
                case Coding::Flag:
                    raw[i] = pick(0, 1);
                    break;
            }
            // Writes into the position-indexed buffer, overwriting only that field's bits.
            writeFieldRaw(positions, f, raw[i]);
        }
        // No two fields share a bit: every value reads back as written.
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
            ASSERT_EQ(readFieldRaw(positions, kBeaconFields[i]), raw[i]) << "field " << i;

        auto state = freshState();
        ReadResult r;
        // The frame starts at position 2, so the two unused leading entries are skipped.
        readKissBytes(*state, test::kissFrame(0, {positions.begin() + 2, positions.end()}), r);
        ASSERT_EQ(state->store.recordCount(), 1);
        const BeaconRecord& rec = state->store.record(1);
        for (std::size_t i = 0; i < kBeaconFields.size(); ++i)
            ASSERT_EQ(rec.values[i], fieldValue(kBeaconFields[i], raw[i])) << "field " << i;
        // Value slots past the field table are never set by decoding.
        for (std::size_t i = kBeaconFields.size(); i < rec.values.size(); ++i) ASSERT_EQ(rec.values[i], 0.0);
    }
}

TEST(FieldTable, ScalesAndKeys) {
    const FieldLayout* volt = fieldByKey("battery_volt");
    ASSERT_NE(volt, nullptr);
    EXPECT_EQ(fieldValue(*volt, 7400), 7400.0);
    const FieldLayout* rate = fieldByKey("angular_rate_x_gyro");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(fieldValue(*rate, -1234), -1234 * 0.01);  // times 0.01, not divided by 100
    // -640 / 256 = -2.5.
    EXPECT_EQ(fieldValue(*fieldByKey("mcu_temperature"), -640), -2.5);
    // 5000 / 10000 = 0.5.
    EXPECT_EQ(fieldValue(*fieldByKey("sun_vector_x"), 5000), 0.5);
    EXPECT_EQ(fieldByKey("no_such_field"), nullptr);
    // Writing outside the frame writes nothing; reading there gives 0.
    std::vector<std::uint8_t> shortFrame(30, 0xEE);
    // raw_mag_z sits at positions 129 and 130, past the 30 entries of this buffer.
    writeFieldRaw(shortFrame, *fieldByKey("raw_mag_z"), 0x1234);
    EXPECT_EQ(shortFrame, std::vector<std::uint8_t>(30, 0xEE));
    EXPECT_EQ(readFieldRaw(shortFrame, *fieldByKey("raw_mag_z")), 0);
}

}  // namespace
}  // namespace orlisk
