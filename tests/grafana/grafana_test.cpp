// The Grafana dashboard: the copy in the tree is what the field table and the
// example limits make, orlisk-cli --write-grafana writes it, its thresholds
// colour a value as the limit check does, and every panel's query, run on a
// real InfluxDB holding a pass, returns the pass's numbers.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "export/grafana_dashboard.h"
#include "influxd_server.h"
#include "intake/conf_ini.h"
#include "intake/load_run.h"
#include "model/field_codec.h"
#include "model/record_time.h"
#include "run_cli.h"
#include "test_util.h"

namespace orlisk {
namespace {

using nlohmann::json;
using test::readFile;
using test::runCli;
using test::TempDir;

const std::string kSource = ORLISK_SOURCE_DIR;
const std::string kTreeCopy = kSource + "/packaging/grafana/orlisk-dashboard.json";
const std::string kExampleLimits = kSource + "/packaging/limits.example.ini";

LimitSet exampleLimits() {
    const LimitsParse parsed = readLimitsFile(kExampleLimits);
    EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front();
    return parsed.limits;
}

// The field a panel names by its display name.
const FieldLayout* fieldNamed(const std::string& name) {
    for (const FieldLayout& f : kBeaconFields)
        if (fieldDisplayText(f) == name) return &f;
    return nullptr;
}

int numberOf(const FieldLayout* f) {
    return static_cast<int>(f - kBeaconFields.data());
}

TEST(GrafanaDashboard, TheCopyInTheTreeIsWhatTheGeneratorMakes) {
    EXPECT_TRUE(readFile(kTreeCopy) == grafanaDashboard(exampleLimits()))
        << "packaging/grafana/orlisk-dashboard.json is out of date: run orlisk-cli --write-grafana "
           "packaging/grafana/orlisk-dashboard.json --limits packaging/limits.example.ini";
}

TEST(GrafanaDashboard, WriteGrafanaWritesItWholeOrSaysWhyNot) {
    TempDir dir;
    test::CliRunOptions noDefaults;  // no limits.ini of the user's own
    noDefaults.env = {"XDG_CONFIG_HOME=" + dir.path(), "HOME=" + dir.path()};

    const auto ok = runCli({"--write-grafana", dir / "d.json", "--limits", kExampleLimits}, noDefaults);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_TRUE(readFile(dir / "d.json") == grafanaDashboard(exampleLimits()));

    // Without limits there are no thresholds; the default limits.ini is used when there is one.
    const auto plain = runCli({"--write-grafana", "-"}, noDefaults);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(plain.out == grafanaDashboard(LimitSet{}));
    EXPECT_TRUE(plain.out != grafanaDashboard(exampleLimits()));
    std::filesystem::create_directories(dir / "orlisk-decoder");
    std::filesystem::copy_file(kExampleLimits, dir / "orlisk-decoder/limits.ini");
    const auto found = runCli({"--write-grafana", "-"}, noDefaults);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_TRUE(found.out == grafanaDashboard(exampleLimits()));

    // A limits file that cannot be read, or a folder that is not there: status
    // 1 with the reason, and nothing written.
    const auto noLimits =
        runCli({"--write-grafana", dir / "e.json", "--limits", dir / "none.ini"}, noDefaults);
    EXPECT_EQ(noLimits.status, 1);
    EXPECT_NE(noLimits.err.find("none.ini"), std::string::npos) << noLimits.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "e.json"));
    const auto noFolder = runCli({"--write-grafana", dir / "missing/d.json"}, noDefaults);
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.err.find("missing/d.json could not be written: No such file or directory"),
              std::string::npos)
        << noFolder.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// The level Grafana shows for a value: the colour of the last step it reaches.
LimitLevel grafanaLevel(const json& steps, double value) {
    std::string colour;
    for (const json& s : steps)
        if (s["value"].is_null() || value >= s["value"].get<double>()) colour = s["color"];
    return colour == "red" ? LimitLevel::Red : colour == "yellow" ? LimitLevel::Yellow : LimitLevel::None;
}

// Where each field's limits went: the override properties by field.
std::map<int, json> overridesByField(const json& dashboard) {
    std::map<int, json> out;
    for (const json& panel : dashboard["panels"])
        for (const json& o : panel["fieldConfig"]["overrides"]) {
            const FieldLayout* f = fieldNamed(o["matcher"]["options"]);
            EXPECT_NE(f, nullptr) << o.dump();
            if (f != nullptr) out[numberOf(f)] = o["properties"];
        }
    return out;
}

TEST(GrafanaDashboard, ThresholdsColourAValueAsTheLimitCheckDoes) {
    // The example's limits, and limits of every shape on fields of each panel,
    // one on a field no panel shows otherwise.
    LimitSet limits = exampleLimits();
    const auto set = [&limits](std::string_view key, FieldLimits l) { limits.set(fieldNumberByKey(key), l); };
    constexpr double kNo = FieldLimits::kNoLow, kInf = FieldLimits::kNoHigh;
    set("conv_current", {kNo, kNo, kInf, 900, -1, -1});
    set("conv1_temp", {-40, kNo, kInf, kInf, -1, -1});
    set("roll_angle", {kNo, -0.5, 0.25, kInf, -1, -1});
    set("angular_rate_z_gyro", {-3, -3, 3, 3, -1, -1});  // red and yellow bounds alike
    set("altitude", {300, 350, kInf, kInf, -1, -1});
    set("antenna_deployed", {kNo, kNo, kInf, kInf, 0, -1});
    set("eeprom_error", {kNo, kNo, kInf, kInf, 1, 0});
    const json dashboard = json::parse(grafanaDashboard(limits));
    const std::map<int, json> overrides = overridesByField(dashboard);

    for (int field : limits.activeFields()) {
        const std::string key(kBeaconFields[static_cast<std::size_t>(field)].key);
        SCOPED_TRACE(key);
        ASSERT_EQ(overrides.count(field), 1U);
        const FieldLimits& l = limits.of(field);
        json thresholds, mappings;
        for (const json& p : overrides.at(field)) {
            if (p["id"] == "thresholds") thresholds = p["value"]["steps"];
            if (p["id"] == "mappings") mappings = p["value"][0]["options"];
        }
        if (isFlagField(field)) {
            ASSERT_FALSE(mappings.is_null());
            for (int v : {0, 1}) {
                const std::string colour = mappings[std::to_string(v)]["color"];
                EXPECT_EQ(colour, std::string(limits.check(field, v).level == LimitLevel::None
                                                  ? "green"
                                                  : levelName(limits.check(field, v).level)))
                    << v;
            }
            continue;
        }
        ASSERT_FALSE(thresholds.is_null());
        // Each bound, a hair either side of it, and far off.
        std::vector<double> values{-1e9, 1e9, 0};
        for (double b : {l.redLow, l.yellowLow, l.yellowHigh, l.redHigh}) {
            if (!std::isfinite(b)) continue;
            for (double v : {b, std::nextafter(b, kNo), std::nextafter(b, kInf), b - 1, b + 1})
                values.push_back(v);
        }
        for (double v : values) EXPECT_EQ(grafanaLevel(thresholds, v), limits.check(field, v).level) << v;
    }
}

// ---------------------------------------------------------------------------
// Every panel's query against a real InfluxDB.

constexpr std::string_view kNorad = "99001";

struct Pass {
    std::vector<BeaconRecord> beacons;
    std::vector<std::int64_t> times;  // ms
};

Pass samplePass() {
    auto state = test::freshState();
    runLoad(*state, {kSource + "/samples/pass-2026-06-09.kss"}, LoadRunOptions{});
    Pass pass;
    for (int i = 1; i <= state->store.recordCount(); ++i) {
        pass.beacons.push_back(state->store.record(i));
        pass.times.push_back(parseRecordTime(pass.beacons.back().time).value());
    }
    return pass;
}

std::string number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A beacon as a point of the feed's layout; `shift` is added to every value.
std::string point(std::string_view measurement, const BeaconRecord& r, std::int64_t ms, double shift) {
    std::string line =
        std::string(measurement) +
        ",decoder=orlisk,observer=DL0ABC,satellite=Orlisk,source=file,station=Ground\\ station\\ 7,"
        "version=1.0.0 ";
    bool first = true;
    for (std::size_t k = 0; k < kBeaconFields.size(); ++k) {
        if (kBeaconFields[k].coding == Coding::None) continue;  // never sent
        line += (first ? "" : ",") + std::string(kBeaconFields[k].key) + "=" + number(r.values[k] + shift);
        first = false;
    }
    return line + " " + std::to_string(ms) + "\n";
}

// A panel's query with Grafana's variables in place, for the range and an
// interval; whatever '$' is left is a variable Grafana would not know.
std::string expanded(std::string query, std::int64_t from, std::int64_t to) {
    const auto replace = [&query](std::string_view name, const std::string& value) {
        for (std::size_t at; (at = query.find(name)) != std::string::npos;)
            query.replace(at, name.size(), value);
    };
    replace("$timeFilter", "time >= " + std::to_string(from) + "ms and time <= " + std::to_string(to) + "ms");
    replace("$__interval", "1s");
    replace("$norad", std::string(kNorad));
    EXPECT_EQ(query.find('$'), std::string::npos) << query;
    return query;
}

TEST(GrafanaDashboard, EveryPanelReturnsThePassFromARealInfluxDb) {
    const Pass pass = samplePass();
    ASSERT_GT(pass.beacons.size(), 20U);
    // One beacon per second at most, so that a 1 s interval holds one each.
    for (std::size_t i = 1; i < pass.times.size(); ++i) ASSERT_GE(pass.times[i], pass.times[i - 1] + 1000);

    test::InfluxServer influx;
    ASSERT_EQ(influx.query("", "CREATE DATABASE orlisk").status, 200);
    std::string lines;
    for (std::size_t i = 0; i < pass.beacons.size(); ++i) {
        lines += point(kNorad, pass.beacons[i], pass.times[i], 0);
        // Another satellite at the same times, and this one an hour earlier:
        // the panels must leave both out.
        lines += point("99002", pass.beacons[i], pass.times[i], 1);
        lines += point(kNorad, pass.beacons[i], pass.times[i] - 3'600'000, 2);
    }
    const auto written = influx.write("orlisk", lines);
    ASSERT_EQ(written.status, 204) << written.body;

    const std::int64_t from = pass.times.front() - 60'000, to = pass.times.back() + 60'000;
    const json dashboard = json::parse(grafanaDashboard(exampleLimits()));
    std::set<std::string> panelsSeen;
    std::set<int> fieldsSeen;
    for (const json& panel : dashboard["panels"]) {
        const std::string title = panel["title"];
        SCOPED_TRACE(title);
        EXPECT_EQ(panel["datasource"]["uid"], "${DS_INFLUXDB}");
        ASSERT_EQ(panel["targets"].size(), 1U);
        const json& target = panel["targets"][0];
        EXPECT_EQ(target["datasource"]["uid"], "${DS_INFLUXDB}");
        const auto reply = influx.query("orlisk", expanded(target["query"], from, to));
        ASSERT_EQ(reply.status, 200) << reply.body;
        const json result = json::parse(reply.body)["results"][0];
        ASSERT_FALSE(result.contains("error")) << reply.body;
        ASSERT_EQ(result["series"].size(), 1U) << reply.body;
        const json& series = result["series"][0];
        EXPECT_EQ(series["name"], kNorad);
        const json& columns = series["columns"];
        const json& rows = series["values"];
        ASSERT_EQ(columns[0], "time");
        panelsSeen.insert(title);

        if (target["resultFormat"] == "table") {
            // The newest beacon: its time, its first value and who received it.
            ASSERT_EQ(rows.size(), 1U);
            std::map<std::string, json> row;
            for (std::size_t c = 0; c < columns.size(); ++c) row[columns[c]] = rows[0][c];
            EXPECT_EQ(row["time"], pass.times.back());
            EXPECT_EQ(row["Runtime"], pass.beacons.back().values[0]);
            EXPECT_EQ(row["station"], "Ground station 7");
            EXPECT_EQ(row["observer"], "DL0ABC");
            EXPECT_EQ(row["source"], "file");
            continue;
        }
        // A row per beacon of the pass, each value the decoder's number.
        ASSERT_EQ(rows.size(), pass.beacons.size()) << reply.body.substr(0, 2000);
        for (std::size_t c = 1; c < columns.size(); ++c) {
            const FieldLayout* f = fieldNamed(columns[c]);
            ASSERT_NE(f, nullptr) << columns[c];
            EXPECT_NE(dashboardRole(*f), DashboardRole::None) << columns[c];
            fieldsSeen.insert(numberOf(f));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                ASSERT_EQ(rows[i][0], pass.times[i]);
                EXPECT_EQ(rows[i][c].get<double>(),
                          pass.beacons[i].values[static_cast<std::size_t>(numberOf(f))])
                    << f->key << " at " << pass.beacons[i].time;
            }
        }
    }
    // What the dashboard is for, each on a panel of its own kind.
    EXPECT_EQ(panelsSeen,
              (std::set<std::string>{"Newest beacon", "Battery voltage", "Currents", "Temperatures",
                                     "Attitude", "Angular rates", "Status flags"}));
    for (std::string_view key :
         {"battery_volt", "battery_curr", "battery_temp", "mcu_temperature", "roll_angle", "yaw_angle",
          "angular_rate_x_adcs", "angular_rate_z_gyro", "battery_volt_critical", "normal_operations"})
        EXPECT_EQ(fieldsSeen.count(fieldNumberByKey(key)), 1U) << key;
    // Every field with a role, and no other, is on a panel.
    for (int i = 0; i < kShownFieldCount; ++i)
        EXPECT_EQ(fieldsSeen.count(i) == 1,
                  dashboardRole(kBeaconFields[static_cast<std::size_t>(i)]) != DashboardRole::None)
            << kBeaconFields[static_cast<std::size_t>(i)].key;
}

}  // namespace
}  // namespace orlisk
