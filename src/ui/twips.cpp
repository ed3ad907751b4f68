#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace orlisk::ui {

Twips Twips::forScreen(const QScreen* screen) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    return Twips(dpi > 0 ? dpi : 96.0);
}

}  // namespace orlisk::ui
