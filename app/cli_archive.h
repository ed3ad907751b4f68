// orlisk-cli --archive: importing into the mission archive and exporting a
// time range of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlisk::cli {

// True when the arguments ask for the archive mode (an --archive option).
bool wantsArchive(const std::vector<std::string>& args);

int runArchive(const std::vector<std::string>& args);

// A TIME argument: 'YYYY-MM-DD HH:MM:SS' (or with a T), or a date alone: the
// start of the day, or with endOfDay its last millisecond.
std::optional<std::int64_t> parseTimeArgument(std::string text, bool endOfDay);

// A --from or --to option with its value (none when missing) into from or
// to; false with the usage error's text when the value is no TIME.
bool takeTimeOption(const std::string& option, const std::optional<std::string>& value,
                    std::optional<std::int64_t>& from, std::optional<std::int64_t>& to, std::string& error);

}  // namespace orlisk::cli
