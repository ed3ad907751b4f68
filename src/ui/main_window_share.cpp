// The window's side of sharing with SatNOGS: the "Share with SatNOGS..."
// dialog of the Settings menu and the status line's counts during a live pass.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "live/live_pipeline.h"
#include "share/sids_form.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"
#include "ui/share_controller.h"
#include "ui/share_dialog.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

void MainWindow::buildSharing(const WindowOptions& options) {
    share_ = new ShareController(*settings_, {options.shareDataDir}, this);
    // During a live pass the pass's status line carries the counts as well.
    connect(share_, &ShareController::statusChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && liveSession() == nullptr) setStatusText(text);
    });
    connect(share_, &ShareController::problem, this,
            [this](const QString& text) { setStatusText(QStringLiteral("SatNOGS: ") + text); });

    connect(menus_->action(MenuId::ShareWithSatnogs), &QAction::triggered, this,
            &MainWindow::showShareDialog);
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
