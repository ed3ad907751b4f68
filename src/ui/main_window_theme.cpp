// View > Theme: Desktop, Light or Dark, kept in the settings and taken at
// once; and whether chart exports keep the window's dark colours.
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "ui/chart_view.h"
#include "ui/house_palette.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

// Marks the saved theme's item and puts the three theme items in one action group, which Qt makes
// exclusive by default, so checking one unchecks the others. Each click stores the choice and
// applies it at once. Needs menus_ and settings_ already made.
void MainWindow::buildThemeMenu() {
    const MenuActions& m = *menus_;
    auto* group = new QActionGroup(m.menu(MenuGroup::Theme));
    const ThemeChoice chosen = settings_->theme();
    const struct {
        ThemeChoice choice;
        MenuId id;
    } kChoices[] = {{ThemeChoice::Desktop, MenuId::ThemeDesktop},
                    {ThemeChoice::Light, MenuId::ThemeLight},
                    {ThemeChoice::Dark, MenuId::ThemeDark}};
    for (const auto& c : kChoices) {
        QAction* a = m.action(c.id);
        a->setChecked(c.choice == chosen);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, choice = c.choice] {
            settings_->setTheme(choice);
            useTheme(choice);
        });
    }

    QAction* darkExports = m.action(MenuId::DarkChartExports);
    darkExports->setChecked(settings_->darkChartExports());
    // The toggled handler is connected only after setChecked, so the saved value reaches ChartView
    // here, once; later toggles go through the handler.
    ChartView::setDarkExports(darkExports->isChecked());
    connect(darkExports, &QAction::toggled, this, [this](bool on) {
        settings_->setDarkChartExports(on);
        ChartView::setDarkExports(on);
    });
}

}  // namespace orlisk::ui
