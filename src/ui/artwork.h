// The program's own picture: a small satellite sending its beacon, drawn for
// the About window and the windows' icon.
#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

namespace orlisk::ui {

// Draws the picture into the rectangle; `detailed` adds the earth and orbit
// that only a large picture has room for.
void paintBeaconPicture(QPainter& painter, const QRectF& area, bool detailed);

QIcon programIcon();

}  // namespace orlisk::ui
