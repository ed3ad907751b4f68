// orlisk-cli's options: each mode lists its options as rows of one table and
// one parser walks the arguments over it, so that every mode takes a value,
// "--" and an unknown option the same way and says so in the same words.
// The help texts stay written by hand: their layout is part of the interface.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/intake.h"

namespace orlisk::cli {

// What an option does with its value: nothing (an empty optional) to go on,
// or the exit status the run ends with (a usage error, or 0 after --help).
using OptionStatus = std::optional<int>;

struct OptionRow {
    using Take = std::function<OptionStatus(const std::string& name, const std::string& value)>;

    OptionRow(std::vector<std::string> names, std::string value, Take take)
        : names(std::move(names)), value(std::move(value)), take(std::move(take)) {}

    std::vector<std::string> names;  // e.g. "-o", "--output"
    // What the value is, for "NAME needs VALUE" when it is missing or empty;
    // empty: a switch without a value.
    std::string value;
    // Called with the name as given and the value (empty for a switch).
    Take take;
    // An empty argument is the value, for `take` to refuse in its own words.
    bool emptyValue = false;
    // Not empty: of the rows with the same text, one may be used once; a
    // second time is this usage error, before its value is looked at.
    std::string once;
};

struct OptionTable {
    std::vector<OptionRow> rows;
    // An argument that is no option ("-", "" and, when "--" ends the options,
    // whatever follows it). None: such arguments are unknown options.
    std::function<OptionStatus(const std::string& arg)> operand;
    bool doubleDashEndsOptions = true;
    // The usage error's text for an argument that no row and no operand takes.
    std::function<std::string(const std::string& arg)> unknown;
    // Looks without a word: an unknown option is passed over as a switch, and
    // an option whose value is missing is taken with an empty one and ends the
    // walk. For choosing the mode, which the mode's own table then parses.
    bool lenient = false;

    void add(std::vector<OptionRow> more);
};

// Walks the arguments (without the program name) over the table; the exit
// status when the run ends while parsing.
OptionStatus parseOptions(const std::vector<std::string>& args, const OptionTable& table);

// --help or -h anywhere before a "--": writes text to standard output and
// ends the run, whatever else the arguments hold.
OptionStatus helpWhereverItStands(const std::vector<std::string>& args, std::string_view text);

// The usage error "NAME needs WHAT, not 'VALUE'"; returns 2.
int badValue(const std::string& name, std::string_view what, const std::string& value);

// Rows that store their value, or set a switch.
OptionRow textOption(std::vector<std::string> names, std::string value, std::string& to);
OptionRow textOption(std::vector<std::string> names, std::string value, std::optional<std::string>& to);
OptionRow switchOption(std::vector<std::string> names, bool& to);
// A switch that writes text to standard output and ends the run (--help).
OptionRow printOption(std::vector<std::string> names, std::string text);

// --kiss and --satnogs: the reader for every file; the two exclude each other.
OptionRow kindOptionRow(std::optional<LoadKind>& kind);

// orlisk-cli --write-ksy FILE, a mode of its own: writes the SatNOGS decoder
// description (a Kaitai Struct file) made from the field table.
OptionTable writeKsyOptionTable();  // for choosing the mode
int runWriteKsy(const std::vector<std::string>& args);

// orlisk-cli --write-grafana FILE [--limits FILE]: writes the Grafana
// dashboard made from the field table and the limits.
OptionTable writeGrafanaOptionTable();  // for choosing the mode
int runWriteGrafana(const std::vector<std::string>& args);

// A whole decimal number from lo to hi, all of the text.
template <class Int>
std::optional<Int> parseInteger(std::string_view text, Int lo, Int hi) {
    Int n{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

}  // namespace orlisk::cli
