// The window's side of sharing with SatNOGS: the "Share with SatNOGS..."
// dialog of the Settings menu and the status line's counts during a live pass.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "live/live_pipeline.h"
#include "share/sids_form.h"
#include "ui/main_window.h"
#include "ui/share_controller.h"
#include "ui/share_dialog.h"

namespace orlisk::ui {

void MainWindow::buildSharing(const WindowOptions& options) {
    share_ = new ShareController({options.shareSettingsFile, options.shareDataDir}, this);
    // During a live pass the pass's status line carries the counts as well.
    connect(share_, &ShareController::statusChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && liveSession() == nullptr) setStatusText(text);
    });
    connect(share_, &ShareController::problem, this,
            [this](const QString& text) { setStatusText(QStringLiteral("SatNOGS: ") + text); });
    // Every beacon frame of a live pass goes out with its reception time.
    addLiveBeaconObserver(
        [this](const BeaconEvent& e) { share_->submitLive(e.ax25, e.receivedMs.value_or(0)); });

    // A "Settings" menu of its own, before "Info": the File menu stays as the
    // load runs and the live pass have it.
    auto* settings = new QMenu(QStringLiteral("Settings"), menuBar());
    settings->setObjectName(QStringLiteral("MnuShareSettings"));
    auto* info = findChild<QAction*>(QStringLiteral("MnuInfo"));
    menuBar()->insertMenu(info, settings);
    QAction* action = settings->addAction(QStringLiteral("Share with SatNOGS..."));
    action->setObjectName(QStringLiteral("MenuShareSatnogs"));
    connect(action, &QAction::triggered, this, &MainWindow::showShareDialog);
}

void MainWindow::showShareDialog() {
    // Window-modal but not blocking: a live pass goes on while it is open.
    auto* dialog = new ShareDialog(share_->station(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QString why = share_->setStation(dialog->station());
        const bool on = dialog->station().enabled;
        setStatusText(!on ? QStringLiteral("SatNOGS sharing is off")
                      : why.isEmpty()
                          ? QStringLiteral("SatNOGS sharing is on: frames of a live pass go to %1")
                                .arg(QString::fromStdString(sidsUrlForDisplay(share_->station().url)))
                          : QStringLiteral("SatNOGS: ") + why);
    });
    dialog->open();
}

}  // namespace orlisk::ui
