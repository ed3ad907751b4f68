// What the dashboard feeds send, as text: one InfluxDB line-protocol point
// and the MQTT JSON objects of a decoded beacon. Plain C++, so that the exact
// bytes can be checked without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/field_limits.h"
#include "model/state.h"

namespace orlisk {

// One decoded beacon as a feed takes it.
struct FeedBeacon {
    std::span<const std::uint8_t> ax25;
    std::optional<std::int64_t> timeMs;  // reception time, ms since 1970 UTC; none: unknown
    const BeaconRecord& record;
    std::string_view source;    // "file", "live", "satnogs:OBSERVER"
    std::string_view observer;  // the station that heard it, when the recording names one
};

// The tags every point of a run carries besides source and observer; an
// empty one is left out (line protocol has no empty tag value).
struct FeedTags {
    std::string measurement;  // the NORAD ID
    std::string satellite = "Orlisk";
    std::string decoder = "orlisk";
    std::string station;
    std::string version;
};

// Line-protocol escaping: a measurement escapes comma and space; a tag key,
// tag value or field key also '='; a string field value '"' and '\'. Line
// ends and other control bytes cannot stand in a line and become spaces.
std::string escapeMeasurement(std::string_view text);
std::string escapeTagOrKey(std::string_view text);
std::string escapeStringField(std::string_view text);

// The point of a beacon (no line end), fields under their stable keys as
// floats, time in ms; empty when the beacon has no time. A value that is not
// finite is left out, as line protocol cannot hold it.
std::string influxLine(const FeedBeacon& beacon, const FeedTags& tags);

// "2026-06-09T10:15:03.250Z".
std::string isoTimeMs(std::int64_t ms);

// A JSON string literal of a text: quotes, backslashes and control bytes
// escaped, bytes that are no UTF-8 replaced, so a name from a file cannot
// break the object.
void appendJsonString(std::string& out, std::string_view text);

// {"time":..., "source":..., ["observer":...,] "frame":HEX, KEY:NUMBER...}; a
// beacon without a time has "time":null, a value that is not finite null.
std::string beaconJson(const FeedBeacon& beacon);

// {"time":..., "field":KEY, "value":V, "level":"red"|"yellow",
//  "side":"below"|"above"|"equal", "limit":B}
std::string alarmJson(const FeedBeacon& beacon, int field, double value, const LimitHit& hit);

}  // namespace orlisk
