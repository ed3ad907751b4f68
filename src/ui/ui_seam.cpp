/*
 * Implements the desktop seam with Qt's modal file dialogs and message boxes and the event loop,
 * and gives the dialog's filter strings and the length check on the names returned.
 */
#include "ui/ui_seam.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "ui/user_settings.h"

namespace orlisk::ui {

QString fileTypeFilter(LoadKind kind) {
    return kind == LoadKind::KissLog ? QStringLiteral("Log Files (*.kss);;Text Files (*.txt);;All Files (*)")
                                     : QStringLiteral("CSV Files (*.csv);;All Files (*)");
}

qsizetype returnedNamesLength(const QStringList& paths) {
    if (paths.isEmpty()) return 0;
    // One path counts its full length plus one. Several count the first path's directory once;
    // names in that directory count only their file name and others their full path, each plus
    // one: "/d/a.csv" and "/d/b.csv" give 3 + 6 + 6 = 15.
    if (paths.size() == 1) return paths.front().size() + 1;
    const QString dir = QFileInfo(paths.front()).absolutePath();
    qsizetype n = dir.size() + 1;
    for (const QString& p : paths) {
        const QFileInfo fi(p);
        n += (fi.absolutePath() == dir ? fi.fileName().size() : p.size()) + 1;
    }
    return n;
}

FileChoice QtUiSeam::chooseFiles(QWidget* parent, LoadKind kind, UserSettings& settings) {
    const OpenKind open = openKindOf(kind);
    QFileDialog dialog(parent, openDialogTitle(open), settings.lastFolder(open));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(fileTypeFilter(kind));
    FileChoice choice;
    // A rejected dialog returns the default, Cancelled with no paths, and remembers no folder.
    if (dialog.exec() != QDialog::Accepted) return choice;
    choice.paths = dialog.selectedFiles();
    // An accepted dialog with no files selected also counts as cancelled.
    choice.outcome = choice.paths.isEmpty() ? FileChoice::Outcome::Cancelled : FileChoice::Outcome::Chosen;
    settings.rememberFolder(open, choice.paths);
    return choice;
}

void QtUiSeam::showMessage(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtUiSeam::showInformation(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QString QtUiSeam::chooseSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                                 const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

void QtUiSeam::pumpEvents() {
    QCoreApplication::processEvents();
}

}  // namespace orlisk::ui
