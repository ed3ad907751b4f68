#include "cli_options.h"

#include <algorithm>
#include <iostream>

#include "cli_common.h"
#include "intake/satnogs_ksy.h"

namespace orlisk::cli {

void OptionTable::add(std::vector<OptionRow> more) {
    for (OptionRow& r : more) rows.push_back(std::move(r));
}

OptionStatus parseOptions(const std::vector<std::string>& args, const OptionTable& table) {
    bool optionsEnded = false;
    std::vector<std::string_view> usedOnce;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && table.doubleDashEndsOptions && a == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            if (!table.operand) return usageError(table.unknown(a));
            if (const OptionStatus s = table.operand(a)) return s;
            continue;
        }
        std::size_t r = 0;
        while (r < table.rows.size() && std::find(table.rows[r].names.begin(), table.rows[r].names.end(),
                                                  a) == table.rows[r].names.end())
            ++r;
        if (r == table.rows.size()) {
            if (table.lenient) continue;
            return usageError(table.unknown(a));
        }
        const OptionRow& row = table.rows[r];
        if (!row.once.empty() && !table.lenient) {
            if (std::find(usedOnce.begin(), usedOnce.end(), row.once) != usedOnce.end())
                return usageError(row.once);
            usedOnce.push_back(row.once);
        }
        std::string value;
        if (!row.value.empty()) {
            if (table.lenient && i + 1 >= args.size()) return row.take(a, value);
            if (i + 1 >= args.size() || (args[i + 1].empty() && !row.emptyValue && !table.lenient))
                return usageError(a + " needs " + row.value);
            value = args[++i];
        }
        if (const OptionStatus s = row.take(a, value)) return s;
    }
    return std::nullopt;
}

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

OptionRow printOption(std::vector<std::string> names, std::string text) {
    return {std::move(names), {}, [text = std::move(text)](const std::string&, const std::string&) {
                std::cout << text;
                return OptionStatus{0};
            }};
}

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

OptionTable writeKsyTable(std::string& path) {
    OptionTable table;
    table.rows.push_back(textOption({"--write-ksy"}, "a file name", path));
    table.rows.back().once = "--write-ksy may be given once";
    table.unknown = [](const std::string& a) {
        return "--write-ksy takes no other option or file, not '" + a + "'";
    };
    return table;
}

}  // namespace

OptionTable writeKsyOptionTable() {
    static std::string scratch;
    return writeKsyTable(scratch);
}

int runWriteKsy(const std::vector<std::string>& args) {
    if (const OptionStatus s = helpWhereverItStands(args, kWriteKsyUsage)) return *s;
    std::string path;
    if (const OptionStatus s = parseOptions(args, writeKsyTable(path))) return *s;
    bool failed = false;
    writeOutput(path, satnogsKsy(), failed);
    return failed ? 1 : 0;
}

}  // namespace orlisk::cli
