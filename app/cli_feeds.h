// orlisk-cli's dashboard feeds (InfluxDB, MQTT): the options, and a run that
// hands every decoded beacon to them and, at its end, waits a bounded time
// for what they still hold before it sums up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "model/field_limits.h"
#include "model/state.h"

class QCoreApplication;

namespace orlisk {
class Feed;
class InfluxFeed;
class MqttFeed;
}  // namespace orlisk

namespace orlisk::cli {

// The lines of the usage text that describe the feed options.
extern const char* const kFeedUsage;

struct FeedOptions {
    std::optional<std::string> influx;  // the write URL
    std::optional<std::string> mqtt;    // the broker URL
    std::optional<std::string> mqttCa;  // mqtts: the CA file
    std::size_t queue = 10000;          // --feed-queue
    int waitSeconds = 30;               // --feed-wait
    bool any() const { return influx || mqtt; }
};

// The feed options as rows of a mode's option table (--norad is the mode's own).
std::vector<OptionRow> feedOptionRows(FeedOptions& opt);

class CliFeeds {
public:
    // norad: the --norad the mode took, the measurement and the topic's middle.
    CliFeeds(FeedOptions options, std::optional<std::string> norad);
    ~CliFeeds();
    CliFeeds(const CliFeeds&) = delete;
    CliFeeds& operator=(const CliFeeds&) = delete;

    // Checks the options and starts the feeds; an exit status when the run
    // must end here (2 for a usage error). Makes a Qt application when none runs.
    std::optional<int> prepare();
    bool active() const { return !feeds_.empty(); }
    // Alarms go out on the MQTT feed when there are limits.
    void setLimits(const LimitSet* limits) { limits_ = limits; }

    // A decoded beacon; source "file", "live", "satnogs:OBSERVER".
    void submit(std::span<const std::uint8_t> ax25, std::optional<std::int64_t> timeMs,
                const BeaconRecord& record, std::string_view source, std::string_view observer = {});
    // For runs without an event loop of their own (files, archive ranges):
    // lets the feeds send now and then as the run goes. Such a run reads
    // faster than a server takes points: while a queue is half full it waits
    // for the server, up to --feed-wait without progress, and after one such
    // wait in vain no more (the queue's bound then drops what is too much).
    void poll();

    // Waits up to --feed-wait for the feeds (a stop signal ends the wait),
    // then sums up on standard error. True when everything went out.
    bool finish(bool quiet);

private:
    FeedOptions options_;
    std::optional<std::string> norad_;
    std::unique_ptr<QCoreApplication> app_;
    std::unique_ptr<InfluxFeed> influx_;
    std::unique_ptr<MqttFeed> mqtt_;
    std::vector<Feed*> feeds_;
    const LimitSet* limits_ = nullptr;
    std::uint64_t submitted_ = 0;
    bool gaveUpWaiting_ = false;
    int problemsShown_ = 0;
};

}  // namespace orlisk::cli
