#include "ui/limit_alarms.h"

#include <cstdio>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include "model/beacon_layout.h"
#include "ui/latin1.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

namespace {

const QString kNotificationsKey = QStringLiteral("limits/desktopNotifications");

// The red values named on the status line at most; the rest are counted.
constexpr int kNamedInStatus = 3;

// A notification service that does not answer within this is taken as absent.
constexpr int kNotifyTimeoutMs = 5000;

}  // namespace

void DesktopNotifier::notify(const QString& summary, const QString& body, LimitLevel level) {
    if (!bus_) bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected()) {
        if (!*complained_)
            std::fprintf(stderr, "orlisk-decoder: no session bus, so no desktop notifications of limits\n");
        *complained_ = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(level == LimitLevel::Red ? 2 : 1)));
    call << QStringLiteral("Orlisk Telemetry Beacon Decoder") << uint(0) << QStringLiteral("orlisk-decoder")
         << summary << body << QStringList() << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, kNotifyTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [complained = complained_, watcher] {
                         if (watcher->isError() && !*complained) {
                             std::fprintf(stderr, "orlisk-decoder: no desktop notifications of limits: %s\n",
                                          qPrintable(watcher->error().message()));
                             *complained = true;
                         }
                         watcher->deleteLater();
                     });
}

LimitAlarms::LimitAlarms(const QString& settingsFile, QObject* parent)
    : QObject(parent),
      notifier_(std::make_unique<DesktopNotifier>()),
      settings_(openUserSettings(settingsFile)) {
    notificationsOn_ = settings_->value(kNotificationsKey, true).toBool();
}

LimitAlarms::~LimitAlarms() = default;

void LimitAlarms::setNotificationsOn(bool on) {
    notificationsOn_ = on;
    settings_->setValue(kNotificationsKey, on);
    settings_->sync();
}

void LimitAlarms::startPass() {
    levels_.fill(LimitLevel::None);
    if (!note_.isEmpty()) {
        note_.clear();
        emit statusNoteChanged();
    }
}

void LimitAlarms::observe(const BeaconRecord& record) {
    QStringList reds;
    int moreReds = 0;
    for (int field : limits_.activeFields()) {
        const auto idx = static_cast<std::size_t>(field);
        const LimitHit hit = limits_.check(field, record.values[idx]);
        if (hit.level == LimitLevel::None && levels_[idx] == LimitLevel::None) continue;
        const FieldLayout& f = kBeaconFields[idx];
        QString value = QString::fromStdString(plainText(record.values[idx], fmt_));
        if (!f.unit.empty()) value += QLatin1Char(' ') + latin1(f.unit);
        const QString why = QString::fromStdString(describeHit(hit));
        if (hit.level == LimitLevel::Red) {
            if (reds.size() < kNamedInStatus)
                reds << QStringLiteral("%1 = %2 (%3)").arg(latin1(f.key), value, why);
            else
                ++moreReds;
        }
        // A change of level notifies; the same level again does not.
        if (hit.level == levels_[idx]) continue;
        levels_[idx] = hit.level;
        if (hit.level == LimitLevel::None || !notificationsOn_ || notifier_ == nullptr) continue;
        notifier_->notify(
            QStringLiteral("%1 %2").arg(latin1(f.key), QString::fromLatin1(levelName(hit.level))),
            QStringLiteral("%1: %2\n%3").arg(latin1(f.caption), value, why), hit.level);
    }
    QString note;
    if (!reds.isEmpty()) {
        note = QStringLiteral("out of limits: ") + reds.join(QStringLiteral(", "));
        if (moreReds > 0) note += QStringLiteral(" and %1 more red").arg(moreReds);
    }
    if (note != note_) {
        note_ = note;
        emit statusNoteChanged();
    }
}

}  // namespace orlisk::ui
