// The main window: the three-tab field display, the trend chart, the
// status line, the record counter and scroll bar, and the menus that start
// load runs and exports.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QPalette>
#include <QPointer>

#include "intake/intake.h"
#include "live/live_pipeline.h"
#include "model/state.h"
#include "model/value_text.h"
#include "ui/status_line.h"
#include "ui/stretch.h"
#include "ui/twips.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;

namespace orlisk::live {
class LiveSession;
}

namespace orlisk::ui {

struct ConnectChoice;
class AboutWindow;
class ChartWindow;
class LimitsView;
class LiveController;
class MenuActions;
class RecentRuns;
class RecordView;
class StoreChartSource;
class ShareController;
class StoreController;
class TrendChart;
class UserSettings;
class UiSeam;

struct WindowOptions {
    // Where conf.ini is read from first; the executable's directory when
    // empty. The user's configuration folder is looked in after it.
    QString configDir;
    // The INI file the window remembers things in (see user_settings.h); the
    // user's settings when empty.
    QString settingsFile;
    // Sharing with SatNOGS: the queue's folder; the user's own when empty
    // (tests give temporary ones).
    QString shareDataDir = {};
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(AppState& state, UiSeam& seam, WindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Field view and record navigation: the record view's, see record_view.h.
    RecordView& records() const { return *records_; }
    void selectField(int field);
    void selectLoadedField();
    void refreshFieldView();
    void onRecordScrollChange();
    void drawTrendChart(int field);

    // Load runs: the File menu's items run runLoad with their kind; dropped
    // files run runLoadOfFiles, each file read by the kind its name says.
    // Neither starts while another run is letting events run.
    void runLoad(LoadKind kind);
    void runLoadOfFiles(const QStringList& paths, std::optional<LoadKind> kind = std::nullopt);
    bool loadRunning() const;
    // The one guard over every way of filling the store; see store_controller.h.
    StoreController& storeController() const { return *store_; }

    // Live pass (main_window_live.cpp): "Connect to TNC..." asks with the
    // connect dialog, then runs connectToTnc. Records are shown as they come.
    void connectToTnc(const ConnectChoice& choice);
    void disconnectFromTnc();
    live::LiveSession* liveSession() const;
    // Called for every beacon frame of every live pass from now on, with its
    // AX.25 bytes and reception time (SatNOGS forwarding, the archive).
    void addLiveBeaconObserver(BeaconObserver observer);

    // The settings file, opened once for every part of the window.
    UserSettings& settings() const { return *settings_; }
    // The menus and their items, found by id.
    const MenuActions& menus() const { return *menus_; }

    // What the exports and the tests reach.
    AppState& state() { return state_; }
    const NumberFormat& numberFormat() const { return fmt_; }
    QString currentInputPath() const;
    StatusLine* statusLine() const { return statusLine_; }
    // The status line's whole text; a long one shows elided, the outcome whole.
    QString statusText() const;
    void setStatusText(const QString& text);
    void setStatusText(const QString& path, const QString& outcome);
    QLineEdit* valueBox(int field) const;
    QRadioButton* optionButton(int field) const;
    QLabel* unitLabel(int field) const;
    QCheckBox* barLineSwitch() const { return barLineSwitch_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }
    TrendChart* chart() const { return chart_; }
    QScrollBar* recordScrollBar() const;
    QStringList selectionList() const;  // the files of the run, in reading order
    // The field limits; see limits_view.cpp. The palette a value box has
    // without them, as the selection leaves it.
    LimitsView* limitsView() const { return limitsView_; }
    QPalette boxPalette(int field) const;
    // The twips factor the window is laid out with: the screen's, made smaller
    // where the window would not fit the screen.
    const Twips& twips() const { return twips_; }
    int selectedField() const;
    const std::string& imagePath() const { return imagePath_; }
    void setImagePath(std::string path) { imagePath_ = std::move(path); }

    // The chart as an analysis tool; see main_window_chart.cpp.
    ChartWindow* chartWindow() const;
    ChartWindow* openChartWindow();
    // Shows record `record` (1..recordCount) as a move of the scroll bar would.
    void goToRecord(int record);
    void showGoToDialog();
    // New records were appended to the store: the charts extend cheaply.
    void recordsAppended();
    RecentRuns& recentRuns() { return *recent_; }
    QMenu* recentFilesMenu() const { return recentMenu_; }
    void runRecent(int index);
    // Esc: a running multi-file load stops before its next file, keeping the records read.
    void stopLoadRun();
    // Sharing with SatNOGS; see main_window_share.cpp.
    ShareController* share() const { return share_; }
    void showShareDialog();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    // The exports' entry points; see main_window_exports.cpp.
    void onWriteCsvFile();
    void onWriteTlmFile();
    void onSaveCsvAs();
    void onSaveTlmAs();
    void onScreenshot();

private:
    class ReadHooks;

    void wireMenus();
    // Save ... As: the dialog, starting from the usual name, then the writer.
    void saveAs(const QString& title, const QString& filter, std::string (*usualName)(std::string_view),
                void (*write)(MainWindow&, const std::string&));
    void buildSharing(const WindowOptions& options);
    void fitToScreen();
    QFont sans(qreal points, bool bold = false) const;
    void buildControls();
    // The store controller's fills, shown: see store_controller.h.
    void wireFills();
    void buildLimits(const WindowOptions& options);
    void startUp(const WindowOptions& options);
    // The size, place and maximised state the window was last closed with,
    // brought onto a screen there is.
    void placeAsRemembered();
    void showAbout();
    void exitProgram();

    // The colours the window sets itself, again after a change of theme.
    void paintColours(const std::array<QGroupBox*, 3>& frames);
    void buildThemeMenu();
    void setSelection(QStringList paths);
    void readSelection(std::optional<LoadKind> kind);

    void buildChartControls();
    void rememberRun(std::optional<LoadKind> kind, const QStringList& paths);
    void fillRecentMenu();
    void markRecordOnCharts();
    // The limits to every chart of the window: the main chart, the chart window.
    void applyLimitsToCharts();
    void afterTrendChartDrawn();
    void followKeyRange(bool toWindow);
    void buildLiveMenu();
    void showConnectDialog();
    void buildLive();

    AppState& state_;
    UiSeam& seam_;
    NumberFormat fmt_;
    Twips twips_;
    double fontScale_ = 1.0;
    bool closing_ = false;
    bool dropPending_ = false;  // a dropped run waits for the drop to finish
    std::string imagePath_;     // directory prefix of screenshots, from conf.ini
    QString picturesOnDemand_;  // the default screenshot folder, made when missing

    std::unique_ptr<UserSettings> settings_;
    std::unique_ptr<MenuActions> menus_;
    QTabWidget* fieldTabs_ = nullptr;
    QGroupBox* chartFrame_ = nullptr;
    TrendChart* chart_ = nullptr;
    QCheckBox* barLineSwitch_ = nullptr;
    QPushButton* screenshotButton_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    QListWidget* selectionList_ = nullptr;
    QStyle* optionStyle_ = nullptr;  // the option buttons' indicators fit their rows
    RecordView* records_ = nullptr;
    QPointer<AboutWindow> about_;

    std::unique_ptr<StoreChartSource> goToSource_;
    QPointer<ChartWindow> chartWindow_;
    std::unique_ptr<RecentRuns> recent_;
    QMenu* recentMenu_ = nullptr;
    bool stopRequested_ = false;
    ShareController* share_ = nullptr;
    StoreController* store_ = nullptr;
    LiveController* live_ = nullptr;
    LimitsView* limitsView_ = nullptr;
};

}  // namespace orlisk::ui
