#include "ui/main_window_archive.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSettings>

#include "archive/archive.h"
#include "ui/archive_chart_window.h"
#include "ui/chart_window.h"
#include "ui/fetch_dialog.h"
#include "ui/latin1.h"
#include "ui/limits_view.h"
#include "ui/main_window.h"
#include "ui/store_controller.h"
#include "ui/ui_seam.h"
#include "ui/user_settings.h"
#include "ui/window_place.h"

namespace orlisk::ui {

namespace {

const QString kMergeKey = QStringLiteral("load/mergeRepeatedFrames");
const QString kTitle = openDialogTitle(OpenKind::Archive);

QMenu* fileMenu(MainWindow& window) {
    for (QAction* a : window.menuBar()->actions())
        if (a->menu() != nullptr && a->text() == QLatin1String("File")) return a->menu();
    return window.menuBar()->addMenu(QStringLiteral("File"));
}

// The item the archive's items go before: the separator above Exit, or Exit.
QAction* insertionPoint(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (actions[i]->objectName() == QLatin1String("Exit"))
            return i > 0 && actions[i - 1]->isSeparator() ? actions[i - 1] : actions[i];
    return nullptr;
}

}  // namespace

ArchiveMenu::ArchiveMenu(MainWindow& window, UiSeam& seam) : QObject(&window), window_(window), seam_(seam) {
    setObjectName(QStringLiteral("ArchiveMenu"));
    QMenu* menu = fileMenu(window);
    QAction* before = insertionPoint(menu);
    auto separator = [menu] {
        auto* s = new QAction(menu);
        s->setSeparator(true);
        return s;
    };
    open_ = new QAction(QStringLiteral("Open archive..."), menu);
    open_->setObjectName(QStringLiteral("OpenArchive"));
    merge_ = new QAction(QStringLiteral("Merge repeated frames"), menu);
    merge_->setObjectName(QStringLiteral("MergeRepeatedFrames"));
    merge_->setCheckable(true);
    merge_->setChecked(mergeRepeatedFrames());
    merge_->setToolTip(
        QStringLiteral("Keep only the first reception of a frame heard several times in a load"));
    chart_ = new QAction(QStringLiteral("Chart whole archive..."), menu);
    chart_->setObjectName(QStringLiteral("ChartWholeArchive"));
    chart_->setToolTip(QStringLiteral("Chart a field over every beacon of an archive, on the time axis"));
    // The switch belongs to the file loads above it; the archive has its own group.
    fetch_ = new QAction(QStringLiteral("Fetch from SatNOGS DB..."), menu);
    fetch_->setObjectName(QStringLiteral("FetchSatnogs"));
    fetch_->setToolTip(QStringLiteral("Fill an archive with every station's frames from SatNOGS DB"));
    menu->insertActions(before, {merge_, separator(), open_, chart_, fetch_, separator()});

    window.storeController().addStartItem(open_);
    window.storeController().addStartItem(fetch_);
    connect(fetch_, &QAction::triggered, this, [this] {
        FetchDialog* d = fetchDialog();
        d->show();
        d->raise();
        d->activateWindow();
    });
    connect(open_, &QAction::triggered, this, &ArchiveMenu::onOpen);
    connect(chart_, &QAction::triggered, this, &ArchiveMenu::onChart);
    connect(merge_, &QAction::toggled, this, [](bool on) { setMergeRepeatedFrames(on); });

    chooseArchive = [this] {
        const QString path =
            QFileDialog::getOpenFileName(&window_, kTitle, lastFolder(OpenKind::Archive),
                                         QStringLiteral("Orlisk archives (*.sqlite *.db);;All Files (*)"));
        if (!path.isEmpty()) rememberFolder(OpenKind::Archive, {path});
        return path;
    };
    chooseRange =
        [this](
            const QString& path, std::int64_t beacons,
            std::optional<std::pair<std::int64_t, std::int64_t>> span) -> std::optional<ArchiveRangeChoice> {
        ArchiveRangeDialog dialog(path, beacons, span, &window_);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.choice();
    };
}

bool ArchiveMenu::mergeRepeatedFrames() {
    return openUserSettings()->value(kMergeKey, false).toBool();
}

void ArchiveMenu::setMergeRepeatedFrames(bool on) {
    openUserSettings()->setValue(kMergeKey, on);
}

void ArchiveMenu::onOpen() {
    // Held from the first dialog on, as a file load holds it.
    const StoreController::Claim claim(window_.storeController(), StoreSource::Archive);
    if (!claim) return;
    const QString path = chooseArchive();
    if (!path.isEmpty()) loadRange(path);
}

void ArchiveMenu::onChart() {
    const QString path = chooseArchive();
    if (!path.isEmpty()) chartArchive(path);
}

ArchiveChartWindow* ArchiveMenu::chartArchive(const QString& path) {
    std::string error;
    auto archive = MissionArchive::open(QFile::encodeName(path).toStdString(), ArchiveAccess::Read, error);
    if (!archive) {
        seam_.showMessage(&window_, QStringLiteral("Chart whole archive"), QString::fromLocal8Bit(error));
        return nullptr;
    }
    // Its own window, so that the store and the main window's charts stay as they are.
    auto* w = new ArchiveChartWindow(std::move(archive), path, window_.numberFormat(),
                                     window_.selectedField(), &window_);
    if (window_.limitsView() != nullptr) w->chart()->setLimits(window_.limitsView()->limits());
    if (!w->source().error().empty()) {
        seam_.showMessage(&window_, QStringLiteral("Chart whole archive"),
                          QString::fromLocal8Bit(w->source().error()));
        delete w;
        return nullptr;
    }
    placeNear(w, &window_);
    w->show();
    w->raise();
    return w;
}

bool ArchiveMenu::openArchive(const QString& path) {
    const StoreController::Claim claim(window_.storeController(), StoreSource::Archive);
    if (!claim) return false;
    return loadRange(path);
}

FetchDialog* ArchiveMenu::fetchDialog() {
    if (fetchDialog_ == nullptr)
        fetchDialog_ = new FetchDialog(
            window_.storeController(),
            [this](const QString& path) { return loadRange(path, ArchiveRangeChoice{}); }, &window_);
    return fetchDialog_;
}

bool ArchiveMenu::loadRange(const QString& path, std::optional<ArchiveRangeChoice> given) {
    const std::string bytes = QFile::encodeName(path).toStdString();
    std::string error;
    auto archive = MissionArchive::open(bytes, ArchiveAccess::Read, error);
    std::optional<std::int64_t> count;
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    if (archive) count = archive->frameCount(error);
    if (count) span = archive->timeSpan(error);
    if (!archive || !count || !error.empty()) {
        seam_.showMessage(&window_, kTitle, QString::fromLocal8Bit(error));
        return false;
    }
    const std::optional<ArchiveRangeChoice> choice = given ? given : chooseRange(path, *count, span);
    if (!choice) return false;

    ArchiveRange range;
    if (!choice->newest) range = {choice->fromMs, choice->toMs};
    // The exports are named after the archive, as after a file they would be.
    window_.storeController().beginFill(bytes);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    AppState& state = window_.state();
    const std::optional<std::int64_t> inRange =
        loadArchiveRange(*archive, range, choice->newest, state, error);
    QGuiApplication::restoreOverrideCursor();
    window_.selectLoadedField();
    window_.onRecordScrollChange();
    if (!inRange) {
        window_.setStatusText(QString::fromLocal8Bit(error));
        seam_.showMessage(&window_, kTitle, QString::fromLocal8Bit(error));
        return false;
    }
    const QLocale c = QLocale::c();
    const qlonglong loaded = state.store.recordCount();
    QString status = QStringLiteral("%1: %2 loaded").arg(path, countText(loaded, "beacon", "beacons"));
    if (*inRange > loaded)
        status += QStringLiteral(" (the %1 of %2 in the range)")
                      .arg(choice->newest ? QStringLiteral("newest") : QStringLiteral("oldest"),
                           c.toString(qlonglong(*inRange)));
    if (archive->upgradedFrom() != 0)
        status += QStringLiteral("; archive upgraded from version %1").arg(archive->upgradedFrom());
    window_.setStatusText(status);
    return true;
}

}  // namespace orlisk::ui
