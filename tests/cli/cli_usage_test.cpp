// What scripts see of orlisk-cli's command line: the help of every mode, the
// version, and the exit status, standard output and standard error of bad
// invocations, compared byte for byte with tests/golden/cli_usage.txt.
//
// An intended change of a message changes the golden file in the same commit:
// ORLISK_UPDATE_GOLDEN=1 makes this test write it instead of comparing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_cli.h"
#include "test_util.h"

namespace orlisk {
namespace {

// One run of orlisk-cli: its arguments and the environment entries it adds. Its header line is the
// key of its golden block, so no two invocations in the table may print the same header.
struct Invocation {
    std::vector<std::string> args;
    // These entries go after the test's fixed environment and appear in front of "orlisk-cli" in
    // the header, unquoted.
    std::vector<std::string> env = {};  // "NAME=value"
};

// Every mode's help and its own errors, unknown options and missing or bad
// values, and options of one mode given to another.
const std::vector<Invocation> kInvocations = {
    // The batch decoder.
    {{"--help"}},
    {{"-h", "--bogus"}},
    {{"--version"}},
    {{}},
    {{"--quiet"}},
    {{"--bogus", "a.kss"}},
    {{"-x"}},
    {{"-o"}},
    {{"--output", "", "a.kss"}},
    {{"--tlm"}},
    {{"--tlm", "", "a.kss"}},
    {{"--tlm", "0", "a.kss"}},
    {{"--tlm", "20001", "a.kss"}},
    {{"--tlm", "7x", "a.kss"}},
    {{"--kiss", "--satnogs", "a.kss"}},
    {{"--kiss", "--kiss", "--bogus"}},
    {{"--bogus", "--help"}},
    {{"a.kss", "--", "--bogus"}},
    {{"--limits"}},
    {{"--alarms", "", "a.kss"}},
    {{"--fail-on", "purple", "a.kss"}},
    {{"--fail-on"}},
    {{"--alarms", "x.csv", "a.kss"}},
    {{"--fail-on", "red", "a.kss"}},
    {{"--alarms", "x.csv", "-o", "x.csv", "a.kss"}},
    {{"--sids-url"}},
    {{"--norad"}},
    {{"--callsign", "", "a.kss"}},
    {{"--lat", "91", "a.kss"}},
    {{"--lon", "east", "a.kss"}},
    {{"--lat"}},
    {{"--sids-wait", "-1", "a.kss"}},
    {{"--sids-wait", "86401", "a.kss"}},
    {{"--sids", "a.kss"}},
    {{"--capture", "c.kss", "a.kss"}},
    {{"--for", "5", "a.kss"}},
    // The value of an option is never taken for the option that chooses a mode.
    {{"-o", "--archive", "pass.kss"}},
    {{"-o", "--kiss-tcp", "a.kss"}},
    {{"--archive", "a.db", "-o", "--fetch-satnogs"}},
    // The archive.
    {{"--archive", "a.db", "--help"}},
    {{"--help", "--archive", "a.db"}},
    {{"--archive"}},
    {{"--archive", ""}},
    {{"--archive", "a.db", "--archive", "b.db"}},
    {{"--archive", "a.db", "--bogus"}},
    {{"--archive", "a.db", "--tlm", "3", "a.kss"}},
    {{"--archive", "a.db", "--sids", "a.kss"}},
    {{"--archive", "a.db", "--from"}},
    {{"--archive", "a.db", "--from", "yesterday"}},
    {{"--archive", "a.db", "--to", "2026-02-30"}},
    {{"--archive", "a.db", "--from", "2026-06-10", "--to", "2026-06-09 23:59:59"}},
    {{"--archive", "a.db", "-o", "x.csv", "a.kss"}},
    {{"--archive", "a.db", "--limits", "l.ini", "a.kss"}},
    {{"--archive", "a.db", "--kiss"}},
    {{"--archive", "a.db", "--kiss", "--satnogs", "a.kss"}},
    {{"--archive", "a.db", "-o"}},
    {{"--archive", "a.db", "--fail-on", "blue"}},
    // The fetch from SatNOGS DB.
    {{"--fetch-satnogs", "--help"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--bogus", "--help"}},
    {{"--fetch-satnogs"}},
    {{"--fetch-satnogs", "--norad", "5"}},
    {{"--archive", "a.db", "--fetch-satnogs"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad", "0"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad", "abc"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--archive", "b.db"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--token"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--satnogs-db-url"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--every"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--every", "0"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--every", "10081"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--from", "2026-06-10", "--to", "2026-06-09"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--to", "noon"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad", "5"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad", "5", "a.kss"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad", "5", "--"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad", "5", "-"}},
    {{"--archive", "a.db", "--fetch-satnogs", "--norad", "5", "--sids"}},
    // The decoder description for SatNOGS.
    {{"--write-ksy", "--help"}},
    {{"--write-ksy", "a.ksy", "-h"}},
    {{"--write-ksy"}},
    {{"--write-ksy", ""}},
    {{"--write-ksy", "a.ksy", "b.kss"}},
    {{"--write-ksy", "a.ksy", "--quiet"}},
    {{"--write-ksy", "a.ksy", "--write-ksy", "b.ksy"}},
    {{"--archive", "a.db", "--write-ksy", "a.ksy"}},
    // The Grafana dashboard.
    {{"--write-grafana", "d.json", "--help"}},
    {{"--write-grafana"}},
    {{"--write-grafana", "d.json", "--limits"}},
    {{"--write-grafana", "d.json", "--alarms", "a.txt"}},
    {{"--write-grafana", "d.json", "b.kss"}},
    {{"--write-grafana", "d.json", "--write-grafana", "e.json"}},
    {{"--kiss-tcp", "h:1", "--write-grafana", "d.json"}},
    // The live mode.
    {{"--kiss-tcp", "127.0.0.1:1", "--help"}},
    {{"--kiss-serial", "/dev/ttyS0", "-h"}},
    {{"--kiss-tcp"}},
    {{"--kiss-tcp", ""}},
    {{"--kiss-serial"}},
    {{"--kiss-tcp", "--help"}},
    {{"--kiss-tcp", "localhost"}},
    {{"--kiss-tcp", "127.0.0.1:99999"}},
    {{"--kiss-serial", "/dev/ttyS0:fast"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--kiss-serial", "/dev/ttyS0"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--kiss-tcp"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--bogus"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--"}},
    {{"--kiss-tcp", "127.0.0.1:1", "a.kss"}},
    {{"--kiss-tcp", "127.0.0.1:1", "-"}},
    {{"--kiss-tcp", "127.0.0.1:1", ""}},
    {{"--kiss-tcp", "127.0.0.1:1", "--kiss"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--satnogs"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--tlm", "3"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--dump"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--fetch-satnogs"}},
    {{"--kiss-tcp", "127.0.0.1:1", "-o"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--capture"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--archive"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--for"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--for", "0"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--for", "nan"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--for", "31536001"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--capture", "x.kss", "-o", "x.kss"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--archive", "x.db", "--capture", "x.db"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--alarms", "-"}},
    {{"--kiss-tcp", "127.0.0.1:1", "-o", "x.csv", "--alarms", "x.csv"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--fail-on", "green"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--sids-wait", "soon"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--lat", "north"}},
    {{"--kiss-tcp", "127.0.0.1:1", "--quiet", "--fail-on", "red"}},
    {{"--kiss-tcp", "127.0.0.1:1"}, {"ORLISK_TEST_RECONNECT_MS=0"}},
    {{"--kiss-tcp", "127.0.0.1:1"}, {"ORLISK_TEST_RECONNECT_MS=5ms"}},
    {{"--", "--kiss-tcp", "127.0.0.1:1", "--bogus"}},
};

// Wraps an argument in single quotes if it is empty or holds a space, quote, double quote,
// backslash or dollar. Otherwise it is returned as it is. For example, "" becomes '' so an empty
// value still shows in the header, and "2026-06-09 23:59:59" becomes '2026-06-09 23:59:59'.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" '\"\\$") == std::string::npos) return arg;
    std::string q = "'";
    q += arg;
    q += '\'';
    return q;
}

std::string header(const Invocation& inv) {
    std::string h = "$";
    for (const std::string& e : inv.env) {
        h += ' ';
        h += e;
    }
    h += " orlisk-cli";
    for (const std::string& a : inv.args) {
        h += ' ';
        h += quoted(a);
    }
    return h;
}

// One output stream as golden lines: each line behind a '|', and a last line
// without its newline marked as such.
void appendStream(std::string& text, const char* name, std::string out) {
    // An empty stream writes nothing, not even its name, so a block without "stdout:" means
    // nothing went to standard output.
    if (out.empty()) return;
    text += name;
    text += ":\n";
    // The final newline is dropped so that the split below yields no empty last line. "a\nb\n"
    // gives "|a" and "|b"; "a\nb" gives the same lines plus the marker; a lone "\n" gives the
    // single line "|".
    const bool newlineAtEnd = out.back() == '\n';
    if (newlineAtEnd) out.pop_back();
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = out.find('\n', start);
        text += '|';
        // When no newline is left, npos takes the rest of the string as the last line.
        text.append(out, start, nl == std::string::npos ? std::string::npos : nl - start);
        text += '\n';
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    if (!newlineAtEnd) text += "(no newline at the end)\n";
}

// The version changes with every release; the golden file says @VERSION@.
std::string withoutVersion(std::string text) {
    // The version text is the one the build defines, so a release needs no change to the golden
    // file.
    const std::string version = ORLISK_VERSION;
    for (std::size_t at = 0; (at = text.find(version, at)) != std::string::npos;) {
        text.replace(at, version.size(), "@VERSION@");
        // Moves past the 9 characters of "@VERSION@" just inserted, so the search goes on after
        // the replacement and not inside it.
        at += 9;
    }
    return text;
}

// Runs one invocation in workDir and renders its block. The block has an "exit N" line, with "
// (timed out)" added when runCli reports a timeout, then the stdout and stderr sections, with
// every occurrence of the version masked.
std::string transcript(const Invocation& inv, const std::string& workDir,
                       const std::vector<std::string>& env) {
    test::CliRunOptions opt;
    opt.workDir = workDir;
    opt.env = env;
    // The invocation's own entries go after the fixed ones from the test body.
    opt.env.insert(opt.env.end(), inv.env.begin(), inv.env.end());
    const test::CliRun r = test::runCli(inv.args, opt);
    std::string text = "exit " + std::to_string(r.status) + (r.timedOut ? " (timed out)" : "") + "\n";
    appendStream(text, "stdout", r.out);
    appendStream(text, "stderr", r.err);
    return withoutVersion(text);
}

// The golden file: blocks that start with a "$ ..." line, separated by an
// empty line.
std::map<std::string, std::string> goldenBlocks(const std::string& text) {
    // Maps each header line to the text of the lines after it, each with its newline added back.
    // Empty lines are skipped: the separator between blocks is dropped, and a transcript line is
    // never empty (stream lines start with '|'). Each value therefore reads the same as the
    // transcript that wrote it. Lines before the first header are ignored.
    std::map<std::string, std::string> blocks;
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        // With no trailing newline, npos makes substr take the rest of the text.
        const std::string line = text.substr(start, nl == std::string::npos ? nl : nl - start);
        start = nl == std::string::npos ? text.size() : nl + 1;
        // rfind at position 0 checks only whether the line starts with "$ ".
        if (line.rfind("$ ", 0) == 0) {
            current = line;
            // operator[] creates the entry, so a header with no lines under it still counts as
            // present in the golden file.
            blocks[current];
        } else if (!line.empty() && !current.empty()) {
            blocks[current] += line + "\n";
        }
    }
    return blocks;
}

TEST(CliUsage, HelpVersionAndUsageErrorsAreAsScriptsKnowThem) {
    // No setting of this machine or this user may change what is said.
    for (const char* name :
         {"ORLISK_SATNOGS_TOKEN", "ORLISK_TEST_RECONNECT_MS", "ORLISK_TEST_FETCH_WAIT_DIVISOR"})
        ::unsetenv(name);
    // Only "work" is created. HOME and the XDG directories point to paths under the temporary
    // directory that do not exist, so no real user configuration, data or cache can be read.
    test::TempDir dir;
    std::filesystem::create_directories(dir / "work");
    const std::vector<std::string> env = {"HOME=" + (dir / "home"), "XDG_CONFIG_HOME=" + (dir / "config"),
                                          "XDG_DATA_HOME=" + (dir / "data"),
                                          "XDG_CACHE_HOME=" + (dir / "cache")};
    // The golden file lives in the source tree, so an update run rewrites the file that is checked
    // in.
    const std::string goldenPath = std::string(ORLISK_SOURCE_DIR) + "/tests/golden/cli_usage.txt";

    std::string all;
    std::map<std::string, std::string> now;
    for (const Invocation& inv : kInvocations) {
        const std::string h = header(inv);
        // A repeated header would overwrite the map entry and write the block twice, so the test
        // stops here.
        ASSERT_EQ(now.count(h), 0u) << "twice in the table: " << h;
        now[h] = transcript(inv, dir / "work", env);
        // Blocks are laid out in table order: the header, the transcript, then one empty line.
        // This is the layout goldenBlocks reads back.
        all += h + "\n" + now[h] + "\n";
    }
    // Only a value starting with '1' updates. The test then writes the file and is skipped, so an
    // update run compares nothing.
    if (const char* update = std::getenv("ORLISK_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
        // Binary mode writes newlines byte for byte.
        std::ofstream(goldenPath, std::ios::binary) << all;
        GTEST_SKIP() << goldenPath << " written";
    }
    const std::map<std::string, std::string> golden = goldenBlocks(test::readFile(goldenPath));
    // Each block of this run must exist in the golden file and match it exactly. The loop after
    // this one catches golden blocks whose invocation has left the table.
    for (const auto& [h, text] : now) {
        const auto it = golden.find(h);
        if (it == golden.end()) {
            ADD_FAILURE() << "not in the golden file: " << h << "\n" << text;
            continue;
        }
        EXPECT_EQ(text, it->second) << h;
    }
    for (const auto& [h, text] : golden)
        EXPECT_EQ(now.count(h), 1u) << "in the golden file, not in the table: " << h;
    // Not one of the invocations may leave a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "work"));
}

}  // namespace
}  // namespace orlisk
