/*
 * Draws line icons with QPainter on a grid of 24 by 24 units and hands them out as pixmaps, icons
 * and tinted badges. A request is turned into a key, and rememberedIcon looks it up in a table
 * kept per result type, drawing on a miss and storing the result. For a pixmap the miss goes to
 * drawAppIconPixmap, which sets scale, pen and an empty brush before drawGlyph lays down the
 * shapes. Icons and badges are built from appIconPixmap, so they share its entries. drawnIcon
 * keeps a separate table, by name, for drawings its caller supplies. The tables have no lock, so
 * they belong to the GUI thread, as QPixmap does.
 */
#include "core/widgets/app_icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>

#include <cmath>

#include "core/theme/app_theme.h"
#include "core/widgets/drawn_icon.h"

namespace {

// `top` is the crown of the head, `cx` the middle line. The head is 7 * scale high and the open
// shoulder curve ends at top + 16 * scale. For Person (cx 12, top 3.5, scale 1.05) the shoulders
// run from x 4.65 to 19.35 and end at y 20.3, inside the grid.
void drawPerson(QPainter& p, qreal cx, qreal top, qreal scale)
{
    p.drawEllipse(QPointF(cx, top + 3.5 * scale), 3.5 * scale, 3.5 * scale);
    QPainterPath body;
    body.moveTo(cx - 7 * scale, top + 16 * scale);
    // Both control points lie at top + 10 * scale, but the curve rises just three quarters of the
    // way to them: its highest point is top + 11.5 * scale, which leaves a gap of 4.5 * scale
    // under the head.
    body.cubicTo(cx - 7 * scale, top + 10 * scale, cx + 7 * scale, top + 10 * scale, cx + 7 * scale, top + 16 * scale);
    p.drawPath(body);
}

// The body shared by the calendars that carry a mark. The header line at y 10 leaves the area down
// to y 21 for what the caller adds.
void drawCalendar(QPainter& p)
{
    p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
    p.drawLine(QPointF(3, 10), QPointF(21, 10));
    p.drawLine(QPointF(8, 3), QPointF(8, 7));
    p.drawLine(QPointF(16, 3), QPointF(16, 7));
}

// The outline mirrors itself around x 12: a point at x on the right has its partner at 24 - x on
// the left. Change the two curves together or the shield leans.
void drawShield(QPainter& p)
{
    QPainterPath s;
    s.moveTo(12, 2.5);
    s.lineTo(20, 5.5);
    s.lineTo(20, 11);
    s.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
    s.cubicTo(7.5, 19.5, 4, 16, 4, 11);
    s.lineTo(4, 5.5);
    s.closeSubpath();
    p.drawPath(s);
}

// The stroke runs from `top` to `bottom` and the dot sits 3 units below it, so the caller must
// leave that room: for the warning triangle a bottom of 14 puts the dot at 17, above the base at
// 20.5.
void drawExclamation(QPainter& p, qreal x, qreal top, qreal bottom)
{
    p.drawLine(QPointF(x, top), QPointF(x, bottom));
    // A point has no size of its own: the round cap of the pen makes it a dot as wide as the
    // stroke. The other drawPoint calls here rely on the same cap.
    p.drawPoint(QPointF(x, bottom + 3));
}

// An arrow head at the end of an arc (Qt degrees, counter-clockwise from three o'clock).
void drawArcEndArrow(QPainter& p, QPointF centre, qreal radius, qreal endDeg)
{
    // Angles past a full turn are fine, since sine and cosine repeat: LockReset passes 130 + 280 =
    // 410, which is 50 degrees.
    const qreal a = qDegreesToRadians(endDeg);
    // The sine is negated because the painter's y axis points down while the angle runs
    // counter-clockwise.
    const QPointF tip = centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
    // The unit tangent pointing back along a counter-clockwise arc. At 90 degrees the tip is at
    // the top and this is (1, 0), to the right, where such an arc came from. After an arc with a
    // negative span the head would point the wrong way.
    const QPointF back(std::sin(a), std::cos(a));
    for (const qreal side : {40.0, -40.0}) {
        const qreal b = qDegreesToRadians(side);
        // Turns the backward direction by 40 degrees to either side, giving two unit vectors; each
        // wing is then 4.5 units long whatever the radius.
        const QPointF wing(back.x() * std::cos(b) - back.y() * std::sin(b), back.x() * std::sin(b) + back.y() * std::cos(b));
        p.drawLine(tip, tip + wing * 4.5);
    }
}

// Icons first drawn for the sign-in and account screens keep their heavier line.
qreal strokeWidth(AppIcon icon)
{
    switch (icon) {
    case AppIcon::CalendarBlank:
    case AppIcon::Till:
    case AppIcon::Printer:
    case AppIcon::Qr:
    case AppIcon::Warning:
    case AppIcon::CheckCircle:
    case AppIcon::Shield:
    case AppIcon::ShieldWarning:
    case AppIcon::ShieldLock:
    case AppIcon::Lock:
    case AppIcon::LockReset:
    case AppIcon::SyncProblem:
    case AppIcon::Close:
    case AppIcon::Delete:
    case AppIcon::Search:
    case AppIcon::Refresh:
    case AppIcon::Eye:
    case AppIcon::EyeOff:
    case AppIcon::Email:
    case AppIcon::Key:
    case AppIcon::SignIn:
        // Widths are in grid units and scale with the icon: 2.0 is 1.5 logical pixels at size 18
        // and 4 at size 48.
        return 2.0;
    default:
        // An icon not listed above, a newly added one included, gets the lighter line.
        return 1.8;
    }
}

// Expects a painter already scaled to the 24 unit grid, with a round-capped pen and no brush. As
// nothing is filled, a later shape doesn't hide an earlier one: crossing outlines both stay
// visible. A value without a case draws nothing and leaves the pixmap transparent.
void drawGlyph(QPainter& p, AppIcon icon)
{
    switch (icon) {
    case AppIcon::AdminPanel:
        drawShield(p);
        p.drawEllipse(QPointF(12, 10), 2.2, 2.2);
        p.drawLine(QPointF(8.5, 16.5), QPointF(15.5, 16.5));
        break;
    case AppIcon::Shield:
        drawShield(p);
        break;
    case AppIcon::ShieldCheck:
        drawShield(p);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    case AppIcon::ShieldWarning:
        drawShield(p);
        drawExclamation(p, 12, 7.5, 12.5);
        break;
    case AppIcon::ShieldLock:
        drawShield(p);
        p.drawRoundedRect(QRectF(9, 11, 6, 5), 1, 1);
        // drawArc counts in sixteenths of a degree, from three o'clock and counter-clockwise, so 0
        // to 180 * 16 is the upper half of the ellipse. The shackle's ends lie at y 10.5, half a
        // unit above the lock body, and the stroke's width closes the gap.
        p.drawArc(QRectF(10, 8, 4, 5), 0, 180 * 16);
        break;
    case AppIcon::Dashboard:
        p.drawRoundedRect(QRectF(3, 3, 8, 10), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 3, 8, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3, 15, 8, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 11, 8, 10), 1.5, 1.5);
        break;
    case AppIcon::Wallet:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2.5, 2.5);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        p.drawRoundedRect(QRectF(14, 11, 7, 5), 1.5, 1.5);
        break;
    case AppIcon::Analytics:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.drawLine(QPointF(8, 17), QPointF(8, 12));
        p.drawLine(QPointF(12, 17), QPointF(12, 7));
        p.drawLine(QPointF(16, 17), QPointF(16, 14));
        break;
    // Cases that declare a local with an initialiser need their own braces: C++ doesn't allow the
    // jump to a later case label to pass over it.
    case AppIcon::Store: {
        QPainterPath awning;
        awning.moveTo(3, 9);
        awning.lineTo(5, 4);
        awning.lineTo(19, 4);
        awning.lineTo(21, 9);
        awning.closeSubpath();
        p.drawPath(awning);
        p.drawLine(QPointF(4.5, 9), QPointF(4.5, 20));
        p.drawLine(QPointF(19.5, 9), QPointF(19.5, 20));
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        p.drawRect(QRectF(9.5, 13, 5, 7));
        break;
    }
    case AppIcon::Cart:
        // One stroke for handle, basket and rim. Its last point (6.5, 7.5) stops just beside the
        // slanted side, which is at about x 6.3 at that height, so the basket looks closed.
        p.drawPolyline(QPolygonF({QPointF(2.5, 4), QPointF(5.5, 4), QPointF(8, 15.5), QPointF(18.5, 15.5),
                                  QPointF(20.5, 7.5), QPointF(6.5, 7.5)}));
        p.drawEllipse(QPointF(9, 19.5), 1.5, 1.5);
        p.drawEllipse(QPointF(17.5, 19.5), 1.5, 1.5);
        break;
    case AppIcon::Kitchen:
        p.drawRoundedRect(QRectF(4, 10, 16, 10), 2, 2);
        p.drawLine(QPointF(2, 10), QPointF(22, 10));
        p.drawLine(QPointF(9, 3), QPointF(9, 7));
        p.drawLine(QPointF(12, 2.5), QPointF(12, 7));
        p.drawLine(QPointF(15, 3), QPointF(15, 7));
        break;
    case AppIcon::Laundry:
        p.drawRoundedRect(QRectF(4, 2.5, 16, 19), 2, 2);
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawEllipse(QPointF(12, 14), 4.5, 4.5);
        p.drawPoint(QPointF(7, 4.8));
        p.drawPoint(QPointF(10, 4.8));
        break;
    case AppIcon::Settings: {
        const QPointF c(12, 12);
        QPainterPath gear;
        const int teeth = 8;
        // Sixteen steps of 22.5 degrees go round the gear, the even ones a tooth at radius 9.5 and
        // the odd ones a gap at 7.3.
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal angle = (M_PI * 2) * i / (teeth * 2);
            const qreal r = (i % 2 == 0) ? 9.5 : 7.3;
            // Each flat takes 85 percent of its step, 9.56 degrees to either side of its middle.
            // The first tooth ends at 9.56 degrees and the first gap starts at 12.94; the line
            // between them is the sloping flank.
            const qreal a0 = angle - M_PI / (teeth * 2) * 0.85;
            const qreal a1 = angle + M_PI / (teeth * 2) * 0.85;
            const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
            const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
            // The first point has to open the path: a lineTo on an empty path would start from (0,
            // 0) and add a stray line from the corner.
            if (i == 0)
                gear.moveTo(p0);
            else
                gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(c, 3, 3);
        break;
    }
    case AppIcon::Clock: {
        const QPointF c(12, 12);
        const qreal r = 9;
        p.drawEllipse(c, r, r);
        p.drawLine(c, c + QPointF(0, -r * 0.6));
        p.drawLine(c, c + QPointF(r * 0.45, r * 0.3));
        break;
    }
    case AppIcon::Play: {
        QPainterPath tri;
        tri.moveTo(8, 5);
        tri.lineTo(19, 12);
        tri.lineTo(8, 19);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    case AppIcon::People:
        drawPerson(p, 9, 4, 0.9);
        // The second person is partly hidden, so just the outer side is drawn: this arc runs
        // clockwise from the top of the head to a little past its bottom, and the next one covers
        // the right shoulder.
        p.drawArc(QRectF(14, 4.5, 6, 6), 90 * 16, -200 * 16);
        p.drawArc(QRectF(15, 12, 7, 7), 0, 100 * 16);
        break;
    case AppIcon::Account:
        drawPerson(p, 10, 4, 0.9);
        p.drawEllipse(QPointF(18.5, 16.5), 2.5, 2.5);
        break;
    case AppIcon::Person:
        drawPerson(p, 12, 3.5, 1.05);
        break;
    case AppIcon::More:
        for (qreal x : {6.0, 12.0, 18.0})
            p.drawEllipse(QPointF(x, 12), 1.2, 1.2);
        break;
    case AppIcon::Mall:
        p.drawRect(QRectF(4, 8, 16, 13));
        p.drawPolyline(QPolygonF({QPointF(9, 8), QPointF(9, 5.5), QPointF(15, 5.5), QPointF(15, 8)}));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(12, 12), QPointF(12, 21));
        break;
    case AppIcon::Inventory:
        p.drawRect(QRectF(3, 4, 18, 5));
        p.drawPolyline(QPolygonF({QPointF(4.5, 9), QPointF(4.5, 20), QPointF(19.5, 20), QPointF(19.5, 9)}));
        p.drawLine(QPointF(10, 13), QPointF(14, 13));
        break;
    case AppIcon::Payment:
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        p.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
        p.drawLine(QPointF(6, 15), QPointF(10, 15));
        break;
    case AppIcon::Offer: {
        QPainterPath tag;
        tag.moveTo(3, 3);
        tag.lineTo(11, 3);
        tag.lineTo(21, 13);
        tag.lineTo(13, 21);
        tag.lineTo(3, 11);
        tag.closeSubpath();
        p.drawPath(tag);
        p.drawEllipse(QPointF(7.5, 7.5), 1.3, 1.3);
        break;
    }
    case AppIcon::Calendar:
        drawCalendar(p);
        p.drawRect(QRectF(13, 14, 4, 4));
        break;
    case AppIcon::CalendarBlank:
        // Has a body of its own, slightly smaller than that of drawCalendar; a change to the
        // shared one doesn't reach this icon.
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        break;
    case AppIcon::MonthCalendar:
        drawCalendar(p);
        for (qreal y : {13.5, 17.5})
            for (qreal x : {7.5, 12.0, 16.5})
                p.drawPoint(QPointF(x, y));
        break;
    case AppIcon::EventNote:
        drawCalendar(p);
        p.drawLine(QPointF(7, 14), QPointF(17, 14));
        p.drawLine(QPointF(7, 17.5), QPointF(13, 17.5));
        break;
    case AppIcon::History:
        // The negative span runs clockwise from 200 degrees, the lower left, round to 240. The
        // head in the next line is placed by hand near the arc's start, as drawArcEndArrow serves
        // the end of counter-clockwise arcs.
        p.drawArc(QRectF(3.5, 3, 18, 18), 200 * 16, -320 * 16);
        p.drawPolyline(QPolygonF({QPointF(2, 9.5), QPointF(4.2, 13.2), QPointF(7.5, 11)}));
        p.drawPolyline(QPolygonF({QPointF(12.5, 7.5), QPointF(12.5, 12), QPointF(15.5, 14)}));
        break;
    case AppIcon::Bank: {
        QPainterPath roof;
        roof.moveTo(2.5, 9);
        roof.lineTo(12, 3);
        roof.lineTo(21.5, 9);
        roof.closeSubpath();
        p.drawPath(roof);
        for (qreal x : {6.0, 10.0, 14.0, 18.0})
            p.drawLine(QPointF(x, 11), QPointF(x, 18));
        p.drawLine(QPointF(2.5, 20.5), QPointF(21.5, 20.5));
        break;
    }
    case AppIcon::Growth:
        p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(21, 7)}));
        p.drawPolyline(QPolygonF({QPointF(15, 7), QPointF(21, 7), QPointF(21, 13)}));
        break;
    case AppIcon::Category:
        // drawPolygon joins the last point to the first, so three points make the whole triangle;
        // drawPolyline would leave one side open.
        p.drawPolygon(QPolygonF({QPointF(12, 2.5), QPointF(17, 10), QPointF(7, 10)}));
        p.drawEllipse(QPointF(17, 17), 3.8, 3.8);
        p.drawRect(QRectF(3.5, 13.5, 7, 7));
        break;
    case AppIcon::Touch:
        p.drawEllipse(QPointF(10, 8), 4.5, 4.5);
        p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(10, 15), QPointF(8, 13.5), QPointF(7, 15),
                                  QPointF(10.5, 21), QPointF(18, 21), QPointF(19, 14), QPointF(13, 12.5),
                                  QPointF(13, 8)}));
        break;
    case AppIcon::Camera:
        p.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(16, 7)}));
        p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
        break;
    case AppIcon::Money:
        p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawPoint(QPointF(5.5, 12));
        p.drawPoint(QPointF(18.5, 12));
        break;
    case AppIcon::Approval:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16.5, 9)}));
        break;
    case AppIcon::Swap:
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        p.drawPolyline(QPolygonF({QPointF(15.5, 4.5), QPointF(19, 8), QPointF(15.5, 11.5)}));
        p.drawLine(QPointF(20, 16), QPointF(5, 16));
        p.drawPolyline(QPolygonF({QPointF(8.5, 12.5), QPointF(5, 16), QPointF(8.5, 19.5)}));
        break;
    case AppIcon::Monitor:
        p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.5, 1.5);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 20.5));
        p.drawLine(QPointF(7.5, 20.5), QPointF(16.5, 20.5));
        break;
    case AppIcon::VideoScreen:
        p.drawRoundedRect(QRectF(2.5, 5, 19, 13), 1.5, 1.5);
        p.drawPolygon(QPolygonF({QPointF(10, 8.5), QPointF(15, 11.5), QPointF(10, 14.5)}));
        p.drawLine(QPointF(8, 21), QPointF(16, 21));
        break;
    case AppIcon::Devices:
        p.drawRoundedRect(QRectF(2, 4, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(5, 18), QPointF(12, 18));
        p.drawRoundedRect(QRectF(15.5, 8, 6.5, 12), 1.5, 1.5);
        break;
    case AppIcon::Help: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.3, 9.5);
        q.cubicTo(9.3, 6.5, 14.7, 6.5, 14.7, 9.5);
        q.cubicTo(14.7, 11.5, 12, 11.5, 12, 13.8);
        p.drawPath(q);
        p.drawPoint(QPointF(12, 16.8));
        break;
    }
    case AppIcon::Logout:
        p.drawPolyline(QPolygonF({QPointF(10, 3.5), QPointF(4, 3.5), QPointF(4, 20.5), QPointF(10, 20.5)}));
        p.drawLine(QPointF(9, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    case AppIcon::OutwardArrow:
        p.drawLine(QPointF(7, 17), QPointF(17, 7));
        p.drawPolyline(QPolygonF({QPointF(9, 7), QPointF(17, 7), QPointF(17, 15)}));
        break;
    case AppIcon::Till:
        p.drawRoundedRect(QRectF(4, 3, 9, 5), 1, 1);
        p.drawLine(QPointF(8.5, 8), QPointF(8.5, 11));
        p.drawRoundedRect(QRectF(3, 11, 18, 6), 1.5, 1.5);
        p.drawLine(QPointF(6, 14), QPointF(7, 14));
        p.drawLine(QPointF(10, 14), QPointF(11, 14));
        p.drawLine(QPointF(14, 14), QPointF(18, 14));
        p.drawRect(QRectF(2, 17, 20, 4));
        p.drawLine(QPointF(10, 19), QPointF(14, 19));
        break;
    case AppIcon::Printer:
        p.drawRect(QRectF(7, 3.5, 10, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 1.5, 1.5);
        p.drawRect(QRectF(7, 13.5, 10, 7));
        p.drawPoint(QPointF(17, 11.5));
        break;
    case AppIcon::Qr:
        // Three corner squares and loose dots merely suggest a code; nothing here can be scanned.
        // The dots are as wide as the pen, 2 units.
        p.drawRect(QRectF(3.5, 3.5, 6.5, 6.5));
        p.drawRect(QRectF(14, 3.5, 6.5, 6.5));
        p.drawRect(QRectF(3.5, 14, 6.5, 6.5));
        p.drawPoint(QPointF(15, 15));
        p.drawPoint(QPointF(19.5, 15));
        p.drawPoint(QPointF(15, 19.5));
        p.drawPoint(QPointF(19.5, 19.5));
        p.drawPoint(QPointF(17.2, 17.2));
        break;
    case AppIcon::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.8));
        break;
    case AppIcon::Error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case AppIcon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        drawExclamation(p, 12, 9, 14);
        break;
    }
    case AppIcon::CheckCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Two separate lines meet at (11, 15.5); the round caps fill the corner as a join would.
        p.drawLine(QPointF(8, 12.5), QPointF(11, 15.5));
        p.drawLine(QPointF(11, 15.5), QPointF(16.5, 9));
        break;
    case AppIcon::Check:
        p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        break;
    case AppIcon::Lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
        // The shackle's arc ends at y 8, the middle of its box, so two short lines carry it down
        // to the body at y 10.
        p.drawLine(QPointF(8, 8), QPointF(8, 10));
        p.drawLine(QPointF(16, 8), QPointF(16, 10));
        p.drawPoint(QPointF(12, 15.5));
        break;
    case AppIcon::LockReset:
        // The arc goes from 130 degrees counter-clockwise to 410, that is 50, leaving an opening
        // of 80 degrees at the top. The arrow must be given the same centre, radius (half the box,
        // 9) and end angle, or it comes loose from the arc.
        p.drawArc(QRectF(3, 3, 18, 18), 130 * 16, 280 * 16);
        drawArcEndArrow(p, QPointF(12, 12), 9, 130 + 280);
        p.drawRoundedRect(QRectF(9, 11.5, 6, 5), 1, 1);
        p.drawArc(QRectF(10, 8.5, 4, 5), 0, 180 * 16);
        break;
    case AppIcon::SyncProblem:
        // Two arcs of 140 degrees, 20 to 160 and 200 to 340, leave gaps of 40 degrees at the left
        // and right. The arrow heads sit at the two ends, 160 and 340.
        p.drawArc(QRectF(3, 3, 18, 18), 20 * 16, 140 * 16);
        p.drawArc(QRectF(3, 3, 18, 18), 200 * 16, 140 * 16);
        drawArcEndArrow(p, QPointF(12, 12), 9, 160);
        drawArcEndArrow(p, QPointF(12, 12), 9, 340);
        p.drawLine(QPointF(12, 8), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case AppIcon::Refresh:
        // The box is 16 wide, hence the radius of 8 for the arrow; the arc ends at 380 degrees,
        // that is 20.
        p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, 290 * 16);
        drawArcEndArrow(p, QPointF(12, 12), 8, 90 + 290);
        break;
    case AppIcon::WifiOff:
        // Both waves share the centre (12, 15), with radii 10 and 6, and span 40 to 140 degrees,
        // which keeps them parallel.
        p.drawArc(QRectF(2, 5, 20, 20), 40 * 16, 100 * 16);
        p.drawArc(QRectF(6, 9, 12, 12), 40 * 16, 100 * 16);
        p.drawEllipse(QPointF(12, 18.5), 1, 1);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case AppIcon::Back:
        p.drawLine(QPointF(20, 12), QPointF(4, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
        break;
    case AppIcon::Forward:
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 5), QPointF(20, 12), QPointF(13, 19)}));
        break;
    case AppIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case AppIcon::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case AppIcon::Pencil: {
        QPainterPath path;
        path.moveTo(4, 20);
        path.lineTo(5, 15.5);
        path.lineTo(15.5, 5);
        path.lineTo(19, 8.5);
        path.lineTo(8.5, 19);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    }
    case AppIcon::Delete:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawRect(QRectF(9.5, 3.5, 5, 3));
        p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case AppIcon::Search:
        p.drawEllipse(QRectF(4, 4, 12, 12));
        // The handle starts 6.4 units from the lens centre (10, 10), just outside the radius of 6,
        // so its round cap touches the ring without entering the glass.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case AppIcon::Eye:
    case AppIcon::EyeOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        // A quadratic curve gets halfway to its control point: the lids reach y 7 and y 17, not 2
        // and 22, and so clear the pupil, which spans 9 to 15.
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == AppIcon::EyeOff)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case AppIcon::Email:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawLine(QPointF(3.5, 6), QPointF(12, 13));
        p.drawLine(QPointF(12, 13), QPointF(20.5, 6));
        break;
    case AppIcon::Key:
        p.drawEllipse(QPointF(7.5, 12), 4, 4);
        p.drawLine(QPointF(11.5, 12), QPointF(21, 12));
        p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
        p.drawLine(QPointF(15, 12), QPointF(15, 14.5));
        break;
    case AppIcon::SignIn:
        p.drawLine(QPointF(13, 4), QPointF(19, 4));
        p.drawLine(QPointF(19, 4), QPointF(19, 20));
        p.drawLine(QPointF(19, 20), QPointF(13, 20));
        p.drawLine(QPointF(4, 12), QPointF(15, 12));
        p.drawLine(QPointF(15, 12), QPointF(11.5, 8.5));
        p.drawLine(QPointF(15, 12), QPointF(11.5, 15.5));
        break;
    case AppIcon::Phone: {
        QPainterPath path;
        path.moveTo(6, 3.5);
        path.lineTo(9.5, 3.5);
        path.lineTo(11, 8);
        path.lineTo(8.5, 10);
        path.cubicTo(9.5, 12.5, 11.5, 14.5, 14, 15.5);
        path.lineTo(16, 13);
        path.lineTo(20.5, 14.5);
        path.lineTo(20.5, 18);
        path.cubicTo(20.5, 19.5, 19.5, 20.5, 18, 20.5);
        path.cubicTo(10, 20, 4, 14, 3.5, 6);
        path.cubicTo(3.5, 4.5, 4.5, 3.5, 6, 3.5);
        p.drawPath(path);
        break;
    }
    case AppIcon::Pin: {
        QPainterPath path;
        path.moveTo(12, 21.5);
        path.cubicTo(6, 15, 5, 12, 5, 9.5);
        // arcTo takes whole degrees, unlike drawArc. It starts at 180, the point (5, 9.5) where
        // the curve before it ended, and the negative sweep goes over the top to (19, 9.5). Were
        // the points to differ, arcTo would join them with a straight line.
        path.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
        path.cubicTo(19, 12, 18, 15, 12, 21.5);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    }
    case AppIcon::Map:
        p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 4), QPointF(15, 6), QPointF(21, 4), QPointF(21, 18),
                                 QPointF(15, 20), QPointF(9, 18), QPointF(3, 20)}));
        // The folds run between corners of the outline above, so they have to move with those
        // points.
        p.drawLine(QPointF(9, 4), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 20));
        break;
    case AppIcon::Table:
        p.drawRoundedRect(QRectF(3, 7, 18, 4), 1, 1);
        p.drawLine(QPointF(6, 11), QPointF(6, 20));
        p.drawLine(QPointF(18, 11), QPointF(18, 20));
        p.drawLine(QPointF(12, 3), QPointF(12, 7));
        break;
    case AppIcon::Filter: {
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
    case AppIcon::Tag: {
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
    case AppIcon::Cube:
        p.drawPolygon(QPolygonF({QPointF(12, 2.5), QPointF(21, 7), QPointF(21, 17), QPointF(12, 21.5), QPointF(3, 17),
                                 QPointF(3, 7)}));
        // The three inner edges meet at (12, 11.5), the near corner of the cube.
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(12, 11.5), QPointF(21, 7)}));
        p.drawLine(QPointF(12, 11.5), QPointF(12, 21.5));
        break;
    case AppIcon::Upload:
        p.drawLine(QPointF(12, 16), QPointF(12, 4));
        p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(12, 4), QPointF(17, 9)}));
        p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        break;
    case AppIcon::SubLevel:
        p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(6, 15), QPointF(19, 15)}));
        p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(19, 15), QPointF(15, 19)}));
        break;
    case AppIcon::BrokenImage:
        p.drawPolyline(QPolygonF({QPointF(12, 3), QPointF(3, 3), QPointF(3, 21), QPointF(10, 21)}));
        p.drawPolyline(QPolygonF({QPointF(14, 21), QPointF(21, 21), QPointF(21, 3), QPointF(16, 3)}));
        p.drawPolyline(QPolygonF({QPointF(12, 3), QPointF(10, 9), QPointF(14, 13), QPointF(12, 21)}));
        break;
    case AppIcon::AddPhoto:
        p.drawRoundedRect(QRectF(2.5, 6, 16, 13), 2, 2);
        p.drawEllipse(QPointF(10.5, 12.5), 3.2, 3.2);
        p.drawLine(QPointF(20, 2), QPointF(20, 8));
        // Ends at x 23; with half the pen's width, 0.9, it reaches 23.9, so there is no room left
        // to shift it right without clipping.
        p.drawLine(QPointF(17, 5), QPointF(23, 5));
        break;
    case AppIcon::MoreVert:
        for (qreal y : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(12, y), 1.2, 1.2);
        break;
    case AppIcon::PriceChange:
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        p.drawLine(QPointF(8, 9), QPointF(8, 15));
        p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(8, 9), QPointF(10, 11)}));
        p.drawLine(QPointF(16, 9), QPointF(16, 15));
        p.drawPolyline(QPolygonF({QPointF(14, 13), QPointF(16, 15), QPointF(18, 13)}));
        break;
    }
}

} // namespace

namespace {

// Drawn once per icon, colour and size: a screen built again (a cart line, the success dialog of
// every sale) then shows the very same pixmaps. The style keeps what it scales or greys from an
// icon under the pixmap's identity, so a fresh pixmap per widget left a new entry behind with
// every sale. The kinds of icon, colour and size the screens use are few; the bound only guards
// against a caller that makes colours up.
struct AppIconKey {
    // The AppIcon value as a number.
    int kind;
    // Eight bits a channel with alpha, so an opaque and a translucent shade get separate entries,
    // while colours that differ more finely share one.
    QRgb color;
    int size;
    // The device pixel ratio of a plain pixmap, compared exactly. Badges live in the same table
    // and use -1, which no real ratio has, so a badge can't be mistaken for a plain pixmap of the
    // same icon, colour and size.
    qreal ratio;
    bool operator==(const AppIconKey&) const = default;
};

// QHash finds this by argument lookup. It has to stay in step with the comparison above: keys that
// compare equal must hash alike, so a new field may be left out here but never hashed without
// being compared.
size_t qHash(const AppIconKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.kind, key.color, key.size, key.ratio);
}

// Gives one table per result type, so a QIcon and a QPixmap with equal keys don't meet.
template <class T>
QHash<AppIconKey, T>& appIconsDrawn()
{
    // The table is made on first use and deliberately never deleted; it is emptied by a routine
    // that runs as the application object is destroyed. A plain static would release its pixmaps
    // at program exit, after that object may be gone, which Qt doesn't allow.
    static QHash<AppIconKey, T>* drawn = [] {
        auto* table = new QHash<AppIconKey, T>;
        // Pixmaps go before the application does.
        qAddPostRoutine([] { appIconsDrawn<T>().clear(); });
        return table;
    }();
    return *drawn;
}

// Returns the stored value or makes, stores and returns it. The copies share their data with the
// stored one, so an icon already handed out survives a clearing of the table.
template <class T, class Draw>
T rememberedIcon(const AppIconKey& key, Draw draw)
{
    QHash<AppIconKey, T>& drawn = appIconsDrawn<T>();
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    // Drops the whole table, not the oldest entries; whatever is still asked for is drawn again. A
    // badge's drawing may add its inner pixmap after this check, so the size can pass the bound by
    // one before the next miss clears it.
    if (drawn.size() >= 2048)
        drawn.clear();
    // Runs before the insert and with no iterator held, because drawing a badge comes back here
    // through appIconPixmap and may insert into, or clear, this same table.
    T made = draw();
    drawn.insert(key, made);
    return made;
}

// Declared ahead for the public functions that follow. The definitions further down reopen the
// same unnamed namespace, so they match these.
QPixmap drawAppIconPixmap(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio);
QPixmap drawAppIconBadge(AppIcon icon, const QColor& color, int size);

} // namespace

// The ratio is part of the key: size 24 at ratio 1 and at ratio 2 are two entries. The lambda may
// capture by reference, as it is called before this function returns.
QPixmap appIconPixmap(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    return rememberedIcon<QPixmap>({int(icon), color.rgba(), size, devicePixelRatio},
                               [&] { return drawAppIconPixmap(icon, color, size, devicePixelRatio); });
}

QIcon appIcon(AppIcon icon, const QColor& color, int size)
{
    // The ratio of 0 is a mere filler: icons have a table of their own, and their pixmaps come
    // with the default ratio of appIconPixmap.
    return rememberedIcon<QIcon>({int(icon), color.rgba(), size, 0}, [&] {
        QIcon out;
        out.addPixmap(appIconPixmap(icon, color, size), QIcon::Normal);
        // An explicit disabled pixmap keeps the style from greying the normal one itself. The hint
        // colour isn't part of the key, so it must not change while the program runs.
        out.addPixmap(appIconPixmap(icon, QColor::fromRgba(AppColors::hint), size), QIcon::Disabled);
        return out;
    });
}

QPixmap appIconBadge(AppIcon icon, const QColor& color, int size)
{
    // No ratio is needed in the key, since drawAppIconBadge draws at a fixed one; -1 marks the
    // entry as a badge.
    return rememberedIcon<QPixmap>({int(icon), color.rgba(), size, -1}, [&] { return drawAppIconBadge(icon, color, size); });
}

namespace {

QPixmap drawAppIconPixmap(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // The pixel size: 24 at a ratio of 1.5 gives 36 by 36. The ratio is set before the painter
    // opens, so drawing is done in logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24 unit grid onto the logical size. The divisor is a floating point number on
    // purpose: in whole numbers 18 / 24 would be 0.
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, strokeWidth(icon), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    drawGlyph(p, icon);
    return pixmap;
}

QPixmap drawAppIconBadge(AppIcon icon, const QColor& color, int size)
{
    // Badges are drawn at double density whatever the screen, so one entry per size serves them.
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = color;
    // Replaces the alpha of the given colour; a translucent colour still gets a ground of 12
    // percent, while its glyph keeps its own alpha.
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.3, size * 0.3);
    // Five ninths of the badge, multiplied before dividing so that the whole-number division loses
    // less: 36 gives 20, and 40 gives 22 (200 / 9, rounded down).
    const int inner = size * 5 / 9;
    // The margins are halved as floating point, which keeps an odd remainder centred: 41 gives an
    // inner size of 22 and a margin of 9.5, that is 19 whole pixels at this density.
    p.drawPixmap(QPointF((size - inner) / 2.0, (size - inner) / 2.0), appIconPixmap(icon, color, inner));
    return pixmap;
}

} // namespace

// The name alone is the key: a second call with the same name returns the first icon and never
// runs its `draw`. So the name must carry whatever changes the drawing, such as colour or size.
// This table has no bound, so names should come from a small fixed set.
QIcon drawnIcon(const QString& name, const std::function<QIcon()>& draw)
{
    // Like the table of appIconsDrawn, allocated once and emptied but not deleted. The routine
    // inside can name `drawn` without a capture because it is static, and it runs long after the
    // initialisation is done.
    static QHash<QString, QIcon>* drawn = [] {
        auto* table = new QHash<QString, QIcon>;
        // Pixmaps go before the application does.
        qAddPostRoutine([] { drawn->clear(); });
        return table;
    }();
    if (const auto found = drawn->constFind(name); found != drawn->cend())
        return *found;
    // Reached just on a miss; an empty function would throw std::bad_function_call here, and
    // nothing would be stored.
    QIcon made = draw();
    drawn->insert(name, made);
    return made;
}
