// One load run: the files of one load read in load order into an emptied
// store, with a summary per file, the record limit and the decode dump. The
// window and orlisk-cli both run loads through here, so that the same files
// give the same records (and the same CSV export) in both.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "intake/intake.h"
#include "model/state.h"

namespace orlisk {

// What one file of a run gave.
struct FileSummary {
    std::string path;
    LoadKind kind = LoadKind::KissLog;
    ReadResult read;
    // Why the file gave no beacon, in words a user can act on; empty when it gave one.
    std::string noBeaconReason;
    // Set when the file gave no beacon and looks like the other kind of
    // input: the reason then says so, and the caller can name its way in.
    std::optional<LoadKind> looksLike;
    // Beacon frames whose bytes came earlier in the run (another station, an
    // overlapping file); with mergeRepeatedFrames they made no record.
    std::uint64_t repeatedFrames = 0;
    // Why the decode dump after this file could not be written; empty when it was.
    std::string dumpError;
};

struct LoadRunOptions {
    // The reader for every file; without one a file ending in .csv (any case)
    // is a SatNOGS export and anything else a KISS log.
    std::optional<LoadKind> kind;
    // Where the decode dump of the last decoded frame goes after each file
    // that decoded one; empty: no dump.
    std::string dumpPath;
    // Sorts the files into load order and reads a file named twice (the same
    // file by its real path) once. Off: the files are read as given.
    bool sortAndMerge = true;
    // Called for every beacon frame, also those that find the store full.
    BeaconObserver observer;
    // Off: the store only counts the records (and holds the last one); the
    // observer takes each record as it comes. Memory then stays flat however
    // many records a run has.
    bool keepRecords = true;
    // Wait pointer and event pump of the window; none for the CLI.
    IntakeHooks* hooks = nullptr;
    // Asked before each file; true ends the run there (between two files,
    // never inside one).
    std::function<bool()> stopRequested;
    // Called just before a file is read; false ends the run there.
    std::function<bool(const std::string& path, LoadKind kind)> beforeFile;
    // Called after each file; false ends the run there.
    std::function<bool(const FileSummary& summary)> afterFile;
    // Keeps one record of a frame heard more than once in the run, at the
    // place of its first reception, with the earliest reception time any of
    // them had; repeats are counted either way. The observer sees every
    // reception.
    bool mergeRepeatedFrames = false;
};

struct LoadRunResult {
    std::vector<FileSummary> files;  // the files read, in the order read
    bool stopped = false;            // ended early by stopRequested, beforeFile or afterFile
    // The path of the last file that could be read: the one outputs are named after.
    std::string lastRead;
    std::uint64_t skippedBeacons = 0;  // beacons that found the store full
    std::uint64_t repeatedFrames = 0;  // the files' repeatedFrames added up
};

// The files in load order with every file named twice (the same real path,
// or the same text where the path cannot be resolved) left out after its first.
std::vector<std::string> loadOrder(std::vector<std::string> paths);

// Empties the store, forgets the time stamp and the last decoded frame of any
// earlier load, and reads the files one after the other. Records accumulate
// over the files; a time stamp carries over from one file to the next.
LoadRunResult runLoad(AppState& state, const std::vector<std::string>& paths, const LoadRunOptions& options);

// Writes the decode dump of the last decoded frame to path (whole, through
// the durable writer). Empty on success, else why not.
std::string writeDecodeDump(const LastDecode& last, const std::string& path);

// Whether a file is one of this program's own CSV exports (its first line
// begins as startsAsCsvExport tells), which a run skips. False when it cannot be read.
bool isOwnExport(const std::string& path);

// The kind of reader a file gets under these options.
LoadKind loadKindFor(const std::string& path, const LoadRunOptions& options);

}  // namespace orlisk
