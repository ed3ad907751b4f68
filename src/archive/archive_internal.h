// What the files of the mission archive share and nobody else needs: the
// prepared statements, the column lists built from the field table, the
// summary period's arithmetic, and every message the archive gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "archive/sqlite_handle.h"

namespace orlisk {

// The messages of the archive, in one place. The SQLite ones follow the
// file's name and are followed by what SQLite said; the others follow the
// file's name as they stand.
namespace archive_text {
// What failed, for MissionArchive::sqliteError.
constexpr char kCannotRead[] = "cannot be read";
constexpr char kCannotOpen[] = "cannot be opened";
constexpr char kFrameNotStored[] = "a frame could not be stored";
constexpr char kSummaryNotStored[] = "the chart summary could not be stored";
constexpr char kSourceNotRecorded[] = "the source could not be recorded";
constexpr char kImportNotSaved[] = "the import could not be saved";
// Why a file cannot be used as asked.
constexpr char kDoesNotExist[] = " does not exist";
constexpr char kNotRegular[] = " is not a regular file";
constexpr char kEmpty[] = " is empty: it holds no archive";
constexpr char kNotSqlite[] = " is not an Orlisk archive: it is not an SQLite database";
constexpr char kForeign[] = " is not an Orlisk archive: it is an SQLite database of another program";
constexpr char kTruncated[] = " is damaged: the file is shorter than its header says (truncated)";
constexpr char kReadOnly[] = " is read-only: nothing can be imported into it";
constexpr char kNothingImported[] = ": nothing can be imported into it";
constexpr char kReadingOnly[] = " is open for reading only";
constexpr char kNoImport[] = ": no import is open";
constexpr char kDamaged[] = " is damaged or not an Orlisk archive: ";
constexpr char kUnreadable[] = " cannot be read: ";
constexpr char kNotUsable[] = " is not a usable Orlisk archive: ";
}  // namespace archive_text

struct MissionArchive::Statements {
    sql::Statement findFrame, insertFrame, setTime, bumpReceptions, findFrameSource, putFrameSource;
    sql::Statement findSource, insertSource;
    sql::Statement mergePeriod, clearPeriod, recountPeriod;
};

// Column list of the decoded values, from the compiled-in field table only.
// Each column name is namePrefix plus a field key, quoted.
std::string valueColumns(std::string_view prefix, std::string_view suffix, std::string_view namePrefix = {});
std::string quoteName(std::string_view key);
// Count, minima and maxima of the frames of one period, as the periods table holds them.
std::string periodAggregates();

// The summary period a time falls in: periods start at multiples of the
// period since 1970, also before it. The SQL text says the same with
// periodSqlOf, both from the one constant.
inline std::int64_t periodOf(std::int64_t ms) {
    constexpr std::int64_t p = MissionArchive::kSummaryPeriodMs;
    return ms / p - (ms % p < 0 ? 1 : 0);
}
std::string periodSqlOf(std::string_view column);

// The part of a time text an archive keeps and parses: "YYYY-MM-DD HH:MM:SS".
inline std::string_view first19(std::string_view t) {
    return t.substr(0, t.size() < 19 ? t.size() : 19);
}

}  // namespace orlisk
