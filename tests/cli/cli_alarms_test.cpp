// orlisk-cli with limits: the alarm lines, the summary per field, --fail-on,
// the default limits file, and that none of it changes the CSV export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "run_cli.h"
#include "test_util.h"

namespace orlisk {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::TempDir;

const std::string kRoot = ORLISK_SOURCE_DIR;
const std::string kPass = kRoot + "/samples/pass-2026-06-09.kss";
const std::string kExample = kRoot + "/packaging/limits.example.ini";

// The configuration folder is the test's own, so that a limits.ini of the
// user running the tests is never read.
CliRun run(const std::vector<std::string>& args, const TempDir& dir, std::vector<std::string> env = {},
           bool closedStandardOutput = false) {
    test::CliRunOptions opt;
    opt.closedStandardOutput = closedStandardOutput;
    opt.workDir = dir.path();
    env.push_back("XDG_CONFIG_HOME=" + dir / "config");
    opt.env = env;
    const CliRun r = test::runCli(args, opt);
    EXPECT_FALSE(r.timedOut);
    return r;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CliAlarms, SampleWithTheExampleLimitsGivesTheGoldenAlarmsAndTheSameCsv) {
    TempDir dir;
    const CliRun r =
        run({"--limits", kExample, "--alarms", dir / "alarms.csv", "-o", dir / "out.csv", kPass}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(dir / "alarms.csv"),
              test::readFile(kRoot + "/tests/golden/pass-2026-06-09_alarms.csv"));
    // The CSV export is byte for byte what it is without limits.
    EXPECT_EQ(test::readFile(dir / "out.csv"),
              test::readFile(kRoot + "/tests/golden/pass-2026-06-09_tlm.csv"));
    EXPECT_TRUE(
        contains(r.err,
                 "orlisk-cli: battery_curr: 2 red, 8 yellow; first #1 (2026-06-09 10:13:29 UTC), last #48 "
                 "(2026-06-09 10:21:28 UTC)\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "orlisk-cli: angular_rate_x_adcs: 0 red, 1 yellow; first #23"));
    EXPECT_FALSE(contains(r.err, "battery_volt:")) << "a field within its limits is not listed";

    // To standard output, beside a CSV file; --quiet drops the summary only.
    const CliRun q = run({"-q", "--limits", kExample, "--alarms", "-", "-o", dir / "q.csv", kPass}, dir);
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.out, test::readFile(dir / "alarms.csv"));
    EXPECT_EQ(q.err, "");
}

struct FailCase {
    const char* limits;
    std::vector<std::string> failOn;
    int status;
};

TEST(CliAlarms, FailOnMakesTheExitStatusThreeWhenTheLevelIsReached) {
    TempDir dir;
    // battery_curr of the sample reaches 225: red here, above 200 yellow.
    const std::string redAndYellow = "[battery_curr]\nyellow_high = 200\nred_high = 224\n";
    const std::string yellowOnly = "[battery_curr]\nyellow_high = 200\n";
    const std::string none = "[battery_curr]\nred_high = 1000\n";
    const FailCase cases[] = {
        {redAndYellow.c_str(), {"--fail-on", "red"}, 3},  {redAndYellow.c_str(), {"--fail-on", "yellow"}, 3},
        {yellowOnly.c_str(), {"--fail-on", "yellow"}, 3}, {yellowOnly.c_str(), {"--fail-on", "red"}, 0},
        {none.c_str(), {"--fail-on", "yellow"}, 0},       {redAndYellow.c_str(), {}, 0},
    };
    for (const FailCase& c : cases) {
        test::writeFile(dir / "l.ini", c.limits);
        std::vector<std::string> args{"-q", "--limits", dir / "l.ini", "-o", dir / "o.csv", kPass};
        args.insert(args.begin(), c.failOn.begin(), c.failOn.end());
        const CliRun r = run(args, dir);
        EXPECT_EQ(r.status, c.status) << c.limits << ::testing::PrintToString(c.failOn) << r.err;
        EXPECT_EQ(test::readFile(dir / "o.csv"),
                  test::readFile(kRoot + "/tests/golden/pass-2026-06-09_tlm.csv"));
    }
}

TEST(CliAlarms, DefaultLimitsFileFromTheConfigurationFolderOrNothing) {
    TempDir dir;
    // None there: no word about limits and the usual export.
    CliRun r = run({"-o", dir / "a.csv", kPass}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(contains(r.err, "red")) << r.err;
    // --alarms without any limits would be an empty all-clear: refused.
    r = run({"--alarms", dir / "al.csv", "-o", dir / "a.csv", kPass}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "--alarms needs limits")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "al.csv"));

    fs::create_directories(dir / "config/orlisk-decoder");
    test::writeFile(dir / "config/orlisk-decoder/limits.ini", "[battery_curr]\nred_high = 224\n");
    r = run({"--alarms", "-", "-o", dir / "b.csv", kPass}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "time;record;field;value;level;limit\r\n"
              "2026-06-09 10:18:29 UTC;31;battery_curr;225.00;red;224.00\r\n");
    EXPECT_TRUE(contains(r.err, "battery_curr: 1 red, 0 yellow")) << r.err;
    EXPECT_EQ(test::readFile(dir / "a.csv"), test::readFile(dir / "b.csv"));
}

TEST(CliAlarms, FaultsInTheLimitsFileAreNamedAndTheValidLimitsApply) {
    TempDir dir;
    test::writeFile(dir / "l.ini",
                    "[battery_curr]\nred_high = 2,20\nyellow_high = 220\n[no_such_field]\nred_low = 1\n");
    const CliRun r = run({"--limits", "l.ini", "--alarms", "-", "-o", dir / "o.csv", kPass}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "orlisk-cli: l.ini:2: red_high is not a number: '2,20'")) << r.err;
    EXPECT_TRUE(contains(r.err, "orlisk-cli: l.ini:4: unknown field 'no_such_field'")) << r.err;
    // yellow_high still holds: 225 and 221 are above it.
    const auto lines = test::crlfLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_TRUE(contains(lines[1], ";31;battery_curr;225.00;yellow;220.00")) << lines[1];
}

TEST(CliAlarms, BadOptionsAndOutputsEndTheRunBeforeAnythingIsWritten) {
    TempDir dir;
    fs::copy_file(kPass, dir / "p.kss");
    test::writeFile(dir / "l.ini", "[battery_curr]\nred_high = 1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--limits", "missing.ini", "p.kss"}, 1, "missing.ini: cannot be read: No such file or directory"},
        {{"--fail-on", "orange", "--limits", "l.ini", "p.kss"},
         2,
         "--fail-on needs red or yellow, not 'orange'"},
        {{"--limits", "l.ini", "--alarms", "-", "-o", "-", "p.kss"}, 2, "must be different files"},
        {{"--limits", "l.ini", "--alarms", "p_tlm.csv", "p.kss"}, 2, "must be different files"},
        {{"--limits", "l.ini", "--alarms", "p.kss", "p.kss"}, 2, "p.kss is one of the input files"},
        {{"--limits"}, 2, "--limits needs a file name"},
    };
    const std::string before = test::readFile(dir / "p.kss");
    for (const Case& c : cases) {
        const CliRun r = run(c.args, dir);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_FALSE(fs::exists(dir / "p_tlm.csv")) << ::testing::PrintToString(c.args);
        EXPECT_EQ(test::readFile(dir / "p.kss"), before);
    }
    // An alarm file that cannot be written is an error; the CSV is still whole.
    const CliRun r = run({"--limits", "l.ini", "--alarms", dir / "no/such/dir/a.csv", "p.kss"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "no/such/dir/a.csv could not be written")) << r.err;
    EXPECT_EQ(test::readFile(dir / "p_tlm.csv"),
              test::readFile(kRoot + "/tests/golden/pass-2026-06-09_tlm.csv"));
}

TEST(CliAlarms, UnderAGermanLocaleTheLimitsAndAlarmsKeepTheirPoint) {
    TempDir dir;
    const std::string build = "localedef -i de_DE -f UTF-8 '" + dir / "de_DE.UTF-8" + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    test::writeFile(dir / "l.ini", "[mcu_temperature]\nyellow_high = 26.6\n");
    const CliRun r = run({"--limits", "l.ini", "--alarms", "-", "-o", dir / "o.csv", kPass}, dir,
                         {"LOCPATH=" + dir.path(), "LC_ALL=de_DE.UTF-8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "time;record;field;value;level;limit\r\n"
              "2026-06-09 10:21:28 UTC;48;mcu_temperature;26.70;yellow;26.60\r\n");
    EXPECT_TRUE(contains(test::readFile(dir / "o.csv"), ";26,70;")) << "the export follows the locale";
}

TEST(CliAlarms, ArchiveRangeInTimeOrder) {
    TempDir dir;
    CliRun r = run({"-q", "--archive", dir / "a.sqlite", kPass}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--archive", dir / "a.sqlite", "--limits", kExample, "--alarms", dir / "al.csv", "--fail-on",
             "red", "-o", dir / "o.csv"},
            dir);
    EXPECT_EQ(r.status, 3) << r.err;
    // The pass is in time order: the archive numbers its records as the file does.
    EXPECT_EQ(test::readFile(dir / "al.csv"),
              test::readFile(kRoot + "/tests/golden/pass-2026-06-09_alarms.csv"));
    EXPECT_TRUE(contains(r.err, "battery_curr: 2 red, 8 yellow")) << r.err;
    const std::string withLimits = test::readFile(dir / "o.csv");
    // A range: records are numbered within it.
    r = run({"-q", "--archive", dir / "a.sqlite", "--limits", kExample, "--alarms", "-", "--from",
             "2026-06-09 10:18:29", "--to", "2026-06-09 10:18:29", "-o", dir / "o2.csv"},
            dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "time;record;field;value;level;limit\r\n"
              "2026-06-09 10:18:29 UTC;1;battery_curr;225.00;red;220.00\r\n");
    r = run({"-q", "--archive", dir / "a.sqlite", "-o", dir / "o3.csv"}, dir);
    EXPECT_EQ(test::readFile(dir / "o3.csv"), withLimits);

    // The SatNOGS export lists the newest first: imported so, its alarm lines
    // still come oldest first, numbered as the range's records.
    r = run({"-q", "--archive", dir / "s.sqlite", "--satnogs", kRoot + "/samples/satnogs-2026-06-09.csv"},
            dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"-q", "--archive", dir / "s.sqlite", "--limits", kExample, "--alarms", "-", "-o", dir / "s.csv"},
            dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = test::crlfLines(r.out);
    ASSERT_EQ(lines.size(), 18u) << r.out;
    EXPECT_EQ(lines[1], "2026-06-09 10:14:40 UTC;8;battery_curr;212.00;yellow;200.00");
    EXPECT_EQ(lines[17], "2026-06-09 10:21:10 UTC;36;mcu_temperature;26.77;yellow;26.50");
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_LE(lines[i - 1].substr(0, 23), lines[i].substr(0, 23)) << lines[i];
        EXPECT_LE(std::stoi(lines[i - 1].substr(24)), std::stoi(lines[i].substr(24))) << lines[i];
    }
}

// An output that fails (a reader gone from standard output, a CSV that
// cannot be written) is said and makes the status 1, but the alarm check
// still runs to its end: the summary is printed and --fail-on gives 3, in
// every mode as in the batch decoder.
TEST(CliAlarms, AFailedOutputKeepsTheSummaryAndTheFailOnStatus) {
    TempDir dir;
    CliRun r = run({"-q", "--archive", dir / "a.sqlite", kPass}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string redAt224 = dir / "l.ini";
    test::writeFile(redAt224, "[battery_curr]\nred_high = 224\n");
    const std::string summary = "battery_curr: 1 red, 0 yellow";
    struct Case {
        std::vector<std::string> args;
        bool closedStdout;
        int status;
        const char* failure;
    };
    const std::vector<std::string> limits = {"--limits", redAt224};
    const std::vector<std::string> archive = {"--archive", dir / "a.sqlite"};
    const std::string noDir = dir / "no/such/dir/o.csv";
    const Case cases[] = {
        // The batch decoder.
        {{"--alarms", "-", "--fail-on", "red", "-o", dir / "o.csv", kPass}, true, 3, "standard output"},
        {{"-o", "-", "--alarms", dir / "al.csv", "--fail-on", "red", kPass}, true, 3, "standard output"},
        {{"--alarms", "-", "-o", dir / "o.csv", kPass}, true, 1, "standard output"},
        // The range of an archive.
        {{"--alarms", "-", "--fail-on", "red", "-o", dir / "o.csv"}, true, 3, "standard output"},
        {{"-o", "-", "--alarms", dir / "al.csv", "--fail-on", "red"}, true, 3, "standard output"},
        {{"-o", noDir, "--alarms", dir / "al.csv", "--fail-on", "red"}, false, 3, "o.csv could not be"},
        {{"-o", noDir, "--alarms", dir / "al.csv"}, false, 1, "o.csv could not be"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = limits;
        if (c.args.back() != kPass) args.insert(args.end(), archive.begin(), archive.end());
        args.insert(args.end(), c.args.begin(), c.args.end());
        fs::remove(dir / "al.csv");
        r = run(args, dir, {}, c.closedStdout);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.failure)) << r.err;
        EXPECT_TRUE(contains(r.err, summary)) << r.err;
        if (std::find(args.begin(), args.end(), dir / "al.csv") != args.end()) {
            EXPECT_EQ(test::readFile(dir / "al.csv"),
                      "time;record;field;value;level;limit\r\n"
                      "2026-06-09 10:18:29 UTC;31;battery_curr;225.00;red;224.00\r\n");
        }
    }
    // The live mode writes the alarm header before it connects: a reader gone
    // from standard output ends it there, with status 1 instead of a silent death.
    r = run({"--kiss-tcp", "127.0.0.1:1", "--limits", redAt224, "--alarms", "-", "-o", dir / "live.csv"}, dir,
            {}, true);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "standard output could not be written")) << r.err;
}

// Only a regular file is a configuration file. One found where conf.ini and
// limits.ini are looked for that is a FIFO or a folder is passed over with a
// word (a FIFO held the run for good, a folder failed every run); one named
// with --limits is an error. The same limits.ini as a file is read.
TEST(CliAlarms, ConfigurationFilesThatAreNoRegularFiles) {
    TempDir dir;
    const std::string conf = dir / "config/orlisk-decoder";
    fs::create_directories(conf);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        bool fifo;  // else a folder
        std::vector<std::string> limits;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"limits.ini", true, {}, 0, conf + "/limits.ini is a FIFO, not a regular file; skipped"},
        {"limits.ini", false, {}, 0, conf + "/limits.ini is a folder, not a regular file; skipped"},
        {"conf.ini", true, {}, 0, conf + "/conf.ini is a FIFO, not a regular file; skipped"},
        {"conf.ini", false, {}, 0, conf + "/conf.ini is a folder, not a regular file; skipped"},
        {"named", true, {"--limits", dir / "fifo"}, 1, dir / "fifo: is a FIFO, not a regular file"},
        {"named", false, {"--limits", conf}, 1, conf + ": is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fifo ? " FIFO" : " folder"));
        const std::string path = conf + "/" + c.name;
        if (c.limits.empty()) {
            if (c.fifo) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            } else {
                fs::create_directory(path);
            }
        }
        std::vector<std::string> args = c.limits;
        args.insert(args.end(), {"-o", dir / "o.csv", kPass});
        const CliRun r = run(args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, "orlisk-cli: " + c.message + "\n")) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(test::readFile(dir / "o.csv"),
                      test::readFile(kRoot + "/tests/golden/pass-2026-06-09_tlm.csv"));
        }
        fs::remove_all(dir / "o.csv");
        if (c.limits.empty()) fs::remove(path);
    }
    // The control: a limits.ini that is a file, in the same place, is read.
    test::writeFile(conf + "/limits.ini", "[battery_curr]\nred_high = 224\n");
    const CliRun r = run({"-o", dir / "o.csv", kPass}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "battery_curr: 1 red, 0 yellow")) << r.err;
}

// A SatNOGS time cell holds whatever the line's first 19 bytes were: a ';'
// or CR there must not split the alarm line into other columns, and no
// control byte of an input (the time, a file name) reaches a terminal raw.
TEST(CliAlarms, TimeCellsAndNamesFromTheInputCannotBreakLinesOrTheTerminal) {
    TempDir dir;
    // The sample's beacon of 10:21:10, whose mcu_temperature (26.77) is yellow.
    std::string line;
    for (const std::string& l : test::crlfLines(test::readFile(kRoot + "/samples/satnogs-2026-06-09.csv")))
        if (l.rfind("2026-06-09 10:21:10|", 0) == 0) line = l;
    ASSERT_FALSE(line.empty());
    const std::string time = "2026-06-09;10\r21\x1b[J";
    ASSERT_EQ(time.size(), 19u);
    const std::string input = dir / "pass\x1b[31m.csv";
    test::writeFile(input, time + line.substr(19) + "\n");
    test::writeFile(dir / "l.ini", "[mcu_temperature]\nyellow_high = 26.5\n");
    const CliRun r = run({"--limits", dir / "l.ini", "--alarms", "-", "-o", dir / "o.csv", input}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shown = "2026-06-09?10?21?[J UTC";
    EXPECT_EQ(r.out, "time;record;field;value;level;limit\r\n" + shown +
                         ";1;mcu_temperature;26.77;yellow;26.50\r\n");
    // The export writes the same time text.
    const auto csv = test::crlfLines(test::readFile(dir / "o.csv"));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[1].substr(0, shown.size() + 1), shown + ";");
    EXPECT_TRUE(contains(r.err, "mcu_temperature: 0 red, 1 yellow; first #1 (" + shown + ")")) << r.err;
    EXPECT_TRUE(contains(r.err, "pass\\x1B[31m.csv: 1 line read")) << r.err;
    for (const char c : r.err)
        EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            << "control byte " << int(c) << " in: " << r.err;
}

}  // namespace
}  // namespace orlisk
