// The alarms of a live pass. A beacon with a red value names the field and
// its value in the status line; a desktop notification tells of a field
// reaching yellow or red once per change of its level, not once per beacon,
// so a value that stays red through a pass notifies once, and one that goes
// back in range and out again notifies again. Notifications can be turned off
// in the Settings menu; a desktop without a notification service only loses
// the notifications, the status line still tells.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "model/field_limits.h"
#include "model/state.h"
#include "model/value_text.h"

namespace orlisk::ui {

class UserSettings;

class AlarmNotifier {
public:
    virtual ~AlarmNotifier() = default;
    // Hands one notification to the desktop; never blocks, never fails loudly.
    virtual void notify(const QString& summary, const QString& body, LimitLevel level) = 0;
};

// org.freedesktop.Notifications on the session D-Bus. The call is sent
// without waiting for the answer, so a stalled or missing service never holds
// up a pass; a missing one is noted once on standard error. The desktop shows
// one popup of this program at a time: each notification replaces the one
// before (replaces_id), and while a call is unanswered only the newest
// notification waits to follow it, so a burst of alarms (a pass replayed)
// never stacks popups.
class DesktopNotifier : public AlarmNotifier {
public:
    // The session bus, reached at the first notification, so that a window
    // that never notifies never talks to it.
    DesktopNotifier();
    explicit DesktopNotifier(QDBusConnection bus);
    ~DesktopNotifier() override;
    void notify(const QString& summary, const QString& body, LimitLevel level) override;
    // A notification found no service (or no bus) to take it.
    bool serviceMissing() const;

    struct Shared;

private:
    // Shared with the answers still on their way, which may outlive this.
    std::shared_ptr<Shared> shared_;
};

class LimitAlarms : public QObject {
    Q_OBJECT

public:
    // The notification switch is kept in `settings`, which outlives the alarms.
    explicit LimitAlarms(UserSettings& settings, QObject* parent = nullptr);
    ~LimitAlarms() override;

    void setLimits(const LimitSet& limits) { limits_ = limits; }
    void setNumberFormat(const NumberFormat& fmt) { fmt_ = fmt; }
    void setNotifier(std::unique_ptr<AlarmNotifier> notifier) { notifier_ = std::move(notifier); }

    bool notificationsOn() const { return notificationsOn_; }
    void setNotificationsOn(bool on);

    // A new pass: no field has a level yet.
    void startPass();
    // One beacon of the pass, in the order they arrive.
    void observe(const BeaconRecord& record);
    // The red values of the last beacon, for the status line; empty when none.
    const QString& statusNote() const { return note_; }

signals:
    void statusNoteChanged();

private:
    LimitSet limits_;
    NumberFormat fmt_;
    std::unique_ptr<AlarmNotifier> notifier_;
    UserSettings& settings_;
    bool notificationsOn_ = true;
    std::array<LimitLevel, kShownFieldCount> levels_{};
    QString note_;
};

}  // namespace orlisk::ui
