// View > Theme: Desktop, Light or Dark, kept in the settings and taken at
// once; and whether chart exports keep the window's dark colours.
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "ui/chart_view.h"
#include "ui/house_palette.h"
#include "ui/main_window.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

void MainWindow::buildThemeMenu(const QString& settingsFile) {
    auto* view = new QMenu(QStringLiteral("View"), this);
    view->setObjectName(QStringLiteral("ViewMenu"));
    QAction* before = findChild<QMenu*>(QStringLiteral("ChartMenu")) != nullptr
                          ? findChild<QMenu*>(QStringLiteral("ChartMenu"))->menuAction()
                          : findChild<QAction*>(QStringLiteral("Info"));
    menuBar()->insertMenu(before, view);
    QMenu* theme = view->addMenu(QStringLiteral("Theme"));
    theme->setObjectName(QStringLiteral("ThemeMenu"));
    auto* group = new QActionGroup(theme);
    const std::unique_ptr<QSettings> settings = openUserSettings(settingsFile);
    const ThemeChoice chosen = loadThemeChoice(*settings);
    const struct {
        ThemeChoice choice;
        const char* text;
        const char* name;
    } kChoices[] = {{ThemeChoice::Desktop, "Desktop", "ThemeDesktop"},
                    {ThemeChoice::Light, "Light", "ThemeLight"},
                    {ThemeChoice::Dark, "Dark", "ThemeDark"}};
    for (const auto& c : kChoices) {
        QAction* a = theme->addAction(QString::fromLatin1(c.text));
        a->setObjectName(QString::fromLatin1(c.name));
        a->setCheckable(true);
        a->setChecked(c.choice == chosen);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [settingsFile, choice = c.choice] {
            saveThemeChoice(*openUserSettings(settingsFile), choice);
            useTheme(choice);
        });
    }
    theme->actions().front()->setToolTip(QStringLiteral("The desktop's light or dark colour scheme"));

    QAction* darkExports = view->addAction(QStringLiteral("Dark chart exports"));
    darkExports->setObjectName(QStringLiteral("DarkChartExports"));
    darkExports->setCheckable(true);
    darkExports->setToolTip(
        QStringLiteral("Chart pictures in the dark theme's colours; else light, for printing"));
    darkExports->setChecked(loadDarkChartExports(*settings));
    ChartView::setDarkExports(darkExports->isChecked());
    connect(darkExports, &QAction::toggled, this, [settingsFile](bool on) {
        saveDarkChartExports(*openUserSettings(settingsFile), on);
        ChartView::setDarkExports(on);
    });
}

}  // namespace orlisk::ui
