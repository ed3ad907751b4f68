#include "ui/window_place.h"

#include <algorithm>

#include <QScreen>
#include <QWidget>

namespace orlisk::ui {

QRect placeOnScreen(QRect saved, const QList<QRect>& available, QSize minimum) {
    if (available.isEmpty()) return saved;
    // The screen its top-left corner is on, else the one it overlaps most,
    // else the one nearest to that corner.
    const auto distance = [&saved](const QRect& a) {
        const QPoint p = saved.topLeft();
        const qint64 dx = std::max({a.left() - p.x(), 0, p.x() - a.right()});
        const qint64 dy = std::max({a.top() - p.y(), 0, p.y() - a.bottom()});
        return dx * dx + dy * dy;
    };
    const auto overlap = [&saved](const QRect& a) {
        const QRect both = a.intersected(saved);
        return both.isEmpty() ? qint64{0} : qint64{both.width()} * both.height();
    };
    QRect home = available.front();
    for (const QRect& a : available) {
        if (a.contains(saved.topLeft())) {
            home = a;
            break;
        }
        if (overlap(a) > overlap(home) ||
            (overlap(home) == 0 && overlap(a) == 0 && distance(a) < distance(home)))
            home = a;
    }
    saved.setWidth(std::clamp(saved.width(), minimum.width(), std::max(minimum.width(), home.width())));
    saved.setHeight(std::clamp(saved.height(), minimum.height(), std::max(minimum.height(), home.height())));
    // Inside the area, the top-left corner (and the title bar with it) first.
    saved.moveLeft(std::max(home.left(), std::min(saved.left(), home.right() + 1 - saved.width())));
    saved.moveTop(std::max(home.top(), std::min(saved.top(), home.bottom() + 1 - saved.height())));
    return saved;
}

void placeNear(QWidget* window, const QWidget* anchor) {
    const QScreen* screen = anchor->screen();
    if (screen == nullptr) return;
    // Offset by about a title bar, so that both title bars show.
    constexpr int kOffset = 40;
    // The window manager's frame is not known before the window is shown:
    // the anchor's is taken for it.
    const QSize frame = anchor->frameGeometry().size() - anchor->size();
    const QRect wanted(anchor->frameGeometry().topLeft() + QPoint(kOffset, kOffset), window->size() + frame);
    const QRect placed = placeOnScreen(wanted, {screen->availableGeometry()}, window->minimumSize() + frame);
    if (placed.size() != wanted.size()) window->resize(placed.size() - frame);
    window->move(placed.topLeft());
}

}  // namespace orlisk::ui
