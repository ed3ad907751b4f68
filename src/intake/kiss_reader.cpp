// KISS log reader. Streams the file in blocks through the deframer: memory use
// does not depend on the size of the file, and a frame is kept up to 1 MiB.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "decode/decoder.h"
#include "export/exports.h"
#include "intake/beacon_intake.h"
#include "intake/file_input.h"
#include "intake/intake.h"
#include "intake/kiss_deframer.h"
#include "intake/kiss_frame_kind.h"
#include "intake/read_finish.h"

namespace orlisk {

namespace {

// The source address follows the command byte and the seven-byte destination, so it starts at
// index 8; its six bytes end at index 13, hence the 14-byte minimum.
bool sentByOrlisk(std::span<const std::uint8_t> kissFrame) {
    return kissFrame.size() >= 14 &&
           std::equal(kOrliskSourceCall.begin(), kOrliskSourceCall.end(), kissFrame.begin() + 8);
}

// What happens to each frame the deframer delivers.
class KissIntake {
public:
    KissIntake(AppState& state, ReadResult& result, const BeaconObserver* observer)
        : state_(state), result_(result), beacons_(state, observer) {}

    // Every delivered frame counts in frames. fromOrlisk goes by source address alone, before
    // classifying, so it also counts that sender's time-stamp or traffic frames.
    void operator()(const KissFrame& frame) {
        ++result_.frames;
        const auto b = frame.bytes;
        if (sentByOrlisk(b)) ++result_.fromOrlisk;
        KissFrameClass c = classifyKissFrame(b, frame.length);
        switch (c.kind) {
            case KissFrameKind::Beacon:
                // The command byte is dropped: the beacon is taken from the AX.25 bytes alone,
                // which stop at the deframer's kept size.
                takeBeacon(b.subspan(1));
                break;
            case KissFrameKind::OtherStation:
                ++result_.otherStations;
                break;
            case KissFrameKind::TimeStamp:
                // The time lives in the state, not in this intake, so it also stamps beacons in
                // later files of the same run.
                state_.load.timestampText = std::move(c.time);
                ++result_.timeStamps;
                break;
            case KissFrameKind::Traffic:
            case KissFrameKind::TncControl:
                break;
        }
    }

private:
    void takeBeacon(std::span<const std::uint8_t> ax25) {
        // A zero result means the store was full; that frame counts as skipped, not as a beacon.
        if (beacons_.take(ax25, state_.load.timestampText) > 0)
            ++result_.beacons;
        else
            ++result_.skipped;
    }

    AppState& state_;
    ReadResult& result_;
    BeaconIntake beacons_;
};

}  // namespace

void readKissBytes(AppState& state, std::string_view bytes, ReadResult& result,
                   const BeaconObserver* observer) {
    // An export of this program is recognized by its start and is never deframed; its bytes still
    // count as read.
    if (startsAsCsvExport(bytes)) {
        result.ownExport = true;
        result.bytes += bytes.size();
        return;
    }
    KissDeframer deframer;
    KissIntake intake(state, result, observer);
    deframer.push(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), intake);
    // A frame still open at the end, with no closing FEND, is closed and counted here.
    deframer.finish(intake);
    result.bytes += bytes.size();
    // Or'ed in because one result may gather over several calls.
    result.sawFend = result.sawFend || bytes.find('\xC0') != std::string_view::npos;
}

ReadResult readKissLog(AppState& state, const std::string& path, IntakeHooks& hooks,
                       const BeaconObserver* observer) {
    ReadResult result;
    ReadScope scope(hooks);
    // On failure openInputFile fills result.error and opened stays false, so noBeaconReason gives
    // nothing for this file.
    const int fd = openInputFile(path, result.error);
    if (fd < 0) return result;
    result.opened = true;
    {
        KissDeframer deframer;
        KissIntake intake(state, result, observer);
        // Blocks of 1 MiB: the deframer carries partial frames and split escape pairs across block
        // boundaries.
        constexpr std::size_t kBlock = std::size_t{1} << 20;
        std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kBlock]);
        for (;;) {
            const ssize_t n = ::read(fd, buf.get(), kBlock);
            if (n == 0) break;
            if (n < 0) {
                // A read interrupted by a signal is retried; any other error ends the loop but
                // keeps the frames already taken.
                if (errno == EINTR) continue;
                result.error = path + " could not be read: " + std::strerror(errno);
                break;
            }
            const std::span<const std::uint8_t> chunk(buf.get(), static_cast<std::size_t>(n));
            // Only the first block is tested (nothing read yet), since the export is recognized by
            // how the file starts.
            if (result.bytes == 0 && startsAsCsvExport(std::string_view(
                                         reinterpret_cast<const char*>(chunk.data()), chunk.size()))) {
                // A CSV export of this program given as input: not read as a log.
                result.ownExport = true;
                result.bytes += chunk.size();
                break;
            }
            result.bytes += chunk.size();
            // Once a FEND has been seen, later blocks are not scanned for one.
            if (!result.sawFend) result.sawFend = std::memchr(chunk.data(), 0xC0, chunk.size()) != nullptr;
            deframer.push(chunk, intake);
        }
        // Runs after a read error too, so the frame open when it struck is still counted.
        deframer.finish(intake);
    }
    ::close(fd);
    finishRead(state, result);
    return result;
}

// The ID list is rebuilt only when this file appended a record.
void finishRead(AppState& state, const ReadResult& result) {
    if (result.beacons > 0) refreshIdList(state);
}

// Checks run from broad to narrow and the first that applies wins: a KISS file with FENDs and
// frames but none from QY07GS gets "no frame from QY07GS". Skipped beacons count as found, so a
// full store gives no reason.
std::string noBeaconReason(const ReadResult& r, LoadKind kind) {
    if (!r.opened || r.beacons > 0 || r.skipped > 0) return {};
    if (r.ownExport) return "a CSV export of this program, not a recording: skipped";
    if (r.bytes == 0) return "the file is empty";
    if (kind == LoadKind::SatnogsCsv) return "no line starts with the Orlisk beacon header";
    if (!r.sawFend) return "no KISS frame (no 0xC0 byte)";
    if (r.frames == 0) return "no KISS frame (only empty frames)";
    if (r.fromOrlisk == 0) return "no frame from QY07GS";
    return "no beacon among the frames from QY07GS";
}

}  // namespace orlisk
