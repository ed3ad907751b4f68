// orlisk-cli's sharing with a SiDS server (SatNOGS DB by default): the
// options, the settings from conf.ini, and a run that submits each beacon and
// waits, bounded, for the answers before the program ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "share/sids_form.h"

namespace orlisk {
class SidsForwarder;
}
class QCoreApplication;

namespace orlisk::cli {

// The lines of the usage text that describe the sharing options.
extern const char* const kShareUsage;

struct ShareOptions {
    std::optional<bool> enabled;  // --sids / --no-sids
    std::optional<std::string> url, noradId, callsign;
    std::optional<double> latitude, longitude;
    int waitSeconds = 60;   // --sids-wait
    bool anyGiven = false;  // a sharing option other than --norad
    bool noradGiven = false;
    // --norad names the satellite for a dashboard feed too: no word when it
    // is given without --sids.
    bool noradForFeeds = false;
};

// The sharing options as rows of a mode's option table.
std::vector<OptionRow> shareOptionRows(ShareOptions& opt);

class CliShare {
public:
    explicit CliShare(ShareOptions options);
    ~CliShare();
    CliShare(const CliShare&) = delete;
    CliShare& operator=(const CliShare&) = delete;

    // Settles the settings (conf.ini, then the options) and, when sharing is
    // on, opens the queue and sends what earlier runs left in it. Returns an
    // exit status when the run must end here: 2 when sharing is on and a
    // setting is missing or wrong. A queue that cannot be opened is said at
    // once and the run goes on without sharing; finish() then fails.
    std::optional<int> prepare();
    bool active() const { return active_; }

    // A beacon of a recording, with the time text the recording gave it.
    void submitRecorded(std::span<const std::uint8_t> ax25, std::string_view timeText);
    // A beacon as it arrived from a TNC (the Qt event loop runs meanwhile).
    void submitLive(std::span<const std::uint8_t> ax25, std::int64_t receivedMs);

    // Waits for the answers while frames are being accepted; retries after a
    // failure only within --sids-wait seconds. Then says how many frames were
    // sent, queued and refused.
    // True when nothing was refused and nothing is left queued.
    // `stopRequested` (a signal) ends the wait at once; what is still
    // unanswered stays queued.
    bool finish(bool quiet, const std::function<bool()>& stopRequested = {});

private:
    void submit(std::span<const std::uint8_t> ax25, std::int64_t ms);

    ShareOptions options_;
    SidsStation station_;
    bool active_ = false;
    std::unique_ptr<QCoreApplication> app_;  // only when no Qt application runs yet
    std::unique_ptr<SidsForwarder> forwarder_;
    std::uint64_t noTime_ = 0;
    std::uint64_t sharedBefore_ = 0;
    std::uint64_t notQueued_ = 0;
    int refusalsShown_ = 0;
    int setAsideShown_ = 0;
    std::string openError_;  // why the queue could not be opened
};

}  // namespace orlisk::cli
