// Beacons of a live pass into the mission archive: kept in memory and written
// in one short transaction a minute, so that other programs can import into or
// export from the archive during the pass, a killed program loses at most the
// last minute, and the archive is never left half written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include "archive/archive.h"

namespace orlisk::live {
class LivePipeline;
}

namespace orlisk::cli {

class LiveArchive : public QObject {
    Q_OBJECT

public:
    // Opens (or creates) the archive; nullptr and a message when it cannot.
    // source names the link in the archive ("tcp:HOST:PORT", "serial:DEVICE").
    static std::unique_ptr<LiveArchive> open(const std::string& path, const std::string& source,
                                             std::string& error);
    ~LiveArchive() override;

    // Every beacon frame of the pipeline goes into the archive from now on.
    void attach(live::LivePipeline& pipeline);
    // Writes what came since the last minute; false with a message on failure.
    bool finish(std::string& error);

    std::uint64_t added() const { return added_; }
    std::uint64_t repeated() const { return repeated_; }
    // The first failure, empty while all is well; nothing is stored after it.
    const std::string& error() const { return error_; }

    // Beyond this many frames in memory they are written at once rather than
    // at the minute: memory stays bounded however fast frames come.
    static constexpr std::size_t kMaxPending = 20000;

private:
    LiveArchive() = default;
    // lastTry: an archive another program holds is an error, not a reason to wait.
    bool writePending(bool lastTry);

    struct Pending {
        std::vector<std::uint8_t> ax25;
        std::string timeText;
    };
    std::unique_ptr<MissionArchive> archive_;
    std::string source_;
    QTimer minute_;
    std::vector<Pending> pending_;
    std::uint64_t added_ = 0;
    std::uint64_t repeated_ = 0;
    std::string error_;
};

}  // namespace orlisk::cli
