// The chart as an analysis tool: the Chart menu and the chart window, a click
// on a chart showing its record, the record marker, zoom kept in step between
// the two charts, Ctrl+G, the shortcut keys and the recent runs.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>

#include "ui/chart_window.h"
#include "ui/go_to_dialog.h"
#include "ui/limits_view.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"
#include "ui/recent_runs.h"
#include "ui/record_view.h"
#include "ui/store_controller.h"
#include "ui/trend_chart.h"
#include "ui/window_place.h"

namespace orlisk::ui {

// Wires the Chart menu to the main chart and fills the recent-files menu once at start. Later
// rebuilds of that menu come from rememberRun and Clear.
void MainWindow::buildChartControls() {
    recent_ = std::make_unique<RecentRuns>(*settings_);
    goToSource_ = std::make_unique<StoreChartSource>(state_.store);

    const MenuActions& m = *menus_;
    recentMenu_ = m.menu(MenuGroup::RecentFiles);
    recentMenu_->setToolTipsVisible(true);
    fillRecentMenu();
    store_->addStartItem(recentMenu_->menuAction());

    QAction* window = m.action(MenuId::OpenChartWindow);
    QAction* timeAxis = m.action(MenuId::TimeAxis);
    connect(m.action(MenuId::StopLoading), &QAction::triggered, this, &MainWindow::stopLoadRun);
    connect(window, &QAction::triggered, this, &MainWindow::openChartWindow);
    connect(timeAxis, &QAction::toggled, chart_, &ChartView::setTimeAxis);
    connect(m.action(MenuId::WholeStore), &QAction::triggered, chart_, &ChartView::showWhole);
    connect(m.action(MenuId::GoToRecord), &QAction::triggered, this, &MainWindow::showGoToDialog);
    chart_->addMenuAction(window);
    connect(chart_, &ChartView::recordClicked, this, &MainWindow::goToRecord);
    // When the main chart switches axis itself, the menu item follows. The main chart then leads
    // the chart window's range, since the window may be on the other axis.
    connect(chart_, &ChartView::timeAxisToggled, this, [this](bool on) {
        QAction* item = menus_->action(MenuId::TimeAxis);
        // The blocker keeps setChecked from emitting toggled. That signal is wired to
        // ChartView::setTimeAxis above and would feed the change back into the chart.
        const QSignalBlocker quiet(item);
        item->setChecked(on);
        followKeyRange(true);
    });
    connect(chart_, &ChartView::keyRangeChanged, this, [this] { followKeyRange(true); });
}

ChartWindow* MainWindow::chartWindow() const {
    return chartWindow_.data();
}

// The window is built only on the first call. Every call re-syncs range and marker and brings it
// forward; a null return never occurs.
ChartWindow* MainWindow::openChartWindow() {
    if (chartWindow_ == nullptr) {
        auto* w = new ChartWindow(state_, fmt_, this);
        chartWindow_ = w;
        // The axis switch and the limits are set before refresh, so the first drawing already
        // matches the main chart.
        w->timeAxisSwitch()->setChecked(chart_->timeAxis());
        if (limitsView_ != nullptr) w->chart()->setLimits(limitsView_->limits());
        w->refresh();
        w->setFields({selectedField()});
        connect(w, &ChartWindow::recordClicked, this, &MainWindow::goToRecord);
        // A zoom or pan in the window leads back: false makes the window the source and the main
        // chart the target.
        connect(w->chart(), &ChartView::keyRangeChanged, this, [this] { followKeyRange(false); });
        // A window switched to the other axis takes the main chart's view on it.
        connect(w->chart(), &ChartView::timeAxisToggled, this, [this] { followKeyRange(true); });
        placeNear(w, this);
    }
    // Run on every call, so a window reopened after the main chart was zoomed shows that range.
    followKeyRange(true);
    markRecordOnCharts();
    chartWindow_->show();
    chartWindow_->raise();
    chartWindow_->activateWindow();
    return chartWindow_.data();
}

void MainWindow::afterTrendChartDrawn() {
    if (chartWindow_ != nullptr) chartWindow_->refresh();
    markRecordOnCharts();
}

void MainWindow::markRecordOnCharts() {
    const int position = records_->position();
    // Only a position from 1 to recordCount is marked; anything else passes 0. For example,
    // position 5 with 3 records gives 0.
    const int record = position >= 1 && position <= state_.store.recordCount() ? position : 0;
    chart_->markRecord(record);
    if (chartWindow_ != nullptr) chartWindow_->markRecord(record);
}

// The chart that was zoomed or panned leads; the other shows the same
// records, on its own axis.
void MainWindow::followKeyRange(bool toWindow) {
    // With no chart window there is nothing to keep in step. An unzoomed leader, or one without a
    // source, resets the follower to its whole range.
    if (chartWindow_ == nullptr) return;
    ChartView* from = toWindow ? static_cast<ChartView*>(chart_) : chartWindow_->chart();
    ChartView* to = toWindow ? chartWindow_->chart() : static_cast<ChartView*>(chart_);
    if (!from->zoomed() || from->source() == nullptr) {
        to->setKeyRange(to->wholeRange());
        return;
    }
    // A nullopt translation leaves the follower's range unchanged.
    if (const std::optional<QCPRange> r =
            translateKeyRange(*from->source(), from->axis(), to->axis(), from->keyRange()))
        to->setKeyRange(*r);
}

void MainWindow::goToRecord(int record) {
    records_->goToRecord(record);
}

void MainWindow::showGoToDialog() {
    // Reset before each dialog, so the dialog reads the store as it is now rather than as it was
    // at the last use.
    goToSource_->reset();
    GoToDialog dialog(*goToSource_, records_->position(), this);
    if (dialog.exec() == QDialog::Accepted) goToRecord(dialog.record());
}

void MainWindow::recordsAppended() {
    chart_->recordsAppended();
    if (chartWindow_ != nullptr) chartWindow_->recordsAppended();
}

void MainWindow::rememberRun(std::optional<LoadKind> kind, const QStringList& paths) {
    recent_->add({kind, paths});
    fillRecentMenu();
}

void MainWindow::fillRecentMenu() {
    // The item being triggered may be among the old ones: they go once it is done.
    for (QAction* old : recentMenu_->actions()) {
        recentMenu_->removeAction(old);
        old->deleteLater();
    }
    const QList<RecentRun>& runs = recent_->runs();
    for (int i = 0; i < runs.size(); ++i) {
        QAction* a = new QAction(RecentRuns::caption(i + 1, runs[i]), recentMenu_);
        a->setObjectName(QStringLiteral("RecentRun_%1").arg(i));
        a->setToolTip(runs[i].files.join(QLatin1Char('\n')));
        // Each item captures its index, not the run. runRecent looks the run up when triggered and
        // checks the bounds then.
        connect(a, &QAction::triggered, this, [this, i] { runRecent(i); });
        recentMenu_->addAction(a);
    }
    // An empty list gets one disabled item and neither separator nor Clear.
    if (runs.isEmpty()) {
        QAction* none = new QAction(QStringLiteral("No recent files"), recentMenu_);
        none->setEnabled(false);
        recentMenu_->addAction(none);
        return;
    }
    recentMenu_->addSeparator()->setParent(recentMenu_);
    QAction* clear = new QAction(QStringLiteral("Clear recent files"), recentMenu_);
    clear->setObjectName(QStringLiteral("ClearRecentFiles"));
    connect(clear, &QAction::triggered, this, [this] {
        recent_->clear();
        fillRecentMenu();
    });
    recentMenu_->addAction(clear);
}

void MainWindow::stopLoadRun() {
    // Only sets the flag while a files load holds the store. readSelection clears it at the start
    // of a run and checks it before each file.
    if (loadRunning()) stopRequested_ = true;
}

void MainWindow::runRecent(int index) {
    if (index < 0 || index >= recent_->runs().size()) return;
    // Copied, not referenced: runLoadOfFiles calls rememberRun, which adds to the same list while
    // this run is still in use.
    const RecentRun run = recent_->runs()[index];
    runLoadOfFiles(run.files, run.kind);
}

}  // namespace orlisk::ui
