// What one station shares with a SiDS server (SatNOGS DB or any other that
// speaks the Simple Downlink Share Convention): the station's settings, the
// form body of one submission and the checks that keep anything from being
// sent before the operator has said who and where the station is. Plain C++:
// the HTTP side lives in sids_forwarder.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "intake/conf_ini.h"

namespace orlisk {

// SatNOGS DB's telemetry endpoint, used when no other server is set.
inline constexpr std::string_view kDefaultSidsUrl = "https://db.satnogs.org/api/telemetry/";

struct SidsStation {
    bool enabled = false;             // sharing switched on
    std::string noradId;              // NORAD catalogue number, digits; no default
    std::string callsign;             // the station's call sign
    std::optional<double> latitude;   // degrees, north positive
    std::optional<double> longitude;  // degrees, east positive
    std::string url{kDefaultSidsUrl};
};

// Why the station may not send: an empty text when it may. Names everything
// that is missing or wrong in one sentence, for a status line or stderr:
// "SatNOGS sharing is off", or "SatNOGS sharing needs the NORAD ID, the call
// sign and the latitude", or what is wrong with a value that was given.
std::string sidsNotReadyReason(const SidsStation& station);

// A server URL as it may be shown or logged: without its user-info part
// ("user:secret@"), which may hold a password.
std::string sidsUrlForDisplay(std::string_view url);

// What is wrong with each value of the station, sharing on or off: an empty
// text where the value is fine, "the call sign is missing" where one is
// needed and not given, or what is wrong with the value given. The settings
// dialog marks each field by these.
struct SidsFieldProblems {
    std::string noradId;
    std::string callsign;
    std::string latitude;
    std::string longitude;
    std::string url;
};
SidsFieldProblems sidsFieldProblems(const SidsStation& station);

// Texts of the values, as the form carries them.
std::string sidsLongitudeText(double degrees);  // 4.3000E, 3.5000W
std::string sidsLatitudeText(double degrees);   // 52.1000N, 1.2000S
// 2026-12-01T10:00:02.123Z; an empty text outside the years 1970 to 9999.
std::string sidsTimestamp(std::int64_t msSinceEpoch);
std::string upperHex(std::span<const std::uint8_t> bytes);

// The application/x-www-form-urlencoded body of one frame's submission, fields
// in the order noradID, source, timestamp, frame, locator, longitude,
// latitude, version. The station must be ready (sidsNotReadyReason empty) and
// the time within sidsTimestamp's range.
std::string sidsFormBody(const SidsStation& station, std::int64_t msSinceEpoch,
                         std::span<const std::uint8_t> ax25, std::string_view version);

// Percent-encoding for a form value: letters, digits and -._~ stay, a space
// becomes '+', every other byte %XX.
std::string formEncode(std::string_view value);

// The sharing settings conf.ini gives (SIDS, SIDS_URL, NORAD_ID, CALLSIGN,
// LATITUDE, LONGITUDE) over the station's; what it does not give stays.
void applyShareConf(const ConfSettings& conf, SidsStation& station);
// The same from a conf.ini's bytes; a value that cannot be read is reported
// in `problems`, one message per line, and leaves the setting as it was.
void applyShareConf(std::string_view confContent, SidsStation& station, std::string& problems);

}  // namespace orlisk
