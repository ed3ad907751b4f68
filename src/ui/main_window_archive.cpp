/*
 * Hooks the File menu's archive items to the main window's store. Opening an archive asks for a
 * file, then for a range, and refills the store through the beacon intake; charting one opens a
 * separate window and leaves the store alone. Both dialogs go through the assignable members
 * chooseArchive and chooseRange, which the constructor sets to the real file and range dialogs.
 * Loads that fill the store hold a store claim for their whole run, and loadRange runs the intake
 * between the store controller's beginFill and showFill. The fetch dialog is made once, on first
 * use, and loads what it fetched through loadRange with a given range choice, so the range dialog
 * is skipped.
 */
#include "ui/main_window_archive.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QRadioButton>

#include "archive/archive.h"
#include "intake/beacon_intake.h"
#include "ui/archive_chart_window.h"
#include "ui/chart_window.h"
#include "ui/fetch_dialog.h"
#include "ui/latin1.h"
#include "ui/limits_view.h"
#include "ui/menu_actions.h"
#include "ui/record_view.h"
#include "ui/status_line.h"
#include "ui/store_controller.h"
#include "ui/ui_seam.h"
#include "ui/user_settings.h"
#include "ui/window_place.h"

namespace orlisk::ui {

namespace {

// The open dialog's title, and also the caption of each error message loadRange shows.
const QString kTitle = openDialogTitle(OpenKind::Archive);

}  // namespace

ArchiveMenu::ArchiveMenu(const ArchiveParts& parts, UiSeam& seam)
    : QObject(parts.window), parts_(parts), seam_(seam) {
    setObjectName(QStringLiteral("ArchiveMenu"));
    const MenuActions& m = parts.menus;
    open_ = m.action(MenuId::OpenArchive);
    merge_ = m.action(MenuId::MergeRepeatedFrames);
    // Ticked as the settings last left it; toggling it writes the setting back, as connected
    // below.
    merge_->setChecked(parts.settings.mergeRepeatedFrames());
    chart_ = m.action(MenuId::ChartWholeArchive);
    fetch_ = m.action(MenuId::FetchSatnogs);

    parts.store.addStartItem(open_);
    parts.store.addStartItem(fetch_);
    // One fetch dialog is reused; showing it again only brings it to the front.
    connect(fetch_, &QAction::triggered, this, [this] {
        FetchDialog* d = fetchDialog();
        d->show();
        d->raise();
        d->activateWindow();
    });
    connect(open_, &QAction::triggered, this, &ArchiveMenu::onOpen);
    connect(chart_, &QAction::triggered, this, &ArchiveMenu::onChart);
    connect(merge_, &QAction::toggled, this, [this](bool on) { parts_.settings.setMergeRepeatedFrames(on); });

    // Cancelling gives an empty path, which every caller takes as nothing to do; only a chosen
    // file's folder is remembered.
    chooseArchive = [this] {
        const QString path =
            QFileDialog::getOpenFileName(parts_.window, kTitle, parts_.settings.lastFolder(OpenKind::Archive),
                                         QStringLiteral("Orlisk archives (*.sqlite *.db);;All Files (*)"));
        if (!path.isEmpty()) parts_.settings.rememberFolder(OpenKind::Archive, {path});
        return path;
    };
    // Gives no choice when the range dialog is cancelled, which ends the load before the store is
    // touched.
    chooseRange =
        [this](
            const QString& path, std::int64_t beacons,
            std::optional<std::pair<std::int64_t, std::int64_t>> span) -> std::optional<ArchiveRangeChoice> {
        ArchiveRangeDialog dialog(path, beacons, span, parts_.window);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.choice();
    };
}

void ArchiveMenu::onOpen() {
    // Held from the first dialog on, as a file load holds it.
    const StoreController::Claim claim(parts_.store, StoreSource::Archive);
    // A false claim means another source holds the store; the claim is released when this method
    // returns, after the load.
    if (!claim) return;
    const QString path = chooseArchive();
    if (!path.isEmpty()) loadRange(path);
}

void ArchiveMenu::onChart() {
    // No claim is taken, because charting reads the archive into its own window.
    const QString path = chooseArchive();
    if (!path.isEmpty()) chartArchive(path);
}

ArchiveChartWindow* ArchiveMenu::chartArchive(const QString& path) {
    std::string error;
    auto archive = MissionArchive::open(QFile::encodeName(path).toStdString(), ArchiveAccess::Read, error);
    if (!archive) {
        seam_.showMessage(parts_.window, QStringLiteral("Chart whole archive"),
                          QString::fromLocal8Bit(error));
        return nullptr;
    }
    // Its own window, so that the store and the main window's charts stay as they are.
    auto* w = new ArchiveChartWindow(std::move(archive), path, parts_.fmt, parts_.records.selectedField(),
                                     parts_.window);
    // The window's chart takes the current limits and follows every later change; the connection
    // ends with the window, which is its context object.
    const LimitsView* limits = &parts_.limits;
    w->chart()->setLimits(limits->limits());
    connect(limits, &LimitsView::limitsChanged, w, [w, limits] { w->chart()->setLimits(limits->limits()); });
    // A source that failed to read the archive drops the window and returns nullptr, as an archive
    // that would not open does.
    if (!w->source().error().empty()) {
        seam_.showMessage(parts_.window, QStringLiteral("Chart whole archive"),
                          QString::fromLocal8Bit(w->source().error()));
        delete w;
        return nullptr;
    }
    placeNear(w, parts_.window);
    w->show();
    w->raise();
    return w;
}

bool ArchiveMenu::openArchive(const QString& path) {
    // Like onOpen, but with the path given and no file dialog; false when the store is held
    // elsewhere or the load fails.
    const StoreController::Claim claim(parts_.store, StoreSource::Archive);
    if (!claim) return false;
    return loadRange(path);
}

FetchDialog* ArchiveMenu::fetchDialog() {
    if (fetchDialog_ == nullptr)
        fetchDialog_ = new FetchDialog(
            parts_.store, parts_.settings,
            [this](const QString& path) { return loadRange(path, ArchiveRangeChoice{}); }, parts_.window);
    return fetchDialog_;
}

bool ArchiveMenu::loadRange(const QString& path, std::optional<ArchiveRangeChoice> given) {
    const std::string bytes = QFile::encodeName(path).toStdString();
    std::string error;
    auto archive = MissionArchive::open(bytes, ArchiveAccess::Read, error);
    std::optional<std::int64_t> count;
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    // Each step runs only if the one before it succeeded; a failed time span leaves its text in
    // error, which the check below catches even though the count was read.
    if (archive) count = archive->frameCount(error);
    if (count) span = archive->timeSpan(error);
    if (!archive || !count || !error.empty()) {
        seam_.showMessage(parts_.window, kTitle, QString::fromLocal8Bit(error));
        return false;
    }
    const std::optional<ArchiveRangeChoice> choice = given ? given : chooseRange(path, *count, span);
    if (!choice) return false;

    ArchiveRange range;
    // Newest leaves the range at its default; otherwise the dialog's from and to bounds are used.
    if (!choice->newest) range = {choice->fromMs, choice->toMs};
    // The exports are named after the archive, as after a file they would be;
    // the frames enter the emptied store through the beacon intake.
    parts_.store.beginFill(bytes);
    // The wait cursor covers only the intake and is restored before the fill is shown, whether or
    // not the intake failed.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    AppState& state = parts_.state;
    BeaconIntake intake(state);
    const std::optional<std::int64_t> inRange =
        takeArchiveRange(*archive, range, choice->newest, intake, error);
    QGuiApplication::restoreOverrideCursor();
    parts_.store.showFill();
    // By now the fill has been begun and shown; the error goes to both the status line and a
    // message.
    if (!inRange) {
        parts_.status.setStatus(QString::fromLocal8Bit(error));
        seam_.showMessage(parts_.window, kTitle, QString::fromLocal8Bit(error));
        return false;
    }
    const QLocale c = QLocale::c();
    const qlonglong loaded = state.store.recordCount();
    QString status = QStringLiteral("%1: %2 loaded").arg(path, countText(loaded, "beacon", "beacons"));
    // inRange counts the frames in the range and loaded counts what the store holds; for example,
    // 25000 in range with 20000 loaded adds " (the newest of 25000 in the range)".
    if (*inRange > loaded)
        status += QStringLiteral(" (the %1 of %2 in the range)")
                      .arg(choice->newest ? QStringLiteral("newest") : QStringLiteral("oldest"),
                           c.toString(qlonglong(*inRange)));
    // A non-zero version is reported after the count.
    if (archive->upgradedFrom() != 0)
        status += QStringLiteral("; archive upgraded from version %1").arg(archive->upgradedFrom());
    parts_.status.setStatus(status);
    return true;
}

}  // namespace orlisk::ui
