/*
 * Generates a Grafana dashboard as JSON from the field table and a limit set; the dashboard reads
 * beacons from InfluxDB through raw InfluxQL. dashboardRole sorts each field into a role, and
 * grafanaDashboard groups the fields by role. It then places, left to right on a 24-unit grid: a
 * newest-beacon table, a time series for each kRolePanels role that has fields, one for fields
 * that have limits but no role, and a state timeline of the flags. Limits become threshold steps
 * through thresholdSteps, and for flags they become coloured value mappings. Each query reads the
 * measurement named by the constant $norad, which is filled in at import.
 */
#include "export/grafana_dashboard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "model/field_codec.h"

namespace orlisk {

namespace {

using Json = nlohmann::ordered_json;

// The table's texts are Latin-1; JSON is UTF-8.
std::string utf8(std::string_view latin1) {
    // A Latin-1 byte equals its code point. Bytes below 0x80 are copied as they are, and every
    // other byte becomes two: 0xE9 gives 0xC3 then 0xA9.
    std::string out;
    for (char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// An InfluxQL identifier in double quotes.
std::string influxName(std::string_view name) {
    // A '"' or '\' in the name gets a '\' before it, so a"b becomes "a\"b" and cannot close the
    // identifier early.
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Grafana's unit for a unit of the table; one it has no name for is shown as it is.
std::string grafanaUnit(std::string_view unit) {
    static constexpr std::pair<std::string_view, std::string_view> kUnits[] = {
        {"", "none"},      {"mV", "mvolt"},    {"mA", "mamp"},    {"C", "celsius"},
        {"deg", "degree"}, {"km", "lengthkm"}, {"rpm", "rotrpm"},
    };
    // The match is exact and case-sensitive. A unit not in the table becomes Grafana's custom
    // "suffix:" unit, with its text converted to UTF-8.
    for (const auto& [ours, theirs] : kUnits)
        if (ours == unit) return std::string(theirs);
    return "suffix: " + utf8(unit);
}

// Grafana's colour of a limit level: the level's own name, green in range.
const char* levelColour(LimitLevel level) {
    return level == LimitLevel::None ? "green" : levelName(level);
}

// The data source every panel and query names: the input asked for at import.
Json dataSource() {
    // "${DS_INFLUXDB}" refers to the DS_INFLUXDB entry of __inputs, which Grafana replaces with
    // the data source chosen at import.
    return {{"type", "influxdb"}, {"uid", "${DS_INFLUXDB}"}};
}

// One query of a panel: every field of it under its display name, one row
// per interval of the time range.
Json fieldsTarget(const std::vector<const FieldLayout*>& fields, std::string_view function) {
    std::string select;
    // Each field adds function("key") AS "display text", separated by ", ". For two fields and
    // "mean" this gives SELECT mean("a") AS "A", mean("b") AS "B". The alias is the same UTF-8
    // text that byName matches overrides against.
    for (const FieldLayout* f : fields) {
        if (!select.empty()) select += ", ";
        select += std::string(function) + "(" + influxName(f->key) + ") AS " +
                  influxName(utf8(fieldDisplayText(*f)));
    }
    // fill(none) leaves out intervals without a beacon instead of filling them, and the alias $col
    // names each series after its column alias.
    const std::string query =
        "SELECT " + select + " FROM \"$norad\" WHERE $timeFilter GROUP BY time($__interval) fill(none)";
    return {{"datasource", dataSource()},
            {"refId", "A"},
            {"rawQuery", true},
            {"query", query},
            {"alias", "$col"},
            {"resultFormat", "time_series"}};
}

Json byName(const FieldLayout& f, Json properties) {
    // An override finds its series by the alias fieldsTarget gives it, so both must build the name
    // as utf8(fieldDisplayText(f)) or the override matches nothing.
    return {{"matcher", {{"id", "byName"}, {"options", utf8(fieldDisplayText(f))}}},
            {"properties", std::move(properties)}};
}

Json thresholdsJson(const std::vector<ThresholdStep>& steps) {
    Json list = Json::array();
    for (const ThresholdStep& s : steps) {
        Json step = {{"color", levelColour(s.level)}, {"value", nullptr}};
        // Only a fromLowest step keeps value null, which makes it Grafana's base step covering
        // everything below the next step. Every other step starts at its from.
        if (!s.fromLowest) step["value"] = s.from;
        list.push_back(std::move(step));
    }
    return {{"mode", "absolute"}, {"steps", std::move(list)}};
}

Json noThresholds() {
    // A single green base step and nothing above it: the default for a panel's fields, which
    // overrides replace for fields with limits.
    return thresholdsJson({ThresholdStep{true, 0, LimitLevel::None}});
}

struct Place {
    int w;
    int h;
};

// The "1s" interval is the panel's minimum interval and bounds the $__interval used in its GROUP
// BY.
Json panelBase(int id, std::string_view type, std::string_view title, std::string_view description) {
    return {{"id", id},
            {"type", type},
            {"title", title},
            {"description", description},
            {"datasource", dataSource()},
            {"interval", "1s"}};
}

Json timeSeriesPanel(int id, std::string_view title, std::string_view description,
                     const std::vector<const FieldLayout*>& fields, const LimitSet& limits) {
    Json panel = panelBase(id, "timeseries", title, description);
    // The panel's unit is its fields' most common one; the others say their own.
    std::string_view unit = fields.front()->unit;
    const auto count = [&fields](std::string_view u) {
        return std::count_if(fields.begin(), fields.end(),
                             [u](const FieldLayout* f) { return f->unit == u; });
    };
    // Starts from the first field's unit and moves only when strictly more fields share another,
    // so ties keep the earlier one. Units mV, mA, mA give mA, while mV, mA give mV.
    for (const FieldLayout* f : fields)
        if (count(f->unit) > count(unit)) unit = f->unit;
    Json overrides = Json::array();
    for (const FieldLayout* f : fields) {
        // The field's number is its index in kBeaconFields, so every pointer in fields must point
        // into that table.
        const int number = static_cast<int>(f - kBeaconFields.data());
        Json properties = Json::array();
        if (f->unit != unit) properties.push_back({{"id", "unit"}, {"value", grafanaUnit(f->unit)}});
        // A field with any limit gets its own thresholds, drawn as a dashed line with a shaded
        // area. The defaults keep threshold drawing off for all others.
        if (limits.of(number).any()) {
            properties.push_back(
                {{"id", "thresholds"}, {"value", thresholdsJson(thresholdSteps(limits, number))}});
            properties.push_back({{"id", "custom.thresholdsStyle"}, {"value", {{"mode", "dashed+area"}}}});
        }
        if (!properties.empty()) overrides.push_back(byName(*f, std::move(properties)));
    }
    // spanNulls false leaves a gap where an interval had no beacon, rather than joining the points
    // across it.
    panel["fieldConfig"] = {{"defaults",
                             {{"unit", grafanaUnit(unit)},
                              {"color", {{"mode", "palette-classic"}}},
                              {"thresholds", noThresholds()},
                              {"custom",
                               {{"drawStyle", "line"},
                                {"lineWidth", 1},
                                {"fillOpacity", 0},
                                {"showPoints", "always"},
                                {"pointSize", 4},
                                {"spanNulls", false},
                                {"thresholdsStyle", {{"mode", "off"}}}}}}},
                            {"overrides", std::move(overrides)}};
    panel["options"] = {{"legend", {{"displayMode", "list"}, {"placement", "bottom"}, {"showLegend", true}}},
                        {"tooltip", {{"mode", "multi"}, {"sort", "none"}}}};
    panel["targets"] = Json::array({fieldsTarget(fields, "mean")});
    return panel;
}

// A flag as a state: off and on, or the colours of its limits where it has any.
Json flagMappings(const LimitSet& limits, int field) {
    Json options = Json::object();
    // For 0 and 1: with limits, the colour is the level that check gives for that value; without
    // limits, 0 is transparent and 1 is blue. The option keys are the values written as text.
    for (int value : {0, 1}) {
        const char* colour = "transparent";
        if (limits.of(field).any())
            colour = levelColour(limits.check(field, value).level);
        else if (value == 1)
            colour = "blue";
        options[std::to_string(value)] = {
            {"text", value == 1 ? "on" : "off"}, {"color", colour}, {"index", value}};
    }
    return Json::array({{{"type", "value"}, {"options", std::move(options)}}});
}

Json stateTimelinePanel(int id, std::string_view title, std::string_view description,
                        const std::vector<const FieldLayout*>& fields, const LimitSet& limits) {
    Json panel = panelBase(id, "state-timeline", title, description);
    Json overrides = Json::array();
    for (const FieldLayout* f : fields) {
        const int number = static_cast<int>(f - kBeaconFields.data());
        // Only flags with limits get an override. The rest use the default mappings, which are
        // built from a default-constructed LimitSet for field 0.
        if (limits.of(number).any())
            overrides.push_back(
                byName(*f, Json::array({{{"id", "mappings"}, {"value", flagMappings(limits, number)}}})));
    }
    panel["fieldConfig"] = {{"defaults",
                             {{"color", {{"mode", "thresholds"}}},
                              {"thresholds", noThresholds()},
                              {"mappings", flagMappings(LimitSet{}, 0)},
                              {"custom", {{"fillOpacity", 80}, {"lineWidth", 0}}}}},
                            {"overrides", std::move(overrides)}};
    // mergeValues joins neighbouring intervals with the same value into one bar.
    panel["options"] = {{"mergeValues", true},
                        {"showValue", "never"},
                        {"alignValue", "left"},
                        {"rowHeight", 0.9},
                        {"legend", {{"displayMode", "list"}, {"placement", "bottom"}, {"showLegend", false}}},
                        {"tooltip", {{"mode", "single"}, {"sort", "none"}}}};
    // The state at the end of each interval, as the flags stood when last sent.
    panel["targets"] = Json::array({fieldsTarget(fields, "last")});
    return panel;
}

// The newest beacon of the time range: its time, one value to select it by
// (the first field every beacon sends) and the tags that say who received it.
Json newestBeaconPanel(int id) {
    const auto first = std::find_if(kBeaconFields.begin(), kBeaconFields.end(),
                                    [](const FieldLayout& f) { return f.coding != Coding::None; });
    Json panel = panelBase(id, "table", "Newest beacon",
                           "The newest beacon of the time range: when it was received and by which station.");
    // The query has no GROUP BY time, so the panel's minimum interval is dropped.
    panel.erase("interval");
    // With last() as the only function, InfluxQL returns the listed tags from the same point as
    // that last value, so station, observer, source and version belong to the newest beacon.
    const std::string query =
        "SELECT last(" + influxName(first->key) + ") AS " + influxName(utf8(fieldDisplayText(*first))) +
        ", \"station\", \"observer\", \"source\", \"version\" FROM \"$norad\" WHERE $timeFilter";
    panel["fieldConfig"] = {
        {"defaults", {{"thresholds", noThresholds()}, {"noValue", "no beacon in this time range"}}},
        {"overrides", Json::array()}};
    panel["options"] = {{"showHeader", true}, {"cellHeight", "sm"}};
    panel["targets"] = Json::array({{{"datasource", dataSource()},
                                     {"refId", "A"},
                                     {"rawQuery", true},
                                     {"query", query},
                                     {"resultFormat", "table"}}});
    return panel;
}

struct RolePanel {
    DashboardRole role;
    const char* title;
    const char* description;
    Place place;
};

// This order is the order of placement. Each panel is 8 units wide, so three of them fill a row of
// the 24-unit grid.
constexpr RolePanel kRolePanels[] = {
    {DashboardRole::Voltage,
     "Battery voltage",
     "The battery voltage, with the limits of limits.ini.",
     {8, 8}},
    {DashboardRole::Current, "Currents", "The battery current and the EPS rails' currents.", {8, 8}},
    {DashboardRole::Temperature, "Temperatures", "Every temperature the beacon sends.", {8, 9}},
    {DashboardRole::Attitude, "Attitude", "Roll, pitch and yaw as the ADCS estimates them.", {8, 9}},
    {DashboardRole::Rate, "Angular rates", "The ADCS estimate and the gyro's measurement.", {8, 9}},
};

}  // namespace

DashboardRole dashboardRole(const FieldLayout& field) {
    // The order of the tests decides the role: unsent fields first, then flags, then temperatures.
    // So an EPS field in C counts as a temperature, never as a voltage or current.
    if (field.coding == Coding::None) return DashboardRole::None;  // never sent
    if (field.kind == FieldDisplayKind::Flag) return DashboardRole::Status;
    const std::string_view caption = field.caption;
    if (field.unit == "C" || caption.find("Temperature") != std::string_view::npos)
        return DashboardRole::Temperature;
    if (field.group == FieldGroup::EPS && field.unit == "mV") return DashboardRole::Voltage;
    if (field.group == FieldGroup::EPS && field.unit == "mA") return DashboardRole::Current;
    if (field.group == FieldGroup::ADCS && caption.ends_with(" Angle")) return DashboardRole::Attitude;
    if (field.group == FieldGroup::ADCS && caption.starts_with("Angular Rate")) return DashboardRole::Rate;
    return DashboardRole::None;
}

std::vector<ThresholdStep> thresholdSteps(const LimitSet& limits, int field) {
    const FieldLimits& l = limits.of(field);
    // The level changes where a value reaches a low bound and where it passes
    // a high one: at the next double above the bound, as Grafana's steps start
    // at their value.
    std::vector<double> starts;
    // A low bound starts its level at the bound itself. Infinite bounds mean no limit and add no
    // start.
    for (double low : {l.redLow, l.yellowLow})
        if (std::isfinite(low)) starts.push_back(low);
    for (double high : {l.yellowHigh, l.redHigh})
        if (std::isfinite(high)) starts.push_back(std::nextafter(high, FieldLimits::kNoHigh));
    std::sort(starts.begin(), starts.end());
    // The base step takes the level below every bound. Each start then adds a step only where
    // check gives a different level from the step before, so equal bounds add one step. For
    // example, redLow 3000 and yellowLow 3300 give starts 3000 and 3300, and each becomes a step
    // only if its level changes.
    std::vector<ThresholdStep> steps{
        {true, 0, limits.check(field, std::numeric_limits<double>::lowest()).level}};
    for (double from : starts) {
        const LimitLevel level = limits.check(field, from).level;
        if (level != steps.back().level) steps.push_back({false, from, level});
    }
    return steps;
}

std::string grafanaDashboard(const LimitSet& limits) {
    // One list per role, indexed by the role's value up to Status, so dashboardRole must never
    // return a role above Status.
    std::vector<const FieldLayout*> byRole[static_cast<int>(DashboardRole::Status) + 1];
    for (const FieldLayout& f : kBeaconFields) byRole[static_cast<int>(dashboardRole(f))].push_back(&f);

    Json panels = Json::array();
    int id = 0;
    int x = 0, y = 0, rowHeight = 0;
    // Places panels left to right. A panel that would pass column 24 starts a new row at x 0,
    // below the tallest panel of the current row. With every role present: the table goes at
    // (0,0), Voltage at (8,0) and Currents at (16,0). Temperatures (8x9) wraps to (0,8), then
    // Attitude to (8,8) and Rate to (16,8), and the next panel wraps to y 17.
    auto place = [&](Json panel, Place p) {
        if (x + p.w > 24) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        panel["gridPos"] = {{"x", x}, {"y", y}, {"w", p.w}, {"h", p.h}};
        x += p.w;
        rowHeight = std::max(rowHeight, p.h);
        panels.push_back(std::move(panel));
    };
    // Ids count up from 1 in placement order. The newest-beacon table always comes first, and a
    // role panel is placed only when it has fields.
    place(newestBeaconPanel(++id), {8, 8});
    for (const RolePanel& r : kRolePanels) {
        const auto& fields = byRole[static_cast<int>(r.role)];
        if (!fields.empty()) place(timeSeriesPanel(++id, r.title, r.description, fields, limits), r.place);
    }
    // A field no panel shows gets one when limits.ini watches it.
    std::vector<const FieldLayout*> watched;
    // Role None also holds the fields that are never sent, so those are skipped here along with
    // fields without limits.
    for (const FieldLayout* f : byRole[static_cast<int>(DashboardRole::None)])
        if (f->coding != Coding::None && limits.of(static_cast<int>(f - kBeaconFields.data())).any())
            watched.push_back(f);
    if (!watched.empty())
        place(
            timeSeriesPanel(++id, "Other fields with limits",
                            "The fields that limits.ini watches and no other panel shows.", watched, limits),
            {24, 8});
    const auto& flags = byRole[static_cast<int>(DashboardRole::Status)];
    // About two thirds of a grid unit a flag, beside the panel's title.
    const int flagsHeight = 3 + static_cast<int>(flags.size() * 2 / 3);
    place(
        stateTimelinePanel(++id, "Status flags",
                           "Every status flag of the beacon as it was last sent in each interval; flags with "
                           "limits in limits.ini take their colours.",
                           flags, limits),
        {24, flagsHeight});

    // ${DS_INFLUXDB} and ${VAR_NORAD} refer to the __inputs entries, which Grafana fills in at
    // import. graphTooltip 1 shares the crosshair across panels, and hide 2 keeps the norad
    // variable out of the viewer's sight.
    const Json dashboard = {
        {"__inputs",
         Json::array(
             {{{"name", "DS_INFLUXDB"},
               {"label", "InfluxDB"},
               {"description", "The InfluxDB (InfluxQL) database orlisk-cli --influx writes to"},
               {"type", "datasource"},
               {"pluginId", "influxdb"},
               {"pluginName", "InfluxDB"}},
              {{"name", "VAR_NORAD"},
               {"label", "NORAD ID"},
               {"description", "The NORAD ID given to orlisk-cli --norad, the measurement of the beacons"},
               {"type", "constant"},
               {"value", ""}}})},
        {"__requires",
         Json::array(
             {{{"type", "grafana"}, {"id", "grafana"}, {"name", "Grafana"}, {"version", "9.4.0"}},
              {{"type", "datasource"}, {"id", "influxdb"}, {"name", "InfluxDB"}, {"version", "1.0.0"}},
              {{"type", "panel"}, {"id", "state-timeline"}, {"name", "State timeline"}, {"version", ""}},
              {{"type", "panel"}, {"id", "table"}, {"name", "Table"}, {"version", ""}},
              {{"type", "panel"}, {"id", "timeseries"}, {"name", "Time series"}, {"version", ""}}})},
        {"annotations", {{"list", Json::array()}}},
        {"description",
         "Orlisk beacons as orlisk-cli --influx writes them. Generated by orlisk-cli --write-grafana "
         "from the decoder's field table and limits.ini: write it again rather than edit it."},
        {"editable", true},
        {"fiscalYearStartMonth", 0},
        {"graphTooltip", 1},
        {"id", nullptr},
        {"links", Json::array()},
        {"liveNow", false},
        {"panels", std::move(panels)},
        {"refresh", "1m"},
        {"schemaVersion", 37},
        {"style", "dark"},
        {"tags", Json::array({"orlisk", "satellite", "telemetry"})},
        {"templating",
         {{"list",
           // A constant set at import, not a text box: its value goes into
           // every query as it stands, so a viewer must not be able to change it.
           Json::array(
               {{{"name", "norad"},
                 {"label", "NORAD ID"},
                 {"type", "constant"},
                 {"query", "${VAR_NORAD}"},
                 {"current", {{"selected", false}, {"text", "${VAR_NORAD}"}, {"value", "${VAR_NORAD}"}}},
                 {"options",
                  Json::array({{{"selected", true}, {"text", "${VAR_NORAD}"}, {"value", "${VAR_NORAD}"}}})},
                 {"hide", 2}}})}}},
        {"time", {{"from", "now-24h"}, {"to", "now"}}},
        {"timepicker", Json::object()},
        {"timezone", "utc"},
        {"title", "Orlisk beacons"},
        {"uid", "orlisk-beacons"},
        {"version", 1},
        {"weekStart", ""}};
    // ordered_json keeps keys in the order they were written, so the same table and limits always
    // produce the same text, indented by two spaces and ending in a newline.
    return dashboard.dump(2) + "\n";
}

}  // namespace orlisk
