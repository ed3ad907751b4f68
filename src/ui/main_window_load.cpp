// Load runs: the file dialog and the sorted selection list; the core's load
// run reads the files, and the view is brought up to date after each one.
#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QScrollBar>
#include <QUrl>

#include "decode/decoder.h"
#include "intake/load_run.h"
#include "ui/latin1.h"
#include "ui/main_window.h"
#include "ui/main_window_archive.h"
#include "ui/record_view.h"
#include "ui/startup_paths.h"
#include "ui/store_controller.h"
#include "ui/ui_seam.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

namespace {

const QString kTooManyFiles = QStringLiteral("Es wurden zu viele Dateien ausgewählt!");

// The original message, then in English what the limit is and the way around it.
QString tooManyFilesText() {
    return kTooManyFiles + QStringLiteral(
                               "\nToo many files chosen: the names of one selection may take up to %1 "
                               "characters. Open fewer files at once, or name them on the command line "
                               "(orlisk-decoder FILE...), which has no such limit.")
                               .arg(kMaxReturnedNames);
}

std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QStringList localFiles(const QMimeData* mime) {
    QStringList paths;
    if (mime == nullptr) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

// The wait pointer while a reader works, and the seam's event pump.
class MainWindow::ReadHooks : public IntakeHooks {
public:
    explicit ReadHooks(UiSeam& seam) : seam_(seam) {}
    void beginRead() override { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    void endRead() override { QGuiApplication::restoreOverrideCursor(); }
    void pumpEvents() override { seam_.pumpEvents(); }

private:
    UiSeam& seam_;
};

bool MainWindow::loadRunning() const {
    return store_->holder() == StoreSource::Files;
}

void MainWindow::runLoad(LoadKind kind) {
    // The store is held from the dialog on: nothing else may fill it while
    // the dialog or the run lets events run.
    const StoreController::Claim claim(*store_, StoreSource::Files);
    if (!claim) return;
    // Cancel, or a dialog that fails, leaves store, view and selection as
    // they were: the loaded pass is not lost.
    const FileChoice choice = seam_.chooseFiles(this, kind, *settings_);
    if (choice.outcome != FileChoice::Outcome::Chosen) return;
    // Refused as Cancel is: the loaded pass stays as it was.
    if (returnedNamesLength(choice.paths) > kMaxReturnedNames) {
        seam_.showMessage(this, windowTitle(), tooManyFilesText());
        return;
    }
    store_->beginFill({});
    setSelection(choice.paths);
    rememberRun(kind, selectionList());
    readSelection(kind);
}

void MainWindow::runLoadOfFiles(const QStringList& paths, std::optional<LoadKind> kind) {
    if (paths.isEmpty()) return;
    const StoreController::Claim claim(*store_, StoreSource::Files);
    if (!claim) return;
    store_->beginFill({});
    setSelection(paths);
    rememberRun(kind, selectionList());
    readSelection(kind);
}

void MainWindow::setSelection(QStringList paths) {
    std::vector<std::string> bytes;
    bytes.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) bytes.push_back(pathBytes(p));
    sortLoadOrder(bytes);
    selectionList_->clear();
    for (const std::string& b : bytes)
        selectionList_->addItem(QFile::decodeName(QByteArray::fromStdString(b)));
}

void MainWindow::readSelection(std::optional<LoadKind> kind) {
    ReadHooks hooks(seam_);
    QString notOpened;
    std::vector<std::string> paths;
    const int count = selectionList_->count();
    paths.reserve(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) paths.push_back(pathBytes(selectionList_->item(j)->text()));

    LoadRunOptions options;
    options.kind = kind;
    options.dumpPath =
        QFile::encodeName(userDecodeDumpPath(QString::fromLatin1(kDecodeDumpName))).toStdString();
    options.hooks = &hooks;
    // Esc, handled while events run, ends the run before the next file.
    stopRequested_ = false;
    options.stopRequested = [this] { return closing_ || stopRequested_; };
    options.mergeRepeatedFrames = settings_->mergeRepeatedFrames();
    options.beforeFile = [this](const std::string& path, LoadKind) {
        setStatusText(QFile::decodeName(QByteArray::fromStdString(path)));
        seam_.pumpEvents();
        return !closing_ && !stopRequested_;
    };
    bool ended = false;
    int filesRead = 0;
    QString lastReason;  // why the last file read gave no beacon
    options.afterFile = [&](const FileSummary& f) {
        ++filesRead;
        lastReason =
            !f.read.opened ? QStringLiteral("could not be opened") : QString::fromLocal8Bit(f.noBeaconReason);
        // A file given to the other reader: the item that reads it.
        if (f.looksLike)
            lastReason += *f.looksLike == LoadKind::KissLog
                              ? QStringLiteral(" (use File > Open Kissfile)")
                              : QStringLiteral(" (use File > Open SatNOGS CSV)");
        if (!f.read.opened) {
            // A KISS file that cannot be opened ends the run; an unreadable
            // CSV export only adds no records. Either way the user is told.
            notOpened =
                QFile::decodeName(QByteArray::fromStdString(f.path)) + QStringLiteral(" could not be opened");
            if (f.kind == LoadKind::KissLog) {
                setStatusText(notOpened);
                ended = true;
                return false;
            }
        }
        if (f.read.beacons > 0) records_->showIdLists();
        store_->showFill();
        return true;
    };
    const LoadRunResult run = orlisk::runLoad(state_, paths, options);
    if (run.stopped && closing_) return;
    if (run.stopped && stopRequested_ && !ended) {
        if (state_.store.recordCount() == 0) records_->showEmpty();
        setStatusText(
            QStringLiteral("Loading stopped after %1 of %2: %3 kept")
                .arg(filesRead)
                .arg(countText(static_cast<qulonglong>(count), "file", "files"),
                     countText(static_cast<qulonglong>(state_.store.recordCount()), "record", "records")));
        return;
    }
    if (state_.store.recordCount() == 0) {
        // Nothing of an earlier load may stay on screen, nor be exported
        // under this load's name.
        records_->showEmpty();
        setStatusText(QStringLiteral("no Orlisk beacon in ") + currentInputPath() +
                      (lastReason.isEmpty() ? QString() : QStringLiteral(": ") + lastReason));
        return;
    }
    if (ended) return;
    QString status = notOpened.isEmpty() ? statusText() : notOpened;
    if (run.skippedBeacons > 0)
        status += QStringLiteral(": record limit of %1 reached, %2 skipped")
                      .arg(RecordStore::kCapacity)
                      .arg(countText(run.skippedBeacons, "beacon frame", "beacon frames"));
    // Frames heard by several stations: said whether or not they were merged.
    if (run.repeatedFrames > 0)
        status += (run.skippedBeacons > 0 ? QStringLiteral("; ") : QStringLiteral(": ")) +
                  countText(run.repeatedFrames, "repeated frame", "repeated frames") +
                  (options.mergeRepeatedFrames ? QStringLiteral(" merged") : QString());
    setStatusText(status);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!store_->busy() && !dropPending_ && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    if (store_->busy() || dropPending_ || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The run starts once the drop is over, so the dragging program is not kept waiting.
    dropPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            dropPending_ = false;
            runLoadOfFiles(paths);
        },
        Qt::QueuedConnection);
}

}  // namespace orlisk::ui
