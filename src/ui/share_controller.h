// The window's sharing with SatNOGS DB (or another SiDS server): the settings
// the "Share with SatNOGS" dialog edits, remembered with QSettings, and the
// forwarder that posts each beacon frame of a live pass. The queue is opened
// only once sharing is switched on, so a window that never shares never
// touches it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <QObject>
#include <QString>

#include "share/sids_form.h"
#include "share/sids_forwarder.h"

namespace orlisk::ui {

class UserSettings;

struct ShareOptions {
    // The queue's folder; the program's data folder when empty.
    QString dataDir;
};

class ShareController : public QObject {
    Q_OBJECT

public:
    // The station is kept in `settings`, which outlives the controller.
    explicit ShareController(UserSettings& settings, ShareOptions options = {}, QObject* parent = nullptr);
    ~ShareController() override;

    const SidsStation& station() const { return station_; }
    // Takes new settings, remembers them and, when they may send, opens the
    // queue. Returns what keeps frames from going out ("" when nothing does).
    QString setStation(const SidsStation& station);
    // Why nothing is sent, or an empty text while frames go out.
    QString notSendingReason() const;

    // One beacon frame of a live pass: AX.25 bytes and the reception time.
    void submitLive(std::span<const std::uint8_t> ax25, std::int64_t receivedMs);

    // "SatNOGS: 12 sent, 1 failed" (then the queue when frames wait, and the
    // latest failure's reason while any frame failed); empty while sharing is
    // off.
    QString statusText() const;
    SidsForwarder* forwarder() const { return forwarder_.get(); }

signals:
    void statusChanged(const QString& text);
    // Something the operator should read: a refusal with the server's
    // answer, a queue that cannot be written.
    void problem(const QString& text);

private:
    void load();
    void save() const;
    QString openForwarder();

    UserSettings& settings_;
    ShareOptions options_;
    SidsStation station_;
    std::unique_ptr<SidsForwarder> forwarder_;
    QString openError_;
    QString lastProblem_;  // the latest refusal or failed attempt, for the status line
};

}  // namespace orlisk::ui
