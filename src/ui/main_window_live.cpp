// Live pass in the window: "Connect to TNC..." and "Disconnect" in the File
// menu, records shown as they arrive, the status line telling the link's
// state. File loads are off while connected.
#include <QAction>
#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

#include "decode/decoder.h"
#include "intake/beacon_intake.h"
#include "live/live_session.h"
#include "ui/connect_dialog.h"
#include "ui/latin1.h"
#include "ui/limit_alarms.h"
#include "ui/limits_view.h"
#include "ui/main_window.h"
#include "ui/share_controller.h"
#include "ui/store_controller.h"
#include "ui/ui_seam.h"

namespace orlisk::ui {

// The window's side of a live pass: puts records into the store and brings
// the view up to date at most every kMinRefreshMs, so that a burst of frames
// costs one redraw, not one per record.
class MainWindow::LiveWiring : public QObject {
public:
    static constexpr int kMinRefreshMs = 25;

    explicit LiveWiring(MainWindow& w) : QObject(&w), w_(w), intake_(w.state_, &told_) {
        refresh_.setSingleShot(true);
        connect(&refresh_, &QTimer::timeout, this, [this] { refreshView(); });
        sinceRefresh_.start();
        // The sharing counts change as the server answers, between the link's
        // own updates: both stay on the status line while a pass runs.
        if (w_.share() != nullptr)
            connect(w_.share(), &ShareController::statusChanged, this, [this] {
                if (session_ != nullptr) showStatus(session_->statusText());
            });
    }

    ~LiveWiring() override {
        // The window is going: the pass ends without touching its controls.
        if (session_ != nullptr) session_->disconnect(this);
    }
    LiveWiring(const LiveWiring&) = delete;
    LiveWiring& operator=(const LiveWiring&) = delete;

    void start(const ConnectChoice& choice) {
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
        w_.storeController().beginFill(QFile::encodeName(capture).toStdString());
        captureNote_ =
            captureProblem.isEmpty() ? QString() : QStringLiteral("; no capture: ") + captureProblem;
        shown_ = 0;
        connect(session_, &live::LiveSession::statusChanged, this,
                [this](const QString& t) { showStatus(t); });
        // A red value is on the status line from the beacon that brought it.
        if (LimitAlarms* alarms = w_.limitsView() != nullptr ? w_.limitsView()->alarms() : nullptr) {
            alarms->startPass();
            connect(alarms, &LimitAlarms::statusNoteChanged, session_, [this] {
                if (session_ != nullptr) showStatus(session_->statusText());
            });
        }
        connect(session_, &live::LiveSession::bytesHandled, this, [this] { scheduleRefresh(); });
        session_->start(choice.target);
    }

    void stop() {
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

    live::LiveSession* session() const { return session_; }
    void addObserver(BeaconObserver o) { observers_.push_back(std::move(o)); }

private:
    void scheduleRefresh() {
        if (!dirty_ || refresh_.isActive()) return;
        refresh_.start(std::max<qint64>(0, kMinRefreshMs - sinceRefresh_.elapsed()));
    }

    void refreshView() {
        sinceRefresh_.restart();
        if (!dirty_) return;
        dirty_ = false;
        const int count = w_.state_.store.recordCount();
        // The view follows the newest record unless the user has moved away from it.
        const bool follow = shown_ == 0 || w_.recordScrollBar_->value() >= shown_;
        if (follow) {
            const QSignalBlocker quiet(w_.recordScrollBar_);
            w_.recordScrollBar_->setRange(1, std::max(count, 1));
            w_.recordScrollBar_->setValue(count);
        }
        shown_ = count;
        if (w_.fieldOptionGroup_->checkedButton() == nullptr)
            w_.selectLoadedField();  // the first record, as after a load
        else
            w_.drawTrendChart(w_.selectedField());
        w_.onRecordScrollChange();
        // The mask tab shows the last stored frame, as after a load.
        refreshIdList(w_.state_);
        w_.showIdLists();
    }

    void showStatus(const QString& text) {
        QString s = text + captureNote_;
        const RecordStore& store = w_.state_.store;
        if (store.skippedBeacons() > 0)
            s += QStringLiteral(": record limit of %1 reached, %2 skipped")
                     .arg(RecordStore::kCapacity)
                     .arg(countText(store.skippedBeacons(), "beacon frame", "beacon frames"));
        if (w_.share() != nullptr)
            if (const QString shared = w_.share()->statusText(); !shared.isEmpty())
                s += QStringLiteral("; ") + shared;
        // The alarm stays whole at the end; a narrow line shortens the rest.
        if (w_.limitsView() != nullptr)
            if (const QString& alarm = w_.limitsView()->alarms()->statusNote(); !alarm.isEmpty()) {
                w_.setStatusText(s, QStringLiteral("; ") + alarm);
                return;
            }
        w_.setStatusText(s);
    }

    MainWindow& w_;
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

void MainWindow::buildLiveMenu(QMenu* file, QAction* before) {
    auto* connectItem = new QAction(QStringLiteral("Connect to TNC..."), file);
    connectItem->setObjectName(QStringLiteral("MenuConnectTnc"));
    auto* disconnectItem = new QAction(QStringLiteral("Disconnect"), file);
    disconnectItem->setObjectName(QStringLiteral("MenuDisconnectTnc"));
    file->insertAction(before, connectItem);
    file->insertAction(before, disconnectItem);
    file->insertSeparator(before);
    store_->addStartItem(connectItem);
    store_->addStopItem(StoreSource::Live, disconnectItem);
    connect(connectItem, &QAction::triggered, this, &MainWindow::showConnectDialog);
    connect(disconnectItem, &QAction::triggered, this, &MainWindow::disconnectFromTnc);
}

void MainWindow::showConnectDialog() {
    // The dialog holds the store as the pass will, so that nothing fills it meanwhile.
    std::optional<ConnectChoice> chosen;
    {
        const StoreController::Claim claim(*store_, StoreSource::Live);
        if (!claim) return;
        QSettings* settings = openLiveSettings(this);
        ConnectDialog dialog(loadConnectChoice(*settings), this);
        if (dialog.exec() == QDialog::Accepted) {
            saveConnectChoice(*settings, dialog.choice());
            chosen = dialog.choice();
        }
        delete settings;
    }
    if (chosen) connectToTnc(*chosen);
}

void MainWindow::connectToTnc(const ConnectChoice& choice) {
    if (!store_->claim(StoreSource::Live)) return;
    if (live_ == nullptr) live_ = new LiveWiring(*this);
    live_->start(choice);
}

void MainWindow::disconnectFromTnc() {
    if (live_ == nullptr || live_->session() == nullptr) return;
    live_->stop();
    store_->release(StoreSource::Live);
}

void MainWindow::addLiveBeaconObserver(BeaconObserver observer) {
    if (live_ == nullptr) live_ = new LiveWiring(*this);
    live_->addObserver(std::move(observer));
}

live::LiveSession* MainWindow::liveSession() const {
    return live_ != nullptr ? live_->session() : nullptr;
}

}  // namespace orlisk::ui
