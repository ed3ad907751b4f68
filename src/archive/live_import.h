// Beacons of a live pass into the mission archive: kept in memory and written
// in one short transaction at a time (the caller writes once a minute), so
// that other programs can import into or export from the archive during the
// pass, a killed program loses at most what came since the last write, and
// the archive is never left half written. orlisk-cli's live mode and the
// window share it; the clock is theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "intake/intake.h"

namespace orlisk {

class LiveImport {
public:
    // Opens (or creates) the archive; nullptr and a message when it cannot.
    // source names the link in the archive ("tcp:HOST:PORT", "serial:DEVICE").
    static std::unique_ptr<LiveImport> open(const std::string& path, const std::string& source,
                                            std::string& error);
    ~LiveImport();
    LiveImport(const LiveImport&) = delete;
    LiveImport& operator=(const LiveImport&) = delete;

    // A beacon of the pass, to be written with the next write.
    void take(const BeaconEvent& event);
    // Writes what came since the last write. lastTry: an archive another
    // program holds is an error, not a reason to keep the frames for the
    // next write. False once anything failed.
    bool write(bool lastTry);
    // The last write; false with a message on failure.
    bool finish(std::string& error);

    std::uint64_t added() const { return added_; }
    std::uint64_t repeated() const { return repeated_; }
    // The first failure, empty while all is well; nothing is stored after it.
    const std::string& error() const { return error_; }

    // Beyond this many frames in memory they are written at once rather than
    // with the next write: memory stays bounded however fast frames come.
    static constexpr std::size_t kMaxPending = 20000;

private:
    LiveImport() = default;

    struct Pending {
        std::vector<std::uint8_t> ax25;
        std::string timeText;
    };
    std::unique_ptr<MissionArchive> archive_;
    std::string source_;
    std::vector<Pending> pending_;
    std::uint64_t added_ = 0;
    std::uint64_t repeated_ = 0;
    std::string error_;
};

}  // namespace orlisk
