// Live pass in the window: "Connect to TNC..." and "Disconnect" in the File
// menu; the pass itself, records shown as they arrive and the status line
// telling the link's state, is the live controller's. File loads are off
// while connected.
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
#include <QTimer>

#include "decode/decoder.h"
#include "intake/beacon_intake.h"
#include "live/live_session.h"
#include "ui/connect_dialog.h"
#include "ui/latin1.h"
#include "ui/limit_alarms.h"
#include "ui/limits_view.h"
#include "ui/live_controller.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"
#include "ui/record_view.h"
#include "ui/share_controller.h"
#include "ui/store_controller.h"
#include "ui/ui_seam.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

void MainWindow::buildLiveMenu() {
    QAction* connectItem = menus_->action(MenuId::ConnectTnc);
    QAction* disconnectItem = menus_->action(MenuId::DisconnectTnc);
    store_->addStartItem(connectItem);
    store_->addStopItem(StoreSource::Live, disconnectItem);
    connect(connectItem, &QAction::triggered, this, &MainWindow::showConnectDialog);
    connect(disconnectItem, &QAction::triggered, this, &MainWindow::disconnectFromTnc);
}

void MainWindow::buildLive() {
    live_ =
        new LiveController({state_, *store_, *records_, *statusLine_, share_, limitsView_->alarms()}, this);
    // Every beacon frame of a live pass goes out with its reception time,
    // and its record meets the limits' alarms.
    live_->addObserver(
        [this](const BeaconEvent& e) { share_->submitLive(e.ax25, e.receivedMs.value_or(0)); });
    live_->addObserver([alarms = limitsView_->alarms()](const BeaconEvent& e) { alarms->observe(e.record); });
}

void MainWindow::showConnectDialog() {
    // The dialog holds the store as the pass will, so that nothing fills it meanwhile.
    std::optional<ConnectChoice> chosen;
    {
        const StoreController::Claim claim(*store_, StoreSource::Live);
        if (!claim) return;
        ConnectDialog dialog(loadConnectChoice(settings_->file()), this);
        if (dialog.exec() == QDialog::Accepted) {
            saveConnectChoice(settings_->file(), dialog.choice());
            chosen = dialog.choice();
        }
    }
    if (chosen) connectToTnc(*chosen);
}

void MainWindow::connectToTnc(const ConnectChoice& choice) {
    if (!store_->claim(StoreSource::Live)) return;
    live_->start(choice);
}

void MainWindow::disconnectFromTnc() {
    if (live_ == nullptr || live_->session() == nullptr) return;
    live_->stop();
    store_->release(StoreSource::Live);
}

void MainWindow::addLiveBeaconObserver(BeaconObserver observer) {
    live_->addObserver(std::move(observer));
}

live::LiveSession* MainWindow::liveSession() const {
    return live_ != nullptr ? live_->session() : nullptr;
}

}  // namespace orlisk::ui
