/*
 * Keeps the program's settings in one INI file, opened by openUserSettings either at a given path
 * or under the organisation and application names. UserSettings owns that one QSettings and reads
 * and writes each value through a fixed key, applying a default when the key is absent. The free
 * load and save functions take any QSettings, so they work without a UserSettings.
 * moveOldUserSettings copies keys from two earlier locations into the current file and removes
 * each old file only after the copy synced. The SatNOGS token is kept in a separate file in the
 * same folder, written atomically with user-only access.
 */
#include "ui/user_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "export/atomic_file.h"

namespace orlisk::ui {

std::unique_ptr<QSettings> openUserSettings(const QString& file) {
    // A non-empty path is opened as INI exactly as given. An empty one selects the user-scope INI
    // file found by kSettingsOrganization and kSettingsApplication.
    if (!file.isEmpty()) return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QLatin1String(kSettingsOrganization),
                                       QLatin1String(kSettingsApplication));
}

int moveOldUserSettings() {
    const std::unique_ptr<QSettings> target = openUserSettings();
    int moved = 0;
    // The two earlier locations. The second uses the native format, so its path depends on the
    // platform.
    const QSettings olds[] = {
        {QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orlisk"),
         QStringLiteral("orlisk-decoder")},
        {QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Unknown Organization"),
         QStringLiteral("orlisk-decoder")},
    };
    for (const QSettings& old : olds) {
        const QString path = old.fileName();
        // An old location is skipped when it resolves to the target file itself or when no file
        // exists there, so a fresh install returns 0.
        if (path == target->fileName() || !QFileInfo(path).isFile()) continue;
        // Values already in the target win: an old key only fills a gap, so newer settings are
        // never overwritten.
        for (const QString& key : old.allKeys())
            if (!target->contains(key)) target->setValue(key, old.value(key));
        target->sync();
        // The old file goes only once its values are safely in the new one.
        if (target->status() != QSettings::NoError || !QFile::remove(path)) continue;
        QDir().rmdir(QFileInfo(path).absolutePath());  // only when empty
        // Counts only files whose values synced without error and which were removed. For example,
        // one old INI present and removable returns 1.
        ++moved;
    }
    return moved;
}

// Runs after moveOldUserSettings, because changing the native-format user path also moves where
// the second old location (NativeFormat, UserScope) is looked for.
void keepQtSettingsWithOurs() {
    // Qt's own settings are opened in the native format (QtProject.conf).
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QFileInfo(openUserSettings()->fileName()).absolutePath());
}

namespace {

// OpenKind::Archive leaves the switch and takes the archive key, as does any value outside the
// enum.
QString folderKey(OpenKind kind) {
    switch (kind) {
        case OpenKind::KissLog:
            return QStringLiteral("folders/kissLog");
        case OpenKind::SatnogsCsv:
            return QStringLiteral("folders/satnogsCsv");
        case OpenKind::Archive:
            break;
    }
    return QStringLiteral("folders/archive");
}

}  // namespace

OpenKind openKindOf(LoadKind kind) {
    // Every LoadKind other than KissLog maps to SatnogsCsv.
    return kind == LoadKind::KissLog ? OpenKind::KissLog : OpenKind::SatnogsCsv;
}

QString openDialogTitle(OpenKind kind) {
    switch (kind) {
        case OpenKind::KissLog:
            return QStringLiteral("Open KISS log");
        case OpenKind::SatnogsCsv:
            return QStringLiteral("Open SatNOGS CSV export");
        case OpenKind::Archive:
            break;
    }
    return QStringLiteral("Open archive");
}

QString UserSettings::lastFolder(OpenKind kind) const {
    const QString folder = settings_->value(folderKey(kind)).toString();
    // A remembered folder that has since been deleted, or that is no longer a directory, gives an
    // empty string.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void UserSettings::rememberFolder(OpenKind kind, const QStringList& chosen) {
    if (chosen.isEmpty()) return;
    // Only the first chosen file's folder is stored. An empty selection, as from a cancelled
    // dialog, keeps the previous folder.
    settings_->setValue(folderKey(kind), QFileInfo(chosen.front()).absolutePath());
}

FetchSettings UserSettings::fetchSettings() const {
    const QSettings* s = settings_.get();
    FetchSettings f;
    f.archive = s->value(QStringLiteral("fetch/archive")).toString();
    f.norad = s->value(QStringLiteral("fetch/norad")).toString();
    // The server falls back to the public SatNOGS DB address when never set; archive and norad
    // default to empty strings.
    f.server = s->value(QStringLiteral("fetch/server"), QStringLiteral("https://db.satnogs.org")).toString();
    return f;
}

void UserSettings::rememberFetchSettings(const FetchSettings& f) {
    QSettings* s = settings_.get();
    s->setValue(QStringLiteral("fetch/archive"), f.archive);
    s->setValue(QStringLiteral("fetch/norad"), f.norad);
    s->setValue(QStringLiteral("fetch/server"), f.server);
}

QString UserSettings::satnogsTokenPath() const {
    // Derived from the settings file's folder, so a settings file given by path keeps its token
    // beside it.
    return QFileInfo(settings_->fileName()).absolutePath() + QStringLiteral("/satnogs-db-token");
}

QByteArray UserSettings::satnogsToken() const {
    QFile f(satnogsTokenPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Reads at most 4096 bytes and trims surrounding whitespace such as a trailing newline. A
    // missing or unreadable file gives an empty token.
    return f.read(4096).trimmed();
}

QString UserSettings::rememberSatnogsToken(const QByteArray& token) const {
    const QString path = satnogsTokenPath();
    // Creates the settings folder when nothing has yet been written there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
    const std::string error =
        writeFileAtomically(QFile::encodeName(path).toStdString(),
                            std::string_view(token.constData(), token.size()), FileAccess::UserOnly);
    // A failure message from writeFileAtomically is prefixed with the token path.
    return error.empty() ? QString() : path + QStringLiteral(": ") + QString::fromLocal8Bit(error);
}

namespace {
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kMaximizedKey = QStringLiteral("window/maximized");
}  // namespace

void saveWindowPlace(QSettings& settings, const WindowPlace& place) {
    settings.setValue(kGeometryKey, place.normal);
    settings.setValue(kMaximizedKey, place.maximized);
}

std::optional<WindowPlace> loadWindowPlace(const QSettings& settings) {
    const QRect normal = settings.value(kGeometryKey).toRect();
    // A missing or unparsable geometry converts to an invalid QRect, so the maximised flag is
    // never returned on its own.
    if (!normal.isValid()) return std::nullopt;
    return WindowPlace{normal, settings.value(kMaximizedKey, false).toBool()};
}

namespace {
const QString kThemeKey = QStringLiteral("view/theme");
const QString kDarkExportsKey = QStringLiteral("view/darkChartExports");
}  // namespace

ThemeChoice loadThemeChoice(const QSettings& settings) {
    const QString v = settings.value(kThemeKey).toString();
    // Any stored value other than "light" or "dark", including a missing key, gives Desktop.
    return v == QLatin1String("light")  ? ThemeChoice::Light
           : v == QLatin1String("dark") ? ThemeChoice::Dark
                                        : ThemeChoice::Desktop;
}

void saveThemeChoice(QSettings& settings, ThemeChoice choice) {
    settings.setValue(kThemeKey, choice == ThemeChoice::Light  ? QStringLiteral("light")
                                 : choice == ThemeChoice::Dark ? QStringLiteral("dark")
                                                               : QStringLiteral("desktop"));
}

bool loadDarkChartExports(const QSettings& settings) {
    return settings.value(kDarkExportsKey, false).toBool();
}

void saveDarkChartExports(QSettings& settings, bool on) {
    settings.setValue(kDarkExportsKey, on);
}

UserSettings::UserSettings(const QString& file) : settings_(openUserSettings(file)) {}

UserSettings::~UserSettings() = default;

ThemeChoice UserSettings::theme() const {
    return loadThemeChoice(*settings_);
}

void UserSettings::setTheme(ThemeChoice choice) {
    saveThemeChoice(*settings_, choice);
}

bool UserSettings::darkChartExports() const {
    return loadDarkChartExports(*settings_);
}

void UserSettings::setDarkChartExports(bool on) {
    saveDarkChartExports(*settings_, on);
}

std::optional<WindowPlace> UserSettings::windowPlace() const {
    return loadWindowPlace(*settings_);
}

void UserSettings::setWindowPlace(const WindowPlace& place) {
    saveWindowPlace(*settings_, place);
    // The window place, merge and notification setters call sync at once. The theme, chart-export,
    // folder and fetch setters leave the writing to QSettings.
    settings_->sync();
}

namespace {
const QString kMergeKey = QStringLiteral("load/mergeRepeatedFrames");
const QString kNotificationsKey = QStringLiteral("limits/desktopNotifications");
}  // namespace

bool UserSettings::mergeRepeatedFrames() const {
    return settings_->value(kMergeKey, false).toBool();
}

void UserSettings::setMergeRepeatedFrames(bool on) {
    settings_->setValue(kMergeKey, on);
    settings_->sync();
}

bool UserSettings::limitNotifications() const {
    // Defaults to on, unlike the merge switch, which defaults to off.
    return settings_->value(kNotificationsKey, true).toBool();
}

void UserSettings::setLimitNotifications(bool on) {
    settings_->setValue(kNotificationsKey, on);
    settings_->sync();
}

}  // namespace orlisk::ui
