/*
 * Paints line glyphs in a 24-unit square and hands them out as pixmaps and icons.
 * inventoryIconPixmap prepares a transparent pixmap, a scaled painter and a round pen, then
 * drawGlyph picks the strokes by the enum value. inventoryIcon passes a name and a builder to
 * drawnIcon; the builder calls inventoryIconPixmap twice, for the normal and the disabled look.
 * Colour and stroke width come from the painter, so the glyph code holds coordinates alone.
 */
#include "features/inventory/presentation/inventory_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "core/theme/app_theme.h"
#include "core/widgets/drawn_icon.h"

namespace {

void drawBox(QPainter& p)
{
    p.drawPolygon(QPolygonF({QPointF(12, 2.5), QPointF(21, 7), QPointF(21, 17), QPointF(12, 21.5), QPointF(3, 17),
                             QPointF(3, 7)}));
    p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(12, 11.5), QPointF(21, 7)}));
    p.drawLine(QPointF(12, 11.5), QPointF(12, 21.5));
}

void drawGlyph(QPainter& p, InventoryIcon icon)
{
    switch (icon) {
    case InventoryIcon::Box:
        drawBox(p);
        break;
    case InventoryIcon::Flask: {
        QPainterPath flask;
        flask.moveTo(9, 3);
        flask.lineTo(9, 9);
        flask.lineTo(4, 19);
        flask.quadTo(3.5, 21, 6, 21);
        flask.lineTo(18, 21);
        flask.quadTo(20.5, 21, 20, 19);
        flask.lineTo(15, 9);
        flask.lineTo(15, 3);
        p.drawPath(flask);
        p.drawLine(QPointF(7.5, 3), QPointF(16.5, 3));
        p.drawLine(QPointF(6.5, 14.5), QPointF(17.5, 14.5));
        break;
    }
    case InventoryIcon::Chip:
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        p.drawRect(QRectF(9.5, 9.5, 5, 5));
        // Both offsets serve as x for the top and bottom pins and as y for the side pins, which
        // gives eight pins from two passes. They match the edges of the inner square, 9.5 and 9.5
        // + 5 = 14.5.
        for (qreal x : {9.5, 14.5}) {
            p.drawLine(QPointF(x, 2.5), QPointF(x, 6));
            p.drawLine(QPointF(x, 18), QPointF(x, 21.5));
            p.drawLine(QPointF(2.5, x), QPointF(6, x));
            p.drawLine(QPointF(18, x), QPointF(21.5, x));
        }
        break;
    case InventoryIcon::Lorry:
        p.drawRect(QRectF(2, 6, 12, 10));
        p.drawPolyline(QPolygonF({QPointF(14, 9), QPointF(18, 9), QPointF(21.5, 12.5), QPointF(21.5, 16), QPointF(14, 16)}));
        p.drawEllipse(QPointF(6.5, 18), 2, 2);
        p.drawEllipse(QPointF(17.5, 18), 2, 2);
        break;
    case InventoryIcon::Factory:
        p.drawPolygon(QPolygonF({QPointF(2.5, 21), QPointF(2.5, 10), QPointF(8, 13.5), QPointF(8, 10), QPointF(13.5, 13.5),
                                 QPointF(13.5, 4), QPointF(18, 4), QPointF(18, 21)}));
        p.drawLine(QPointF(18, 21), QPointF(21.5, 21));
        p.drawRect(QRectF(5.5, 16.5, 2.5, 2.5));
        p.drawRect(QRectF(10.5, 16.5, 2.5, 2.5));
        break;
    case InventoryIcon::Chart:
        p.drawPolyline(QPolygonF({QPointF(3, 3), QPointF(3, 21), QPointF(21, 21)}));
        p.drawPolyline(QPolygonF({QPointF(6.5, 16), QPointF(11, 11), QPointF(14, 14), QPointF(20, 7)}));
        break;
    case InventoryIcon::AddCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case InventoryIcon::RemoveCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case InventoryIcon::NotePencil:
        p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(4, 4), QPointF(4, 20), QPointF(19, 20), QPointF(19, 12)}));
        p.drawPolygon(QPolygonF({QPointF(18, 3), QPointF(21, 6), QPointF(12.5, 14.5), QPointF(9, 15), QPointF(9.5, 11.5)}));
        break;
    case InventoryIcon::Help: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.3, 9.5);
        q.cubicTo(9.3, 6.5, 14.7, 6.5, 14.7, 9.5);
        q.cubicTo(14.7, 11.5, 12, 11.5, 12, 14);
        p.drawPath(q);
        // With the round cap of the pen a single point comes out as a dot as wide as the stroke.
        p.drawPoint(QPointF(12, 17));
        break;
    }
    }
}

} // namespace

QPixmap inventoryIconPixmap(InventoryIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // The buffer is counted in device pixels: size 24 at ratio 2.0 gives 48 x 48. Once the ratio
    // is set, the painter below works in logical pixels again.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap holds undefined pixels, so it must be cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24 units onto the asked size. The pen scales along: at size 12 the factor is 0.5
    // and the 1.8 stroke becomes 0.9 logical pixels.
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    drawGlyph(p, icon);
    return pixmap;
}

QIcon inventoryIcon(InventoryIcon icon, const QColor& color, int size)
{
    // Number, colour with alpha and size all go into the name, so icons that differ in one of them
    // get different names.
    const QString name = QStringLiteral("inventory-%1-%2-%3").arg(int(icon)).arg(color.rgba()).arg(size);
    return drawnIcon(name, [&] {
        QIcon out;
        out.addPixmap(inventoryIconPixmap(icon, color, size), QIcon::Normal);
        out.addPixmap(inventoryIconPixmap(icon, QColor::fromRgba(AppColors::hint), size), QIcon::Disabled);
        return out;
    });
}
