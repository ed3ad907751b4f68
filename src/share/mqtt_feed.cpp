/*
 * Publishes beacons to an MQTT broker through libmosquitto, whose own thread runs the connection
 * and calls back into this feed. Each beacon goes to topicRoot/beacon through a bounded queue and
 * to topicRoot/latest as a retained message, of which only the newest is held; alarms go to
 * topicRoot/alarm. pump hands messages to the library at QoS 1 while at most `window` await
 * confirmation, and onPublish frees a slot and pumps again. mutex_ guards everything the library
 * thread and the caller's thread share. start must run after construction; until onConnect marks
 * the feed connected, messages only wait.
 */
#include "share/mqtt_feed.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <QUrl>

namespace orlisk {

namespace {

// Library setup runs once per process, however many feeds are made.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

MqttTarget mqttTarget(const QString& text, const QByteArray& password) {
    MqttTarget t;
    const QUrl url(text, QUrl::StrictMode);
    const bool tls = url.scheme() == QLatin1String("mqtts");
    if (!url.isValid() || (url.scheme() != QLatin1String("mqtt") && !tls) || url.host().isEmpty() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment()) {
        t.error = QStringLiteral("--mqtt needs mqtt://[USER[:PASSWORD]@]HOST[:PORT] (mqtts:// for TLS)");
        t.display = QStringLiteral("(an invalid URL)");
        return t;
    }
    t.tls = tls;
    t.host = url.host().toStdString();
    // When no port is given, 1883 is used for plain MQTT and 8883 for TLS.
    t.port = url.port(tls ? 8883 : 1883);
    t.user = url.userName(QUrl::FullyDecoded).toStdString();
    t.password = url.password(QUrl::FullyDecoded).toStdString();
    // A password in the URL wins over the one passed in.
    if (t.password.empty() && !password.isEmpty()) t.password = password.toStdString();
    // The error is set but the fields stay filled; the login is only sent with a user name, so a
    // lone password would be silently unused.
    if (t.user.empty() && !t.password.empty())
        t.error = QStringLiteral("--mqtt: a password needs a user name");
    QUrl shown = url;
    shown.setUserInfo(QString());
    shown.setPort(t.port);
    t.display = shown.toDisplayString(QUrl::StripTrailingSlash);
    return t;
}

MqttFeed::MqttFeed(MqttOptions options, QObject* parent)
    : Feed(parent), options_(std::move(options)), target_(mqttTarget(options_.url, options_.password)) {
    initLibrary();
}

MqttFeed::~MqttFeed() {
    close();
    if (mosq_ != nullptr) mosquitto_destroy(mosq_);
}

QString MqttFeed::start() {
    // No client ID and a clean session; `this` comes back as `self` in every callback.
    mosq_ = mosquitto_new(nullptr, true, this);
    if (mosq_ == nullptr) return QStringLiteral("MQTT: the client could not be made");
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MqttFeed::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttFeed::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttFeed::onPublish);
    // The library takes seconds: 1000 and 30000 ms give 1 and 30 s, and anything under a second
    // becomes 1 s. The true argument makes the delay grow exponentially.
    const int firstS = std::max(1, options_.queue.firstRetryMs / 1000);
    const int maxS = std::max(firstS, options_.queue.maxRetryMs / 1000);
    mosquitto_reconnect_delay_set(mosq_, static_cast<unsigned>(firstS), static_cast<unsigned>(maxS), true);
    if (!target_.user.empty() &&
        mosquitto_username_pw_set(mosq_, target_.user.c_str(),
                                  target_.password.empty() ? nullptr : target_.password.c_str()) !=
            MOSQ_ERR_SUCCESS)
        return QStringLiteral("MQTT: the user name could not be set");
    if (target_.tls) {
        const std::string ca = options_.caFile.toStdString();
        // Without a CA file, the certificates in /etc/ssl/certs are used.
        const int rc = mosquitto_tls_set(mosq_, ca.empty() ? nullptr : ca.c_str(),
                                         ca.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("MQTT: TLS could not be set up (%1)")
                .arg(ca.empty() ? QStringLiteral("/etc/ssl/certs") : options_.caFile);
    }
    if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS)
        return QStringLiteral("MQTT: no thread for the client");
    // Lets close stop the thread only when it was started.
    threadRunning_ = true;
    // A broker that is not there yet is tried again by the library's thread.
    const int rc =
        mosquitto_connect_async(mosq_, target_.host.c_str(), target_.port, options_.keepAliveSeconds);
    // A connect that fails at once is recorded in lastError_, but start still reports success.
    if (rc != MOSQ_ERR_SUCCESS) {
        std::lock_guard lock(mutex_);
        lastError_ = QString::fromUtf8(mosquitto_strerror(rc));
    }
    return {};
}

// Callbacks run on the library's thread, so the signal is queued to be emitted on the feed's own
// thread.
void MqttFeed::say(const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { emit problem(QStringLiteral("MQTT %1: %2").arg(target_.display, text)); },
        Qt::QueuedConnection);
}

void MqttFeed::onConnect(mosquitto*, void* self, int rc) {
    auto* f = static_cast<MqttFeed*>(self);
    if (rc != 0) {
        const QString why = QString::fromUtf8(mosquitto_connack_string(rc));
        {
            std::lock_guard lock(f->mutex_);
            // The same refusal repeated on each reconnect is reported once.
            if (f->lastError_ == why) return;
            f->lastError_ = why;
        }
        f->say(QStringLiteral("the broker refused the connection: %1").arg(why));
        return;
    }
    {
        std::lock_guard lock(f->mutex_);
        f->connected_ = true;
        f->lastError_.clear();
    }
    f->pump();
}

void MqttFeed::onDisconnect(mosquitto*, void* self, int rc) {
    auto* f = static_cast<MqttFeed*>(self);
    bool wasConnected = false;
    {
        std::lock_guard lock(f->mutex_);
        wasConnected = f->connected_;
        f->connected_ = false;
        // A zero rc is a disconnect this feed asked for, as in close, and is not reported.
        if (rc != 0 && wasConnected) f->lastError_ = QStringLiteral("the connection was lost");
        if (f->closed_) return;
    }
    // Messages handed over and not confirmed are sent again by the library
    // once it is back; the rest wait in our queue.
    if (rc != 0 && wasConnected) f->say(QStringLiteral("the connection was lost; trying again"));
}

void MqttFeed::onPublish(mosquitto*, void* self, int) {
    auto* f = static_cast<MqttFeed*>(self);
    {
        std::lock_guard lock(f->mutex_);
        // close may already have set the count to zero while confirmations still arrive.
        if (f->outstanding_ > 0) --f->outstanding_;
        ++f->counts_.sent;
    }
    f->pump();
}

void MqttFeed::enqueue(Message m) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // A newer retained message replaces one not yet published, without counting a drop: only
        // the latest state matters there.
        if (m.retain) {
            latest_ = std::move(m);
        } else {
            if (queue_.size() >= options_.queue.maxQueued) {
                queue_.pop_front();
                ++counts_.dropped;
            }
            queue_.push_back(std::move(m));
        }
    }
    pump();
}

void MqttFeed::submit(const FeedBeacon& beacon) {
    std::string json = beaconJson(beacon);
    // The same JSON goes to both topics: copied once, then moved.
    enqueue({options_.topicRoot + "/beacon", json, false});
    enqueue({options_.topicRoot + "/latest", std::move(json), true});
}

void MqttFeed::submitAlarm(const FeedBeacon& beacon, int field, double value, const LimitHit& hit) {
    enqueue({options_.topicRoot + "/alarm", alarmJson(beacon, field, value, hit), false});
}

void MqttFeed::pump() {
    // The library is called without our lock held: its thread calls back
    // into us with its own locks held.
    for (;;) {
        Message m;
        {
            std::lock_guard lock(mutex_);
            // With `window` at 10 and ten messages unconfirmed, nothing more goes out until
            // onPublish frees a slot.
            if (!connected_ || closed_ || outstanding_ >= options_.window) return;
            if (!queue_.empty()) {
                m = std::move(queue_.front());
                queue_.pop_front();
            } else if (latest_) {
                m = std::move(*latest_);
                latest_.reset();
            } else {
                return;
            }
            ++outstanding_;
        }
        // QoS 1, so the broker confirms each message through onPublish.
        const int rc = mosquitto_publish(mosq_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                         m.payload.data(), 1, m.retain);
        if (rc == MOSQ_ERR_SUCCESS) continue;
        std::lock_guard lock(mutex_);
        --outstanding_;
        // The message goes back to the head of the queue; a retained one is kept only if no newer
        // one arrived meanwhile.
        connected_ = false;  // the library lost the link: wait for the next connection
        if (m.retain) {
            if (!latest_) latest_ = std::move(m);
        } else {
            queue_.push_front(std::move(m));
        }
        return;
    }
}

bool MqttFeed::idle() const {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !latest_ && outstanding_ == 0;
}

std::size_t MqttFeed::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool MqttFeed::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

FeedCounts MqttFeed::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

QString MqttFeed::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void MqttFeed::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        // Three queued, one retained and two unconfirmed add six to unsent.
        counts_.unsent += queue_.size() + (latest_ ? 1 : 0) + static_cast<std::uint64_t>(outstanding_);
        queue_.clear();
        latest_.reset();
        outstanding_ = 0;
    }
    if (mosq_ != nullptr && threadRunning_) {
        // Disconnecting first lets the forced loop stop join the library's thread.
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        threadRunning_ = false;
    }
}

}  // namespace orlisk
