/*
 * Draws line icons as vector strokes and hands them out as pixmaps or as a QIcon.
 * catalogueIconPixmap prepares a transparent pixmap, the scale and the pen, then drawCatalogueIcon
 * strokes the shape in 24-unit coordinates. catalogueIcon runs that twice, once in the asked
 * colour and once in grey for the disabled state. Nothing is cached here, so each call paints
 * anew.
 */
#include "features/product/presentation/widgets/catalogue_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

// Relies on the caller for scale, pen and an empty brush, and sets none of them itself. There is
// no default case, so an enumerator added without a case here gives an empty pixmap.
void drawCatalogueIcon(QPainter& p, CatalogueIcon icon)
{
    switch (icon) {
    case CatalogueIcon::Filter: {
        QPainterPath f;
        f.moveTo(3, 5);
        f.lineTo(21, 5);
        f.lineTo(14, 13);
        f.lineTo(14, 20);
        f.lineTo(10, 18);
        f.lineTo(10, 13);
        f.closeSubpath();
        p.drawPath(f);
        break;
    }
    case CatalogueIcon::Tag: {
        QPainterPath t;
        t.moveTo(3, 3);
        t.lineTo(12, 3);
        t.lineTo(21, 12);
        t.lineTo(12, 21);
        t.lineTo(3, 12);
        t.closeSubpath();
        p.drawPath(t);
        p.drawEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
        break;
    }
    case CatalogueIcon::Cube:
        p.drawPolygon(QPolygonF({QPointF(12, 2.5), QPointF(21, 7), QPointF(21, 17), QPointF(12, 21.5), QPointF(3, 17),
                                 QPointF(3, 7)}));
        // The outline is a hexagon; these inner edges meet at (12, 11.5) and turn it into a cube
        // seen from above.
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(12, 11.5), QPointF(21, 7)}));
        p.drawLine(QPointF(12, 11.5), QPointF(12, 21.5));
        break;
    case CatalogueIcon::Upload:
        p.drawLine(QPointF(12, 16), QPointF(12, 4));
        p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(12, 4), QPointF(17, 9)}));
        p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        break;
    case CatalogueIcon::SubLevel:
        p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(6, 15), QPointF(19, 15)}));
        p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(19, 15), QPointF(15, 19)}));
        break;
    case CatalogueIcon::BrokenImage:
        p.drawPolyline(QPolygonF({QPointF(12, 3), QPointF(3, 3), QPointF(3, 21), QPointF(10, 21)}));
        p.drawPolyline(QPolygonF({QPointF(14, 21), QPointF(21, 21), QPointF(21, 3), QPointF(16, 3)}));
        // The jagged line joins the gaps left at the top and bottom of the two frame halves, so it
        // reads as a crack.
        p.drawPolyline(QPolygonF({QPointF(12, 3), QPointF(10, 9), QPointF(14, 13), QPointF(12, 21)}));
        break;
    case CatalogueIcon::AddPhoto:
        p.drawRoundedRect(QRectF(2.5, 6, 16, 13), 2, 2);
        p.drawEllipse(QPointF(10.5, 12.5), 3.2, 3.2);
        p.drawLine(QPointF(20, 2), QPointF(20, 8));
        p.drawLine(QPointF(17, 5), QPointF(23, 5));
        break;
    case CatalogueIcon::MoreVert:
        // The circles are stroked, not filled: radius 1.2 with a pen reaching 0.9 inwards leaves a
        // hole of only 0.3, so they look like solid dots.
        for (qreal y : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(12, y), 1.2, 1.2);
        break;
    case CatalogueIcon::PriceChange:
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        p.drawLine(QPointF(8, 9), QPointF(8, 15));
        p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(8, 9), QPointF(10, 11)}));
        p.drawLine(QPointF(16, 9), QPointF(16, 15));
        p.drawPolyline(QPolygonF({QPointF(14, 13), QPointF(16, 15), QPointF(18, 13)}));
        break;
    }
}

} // namespace

QPixmap catalogueIconPixmap(CatalogueIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels: size 24 at ratio 2.0 gives 48 by 48.
    QPixmap pixmap(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap holds undefined pixels, so it has to be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter already works in logical units because the ratio was set before it was opened,
    // so the scale uses size alone. At size 12 the factor is 0.5 and the 1.8 pen becomes 0.9 wide.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawCatalogueIcon(p, icon);
    return pixmap;
}

QIcon catalogueIcon(CatalogueIcon icon, const QColor& color, int size)
{
    QIcon out;
    out.addPixmap(catalogueIconPixmap(icon, color, size), QIcon::Normal);
    out.addPixmap(catalogueIconPixmap(icon, QColor(0x9C, 0xA3, 0xAF), size), QIcon::Disabled);
    return out;
}
