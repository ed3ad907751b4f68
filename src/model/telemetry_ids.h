// Descriptions of the telemetry IDs that a beacon's mask can announce.
#pragma once

#include <array>
#include <string_view>

namespace orlisk {

struct TelemetryIdDescription {
    int id;
    std::string_view text;
};

inline constexpr std::array<TelemetryIdDescription, 53> kTelemetryIdDescriptions{{
    {135, "EPS Current In (see Table 10 for details)"},
    {136, "EPS Temperatures and Boot Cause (see Table 11 for details)"},
    {137, "EPS Battery Voltage and Currents (see Table 12 for details)"},
    {138, "EPS Boost Regulator Voltages (see Table 13 for details)"},
    {141, "Last Logged Event (see Table 2 for details)"},
    {142, "SRAM Latchup counters (see Table 3 for details)"},
    {143, "EDAC Error Counters (see Table 4 for details)"},
    {144, "Communication Status (see Table 5 for details)"},
    {145, "Current ADCS State (see Table 22 for details)"},
    {146, "Estimated Attitude Angles (see Table 23 for details)"},
    {147, "Estimated Quaternion (see Table 24 for details)"},
    {148, "Estimated Angular Rates (see Table 25 for details)"},
    {149, "Satellite Position (ECI) (see Table 26 for details)"},
    {150, "Satellite Velocity (ECI) (see Table 27 for details)"},
    {151, "Satellite Position (LLH) (see Table 28 for details)"},
    {152, "ECEF Position (see Table 29 for details)"},
    {153, "Magnetic Field Vector (see Table 30 for details)"},
    {154, "Coarse Sun Vector (see Table 31 for details)"},
    {155, "Fine Sun Vector (see Table 32 for details)"},
    {156, "Nadir Vector (see Table 33 for details)"},
    {157, "Rate Sensor Rates (see Table 34 for details)"},
    {158, "Wheel Speed (see Table 35 for details)"},
    {159, "Star 1 Body Vector (see Table 36 for details)"},
    {160, "Star 1 Orbit Vector (see Table 37 for details)"},
    {161, "Star 2 Body Vector (see Table 38 for details)"},
    {162, "Star 2 Orbit Vector (see Table 39 for details)"},
    {163, "Star 3 Body Vector (see Table 40 for details)"},
    {164, "Star 3 Orbit Vector (see Table 41 for details)"},
    {165, "Magnetorquer Command (see Table 54 for details)"},
    {167, "IGRF Modelled Magnetic Field Vector (see Table 42 for details)"},
    {168, "Modelled Sun Vector (see Table 43 for details)"},
    {169, "Estimated Gyro Bias (see Table 44 for details)"},
    {170, "Estimation Innovation Vector (see Table 45 for details)"},
    {171, "Quaternion Error Vector (see Table 46 for details)"},
    {172, "Quaternion Covariance (see Table 47 for details)"},
    {173, "Angular Rate Covariance (see Table 48 for details)"},
    {174, "Raw Nadir Sensor (see Table 49 for details)"},
    {175, "Raw Sun Sensor (see Table 50 for details)"},
    {176, "Raw CSS 1 to 6 (see Table 51 for details)"},
    {177, "Raw CSS 7 to 10 (see Table 52 for details)"},
    {178, "Raw Magnetometer (see Table 53 for details)"},
    {211, "Antenna Deployment Timer (see Table 18 for details)"},
    {213, "Command Schedule Information (see Table 19 for details)"},
    {214, "Current GWE Sample (see Table 20 for details)"},
    {217, "FIPEX Telemetry (see Table 21 for details)"},
    {218, "Antenna Telemetry (see Table 17 for details)"},
    {221, "Orlisk State (see Table 6 for details)"},
    {222, "Orlisk State 2 (see Table 7 for details)"},
    {223, "EPS Current Out 1 (see Table 8 for details)"},
    {224, "EPS Current Out 2 (see Table 9 for details)"},
    {226, "CMC Current and Temperature Telemetry (see Table 14 for details)"},
    {227, "CMC Miscellaneous Telemetry (see Table 15 for details)"},
    {228, "CMC Receiver Telemetry (see Table 16 for details)"},
}};

}  // namespace orlisk
