/*
 * Draws line icons with QPainter at run time, on a transparent pixmap with twice as many device
 * pixels as its logical size. Shapes are given on a grid of 24 by 24 units that the painter scales
 * to the asked size, so coordinates in the switch do not depend on it. Outlines and marks used by
 * more than one icon come from small helpers that draw with the painter's current pen. The badge
 * variant paints a pale rounded square first and centres a smaller icon on it. Nothing is cached:
 * a call paints a new pixmap.
 */
#include "features/profile/presentation/profile_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

// The outline is mirrored about x = 12: down the right side to the tip at (12, 21.5), then up the
// left side, with closeSubpath adding the last edge back to the top.
QPainterPath shieldPath()
{
    QPainterPath path;
    path.moveTo(12, 2.5);
    path.lineTo(20, 5.5);
    path.lineTo(20, 11);
    path.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
    path.cubicTo(7.5, 19.5, 4, 16, 4, 11);
    path.lineTo(4, 5.5);
    path.closeSubpath();
    return path;
}

void drawCheck(QPainter& p, double x, double y, double scale)
{
    // (x, y) is the left end of the tick. With 8.5, 12 and scale 1 it runs from (8.5, 12) down to
    // (11, 14.5) and up to (15.5, 9.5). The path is open, so it relies on the painter having no
    // brush; a brush would fill the corner.
    QPainterPath check;
    check.moveTo(x, y);
    check.lineTo(x + 2.5 * scale, y + 2.5 * scale);
    check.lineTo(x + 7 * scale, y - 2.5 * scale);
    p.drawPath(check);
}

void drawExclamation(QPainter& p, double x, double top, double bottom)
{
    p.drawLine(QPointF(x, top), QPointF(x, bottom));
    // A single point shows as a round dot only because the pen is 2 units wide with round caps.
    p.drawPoint(QPointF(x, bottom + 3));
}

} // namespace

QPixmap profileIcon(ProfileIcon kind, const QColor& color, int size)
{
    const qreal dpr = 2.0;
    QPixmap pixmap(int(size * dpr), int(size * dpr));
    // Has to be set before the painter opens the pixmap: drawing then uses logical units, so size
    // 20 means 40 device pixels a side but coordinates up to 20.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is scaled too: at size 20 the factor is 20 / 24, so the 2 unit stroke comes out
    // about 1.7 logical pixels wide.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    switch (kind) {
    case ProfileIcon::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, so this is
        // the upper half of the ellipse. It ends at y = 9, where the two short lines carry it down
        // to the body.
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9), QPointF(16, 10.5));
        p.drawPoint(QPointF(12, 15.5));
        break;
    case ProfileIcon::Shield:
        p.drawPath(shieldPath());
        break;
    case ProfileIcon::ShieldCheck:
        p.drawPath(shieldPath());
        drawCheck(p, 8.5, 12, 1.0);
        break;
    case ProfileIcon::ShieldWarning:
        p.drawPath(shieldPath());
        drawExclamation(p, 12, 7.5, 12.5);
        break;
    case ProfileIcon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        drawExclamation(p, 12, 9, 14);
        break;
    }
    case ProfileIcon::CheckCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        drawCheck(p, 8, 12, 1.0);
        break;
    case ProfileIcon::History:
        // The negative span runs clockwise: 310 degrees from 200 leaves a gap of 50 degrees at the
        // lower left.
        p.drawArc(QRectF(3.5, 3.5, 17, 17), 200 * 16, -310 * 16);
        p.drawLine(QPointF(3.5, 8), QPointF(4.2, 12.5));
        p.drawLine(QPointF(4.2, 12.5), QPointF(8, 10.5));
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
        break;
    case ProfileIcon::Delete:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawRect(QRectF(9.5, 3.5, 5, 3));
        p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case ProfileIcon::Camera:
        p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
        p.drawLine(QPointF(8.5, 7), QPointF(10, 4.5));
        p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
        p.drawLine(QPointF(14, 4.5), QPointF(15.5, 7));
        p.drawEllipse(QRectF(8.5, 10, 7, 7));
        break;
    case ProfileIcon::Qr:
        p.drawRect(QRectF(3.5, 3.5, 6.5, 6.5));
        p.drawRect(QRectF(14, 3.5, 6.5, 6.5));
        p.drawRect(QRectF(3.5, 14, 6.5, 6.5));
        p.drawPoint(QPointF(15, 15));
        p.drawPoint(QPointF(19.5, 15));
        p.drawPoint(QPointF(15, 19.5));
        p.drawPoint(QPointF(19.5, 19.5));
        p.drawPoint(QPointF(17.2, 17.2));
        break;
    case ProfileIcon::Calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        break;
    case ProfileIcon::Search:
        p.drawEllipse(QRectF(4, 4, 12, 12));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case ProfileIcon::Info:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.8));
        break;
    case ProfileIcon::Printer:
        p.drawRect(QRectF(7, 3.5, 10, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 1.5, 1.5);
        p.drawRect(QRectF(7, 13.5, 10, 7));
        p.drawPoint(QPointF(17, 11.5));
        break;
    }
    return pixmap;
}

QPixmap profileIconBadge(ProfileIcon kind, const QColor& color, int size)
{
    const qreal dpr = 2.0;
    QPixmap pixmap(int(size * dpr), int(size * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = color;
    // Only the copy is made pale; the icon on top is drawn with the full colour.
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.3, size * 0.3);
    // Integer arithmetic: size 36 gives an icon of 20 with 8 left on each side, size 40 gives 22
    // with 9.
    const int inner = size * 5 / 9;
    const QPixmap icon = profileIcon(kind, color, inner);
    p.drawPixmap(QPointF((size - inner) / 2.0, (size - inner) / 2.0), icon);
    return pixmap;
}
