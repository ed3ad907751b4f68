// The one description of the Orlisk beacon: every shown field with its caption,
// unit, window group, display kind and where and how its value sits in the frame.
// The decoder, the field catalogue and their tests are all driven by this table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orlisk {

enum class FieldGroup : std::uint8_t { Status, EPS, ADCS };

enum class FieldDisplayKind : std::uint8_t { Plain, Flag, TwoDecimals };

// How a field's raw value is read from the frame buffer.
enum class Coding : std::uint8_t {
    None,  // never written by the decoder (wheel speeds)
    U16,   // unsigned 16-bit little-endian
    S16,   // signed 16-bit little-endian, two's complement
    S8,    // signed byte
    U8,    // the byte itself
    Flag,  // one bit of one byte
};

// Scaling exactly as the beacon defines it: a multiplication by 0.01 is not the
// same double as a division by 100, so the operation is part of the data.
enum class Scale : std::uint8_t { None, Times001, Div256, Div10000 };

struct FieldLayout {
    std::string_view caption;
    // Stable snake_case name of the field, for stored data (archive columns,
    // queries) that must not change when a caption is reworded.
    std::string_view key;
    std::string_view unit;
    FieldGroup group;
    FieldDisplayKind kind;
    std::int16_t blockBase;  // first frame-buffer position of the six-byte block, 0 for none
    std::int16_t position;   // frame-buffer position of the (low) byte, 0 for none
    Coding coding;
    std::uint8_t bit;  // bit number 7..0 for Flag
    Scale scale;
};

inline constexpr int kShownFieldCount = 93;    // fields 0..92 have a caption and a value box
inline constexpr int kValueCount = 201;        // value slots 0..200 of a record
inline constexpr int kRawSunSensorBase = 119;  // six bytes after the raw nadir block

namespace detail {
using G = FieldGroup;
using K = FieldDisplayKind;
using C = Coding;
using S = Scale;
constexpr FieldLayout flag(std::string_view caption, std::string_view key, std::int16_t base,
                           std::int16_t pos, std::uint8_t bit) {
    return {caption, key, "", G::Status, K::Flag, base, pos, C::Flag, bit, S::None};
}
constexpr FieldLayout value(std::string_view caption, std::string_view key, std::string_view unit, G group,
                            std::int16_t base, std::int16_t pos, C coding, S scale = S::None) {
    return {caption, key, unit, group, K::Plain, base, pos, coding, 0, scale};
}
}  // namespace detail

inline constexpr std::array<FieldLayout, kShownFieldCount> kBeaconFields = [] {
    using namespace detail;
    return std::array<FieldLayout, kShownFieldCount>{{
        value("Runtime", "runtime", "", G::Status, 29, 29, C::U16),
        flag("ADCS 5V enabled", "adcs_5v_enabled", 29, 31, 7),
        flag("ADCS 3V3 enabled", "adcs_3v3_enabled", 29, 31, 6),
        flag("GPS 3V3 enabled", "gps_3v3_enabled", 29, 31, 5),
        flag("Imager 5V enabled", "imager_5v_enabled", 29, 31, 4),
        flag("FIPEX 5V enabled", "fipex_5v_enabled", 29, 31, 3),
        flag("FIPEX 3V3 enabled", "fipex_3v3_enabled", 29, 31, 2),
        flag("Batt heater enabled", "batt_heater_enabled", 29, 31, 1),
        flag("Antenna enabled", "antenna_enabled", 29, 31, 0),
        flag("GWE enabled", "gwe_enabled", 29, 32, 7),
        flag("2nd SD Card", "second_sd_card", 29, 32, 6),
        flag("ADCS 5V Latchuo", "adcs_5v_latchup", 29, 32, 5),
        flag("ADCS 3V3 Latchup", "adcs_3v3_latchup", 29, 32, 4),
        flag("GPS 3V3 Latchup", "gps_3v3_latchup", 29, 32, 3),
        flag("Imager 5V Latchup", "imager_5v_latchup", 29, 32, 2),
        flag("FIPEX 5V Latchup", "fipex_5v_latchup", 29, 32, 1),
        flag("FIPEX 3V3 Latchup", "fipex_3v3_latchup", 29, 32, 0),
        flag("Antenna Burn active", "antenna_burn_active", 29, 33, 7),
        flag("Solar Burn active", "solar_burn_active", 29, 33, 6),
        flag("SRAM1 enabled", "sram1_enabled", 29, 33, 5),
        flag("SRAM2 enabled", "sram2_enabled", 29, 33, 4),
        flag("CLTiming exceeded", "cltiming_exceeded", 29, 33, 3),
        flag("SRAM Latchup", "sram_latchup", 29, 33, 2),
        flag("SRAM Latchup recv", "sram_latchup_recv", 29, 33, 1),
        flag("Prim SDCard Error", "prim_sdcard_error", 29, 33, 0),
        flag("Sec SDCard Error", "sec_sdcard_error", 29, 34, 7),
        flag("CMC COMMS Error", "cmc_comms_error", 29, 34, 6),
        flag("EPS Comms Error", "eps_comms_error", 29, 34, 5),
        flag("Imager Comms Error", "imager_comms_error", 29, 34, 4),
        flag("GWE Comms Error", "gwe_comms_error", 29, 34, 3),
        flag("Battery Volt critical", "battery_volt_critical", 29, 34, 2),
        flag("Low Battery Voltage", "low_battery_voltage", 29, 34, 1),
        flag("Override Beacon act", "override_beacon_act", 29, 34, 0),
        {"MCU Temperature", "mcu_temperature", "", G::Status, K::TwoDecimals, 35, 35, C::S16, 0, S::Div256},
        flag("miss Schedule Cmd", "miss_schedule_cmd", 35, 37, 7),
        flag("schedule Parse Err", "schedule_parse_err", 35, 37, 6),
        flag("Antenna Comms Err", "antenna_comms_err", 35, 37, 5),
        flag("HDRM1 deployed", "hdrm1_deployed", 35, 37, 4),
        flag("HDRM2 deployed", "hdrm2_deployed", 35, 37, 3),
        flag("Antenna Ele deploy", "antenna_ele_deploy", 35, 37, 2),
        flag("Bootregister corrupt", "bootregister_corrupt", 35, 38, 7),
        flag("EEPROM Error", "eeprom_error", 35, 38, 6),
        flag("External Flash Error", "external_flash_error", 35, 38, 5),
        flag("Internal Flash Error", "internal_flash_error", 35, 38, 4),
        flag("ADCS ConfLoad Err", "adcs_confload_err", 35, 38, 3),
        flag("OrbitParm Load Error", "orbitparm_load_error", 35, 38, 2),
        flag("MissState Load Err", "missstate_load_err", 35, 38, 1),
        flag("ImgBcnLog Conf Err", "imgbcnlog_conf_err", 35, 38, 0),
        flag("CMC Conf Load Err", "cmc_conf_load_err", 35, 40, 7),
        flag("Antenna deployed", "antenna_deployed", 35, 40, 6),
        flag("SolarPanel deployed", "solarpanel_deployed", 35, 40, 5),
        flag("Normal Operations", "normal_operations", 35, 40, 4),
        value("5V ADCS Curr", "adcs_5v_curr", "mA", G::EPS, 41, 41, C::U16),
        value("3V3 ADCS Curr", "adcs_3v3_curr", "mA", G::EPS, 41, 43, C::U16),
        value("3V3 GPS Curr", "gps_3v3_curr", "mA", G::EPS, 41, 45, C::U16),
        value("Conv1 Temp", "conv1_temp", "C", G::EPS, 47, 47, C::S8),
        value("Conv2 Temp", "conv2_temp", "C", G::EPS, 47, 48, C::S8),
        value("Conv3 Temp", "conv3_temp", "C", G::EPS, 47, 49, C::S8),
        value("Battery Temp", "battery_temp", "C", G::EPS, 47, 50, C::S8),
        value("EPS Reset Cause", "eps_reset_cause", "", G::EPS, 47, 51, C::U8),
        value("Battery Mode", "battery_mode", "", G::EPS, 47, 52, C::U8),
        value("Battery Volt", "battery_volt", "mV", G::EPS, 53, 53, C::U16),
        value("Conv Current", "conv_current", "mA", G::EPS, 53, 55, C::U16),
        value("Battery Curr", "battery_curr", "mA", G::EPS, 53, 57, C::U16),
        value("Roll Angle", "roll_angle", "deg", G::ADCS, 77, 77, C::S16, S::Times001),
        value("Pitch Angle", "pitch_angle", "deg", G::ADCS, 77, 79, C::S16, S::Times001),
        value("Yaw Angle", "yaw_angle", "deg", G::ADCS, 77, 81, C::S16, S::Times001),
        value("Angular Rate X", "angular_rate_x_adcs", "deg", G::ADCS, 83, 83, C::S16, S::Times001),
        value("Angular Rate Y", "angular_rate_y_adcs", "deg", G::ADCS, 83, 85, C::S16, S::Times001),
        value("Angular Rate Z", "angular_rate_z_adcs", "deg", G::ADCS, 83, 87, C::S16, S::Times001),
        value("Latitude", "latitude", "deg", G::ADCS, 89, 89, C::S16, S::Times001),
        value("Longitude", "longitude", "deg", G::ADCS, 89, 91, C::S16, S::Times001),
        value("Altitude", "altitude", "km", G::ADCS, 89, 93, C::U16, S::Times001),
        value("Sun Vector X", "sun_vector_x", "", G::ADCS, 95, 95, C::S16, S::Div10000),
        value("Sun Vector Y", "sun_vector_y", "", G::ADCS, 95, 97, C::S16, S::Div10000),
        value("Sun Vector Z", "sun_vector_z", "", G::ADCS, 95, 99, C::S16, S::Div10000),
        value("Angular Rate X", "angular_rate_x_gyro", "deg/s", G::ADCS, 101, 101, C::S16, S::Times001),
        value("Angular Rate Y", "angular_rate_y_gyro", "deg/s", G::ADCS, 101, 103, C::S16, S::Times001),
        value("Angular Rate Z", "angular_rate_z_gyro", "deg/s", G::ADCS, 101, 105, C::S16, S::Times001),
        value("Wheel Speed X", "wheel_speed_x", "rpm", G::ADCS, 0, 0, C::None),
        value("Wheel Speed Y", "wheel_speed_y", "rpm", G::ADCS, 0, 0, C::None),
        value("Wheel Speed Z", "wheel_speed_z", "rpm", G::ADCS, 0, 0, C::None),
        value("raw Mag X", "raw_mag_x", "", G::ADCS, 125, 125, C::S16),
        value("raw Mag Y", "raw_mag_y", "", G::ADCS, 125, 127, C::S16),
        value("raw Mag Z", "raw_mag_z", "", G::ADCS, 125, 129, C::S16),
        value("Nadir Centr X", "nadir_centr_x", "deg", G::ADCS, 113, 113, C::S16),
        value("Nadir Centr Y", "nadir_centr_y", "deg", G::ADCS, 113, 115, C::S16),
        value("Busy Status", "nadir_busy_status", "", G::ADCS, 113, 117, C::U8),
        value("Detection", "nadir_detection", "", G::ADCS, 113, 118, C::U8),
        value("Sun Centr X", "sun_centr_x", "deg", G::ADCS, kRawSunSensorBase, kRawSunSensorBase, C::S16),
        value("Sun Centr Y", "sun_centr_y", "deg", G::ADCS, kRawSunSensorBase, kRawSunSensorBase + 2, C::S16),
        value("Busy Status", "sun_busy_status", "", G::ADCS, kRawSunSensorBase, kRawSunSensorBase + 4, C::U8),
        value("Detection", "sun_detection", "", G::ADCS, kRawSunSensorBase, kRawSunSensorBase + 5, C::U8),
    }};
}();

// The first field of a group in table order; the groups follow one another.
constexpr int firstFieldOf(FieldGroup group) {
    for (int i = 0; i < kShownFieldCount; ++i)
        if (kBeaconFields[static_cast<std::size_t>(i)].group == group) return i;
    return kShownFieldCount;
}
// Fields first..last of a group, as the window lays out one frame of boxes.
struct FieldRange {
    int first;
    int last;
};
inline constexpr FieldRange kStatusFields{0, firstFieldOf(FieldGroup::EPS) - 1};
inline constexpr FieldRange kEpsFields{firstFieldOf(FieldGroup::EPS), firstFieldOf(FieldGroup::ADCS) - 1};
inline constexpr FieldRange kAdcsFields{firstFieldOf(FieldGroup::ADCS), kShownFieldCount - 1};

// Fields are numbered by their place in the table; the groups are runs of it.
constexpr bool layoutIsConsistent() {
    for (int i = 0; i < kShownFieldCount; ++i) {
        const auto& f = kBeaconFields[static_cast<std::size_t>(i)];
        const FieldGroup expected = i <= kStatusFields.last ? FieldGroup::Status
                                    : i <= kEpsFields.last  ? FieldGroup::EPS
                                                            : FieldGroup::ADCS;
        if (f.group != expected) return false;
        if (f.coding != Coding::None && (f.position < f.blockBase || f.position > f.blockBase + 5))
            return false;
    }
    return true;
}
static_assert(layoutIsConsistent(), "beacon field table out of order");

// Keys name database columns: a lower-case letter, then lower-case letters,
// digits and '_', and no two alike.
constexpr bool keysAreIdentifiers() {
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
        const std::string_view k = kBeaconFields[i].key;
        if (k.empty() || k[0] < 'a' || k[0] > 'z') return false;
        for (char c : k)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kBeaconFields[j].key == k) return false;
    }
    return true;
}
static_assert(keysAreIdentifiers(), "beacon field keys must be unique identifiers");

}  // namespace orlisk
