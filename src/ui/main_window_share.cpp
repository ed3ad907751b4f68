// The window's side of sharing with SatNOGS: the File menu's "Share with
// SatNOGS..." dialog and the status line's counts during a live pass.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/main_window.h"
#include "ui/share_controller.h"
#include "ui/share_dialog.h"

namespace orlisk::ui {

void MainWindow::buildSharing(const WindowOptions& options) {
    share_ = new ShareController({options.shareSettingsFile, options.shareDataDir}, this);
    connect(share_, &ShareController::statusChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) setStatusText(text);
    });
    connect(share_, &ShareController::problem, this,
            [this](const QString& text) { setStatusText(QStringLiteral("SatNOGS: ") + text); });

    // In the File menu, above "Exit".
    auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("MnuFile"));
    if (file == nullptr) return;
    auto* action = new QAction(QStringLiteral("Share with SatNOGS..."), file);
    action->setObjectName(QStringLiteral("MenuShareSatnogs"));
    auto* exit = file->findChild<QAction*>(QStringLiteral("MenuFileExit"));
    file->insertAction(exit, action);
    if (exit != nullptr) file->insertSeparator(exit);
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
                                .arg(QString::fromStdString(share_->station().url))
                          : QStringLiteral("SatNOGS: ") + why);
    });
    dialog->open();
}

}  // namespace orlisk::ui
