// The window's side of the mission archive: File > Open archive... loads a
// time range of an archive into the store, File > Fetch from SatNOGS DB...
// fills one, and the remembered switch "Merge repeated frames" for the load
// runs of files.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "model/state.h"
#include "model/value_text.h"
#include "ui/archive_dialog.h"

class QAction;

namespace orlisk::ui {

class ArchiveChartWindow;
class FetchDialog;
class LimitsView;
class MenuActions;
class RecordView;
class StatusLine;
class StoreController;
class UiSeam;
class UserSettings;

// What the archive's items fill, show on and are reached from.
struct ArchiveParts {
    AppState& state;
    StoreController& store;
    RecordView& records;
    StatusLine& status;
    const MenuActions& menus;
    UserSettings& settings;
    const NumberFormat& fmt;
    const LimitsView& limits;
    QWidget* window;  // the dialogs' and chart windows' parent
};

class ArchiveMenu : public QObject {
    Q_OBJECT

public:
    // Takes its items from the menus; lives as long as the window.
    ArchiveMenu(const ArchiveParts& parts, UiSeam& seam);

    QAction* openAction() const { return open_; }
    QAction* mergeAction() const { return merge_; }
    QAction* chartAction() const { return chart_; }
    QAction* fetchAction() const { return fetch_; }
    // File > Fetch from SatNOGS DB...: made at the first use and kept, with
    // what it was filled with and how the last fetch ended.
    FetchDialog* fetchDialog();

    // The dialogs, replaceable by tests: the archive file (empty: cancelled)
    // and the range (nullopt: cancelled).
    std::function<QString()> chooseArchive;
    std::function<std::optional<ArchiveRangeChoice>(
        const QString& path, std::int64_t beacons, std::optional<std::pair<std::int64_t, std::int64_t>> span)>
        chooseRange;

    // Opens the archive and loads the range chosen; false (with a message) when it cannot,
    // and false, changing nothing, while another fill holds the store.
    bool openArchive(const QString& path);
    // Opens a chart window of the window's field over the whole archive;
    // nullptr (with a message) when the archive cannot be read.
    ArchiveChartWindow* chartArchive(const QString& path);

private:
    void onOpen();
    // The range chosen in the range dialog, or the one given.
    bool loadRange(const QString& path, std::optional<ArchiveRangeChoice> given = std::nullopt);
    void onChart();

    ArchiveParts parts_;
    UiSeam& seam_;
    QAction* open_ = nullptr;
    QAction* merge_ = nullptr;
    QAction* chart_ = nullptr;
    QAction* fetch_ = nullptr;
    FetchDialog* fetchDialog_ = nullptr;
};

}  // namespace orlisk::ui
