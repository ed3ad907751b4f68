// The live pass in the window: records put into the store as frames arrive,
// the view brought up to date at most every kMinRefreshMs (a burst of frames
// costs one redraw, not one per record), and the status line telling the
// link's state, the sharing counts and the limits' alarm.
#pragma once

#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "intake/beacon_intake.h"
#include "live/live_pipeline.h"
#include "model/state.h"

namespace orlisk::live {
class LiveSession;
}

namespace orlisk::ui {

struct ConnectChoice;
class LimitAlarms;
class RecordView;
class ShareController;
class StatusLine;
class StoreController;

// What a live pass fills and shows on.
struct LiveParts {
    AppState& state;
    StoreController& store;
    RecordView& records;
    StatusLine& status;
    ShareController* share = nullptr;  // sharing's counts on the status line, when there is sharing
    LimitAlarms* alarms = nullptr;     // the limits' alarm on the status line, when there are limits
};

class LiveController : public QObject {
    Q_OBJECT

public:
    static constexpr int kMinRefreshMs = 25;

    LiveController(const LiveParts& parts, QObject* parent);
    ~LiveController() override;
    LiveController(const LiveController&) = delete;
    LiveController& operator=(const LiveController&) = delete;

    // A new pass on an empty store; the store is already claimed for it.
    void start(const ConnectChoice& choice);
    void stop();

    live::LiveSession* session() const { return session_; }
    // Called for every beacon frame of every pass from now on.
    void addObserver(BeaconObserver observer);

private:
    void scheduleRefresh();
    void refreshView();
    void showStatus(const QString& text);

    LiveParts parts_;
    live::LiveSession* session_ = nullptr;
    std::vector<BeaconObserver> observers_;
    // What the intake tells of each beacon of the pass: the view is due for
    // a refresh when it was stored, and every observer hears of it.
    const BeaconObserver told_ = [this](const BeaconEvent& e) {
        if (e.recordNumber > 0) dirty_ = true;
        for (const BeaconObserver& o : observers_) o(e);
    };
    QTimer refresh_;
    QElapsedTimer sinceRefresh_;
    QString captureNote_;
    BeaconIntake intake_;
    int shown_ = 0;
    bool dirty_ = false;
};

}  // namespace orlisk::ui
