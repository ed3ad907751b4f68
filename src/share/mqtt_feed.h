// Decoded beacons to an MQTT broker through libmosquitto: one JSON object per
// beacon on ROOT/beacon, the newest one retained on ROOT/latest and limit
// alarms on ROOT/alarm, all at QoS 1. The library's own thread talks to the
// broker and reconnects with back-off; our queue in front of it holds what
// waits while the broker is away, up to its bound, and hands the library a
// few messages at a time, so that its own queue never grows.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "share/feed.h"

struct mosquitto;

namespace orlisk {

struct MqttOptions {
    QString url;            // mqtt://[USER[:PASSWORD]@]HOST[:PORT], or mqtts:// for TLS
    QByteArray password;    // ORLISK_MQTT_PASSWORD: used when the URL holds none
    QString caFile;         // mqtts: the CA certificates to trust; empty: the system's
    std::string topicRoot;  // "orlisk/NORAD"
    FeedQueueOptions queue;
    int window = 50;  // messages handed to the library and not yet confirmed
    int keepAliveSeconds = 30;
};

struct MqttTarget {
    std::string host;
    int port = 0;
    std::string user, password;
    bool tls = false;
    QString error;
    QString display;  // scheme, host and port: never the user or password
};
MqttTarget mqttTarget(const QString& url, const QByteArray& password);

class MqttFeed : public Feed {
    Q_OBJECT

public:
    // The options must have passed mqttTarget(); start() then connects.
    explicit MqttFeed(MqttOptions options, QObject* parent = nullptr);
    ~MqttFeed() override;
    // Starts the library's thread and the first connection attempt; the
    // reason when the feed cannot work at all (a CA file that cannot be read).
    QString start();

    void submit(const FeedBeacon& beacon) override;
    // An alarm of the beacon's record (a value out of its limits).
    void submitAlarm(const FeedBeacon& beacon, int field, double value, const LimitHit& hit);
    std::size_t queued() const override;
    bool idle() const override;
    FeedCounts counts() const override;
    QString target() const override { return target_.display; }
    QString lastError() const override;
    void close() override;
    bool connected() const;

private:
    struct Message {
        std::string topic;
        std::string payload;
        bool retain = false;
    };
    void enqueue(Message m);
    void pump();
    void say(const QString& text);
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);

    MqttOptions options_;
    MqttTarget target_;
    mosquitto* mosq_ = nullptr;
    bool threadRunning_ = false;

    mutable std::mutex mutex_;  // what follows is shared with the library's thread
    std::deque<Message> queue_;
    std::optional<Message> latest_;  // only the newest waits
    int outstanding_ = 0;
    bool connected_ = false;
    bool closed_ = false;
    FeedCounts counts_;
    QString lastError_;
};

}  // namespace orlisk
