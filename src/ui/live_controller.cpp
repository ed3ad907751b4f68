#include "ui/live_controller.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "decode/decoder.h"
#include "live/live_session.h"
#include "ui/connect_dialog.h"
#include "ui/latin1.h"
#include "ui/limit_alarms.h"
#include "ui/record_view.h"
#include "ui/share_controller.h"
#include "ui/status_line.h"
#include "ui/store_controller.h"

namespace orlisk::ui {

LiveController::LiveController(const LiveParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), intake_(parts.state, &told_) {
    setObjectName(QStringLiteral("LiveController"));
    refresh_.setSingleShot(true);
    connect(&refresh_, &QTimer::timeout, this, [this] { refreshView(); });
    sinceRefresh_.start();
    // The sharing counts change as the server answers, between the link's
    // own updates: both stay on the status line while a pass runs.
    if (parts_.share != nullptr)
        connect(parts_.share, &ShareController::statusChanged, this, [this] {
            if (session_ != nullptr) showStatus(session_->statusText());
        });
}

LiveController::~LiveController() {
    // The window is going: the pass ends without touching its controls.
    if (session_ != nullptr) session_->disconnect(this);
}

void LiveController::start(const ConnectChoice& choice) {
    stop();
    // The records enter the store through the beacon intake, as a load's do.
    session_ = new live::LiveSession(intake_, this);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString captureProblem;
    if (!QDir().mkpath(choice.captureFolder))
        captureProblem = choice.captureFolder + QStringLiteral(" could not be created");
    else
        captureProblem = session_->openCaptureIn(choice.captureFolder, now);
    const QString capture = captureProblem.isEmpty()
                                ? session_->capturePath()
                                : choice.captureFolder + QLatin1Char('/') +
                                      QString::fromStdString(live::CaptureWriter::fileNameFor(now));
    // A new pass, like a new load, starts on an empty store; exports are
    // named after the capture, beside it.
    parts_.store.beginFill(QFile::encodeName(capture).toStdString());
    captureNote_ = captureProblem.isEmpty() ? QString() : QStringLiteral("; no capture: ") + captureProblem;
    shown_ = 0;
    connect(session_, &live::LiveSession::statusChanged, this, [this](const QString& t) { showStatus(t); });
    // A red value is on the status line from the beacon that brought it.
    if (LimitAlarms* alarms = parts_.alarms) {
        alarms->startPass();
        connect(alarms, &LimitAlarms::statusNoteChanged, session_, [this] {
            if (session_ != nullptr) showStatus(session_->statusText());
        });
    }
    connect(session_, &live::LiveSession::bytesHandled, this, [this] { scheduleRefresh(); });
    session_->start(choice.target);
}

void LiveController::stop() {
    if (session_ == nullptr) return;
    session_->stop();
    refresh_.stop();
    refreshView();
    const QString last = session_->statusText();
    // After the pass the status line says where its frames were kept.
    if (captureNote_.isEmpty() && !session_->capturePath().isEmpty())
        captureNote_ = QStringLiteral("; frames kept in ") + session_->capturePath();
    session_->deleteLater();
    session_ = nullptr;
    showStatus(last);
}

void LiveController::scheduleRefresh() {
    if (!dirty_ || refresh_.isActive()) return;
    refresh_.start(std::max<qint64>(0, kMinRefreshMs - sinceRefresh_.elapsed()));
}

void LiveController::refreshView() {
    sinceRefresh_.restart();
    if (!dirty_) return;
    dirty_ = false;
    const int count = parts_.state.store.recordCount();
    RecordView& records = parts_.records;
    // The view follows the newest record unless the user has moved away from it.
    if (shown_ == 0 || records.position() >= shown_) records.moveQuietlyTo(count);
    shown_ = count;
    parts_.store.showFill();
    // The mask tab shows the last stored frame, as after a load.
    refreshIdList(parts_.state);
    records.showIdLists();
}

void LiveController::showStatus(const QString& text) {
    QString s = text + captureNote_;
    const RecordStore& store = parts_.state.store;
    if (store.skippedBeacons() > 0)
        s += QStringLiteral(": record limit of %1 reached, %2 skipped")
                 .arg(RecordStore::kCapacity)
                 .arg(countText(store.skippedBeacons(), "beacon frame", "beacon frames"));
    if (parts_.share != nullptr)
        if (const QString shared = parts_.share->statusText(); !shared.isEmpty())
            s += QStringLiteral("; ") + shared;
    // The alarm stays whole at the end; a narrow line shortens the rest.
    if (parts_.alarms != nullptr)
        if (const QString& alarm = parts_.alarms->statusNote(); !alarm.isEmpty()) {
            const QString tail = QStringLiteral("; ") + alarm;
            parts_.status.setStatus(s + tail, tail.size());
            return;
        }
    parts_.status.setStatus(s);
}

void LiveController::addObserver(BeaconObserver o) {
    observers_.push_back(std::move(o));
}

}  // namespace orlisk::ui
