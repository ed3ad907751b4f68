// orlisk-cli --archive: importing into the mission archive and exporting a
// time range of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "cli_options.h"

namespace orlisk::cli {

// The mode's options over options nobody reads: for choosing the mode.
OptionTable archiveOptionTable();

int runArchive(const std::vector<std::string>& args);

// Opens the archive, or says why it cannot and returns nullptr.
std::unique_ptr<MissionArchive> openArchive(const std::string& path, ArchiveAccess access);

// A TIME argument: 'YYYY-MM-DD HH:MM:SS' (or with a T), or a date alone: the
// start of the day, or with endOfDay its last millisecond.
std::optional<std::int64_t> parseTimeArgument(std::string text, bool endOfDay);

// --from and --to (TIME as above: --to takes a date to its end) as rows of
// a mode's option table.
std::vector<OptionRow> timeOptionRows(std::optional<std::int64_t>& from, std::optional<std::int64_t>& to);

// --archive FILE, which may be repeated with the same file only.
OptionRow archiveOptionRow(std::string& archive);

}  // namespace orlisk::cli
