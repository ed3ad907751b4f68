/*
 * Implements the table-driven option parser that each orlisk-cli mode uses, the helpers that build
 * its common rows, and the two modes that write one generated file. A mode builds an OptionTable
 * whose rows bind option names to callbacks, and these callbacks write into variables the caller
 * owns. parseOptions walks the arguments, calls each row's take, and stops at the first status
 * that holds an exit code. The public *OptionTable functions bind to static scratch variables, so
 * chooseMode can walk a mode's options without running it.
 */
#include "cli_options.h"

#include <algorithm>
#include <iostream>

#include "cli_alarms.h"
#include "cli_common.h"
#include "export/grafana_dashboard.h"
#include "intake/satnogs_ksy.h"

namespace orlisk::cli {

void OptionTable::add(std::vector<OptionRow> more) {
    for (OptionRow& r : more) rows.push_back(std::move(r));
}

// The table steers the walk. A lenient table skips unknown options, ignores once, and accepts
// empty values. With args {"-o", "--archive"}, "-o" takes "--archive" as its value, so "--archive"
// is never looked up as an option.
OptionStatus parseOptions(const std::vector<std::string>& args, const OptionTable& table) {
    bool optionsEnded = false;
    std::vector<std::string_view> usedOnce;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only a table that allows it treats "--" as the end of options. Otherwise "--" goes to
        // the row search like any option and, found in no row, is reported as unknown.
        if (!optionsEnded && table.doubleDashEndsOptions && a == "--") {
            optionsEnded = true;
            continue;
        }
        // An empty argument and a lone "-" are operands, not options. A table without an operand
        // callback reports them through its unknown message.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            if (!table.operand) return usageError(table.unknown(a));
            if (const OptionStatus s = table.operand(a)) return s;
            continue;
        }
        std::size_t r = 0;
        // A linear search where the first row that lists the name wins, so a later row with the
        // same name is never reached.
        while (r < table.rows.size() && std::find(table.rows[r].names.begin(), table.rows[r].names.end(),
                                                  a) == table.rows[r].names.end())
            ++r;
        if (r == table.rows.size()) {
            if (table.lenient) continue;
            return usageError(table.unknown(a));
        }
        const OptionRow& row = table.rows[r];
        // The once text is both the error message and the key, so rows that share one text exclude
        // each other. For example, --kiss-tcp after --kiss-serial returns that text as a usage
        // error.
        if (!row.once.empty() && !table.lenient) {
            if (std::find(usedOnce.begin(), usedOnce.end(), row.once) != usedOnce.end())
                return usageError(row.once);
            usedOnce.push_back(row.once);
        }
        std::string value;
        if (!row.value.empty()) {
            // In a lenient walk, a valued option given last still reaches its callback with an
            // empty value, so a trailing option still counts for choosing the mode.
            if (table.lenient && i + 1 >= args.size()) return row.take(a, value);
            // An empty next argument is refused as a value unless the row sets emptyValue.
            if (i + 1 >= args.size() || (args[i + 1].empty() && !row.emptyValue && !table.lenient))
                return usageError(a + " needs " + row.value);
            // Advancing i consumes the value, so it is never examined as an option itself.
            value = args[++i];
        }
        if (const OptionStatus s = row.take(a, value)) return s;
    }
    return std::nullopt;
}

// Runs before parsing, so --help or -h prints the text and exits 0 even beside arguments that
// would be usage errors.
OptionStatus helpWhereverItStands(const std::vector<std::string>& args, std::string_view text) {
    if (!hasOption(args, "--help") && !hasOption(args, "-h")) return std::nullopt;
    std::cout << text;
    return 0;
}

int badValue(const std::string& name, std::string_view what, const std::string& value) {
    std::string message = name;
    message += " needs ";
    message += what;
    message += ", not '";
    message += value;
    message += "'";
    return usageError(message);
}

OptionRow textOption(std::vector<std::string> names, std::string value, std::string& to) {
    return {std::move(names), std::move(value), [&to](const std::string&, const std::string& v) {
                to = v;
                return OptionStatus{};
            }};
}

OptionRow textOption(std::vector<std::string> names, std::string value, std::optional<std::string>& to) {
    return {std::move(names), std::move(value), [&to](const std::string&, const std::string& v) {
                to = v;
                return OptionStatus{};
            }};
}

OptionRow switchOption(std::vector<std::string> names, bool& to) {
    return {std::move(names), {}, [&to](const std::string&, const std::string&) {
                to = true;
                return OptionStatus{};
            }};
}

// The status 0 stops parseOptions right after printing, and the caller returns it as the exit
// status.
OptionRow printOption(std::vector<std::string> names, std::string text) {
    return {std::move(names), {}, [text = std::move(text)](const std::string&, const std::string&) {
                std::cout << text;
                return OptionStatus{0};
            }};
}

// Repeating the same kind is accepted. Only a mix of --kiss and --satnogs is refused.
OptionRow kindOptionRow(std::optional<LoadKind>& kind) {
    return {
        {"--kiss", "--satnogs"}, {}, [&kind](const std::string& name, const std::string&) -> OptionStatus {
            const LoadKind k = name == "--kiss" ? LoadKind::KissLog : LoadKind::SatnogsCsv;
            if (kind && *kind != k) return usageError("--kiss and --satnogs exclude each other");
            kind = k;
            return std::nullopt;
        }};
}

namespace {

constexpr const char* kWriteKsyUsage =
    "Usage: orlisk-cli --write-ksy FILE\n"
    "\n"
    "Writes the Orlisk beacon's decoder description for SatNOGS (a Kaitai Struct\n"
    "file, orlisk.ksy, for satnogs-decoders) to FILE ('-' for standard output).\n"
    "It is made from the decoder's own field table: every field is a value named\n"
    "by its stable key, in the units of the CSV export, and a frame that is no\n"
    "Orlisk beacon fails to parse.\n"
    "\n"
    "  --write-ksy FILE  write the description to FILE\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 success, 1 the file could not be written, 2 usage error.\n";

constexpr const char* kWriteGrafanaUsage =
    "Usage: orlisk-cli --write-grafana FILE [--limits FILE]\n"
    "\n"
    "Writes a Grafana dashboard of the Orlisk beacons (JSON, for Grafana's Import\n"
    "dashboard) to FILE ('-' for standard output). Its panels query the InfluxDB\n"
    "database that orlisk-cli --influx writes to (InfluxQL) and are made from the\n"
    "decoder's field table: the battery voltage and the currents, temperatures,\n"
    "attitude and angular rates, the status flags, and the newest beacon's time\n"
    "and station. The limits are the panels' thresholds and the flags' colours.\n"
    "\n"
    "  --write-grafana FILE  write the dashboard to FILE\n"
    "  --limits FILE         the limits to show (default: limits.ini beside the\n"
    "                        program's conf.ini, else\n"
    "                        $XDG_CONFIG_HOME/orlisk-decoder/limits.ini, when\n"
    "                        there is one)\n"
    "  --help                show this text\n"
    "\n"
    "Exit status: 0 success, 1 the file could not be written or the limits file\n"
    "could not be read, 2 usage error.\n";

// A mode that writes one generated file: its option, and what else it takes.
OptionTable writeFileTable(const std::string& option, std::string& path, std::vector<OptionRow> more,
                           const std::string& takes) {
    OptionTable table;
    table.rows.push_back(textOption({option}, "a file name", path));
    // The row's once text makes a second use of the option a usage error with this message.
    table.rows.back().once = option + " may be given once";
    table.add(std::move(more));
    // Operands also reach this message, because no operand callback is set. For example:
    // "--write-ksy takes no other option or file, not 'x'".
    table.unknown = [option, takes](const std::string& a) {
        return option + " takes " + takes + ", not '" + a + "'";
    };
    return table;
}

OptionTable writeKsyTable(std::string& path) {
    return writeFileTable("--write-ksy", path, {}, "no other option or file");
}

OptionTable writeGrafanaTable(std::string& path, std::string& limits) {
    return writeFileTable("--write-grafana", path, {textOption({"--limits"}, "a file name", limits)},
                          "no other option or file than --limits");
}

}  // namespace

OptionTable writeKsyOptionTable() {
    // Static, so the reference the row binds stays valid after this returns. Values parsed through
    // this table are never read.
    static std::string scratch;
    return writeKsyTable(scratch);
}

int runWriteKsy(const std::vector<std::string>& args) {
    if (const OptionStatus s = helpWhereverItStands(args, kWriteKsyUsage)) return *s;
    std::string path;
    if (const OptionStatus s = parseOptions(args, writeKsyTable(path))) return *s;
    bool failed = false;
    // writeOutput reports an unwritable path by setting failed, which becomes exit status 1.
    writeOutput(path, satnogsKsy(), failed);
    return failed ? 1 : 0;
}

OptionTable writeGrafanaOptionTable() {
    static std::string scratch, limits;
    return writeGrafanaTable(scratch, limits);
}

int runWriteGrafana(const std::vector<std::string>& args) {
    if (const OptionStatus s = helpWhereverItStands(args, kWriteGrafanaUsage)) return *s;
    std::string path;
    AlarmOptions alarms;
    if (const OptionStatus s = parseOptions(args, writeGrafanaTable(path, alarms.limits))) return *s;
    CliAlarms limits(alarms);
    // A status from preparing the limits ends the run before any dashboard is written.
    if (const std::optional<int> s = limits.prepare(false)) return *s;
    bool failed = false;
    writeOutput(path, grafanaDashboard(limits.limits()), failed);
    return failed ? 1 : 0;
}

}  // namespace orlisk::cli
