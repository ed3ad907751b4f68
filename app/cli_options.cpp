#include "cli_options.h"

#include <algorithm>
#include <iostream>

#include "cli_common.h"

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

}  // namespace orlisk::cli
