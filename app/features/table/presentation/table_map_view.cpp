/*
 * Shows a floor plan as a white sheet in a graphics scene and turns mouse, wheel and key input
 * into panning, zooming, item drags and taps. The sheet owns one child item per table, wall or
 * door, and setTables replaces all of them from the list it is given. A drag never moves an item
 * directly: the view works out a new position and emits it, and the move shows only when the host
 * passes the changed list back through setTables. Drag state lives in the view and refers to items
 * by id, so it outlasts such a rebuild. Panning works through hidden scroll bars.
 */
#include "features/table/presentation/table_map_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "features/table/presentation/floor_map_geometry.h"

namespace floor_map {

namespace {

constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 2.0;
constexpr double kFirstZoom = 0.8;
constexpr double kMargin = 500;
// Far enough that panning never meets an edge in practice.
constexpr double kPanReach = 100000;

const QColor kAvailable(0x2B, 0xB3, 0x90);
const QColor kUnavailable(0xFF, 0x98, 0x00);

// Six dots in two columns: the drag handle of an item in edit mode.
void paintHandle(QPainter& p, const QPointF& centre, double size, const QColor& colour)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // For the size of 12 used on the map, the dots have a radius of 1.2 and sit 2 units left and
    // right of the centre, in rows about 3.4 apart.
    const double r = size / 10;
    for (int col = -1; col <= 1; col += 2)
        for (int row = -1; row <= 1; ++row)
            p.drawEllipse(centre + QPointF(col * size / 6, row * size / 3.5), r, r);
    p.restore();
}

// A sliding door: a frame with two overlapping leaves, `size` square.
void paintDoorIcon(QPainter& p, const QPointF& centre, double size)
{
    const QColor brown(0x8D, 0x6E, 0x63);
    p.save();
    p.setPen(QPen(brown, std::max(1.0, size / 12)));
    p.setBrush(Qt::NoBrush);
    const QRectF frame(centre.x() - size * 0.4, centre.y() - size * 0.4, size * 0.8, size * 0.8);
    p.drawRect(frame);
    p.setBrush(brown.lighter(150));
    // With a size of 100 the frame is 80 wide; this leaf covers 8 to 44 from its left side and the
    // next one 36 to 72, so they overlap by 8.
    p.drawRect(QRectF(frame.left() + size * 0.08, frame.top() + size * 0.1, size * 0.36, size * 0.6));
    p.setBrush(brown);
    p.drawRect(QRectF(frame.center().x() - size * 0.04, frame.top() + size * 0.1, size * 0.36, size * 0.6));
    p.restore();
}

} // namespace

// Lets itemAt tell the map items from the sheet, which keeps the default type, before it casts.
enum { kItemType = QGraphicsItem::UserType + 71 };

// The white sheet with its grid; items are its children and are cut off at its edge.
class SheetItem : public QGraphicsItem {
public:
    SheetItem() { setFlag(QGraphicsItem::ItemClipsChildrenToShape); }

    void setSizes(double area, double grid)
    {
        // Must come before m_area changes: boundingRect depends on it, and the scene has to learn
        // of the old bounds first.
        prepareGeometryChange();
        m_area = usableArea(area);
        m_grid = grid;
        update();
    }
    double area() const { return m_area; }

    // The 8 units around the sheet leave room for the shadow, which reaches at most 3 units
    // sideways and 6 below.
    QRectF boundingRect() const override { return QRectF(-8, -8, m_area + 16, m_area + 16); }
    QPainterPath shape() const override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, m_area, m_area), 8, 8);
        return path;
    }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF sheet(0, 0, m_area, m_area);
        p->setPen(Qt::NoPen);
        // Draws from the widest, faintest ring (alpha 6) to the narrowest (alpha 18), so the
        // shadow darkens towards the sheet. Each ring is shifted down by as much as it grows, so
        // it shows at the sides and below but not above.
        for (int i = 3; i >= 1; --i) {
            p->setBrush(QColor(0, 0, 0, 6 * (4 - i)));
            p->drawRoundedRect(sheet.translated(0, i).adjusted(-i, -i, i, i), 8 + i, 8 + i);
        }
        p->setBrush(Qt::white);
        p->drawRoundedRect(sheet, 8, 8);
        p->save();
        // Keeps grid lines from running past the rounded corners.
        p->setClipPath(shape());
        paintGrid(*p, m_area, m_area, m_grid);
        p->restore();
    }

    // Minor lines every step, major lines every five steps over them; a grid step the maths cannot
    // use draws no grid, and a step too fine to see is widened rather than drawing millions of lines.
    static void paintGrid(QPainter& p, double w, double h, double grid)
    {
        const auto lines = [&](double step, double width, const QColor& colour) {
            // The loops below advance by this step, so they end only if it is above zero.
            const std::optional<double> s = drawnStep(step, std::max(w, h));
            if (!s)
                return;
            p.setPen(QPen(colour, width));
            for (double x = 0; x <= w; x += *s)
                p.drawLine(QPointF(x, 0), QPointF(x, h));
            for (double y = 0; y <= h; y += *s)
                p.drawLine(QPointF(0, y), QPointF(w, y));
        };
        lines(grid, 0.5, QColor(0xEE, 0xEE, 0xEE));
        lines(grid * 5, 1.0, QColor(0xE0, 0xE0, 0xE0));
    }

private:
    double m_area = kDefaultAreaSize;
    double m_grid = kDefaultGridSize;
};

// One table, wall or door, placed at its position and turned about its centre.
class MapItem : public QGraphicsItem {
public:
    // Keeps its own copy of the table, so a later change to the model shows only after the view
    // rebuilds its items. Passing the parent hands ownership to the sheet.
    MapItem(TableModel table, bool editable, QGraphicsItem* parent) : QGraphicsItem(parent), m_table(std::move(table)), m_editable(editable)
    {
        const double w = m_table.width();
        const double h = m_table.height();
        setPos(m_table.posX(), m_table.posY());
        // The position is the top-left corner of the unturned box, while the rotation turns about
        // its centre.
        setTransformOriginPoint(w / 2, h / 2);
        // A rotation that is not a finite number would spoil the item's whole transform, so it
        // counts as 0.
        setRotation(std::isfinite(m_table.rotation()) ? m_table.rotation() : 0);
        setData(0, m_table.id());
        setCursor(editable ? Qt::OpenHandCursor : (m_table.isTable() ? Qt::PointingHandCursor : Qt::ArrowCursor));
        setToolTip(m_table.name());
    }
    int type() const override { return kItemType; }
    qint64 tableId() const { return m_table.id(); }

    QRectF boundingRect() const override
    {
        // The 8 units of padding cover what is painted outside the box: seats stand out by 5, the
        // shadow by 4 below and the edit badge by 2. Anything painted further out would leave
        // traces when the item is redrawn.
        return QRectF(-8, -8, std::max(0.0, m_table.width()) + 16, std::max(0.0, m_table.height()) + 16);
    }
    // Used for hit tests, so seats and shadow do not catch a press, while the corners of a round
    // table's box do.
    QPainterPath shape() const override
    {
        QPainterPath path;
        path.addRect(QRectF(0, 0, m_table.width(), m_table.height()));
        return path;
    }

    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        p->setRenderHint(QPainter::Antialiasing);
        const double w = m_table.width();
        const double h = m_table.height();
        const QRectF box(0, 0, w, h);
        if (m_table.type() == QLatin1String("wall")) {
            p->setPen(QPen(QColor(0x75, 0x75, 0x75), 1));
            p->setBrush(QColor(0x9E, 0x9E, 0x9E));
            p->drawRoundedRect(box, 4, 4);
            if (m_editable)
                paintHandle(*p, box.center(), 12, QColor(0x42, 0x42, 0x42));
            return;
        }
        if (m_table.type() == QLatin1String("door")) {
            p->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(box, 4, 4);
            paintDoorIcon(*p, box.center(), std::min(w, h));
            if (m_editable)
                paintHandle(*p, box.center(), 12, QColor(0x75, 0x75, 0x75));
            return;
        }
        const bool available = m_table.isAvailable();
        const QColor state = available ? kAvailable : kUnavailable;
        // Half the width as radius turns a square box into a circle: 80 by 80 gets a radius of 40.
        const double radius = m_table.isCircle() ? w / 2 : 12;
        // Seats first, so the body and text lie over them.
        if (!m_table.isCircle()) {
            p->setPen(QPen(Qt::white, 1));
            p->setBrush(QColor(0xD1, 0xD5, 0xDB));
            const double cx = w / 2;
            const double cy = h / 2;
            // Each seat is 6 deep but stands out by only 5; the last unit lies under the body, so
            // no gap shows between them.
            p->drawRoundedRect(QRectF(cx - 8, -5, 16, 6), 2, 2);
            p->drawRoundedRect(QRectF(cx - 8, h - 1, 16, 6), 2, 2);
            p->drawRoundedRect(QRectF(-5, cy - 8, 6, 16), 2, 2);
            p->drawRoundedRect(QRectF(w - 1, cy - 8, 6, 16), 2, 2);
        }
        QColor shadow = state;
        shadow.setAlphaF(0.15);
        p->setPen(Qt::NoPen);
        p->setBrush(shadow);
        p->drawRoundedRect(box.translated(0, 4), radius, radius);
        QColor fill = available ? QColor(Qt::white) : state;
        if (!available)
            fill.setAlphaF(0.10);
        // An unavailable table's fill is only 10% opaque, so a white base goes down first; without
        // it the shadow and the inner seat edges would show through.
        p->setBrush(available ? fill : QBrush(Qt::white));
        p->drawRoundedRect(box, radius, radius);
        p->setBrush(fill);
        p->setPen(QPen(state, 2));
        p->drawRoundedRect(box, radius, radius);

        QFont nameFont = p->font();
        nameFont.setBold(true);
        // Narrow tables lose detail in steps: above 50 wide the name is 12 pixels high, at 45 it
        // is 10 with the capacity still shown, and at 40 or less the capacity is dropped.
        nameFont.setPixelSize(w > 50 ? 12 : 10);
        const QFontMetricsF nameMetrics(nameFont);
        const QString name = nameMetrics.elidedText(m_table.name(), Qt::ElideRight, std::max(0.0, w - 8));
        const bool pax = w > 40;
        QFont paxFont = p->font();
        paxFont.setPixelSize(8);
        const QFontMetricsF paxMetrics(paxFont);
        const double total = nameMetrics.height() + (pax ? paxMetrics.height() : 0);
        // Centres both lines as one block: with a height of 80 and lines of 15 and 10, the name
        // starts at 27.5 and the capacity at 42.5.
        double y = (h - total) / 2;
        p->setFont(nameFont);
        p->setPen(available ? QColor(0x11, 0x18, 0x27) : QColor(0xE6, 0x51, 0x00));
        p->drawText(QRectF(0, y, w, nameMetrics.height()), Qt::AlignCenter, name);
        if (pax) {
            y += nameMetrics.height();
            p->setFont(paxFont);
            p->setPen(QColor(0x75, 0x75, 0x75));
            p->drawText(QRectF(0, y, w, paxMetrics.height()), Qt::AlignCenter,
                        QStringLiteral("Pax %1").arg(m_table.capacity()));
        }
        if (m_editable) {
            // The handle sits in the top-right corner here, because at the centre it would cover
            // the name.
            const QRectF badge(w - 14, -2, 16, 16);
            p->setPen(QPen(QColor(0, 0, 0, 30), 1));
            p->setBrush(Qt::white);
            p->drawEllipse(badge);
            paintHandle(*p, badge.center(), 12, QColor(0x75, 0x75, 0x75));
        }
    }

private:
    TableModel m_table;
    bool m_editable;
};

} // namespace floor_map

TableMapView::TableMapView(bool isEditable, QWidget* parent) : QGraphicsView(parent), m_isEditable(isEditable)
{
    setObjectName(QStringLiteral("TableMapView"));
    setAccessibleName(QStringLiteral("Floor map"));
    m_scene = new QGraphicsScene(this);
    // The scene takes ownership of the sheet in addItem, and the view owns the scene, so neither
    // needs deleting by hand.
    m_sheet = new floor_map::SheetItem();
    m_scene->addItem(m_sheet);
    setScene(m_scene);
    setBackgroundBrush(QColor(0xF5, 0xF5, 0xF5));
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    // Only hides the bars; panBy still moves the view by setting their values.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // zoomAround keeps its anchor point in place itself, and an anchor applied by Qt would shift
    // the content a second time.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setDragMode(QGraphicsView::NoDrag);
    setFocusPolicy(Qt::StrongFocus);
    setMapSize(m_areaSize, m_gridSize);
    setTransform(QTransform::fromScale(floor_map::kFirstZoom, floor_map::kFirstZoom));
}

TableMapView::~TableMapView() = default;

// The host may call this in the middle of a drag, and has to if the dragged item is to follow the
// pointer.
void TableMapView::setTables(QList<TableModel> tables)
{
    m_tables = std::move(tables);
    rebuildItems();
    // The host dropped the dragged item: the drag ends without a report.
    if (m_isDragging && !tableById(m_dragId))
        cancelDrag();
}

void TableMapView::setMapSize(double areaSize, double gridSize)
{
    m_areaSize = areaSize;
    m_gridSize = gridSize;
    m_sheet->setSizes(areaSize, gridSize);
    // Uses the area the sheet settled on rather than the one requested. For 2000 the side is 3000,
    // and the scene runs from -100500 to 102500 on both axes.
    const double side = m_sheet->area() + 2 * floor_map::kMargin;
    m_scene->setSceneRect(-floor_map::kMargin - floor_map::kPanReach, -floor_map::kMargin - floor_map::kPanReach,
                          side + 2 * floor_map::kPanReach, side + 2 * floor_map::kPanReach);
}

double TableMapView::zoom() const
{
    const QTransform t = transform();
    return std::max(std::abs(t.m11()), std::abs(t.m22()));
}

// Passes on the ratio to the current zoom: asking for 1.6 at 0.8 gives a factor of 2. The limits
// and refusals of zoomAround apply, so the call does nothing during a drag or for a zoom of 0 or
// less.
void TableMapView::setZoom(double zoom)
{
    zoomAround(zoom / this->zoom(), viewport()->rect().center());
}

std::optional<QPoint> TableMapView::viewportCentreOf(qint64 id) const
{
    for (QGraphicsItem* item : m_sheet->childItems()) {
        if (item->data(0).toLongLong() != id)
            continue;
        const auto* mapItem = static_cast<floor_map::MapItem*>(item);
        const std::optional<TableModel> t = tableById(mapItem->tableId());
        if (!t)
            return std::nullopt;
        // Turning about the centre leaves the centre where it is, so this holds for rotated items
        // too. The point can lie outside the visible viewport.
        return mapFromScene(item->mapToScene(QPointF(t->width() / 2, t->height() / 2)));
    }
    return std::nullopt;
}

void TableMapView::rebuildItems()
{
    // Deleting an item removes it from its parent's list, so the loop runs over a separate copy.
    const QList<QGraphicsItem*> old = m_sheet->childItems();
    for (QGraphicsItem* item : old)
        delete item;
    // The sheet owns the new items. Later entries in the list are stacked over earlier ones.
    for (const TableModel& t : std::as_const(m_tables))
        new floor_map::MapItem(t, m_isEditable, m_sheet);
}

std::optional<TableModel> TableMapView::tableById(qint64 id) const
{
    for (const TableModel& t : m_tables)
        if (t.id() == id)
            return t;
    return std::nullopt;
}

std::optional<qint64> TableMapView::itemAt(const QPoint& viewportPos) const
{
    const QPointF scenePos = mapToScene(viewportPos);
    // Outside the sheet the items are cut off, so nothing there can be caught.
    if (!m_sheet->shape().contains(m_sheet->mapFromScene(scenePos)))
        return std::nullopt;
    // Topmost first, so where items overlap the one drawn last is caught. The sheet is among the
    // results too and is skipped by its type.
    for (QGraphicsItem* item : m_scene->items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (item->type() == floor_map::kItemType)
            return static_cast<floor_map::MapItem*>(item)->tableId();
    }
    return std::nullopt;
}

void TableMapView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    // Only the first show places the map; later ones keep the user's position.
    if (m_placed)
        return;
    m_placed = true;
    // The first transformation has no translation: the content's corner (the margin's outer
    // corner) at the view's top-left.
    const QPoint corner = mapFromScene(QPointF(-floor_map::kMargin, -floor_map::kMargin));
    // If the corner maps to (300, 200), the content moves by (-300, -200) and the corner lands at
    // (0, 0).
    panBy(-corner);
}

// Moves the content by delta in viewport pixels. Raising a scroll bar's value moves the content
// the other way, hence the subtraction.
void TableMapView::panBy(const QPoint& delta)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
}

// Scales while keeping the scene point under viewportPos in place: it notes that point, sets the
// new scale, sees where the point went and pans it back. A factor of 1.25 at zoom 0.8 gives 1.0,
// while any enlargement at 2.0 stays at 2.0.
void TableMapView::zoomAround(double factor, const QPoint& viewportPos)
{
    if (m_isDragging || !std::isfinite(factor) || factor <= 0)
        return;
    const double target = std::clamp(zoom() * factor, floor_map::kMinZoom, floor_map::kMaxZoom);
    const QPointF anchor = mapToScene(viewportPos);
    setTransform(QTransform::fromScale(target, target));
    const QPoint moved = mapFromScene(anchor);
    panBy(viewportPos - moved);
}

// Emits nothing, so the host gets no end of the drag. Clearing m_pressed makes the rest of the
// same press, moves and release alike, go unnoticed.
void TableMapView::cancelDrag()
{
    m_isDragging = false;
    m_pressed = false;
    m_pressedItem.reset();
    viewport()->unsetCursor();
}

void TableMapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_moved = false;
    m_pressPos = event->position().toPoint();
    m_lastPos = m_pressPos;
    // Only remembers what was hit; whether the press becomes a drag, a pan or a tap is decided by
    // the move and release handlers.
    m_pressedItem = itemAt(m_pressPos);
    event->accept();
}

void TableMapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPoint pos = event->position().toPoint();
    if (!m_moved) {
        // Small jitters stay a tap. m_lastPos is left at the press point until the threshold is
        // passed, so the first real move includes the distance covered so far.
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_moved = true;
        if (m_isEditable && m_pressedItem) {
            if (const std::optional<TableModel> t = tableById(*m_pressedItem)) {
                m_isDragging = true;
                m_dragId = t->id();
                // Positions are worked out from this fixed start plus the total offset, so
                // rounding to the grid does not build up from one move to the next.
                m_startPosition = QPointF(t->posX(), t->posY());
                m_dragOffset = QPointF(0, 0);
                viewport()->setCursor(Qt::ClosedHandCursor);
            }
        }
    }
    const QPoint delta = pos - m_lastPos;
    m_lastPos = pos;
    if (!m_isDragging) {
        panBy(delta);
        return;
    }
    const std::optional<TableModel> t = tableById(m_dragId);
    if (!t) {
        cancelDrag();
        return;
    }
    const double z = zoom();
    // Turns viewport pixels into map units: 30 pixels at zoom 0.5 are 60 units. The sum is kept
    // unrounded, so several moves smaller than a grid step still add up to one.
    m_dragOffset += QPointF(delta) / (z > 0 ? z : 1);
    const double x = floor_map::dragPosition(m_startPosition.x(), m_dragOffset.x(), m_areaSize, t->width(), m_gridSize);
    const double y = floor_map::dragPosition(m_startPosition.y(), m_dragOffset.y(), m_areaSize, t->height(), m_gridSize);
    // Compares with the position the host last supplied, so no signal goes out while the result
    // stays the same.
    if (x == t->posX() && y == t->posY())
        return;
    Q_EMIT tableMoved(*t, x, y);
}

void TableMapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    if (m_isDragging) {
        // Cleared before the signal, so a handler that calls setTables or opens a dialog does not
        // meet a drag still under way.
        m_isDragging = false;
        viewport()->unsetCursor();
        // Looked up afresh, so the report carries the position the host last stored in the list,
        // not the one from the start of the drag.
        if (const std::optional<TableModel> t = tableById(m_dragId))
            Q_EMIT tableDragEnded(*t);
        return;
    }
    // A press that moved was a pan, and one on bare sheet has nothing to report.
    if (m_moved || !m_pressedItem)
        return;
    const std::optional<TableModel> t = tableById(*m_pressedItem);
    // In edit mode walls and doors can be tapped as well; otherwise only tables answer.
    if (t && (m_isEditable || t->type() == QLatin1String("table")))
        Q_EMIT tableTapped(*t);
}

void TableMapView::focusOutEvent(QFocusEvent* event)
{
    // A drag cut short (a dialog took the pointer) is not stored.
    if (m_isDragging && QApplication::mouseButtons() == Qt::NoButton)
        cancelDrag();
    QGraphicsView::focusOutEvent(event);
}

void TableMapView::wheelEvent(QWheelEvent* event)
{
    // One notch of a common wheel is 120, which zooms by 1.15; two give about 1.32 and a half
    // notch about 1.07. A purely sideways scroll gives 0 and leaves the zoom alone.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAround(std::pow(1.15, steps), event->position().toPoint());
    event->accept();
}

void TableMapView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus shares a key with the equals sign, so zooming in works without Shift.
    case Qt::Key_Equal:
        zoomAround(1.25, viewport()->rect().center());
        return;
    case Qt::Key_Minus:
        // The exact inverse of zooming in, so one step each way returns to the same zoom unless a
        // limit cut it short.
        zoomAround(1 / 1.25, viewport()->rect().center());
        return;
    case Qt::Key_Left:
        // The arrows move the view, so the content shifts the opposite way: Left pushes it 40
        // pixels to the right.
        panBy(QPoint(40, 0));
        return;
    case Qt::Key_Right:
        panBy(QPoint(-40, 0));
        return;
    case Qt::Key_Up:
        panBy(QPoint(0, 40));
        return;
    case Qt::Key_Down:
        panBy(QPoint(0, -40));
        return;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}
