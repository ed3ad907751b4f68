// The telemetry IDs a beacon's mask can announce: which mask bit announces
// each, and its description. The order is the order of the ID list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orlisk {

// One announceable telemetry ID: the byte at frame position maskPosition, tested with the
// single-bit value maskBit, says whether the beacon carries it.
struct TelemetryId {
    std::uint16_t id;
    std::uint8_t maskPosition;  // frame position of the mask byte
    // A power of two from 1 to 128, not a bit number: 1 is the lowest bit, 128 the highest.
    std::uint8_t maskBit;       // the bit's value in that byte
    std::string_view text;
};

// Listed by mask position, then by bit value upward, not by ID: positions 19 to 25, eight bits
// each except position 21, which lists only 4, 8, 16, 32 and 128, for 53 in all. For example, ID
// 145 is announced by the 128 bit of the byte at position 21. The count in the type must match the
// entries: one too many fails to compile, and one too few leaves a zeroed entry with ID 0 and an
// empty text.
inline constexpr std::array<TelemetryId, 53> kTelemetryIds{{
    {141, 19, 1, "Last Logged Event (see Table 2 for details)"},
    {142, 19, 2, "SRAM Latchup counters (see Table 3 for details)"},
    {143, 19, 4, "EDAC Error Counters (see Table 4 for details)"},
    {144, 19, 8, "Communication Status (see Table 5 for details)"},
    {221, 19, 16, "Orlisk State (see Table 6 for details)"},
    {222, 19, 32, "Orlisk State 2 (see Table 7 for details)"},
    {223, 19, 64, "EPS Current Out 1 (see Table 8 for details)"},
    {224, 19, 128, "EPS Current Out 2 (see Table 9 for details)"},
    {135, 20, 1, "EPS Current In (see Table 10 for details)"},
    {136, 20, 2, "EPS Temperatures and Boot Cause (see Table 11 for details)"},
    {137, 20, 4, "EPS Battery Voltage and Currents (see Table 12 for details)"},
    {138, 20, 8, "EPS Boost Regulator Voltages (see Table 13 for details)"},
    {226, 20, 16, "CMC Current and Temperature Telemetry (see Table 14 for details)"},
    {227, 20, 32, "CMC Miscellaneous Telemetry (see Table 15 for details)"},
    {228, 20, 64, "CMC Receiver Telemetry (see Table 16 for details)"},
    {218, 20, 128, "Antenna Telemetry (see Table 17 for details)"},
    {211, 21, 4, "Antenna Deployment Timer (see Table 18 for details)"},
    {213, 21, 8, "Command Schedule Information (see Table 19 for details)"},
    {214, 21, 16, "Current GWE Sample (see Table 20 for details)"},
    {217, 21, 32, "FIPEX Telemetry (see Table 21 for details)"},
    {145, 21, 128, "Current ADCS State (see Table 22 for details)"},
    {146, 22, 1, "Estimated Attitude Angles (see Table 23 for details)"},
    {147, 22, 2, "Estimated Quaternion (see Table 24 for details)"},
    {148, 22, 4, "Estimated Angular Rates (see Table 25 for details)"},
    {149, 22, 8, "Satellite Position (ECI) (see Table 26 for details)"},
    {150, 22, 16, "Satellite Velocity (ECI) (see Table 27 for details)"},
    {151, 22, 32, "Satellite Position (LLH) (see Table 28 for details)"},
    {152, 22, 64, "ECEF Position (see Table 29 for details)"},
    {153, 22, 128, "Magnetic Field Vector (see Table 30 for details)"},
    {154, 23, 1, "Coarse Sun Vector (see Table 31 for details)"},
    {155, 23, 2, "Fine Sun Vector (see Table 32 for details)"},
    {156, 23, 4, "Nadir Vector (see Table 33 for details)"},
    {157, 23, 8, "Rate Sensor Rates (see Table 34 for details)"},
    {158, 23, 16, "Wheel Speed (see Table 35 for details)"},
    {159, 23, 32, "Star 1 Body Vector (see Table 36 for details)"},
    {160, 23, 64, "Star 1 Orbit Vector (see Table 37 for details)"},
    {161, 23, 128, "Star 2 Body Vector (see Table 38 for details)"},
    {162, 24, 1, "Star 2 Orbit Vector (see Table 39 for details)"},
    {163, 24, 2, "Star 3 Body Vector (see Table 40 for details)"},
    {164, 24, 4, "Star 3 Orbit Vector (see Table 41 for details)"},
    {167, 24, 8, "IGRF Modelled Magnetic Field Vector (see Table 42 for details)"},
    {168, 24, 16, "Modelled Sun Vector (see Table 43 for details)"},
    {169, 24, 32, "Estimated Gyro Bias (see Table 44 for details)"},
    {170, 24, 64, "Estimation Innovation Vector (see Table 45 for details)"},
    {171, 24, 128, "Quaternion Error Vector (see Table 46 for details)"},
    {172, 25, 1, "Quaternion Covariance (see Table 47 for details)"},
    {173, 25, 2, "Angular Rate Covariance (see Table 48 for details)"},
    {174, 25, 4, "Raw Nadir Sensor (see Table 49 for details)"},
    {175, 25, 8, "Raw Sun Sensor (see Table 50 for details)"},
    {176, 25, 16, "Raw CSS 1 to 6 (see Table 51 for details)"},
    {177, 25, 32, "Raw CSS 7 to 10 (see Table 52 for details)"},
    {178, 25, 64, "Raw Magnetometer (see Table 53 for details)"},
    {165, 25, 128, "Magnetorquer Command (see Table 54 for details)"},
}};

}  // namespace orlisk
