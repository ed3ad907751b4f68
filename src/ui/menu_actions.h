// The window's menus and items, all in one table: the menu bar is built from
// it in its order, and every part of the window finds its items here by id,
// never by name. A new item is a new id and one row of the table.
#pragma once

#include <array>
#include <cstddef>

class QAction;
class QMainWindow;
class QMenu;

namespace orlisk::ui {

// The menus; Bar is the menu bar itself, Window holds the shortcuts that are
// in no menu.
enum class MenuGroup { Bar, File, RecentFiles, TlmFile, View, Theme, Chart, Settings, Window, Count };

enum class MenuId {
    OpenKissfile,
    OpenSatnogsCsv,
    ConnectTnc,
    DisconnectTnc,
    MergeRepeatedFrames,
    OpenArchive,
    ChartWholeArchive,
    FetchSatnogs,
    Exit,
    WriteCsvFile,
    WriteTlmFile,
    SaveCsvAs,
    SaveTlmAs,
    ThemeDesktop,
    ThemeLight,
    ThemeDark,
    DarkChartExports,
    OpenChartWindow,
    TimeAxis,
    WholeStore,
    GoToRecord,
    NextOutOfLimits,
    PreviousOutOfLimits,
    ShareWithSatnogs,
    EditLimits,
    LimitNotifications,
    Info,
    StopLoading,
    Count
};

class MenuActions {
public:
    // Builds the window's menu bar and its window-wide shortcuts.
    explicit MenuActions(QMainWindow& window);

    QAction* action(MenuId id) const { return actions_[static_cast<std::size_t>(id)]; }
    QMenu* menu(MenuGroup group) const { return menus_[static_cast<std::size_t>(group)]; }

private:
    std::array<QAction*, static_cast<std::size_t>(MenuId::Count)> actions_{};
    std::array<QMenu*, static_cast<std::size_t>(MenuGroup::Count)> menus_{};
};

}  // namespace orlisk::ui
