/*
 * Draws the program's satellite picture with QPainter, every part scaled from one size, and turns
 * it into the window icon. paintBeaconPicture takes that size from the shorter side of the area
 * and can add a slice of earth and a dashed orbit under the satellite. paintSatellite draws the
 * cube, two panels and antenna waves around a centre point. programIcon paints the simple form
 * into transparent pixmaps at several sizes for Qt to choose from.
 */
#include "ui/artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orlisk::ui {

namespace {

void paintSatellite(QPainter& p, QPointF centre, qreal s) {
    // Body: a 1U cube seen slightly from the side.
    const QRectF body(centre.x() - s / 2, centre.y() - s / 2, s, s);
    // Pen widths are fractions of s, so strokes thicken with the picture.
    p.setPen(QPen(QColor(60, 60, 70), s / 25));
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(body);
    p.setBrush(QColor(160, 160, 168));
    QPolygonF top;
    // The top and side faces are slanted by s/4 up and to the right for depth; e.g. s = 40 gives a
    // 10-pixel slant.
    top << body.topLeft() << body.topLeft() + QPointF(s / 4, -s / 4)
        << body.topRight() + QPointF(s / 4, -s / 4) << body.topRight();
    p.drawPolygon(top);
    QPolygonF side;
    side << body.topRight() << body.topRight() + QPointF(s / 4, -s / 4)
         << body.bottomRight() + QPointF(s / 4, -s / 4) << body.bottomRight();
    p.drawPolygon(side);

    // Solar panels on both sides, with their cells.
    for (int dir : {-1, 1}) {
        const qreal w = s * 1.1, h = s * 0.7;
        // The right strut starts s/8 further out, on the side face drawn in depth rather than on
        // the front.
        const qreal x = dir < 0 ? body.left() - w - s * 0.12 : body.right() + s * 0.12 + s / 8;
        const QRectF panel(x, centre.y() - h / 2, w, h);
        p.setPen(QPen(QColor(60, 60, 70), s / 30));
        // A strut joins panel and body along the centre line.
        p.drawLine(QPointF(dir < 0 ? panel.right() : panel.left(), centre.y()),
                   QPointF(dir < 0 ? body.left() : body.right() + s / 8, centre.y()));
        p.setBrush(QColor(30, 60, 140));
        p.drawRect(panel);
        p.setPen(QPen(QColor(120, 160, 230), s / 50));
        // Three vertical lines split the panel into four columns; the line after the loop splits
        // it into two rows.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(panel.left() + panel.width() * i / 4, panel.top()),
                       QPointF(panel.left() + panel.width() * i / 4, panel.bottom()));
        p.drawLine(QPointF(panel.left(), centre.y()), QPointF(panel.right(), centre.y()));
    }

    // Antenna whip and the beacon's waves.
    const QPointF tip(centre.x() + s * 0.9, body.top() - s * 0.9);
    const QPointF foot(centre.x() + s / 8, body.top() - s / 8);
    p.setPen(QPen(QColor(60, 60, 70), s / 25, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(foot, tip);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(220, 90, 30), s / 18, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i <= 3; ++i) {
        const qreal r = s * 0.22 * i;
        // Qt angles are in sixteenths of a degree: each arc starts at 5 degrees and spans 80, up
        // and to the right of the tip, with radii 0.22s, 0.44s and 0.66s.
        p.drawArc(QRectF(tip.x() - r, tip.y() - r, 2 * r, 2 * r), 5 * 16, 80 * 16);
    }
}

}  // namespace

void paintBeaconPicture(QPainter& p, const QRectF& area, bool detailed) {
    // save and restore hand the painter back with the caller's pen, brush and render hints.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so the picture fits areas of any shape.
    const qreal s = std::min(area.width(), area.height());
    if (detailed) {
        // A slice of the earth at the bottom and a dashed orbit.
        QLinearGradient sea(area.bottomLeft(), area.bottomLeft() - QPointF(0, area.height() * 0.35));
        sea.setColorAt(0, QColor(20, 80, 160));
        sea.setColorAt(1, QColor(90, 160, 220));
        const qreal r = area.width() * 1.4;
        // The earth's radius is 1.4 times the area's width, its centre set below the area so that
        // only its top, 22% of the height, shows.
        const QPointF earthCentre(area.center().x(), area.bottom() + r - area.height() * 0.22);
        p.setPen(Qt::NoPen);
        p.setBrush(sea);
        p.drawEllipse(earthCentre, r, r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(150, 150, 160), s / 120, Qt::DashLine));
        // The orbit is concentric with the earth, 0.42 of the height further out.
        p.drawEllipse(earthCentre, r + area.height() * 0.42, r + area.height() * 0.42);
        paintSatellite(p, QPointF(area.center().x() - s * 0.15, area.top() + area.height() * 0.42), s * 0.2);
    } else {
        paintSatellite(p, QPointF(area.center().x() - s * 0.12, area.center().y() + s * 0.1), s * 0.26);
    }
    p.restore();
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintBeaconPicture(p, QRectF(0, 0, size, size), false);
        // Painting is ended before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace orlisk::ui
