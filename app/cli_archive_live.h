// Beacons of a live pass into the mission archive as they arrive: one
// transaction a minute, so that a killed program loses at most the last
// minute and the archive is never left half written.
#pragma once

#include <memory>
#include <string>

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
    // Commits what came since the last minute; false with a message on failure.
    bool finish(std::string& error);

    std::uint64_t added() const { return added_; }
    std::uint64_t repeated() const { return repeated_; }
    // The first failure, empty while all is well; nothing is stored after it.
    const std::string& error() const { return error_; }

private:
    LiveArchive() = default;
    bool commitMinute();

    std::unique_ptr<MissionArchive> archive_;
    std::string source_;
    QTimer minute_;
    std::uint64_t added_ = 0;
    std::uint64_t repeated_ = 0;
    std::string error_;
};

}  // namespace orlisk::cli
