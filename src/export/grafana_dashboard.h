// A Grafana dashboard of the beacons as the InfluxDB feed writes them (a
// measurement named by the NORAD ID, a field per stable key, tags such as
// `station`), made from the field table and a set of limits, never written by
// hand: `orlisk-cli --write-grafana` writes it, and
// packaging/grafana/orlisk-dashboard.json is a copy made with
// packaging/limits.example.ini that a test keeps equal to this text.
#pragma once

#include <string>
#include <vector>

#include "model/field_limits.h"

namespace orlisk {

// What a dashboard panel shows, chosen from a field's group, unit, display
// kind and caption rather than from a list of fields.
enum class DashboardRole : unsigned char {
    None,         // on no panel
    Voltage,      // EPS voltages (the battery's)
    Current,      // EPS currents
    Temperature,  // every temperature sensor
    Attitude,     // roll, pitch and yaw
    Rate,         // angular rates, estimated and measured
    Status,       // the status flags, as a state timeline
};

DashboardRole dashboardRole(const FieldLayout& field);

// The dashboard as Grafana exports one for sharing (JSON, LF line ends): an
// InfluxDB (InfluxQL) data source and the NORAD ID as inputs asked for at
// import, a panel per role, the newest beacon's time and station, and the
// limits given as thresholds (number fields) and value colours (flags).
std::string grafanaDashboard(const LimitSet& limits);

// A threshold step of a panel: from `from` up (none: from the lowest value)
// the colour of the limit level. Grafana colours a value by the last step
// whose `from` it reaches; the steps follow LimitSet::check exactly, a high
// bound being in range itself.
struct ThresholdStep {
    bool fromLowest = false;
    double from = 0;
    LimitLevel level = LimitLevel::None;
};
std::vector<ThresholdStep> thresholdSteps(const LimitSet& limits, int field);

}  // namespace orlisk
