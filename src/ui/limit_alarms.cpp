/*
 * Checks each record against the limits and keeps one level per field, so it can report changes
 * rather than repeat states. For every record, the red fields go into a status note that names at
 * most three of them. A field whose level rises or changes out of None becomes a desktop
 * notification, if notifications are on. DesktopNotifier sends these as D-Bus Notify calls, one at
 * a time. It keeps only the newest note that arrives while a call is pending and reuses the
 * returned id, so each popup replaces the last. startPass must be called before each pass so that
 * the first record reports every field out of limits.
 */
#include "ui/limit_alarms.h"

#include <cstdio>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "model/beacon_layout.h"
#include "ui/latin1.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

namespace {

// The red values named on the status line at most; the rest are counted.
constexpr int kNamedInStatus = 3;

// A notification service that does not answer within this is taken as absent.
constexpr int kNotifyTimeoutMs = 5000;

}  // namespace

// Held through a shared_ptr so that a pending call's callback still has it after the
// DesktopNotifier is gone.
struct DesktopNotifier::Shared {
    struct Note {
        QString summary, body;
        LimitLevel level;
    };
    std::optional<QDBusConnection> bus;
    bool complained = false;
    uint shownId = 0;          // the popup on the desktop, which the next one replaces
    bool waiting = false;      // a call is on its way and not answered yet
    std::optional<Note> next;  // the newest notification held back meanwhile
};

namespace {

void sendNote(const std::shared_ptr<DesktopNotifier::Shared>& shared,
              const DesktopNotifier::Shared::Note& note) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // Urgency 2 (critical) for red, 1 (normal) otherwise. The trailing -1 asks the server for its
    // default expiry, and shownId 0 asks for a new popup.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(uchar(note.level == LimitLevel::Red ? 2 : 1)));
    call << QStringLiteral("Orlisk Telemetry Beacon Decoder") << shared->shownId
         << QStringLiteral("orlisk-decoder") << note.summary << note.body << QStringList() << hints
         << int(-1);
    shared->waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(shared->bus->asyncCall(call, kNotifyTimeoutMs));
    // The watcher is the context, so the callback runs at most once and goes with the watcher.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [shared, watcher] {
        shared->waiting = false;
        const QDBusPendingReply<uint> reply = *watcher;
        // A failed call is reported once, and the held note is dropped rather than sent to a
        // service that did not answer. shownId stays as it was.
        if (reply.isError()) {
            if (!shared->complained)
                std::fprintf(stderr, "orlisk-decoder: no desktop notifications of limits: %s\n",
                             qPrintable(reply.error().message()));
            shared->complained = true;
            shared->next.reset();
        } else {
            // The next Notify passes this id, so the service replaces the popup instead of
            // stacking a new one.
            shared->shownId = reply.value();
        }
        watcher->deleteLater();
        // Sending the held note from here chains the calls, so at most one is ever pending.
        if (shared->next) {
            const DesktopNotifier::Shared::Note held = *shared->next;
            shared->next.reset();
            sendNote(shared, held);
        }
    });
}

}  // namespace

DesktopNotifier::DesktopNotifier() : shared_(std::make_shared<Shared>()) {}

DesktopNotifier::DesktopNotifier(QDBusConnection bus) : DesktopNotifier() {
    shared_->bus = std::move(bus);
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::serviceMissing() const {
    return shared_->complained;
}

void DesktopNotifier::notify(const QString& summary, const QString& body, LimitLevel level) {
    Shared& s = *shared_;
    // A bus passed to the constructor takes precedence; otherwise the session bus is opened on
    // first use.
    if (!s.bus) s.bus = QDBusConnection::sessionBus();
    if (!s.bus->isConnected()) {
        if (!s.complained)
            std::fprintf(stderr, "orlisk-decoder: no session bus, so no desktop notifications of limits\n");
        // From then on serviceMissing is true, and every later notify returns here without a word.
        s.complained = true;
        return;
    }
    if (s.waiting) {
        // Overwrites any note already held: three notes during one call send only the third once
        // the call ends.
        s.next = Shared::Note{summary, body, level};
        return;
    }
    sendNote(shared_, {summary, body, level});
}

LimitAlarms::LimitAlarms(UserSettings& settings, QObject* parent)
    : QObject(parent), notifier_(std::make_unique<DesktopNotifier>()), settings_(settings) {
    notificationsOn_ = settings_.limitNotifications();
}

LimitAlarms::~LimitAlarms() = default;

void LimitAlarms::setNotificationsOn(bool on) {
    notificationsOn_ = on;
    settings_.setLimitNotifications(on);
}

void LimitAlarms::startPass() {
    // Clearing the levels makes the first record of a pass notify for every field out of limits,
    // even one that stayed out from the previous pass.
    levels_.fill(LimitLevel::None);
    if (!note_.isEmpty()) {
        note_.clear();
        // Emitted only when a note was showing, so an empty note does not signal again.
        emit statusNoteChanged();
    }
}

void LimitAlarms::observe(const BeaconRecord& record) {
    QStringList reds;
    int moreReds = 0;
    struct Change {
        int field;
        QString summary, body;
        LimitLevel level;
    };
    std::vector<Change> changes;
    for (int field : limits_.activeFields()) {
        const auto idx = static_cast<std::size_t>(field);
        const LimitHit hit = limits_.check(field, record.values[idx]);
        // Neither out of limits now nor before: nothing to name, notify or reset.
        if (hit.level == LimitLevel::None && levels_[idx] == LimitLevel::None) continue;
        const FieldLayout& f = kBeaconFields[idx];
        // As the field's value box shows it.
        QString value = QString::fromStdString(valueText(field, record.values[idx], fmt_));
        if (!f.unit.empty()) value += QLatin1Char(' ') + latin1(f.unit);
        const QString why = QString::fromStdString(describeHit(hit));
        // Red values are named on every record, whether or not their level changed.
        if (hit.level == LimitLevel::Red) {
            if (reds.size() < kNamedInStatus)
                reds << QStringLiteral("%1 = %2 (%3)").arg(latin1(f.key), value, why);
            else
                ++moreReds;
        }
        // A change of level notifies; the same level again does not.
        if (hit.level == levels_[idx]) continue;
        levels_[idx] = hit.level;
        // The level is stored even when no popup follows, so a return to None rearms the field's
        // next notification.
        if (hit.level == LimitLevel::None || !notificationsOn_ || notifier_ == nullptr) continue;
        changes.push_back(
            {field, QStringLiteral("%1 %2").arg(latin1(f.key), QString::fromLatin1(levelName(hit.level))),
             QStringLiteral("%1: %2\n%3").arg(latin1(f.caption), value, why), hit.level});
    }
    // Each popup replaces the one before, so it also names every other field
    // out of limits now: the last one of a burst tells all.
    for (const Change& c : changes) {
        QStringList others;
        for (int field : limits_.activeFields())
            if (field != c.field && levels_[static_cast<std::size_t>(field)] != LimitLevel::None)
                others << QStringLiteral("%1 %2").arg(
                    latin1(kBeaconFields[static_cast<std::size_t>(field)].key),
                    QString::fromLatin1(levelName(levels_[static_cast<std::size_t>(field)])));
        QString body = c.body;
        if (!others.isEmpty())
            body += QStringLiteral("\nAlso out of limits: ") + others.join(QStringLiteral(", "));
        notifier_->notify(c.summary, body, c.level);
    }
    QString note;
    if (!reds.isEmpty()) {
        note = QStringLiteral("out of limits: ") + reds.join(QStringLiteral(", "));
        if (moreReds > 0) note += QStringLiteral(" and %1 more red").arg(moreReds);
    }
    // The signal goes out only when the text changes, not on each record.
    if (note != note_) {
        note_ = note;
        emit statusNoteChanged();
    }
}

}  // namespace orlisk::ui
