/*
 * Builds the window's menu bar from kRows, one constant table read top to bottom. A menu row makes
 * a QMenu and files it under its group, a separator row adds a line to its group's menu, and an
 * item or check row makes a QAction and files it under its id. MenuActions keeps the two arrays
 * through which the rest of the window reaches menus and actions by enum.
 */
#include "ui/menu_actions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace orlisk::ui {

namespace {

enum class RowKind { Item, Check, Separator, Menu };

// One table row. Fields a kind does not use keep their defaults: id stays Count for menus and
// separators, and sub stays Bar for items. An empty shortcut or a null tip means none is set.
struct Row {
    MenuGroup in;
    RowKind kind;
    MenuId id = MenuId::Count;       // of an item
    MenuGroup sub = MenuGroup::Bar;  // of a menu
    const char* name = "";           // the objectName
    const char* text = "";
    const char* shortcut = "";  // portable text, as "Ctrl+Shift+O"
    const char* tip = nullptr;
};

// The helpers fill a Row for each kind, so a table line names only what its kind needs. Being
// constexpr, they let kRows be built at compile time.
constexpr Row item(MenuGroup in, MenuId id, const char* name, const char* text, const char* shortcut = "",
                   const char* tip = nullptr) {
    return {in, RowKind::Item, id, MenuGroup::Bar, name, text, shortcut, tip};
}
constexpr Row check(MenuGroup in, MenuId id, const char* name, const char* text, const char* tip = nullptr) {
    return {in, RowKind::Check, id, MenuGroup::Bar, name, text, "", tip};
}
constexpr Row separator(MenuGroup in) {
    return {in, RowKind::Separator};
}
constexpr Row menu(MenuGroup in, MenuGroup sub, const char* name, const char* text) {
    return {in, RowKind::Menu, MenuId::Count, sub, name, text};
}

using G = MenuGroup;
using I = MenuId;

// In the order the items show.
constexpr Row kRows[] = {
    menu(G::Bar, G::File, "FileMenu", "File"),
    item(G::File, I::OpenKissfile, "OpenKissfile", "Open Kissfile", "Ctrl+O"),
    item(G::File, I::OpenSatnogsCsv, "OpenSatnogsCsv", "Open SatNOGS CSV", "Ctrl+Shift+O"),
    item(G::File, I::ConnectTnc, "ConnectTnc", "Connect to TNC..."),
    item(G::File, I::DisconnectTnc, "DisconnectTnc", "Disconnect"),
    // The switch belongs to the file loads above it; the archive has its own group.
    check(G::File, I::MergeRepeatedFrames, "MergeRepeatedFrames", "Merge repeated frames",
          "Keep only the first reception of a frame heard several times in a load"),
    separator(G::File),
    item(G::File, I::OpenArchive, "OpenArchive", "Open archive..."),
    item(G::File, I::ChartWholeArchive, "ChartWholeArchive", "Chart whole archive...", "",
         "Chart a field over every beacon of an archive, on the time axis"),
    item(G::File, I::FetchSatnogs, "FetchSatnogs", "Fetch from SatNOGS DB...", "",
         "Fill an archive with every station's frames from SatNOGS DB"),
    separator(G::File),
    menu(G::File, G::RecentFiles, "RecentFilesMenu", "Recent files"),
    separator(G::File),
    item(G::File, I::Exit, "Exit", "Exit"),

    menu(G::Bar, G::TlmFile, "TlmFileMenu", "TLM File"),
    item(G::TlmFile, I::WriteCsvFile, "WriteCsvFile", "Write CSV File", "Ctrl+S"),
    item(G::TlmFile, I::WriteTlmFile, "WriteTlmFile", "Write TLM File", "Ctrl+T"),
    // Where the input's folder cannot be written, the same files anywhere.
    item(G::TlmFile, I::SaveCsvAs, "SaveCsvAs", "Save CSV As..."),
    item(G::TlmFile, I::SaveTlmAs, "SaveTlmAs", "Save TLM Report As..."),

    menu(G::Bar, G::View, "ViewMenu", "View"),
    menu(G::View, G::Theme, "ThemeMenu", "Theme"),
    check(G::Theme, I::ThemeDesktop, "ThemeDesktop", "Desktop", "The desktop's light or dark colour scheme"),
    check(G::Theme, I::ThemeLight, "ThemeLight", "Light"),
    check(G::Theme, I::ThemeDark, "ThemeDark", "Dark"),
    check(G::View, I::DarkChartExports, "DarkChartExports", "Dark chart exports",
          "Chart pictures in the dark theme's colours; else light, for printing"),

    menu(G::Bar, G::Chart, "ChartMenu", "Chart"),
    item(G::Chart, I::OpenChartWindow, "OpenChartWindow", "Chart window"),
    check(G::Chart, I::TimeAxis, "TimeAxis", "Time axis"),
    item(G::Chart, I::WholeStore, "WholeStore", "Whole store"),
    separator(G::Chart),
    item(G::Chart, I::GoToRecord, "GoToRecord", "Go to record...", "Ctrl+G"),
    separator(G::Chart),
    item(G::Chart, I::NextOutOfLimits, "NextOutOfLimits", "Next out-of-limits record", "F8"),
    item(G::Chart, I::PreviousOutOfLimits, "PreviousOutOfLimits", "Previous out-of-limits record",
         "Shift+F8"),

    // Its own menu, so that the File menu stays as the load runs and the live pass have it.
    menu(G::Bar, G::Settings, "SettingsMenu", "Settings"),
    item(G::Settings, I::ShareWithSatnogs, "ShareWithSatnogs", "Share with SatNOGS..."),
    item(G::Settings, I::EditLimits, "EditLimits", "Limits..."),
    check(G::Settings, I::LimitNotifications, "LimitNotifications", "Desktop notifications of limits",
          "During a live pass, a desktop notification when a value turns yellow or red"),

    // "Info" is a command of its own, not a menu.
    item(G::Bar, I::Info, "Info", "Info"),
    // Esc: a running multi-file load stops before its next file.
    item(G::Window, I::StopLoading, "StopLoading", "Stop loading", "Esc"),
};

}  // namespace

// Walks kRows once, in order. menuOf reads a menus_ slot that an earlier menu row filled, so an
// item listed before its menu's row would dereference a null pointer.
MenuActions::MenuActions(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    // Keeps the bar inside the window even where the platform offers a global menu bar.
    bar->setNativeMenuBar(false);
    auto menuOf = [&](MenuGroup g) { return menus_[static_cast<std::size_t>(g)]; };
    for (const Row& row : kRows) {
        const QString text = QString::fromLatin1(row.text);
        if (row.kind == RowKind::Menu) {
            // A menu under Bar becomes a top-level menu; any other becomes a submenu, as Theme
            // inside View.
            QMenu* m = row.in == MenuGroup::Bar ? bar->addMenu(text) : menuOf(row.in)->addMenu(text);
            m->setObjectName(QString::fromLatin1(row.name));
            menus_[static_cast<std::size_t>(row.sub)] = m;
            continue;
        }
        if (row.kind == RowKind::Separator) {
            menuOf(row.in)->addSeparator();
            continue;
        }
        // An action has three homes: a Bar row is a command on the bar itself (Info), a Window row
        // is owned by the window and sits in no menu, and any other row goes into its group's
        // menu.
        QAction* a = row.in == MenuGroup::Bar      ? bar->addAction(text)
                     : row.in == MenuGroup::Window ? new QAction(text, &window)
                                                   : menuOf(row.in)->addAction(text);
        // An action in no menu is active only once it is added to a widget. Adding it to the
        // window makes its shortcut, such as Esc for StopLoading, work throughout the window.
        if (row.in == MenuGroup::Window) window.addAction(a);
        a->setObjectName(QString::fromLatin1(row.name));
        // Empty text means no shortcut; the portable form is parsed by QKeySequence.
        if (*row.shortcut != '\0') a->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        a->setCheckable(row.kind == RowKind::Check);
        if (row.tip != nullptr) a->setToolTip(QString::fromLatin1(row.tip));
        // Indexed by id: a MenuId with no row stays nullptr from the array's zero start, and a
        // second row for the same id would replace the first.
        actions_[static_cast<std::size_t>(row.id)] = a;
    }
}

}  // namespace orlisk::ui
