// Where the window remembers things between sessions: one INI file,
// ~/.config/orlisk-decoder/orlisk-decoder.ini (XDG_CONFIG_HOME respected),
// for the recent runs, the merge switch, sharing, the connect dialog, the
// window's size, the folders last opened from, the SatNOGS DB fetch and
// whether a live pass notifies the desktop of values out of limits, and the
// theme.
#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "intake/intake.h"
#include "ui/house_palette.h"

namespace orlisk::ui {

// The organisation and application names the settings file is found by;
// gui_main sets them on the application, so that nothing Qt keeps on its own
// lands in an "Unknown Organization" folder either.
inline constexpr const char* kSettingsOrganization = "orlisk-decoder";
inline constexpr const char* kSettingsApplication = "orlisk-decoder";

// The user's settings, or `file` (INI) when one is given (the tests do).
std::unique_ptr<QSettings> openUserSettings(const QString& file = QString());

// The Open dialogs: each is titled by what it opens and starts in the folder
// the files of its kind were last chosen from.
enum class OpenKind { KissLog, SatnogsCsv, Archive };
OpenKind openKindOf(LoadKind kind);
QString openDialogTitle(OpenKind kind);

// File > Fetch from SatNOGS DB...: what the dialog was last filled with.
struct FetchSettings {
    QString archive;
    QString norad;
    QString server;  // the SatNOGS DB address; the public one when never set
};

struct WindowPlace;

// The one owner of the settings file the window remembers things in: the
// window opens it once, from its options, and hands it to every part that
// keeps something between sessions.
class UserSettings {
public:
    // The user's settings, or `file` (INI) when one is given.
    explicit UserSettings(const QString& file = QString());
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    // For the parts that keep a group of keys of their own (the recent
    // runs, the connect dialog, sharing).
    QSettings& file() const { return *settings_; }

    ThemeChoice theme() const;
    void setTheme(ThemeChoice choice);
    bool darkChartExports() const;
    void setDarkChartExports(bool on);
    std::optional<WindowPlace> windowPlace() const;
    void setWindowPlace(const WindowPlace& place);
    // File > Merge repeated frames (off when never set).
    bool mergeRepeatedFrames() const;
    void setMergeRepeatedFrames(bool on);
    // Desktop notifications of values out of limits during a live pass (on when never set).
    bool limitNotifications() const;
    void setLimitNotifications(bool on);
    // The Open dialogs' folders: the remembered one, empty when none is or it
    // is gone; rememberFolder keeps the folder of the first file chosen.
    QString lastFolder(OpenKind kind) const;
    void rememberFolder(OpenKind kind, const QStringList& chosen);
    // File > Fetch from SatNOGS DB...: what the dialog was last filled with.
    FetchSettings fetchSettings() const;
    void rememberFetchSettings(const FetchSettings& settings);
    // The token is not in the INI file (which others may read) but in a file
    // of its own beside it, readable by the user alone.
    QString satnogsTokenPath() const;
    QByteArray satnogsToken() const;
    // Empty on success, else why the token could not be kept.
    QString rememberSatnogsToken(const QByteArray& token) const;

private:
    std::unique_ptr<QSettings> settings_;
};

// Earlier versions kept settings in ~/.config/orlisk/orlisk-decoder.ini and
// ~/.config/Unknown Organization/orlisk-decoder.conf. Their values move into
// the one file, where the key is not set yet, and the old files go; a file
// that cannot be moved is left as it is. Returns the number of files moved.
int moveOldUserSettings();

// What Qt keeps by itself for the program (the file dialogs' history,
// sidebar and last folder) goes beside the program's own file, not into
// QtProject.conf at the top of the user's configuration folder. Called once
// at start, after moveOldUserSettings (which reads Qt's default place).
void keepQtSettingsWithOurs();

// The main window's place: its normal geometry (the frame's inside, as
// QWidget::geometry gives it) and whether it was maximised.
struct WindowPlace {
    QRect normal;
    bool maximized = false;
};
void saveWindowPlace(QSettings& settings, const WindowPlace& place);
std::optional<WindowPlace> loadWindowPlace(const QSettings& settings);

// View > Theme: the desktop's scheme (also for a value not known), light or dark.
ThemeChoice loadThemeChoice(const QSettings& settings);
void saveThemeChoice(QSettings& settings, ThemeChoice choice);
// Chart exports are drawn light for printing unless this is set.
bool loadDarkChartExports(const QSettings& settings);
void saveDarkChartExports(QSettings& settings, bool on);

}  // namespace orlisk::ui
