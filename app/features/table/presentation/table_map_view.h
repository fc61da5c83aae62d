#pragma once

#include <QGraphicsView>
#include <QList>
#include <QPoint>
#include <QPointF>

#include <optional>

#include "features/table/models/table_model.h"

class QGraphicsScene;
class QGraphicsItem;

namespace floor_map {
class SheetItem;
}

// The floor map of one floor: a square sheet with a grid and the branch's tables, walls and
// doors, zoomable (0.1 to 2.0, mouse wheel or +/-) and pannable (drag beside the items, or the
// arrow keys). In edit mode a drag on an item moves it in grid steps; the view never changes an
// item itself: it reports each new snapped position and the end of the drag, and draws whatever
// list the host hands back with setTables(). In view mode nothing moves and only tables answer a
// click; a drag anywhere pans.
class TableMapView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TableMapView(bool isEditable, QWidget* parent = nullptr);
    ~TableMapView() override;

    void setTables(QList<TableModel> tables);
    const QList<TableModel>& tables() const { return m_tables; }
    // Side of the square area and grid step, in map units; unusable values are drawn safely.
    void setMapSize(double areaSize, double gridSize);
    double areaSize() const { return m_areaSize; }
    double gridSize() const { return m_gridSize; }

    bool isEditable() const { return m_isEditable; }
    bool isDragging() const { return m_isDragging; }
    // The largest axis scale of the zoom transformation.
    double zoom() const;
    void setZoom(double zoom);
    // Where the centre of an item's box lies in viewport coordinates (nothing when not shown).
    std::optional<QPoint> viewportCentreOf(qint64 id) const;

Q_SIGNALS:
    // In view mode only for items of type "table"; in edit mode for every item.
    void tableTapped(const TableModel& table);
    // Edit mode: the snapped position of the dragged item changed.
    void tableMoved(const TableModel& table, double x, double y);
    // Edit mode: a drag ended; the item as the host last handed it over.
    void tableDragEnded(const TableModel& table);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void rebuildItems();
    std::optional<TableModel> tableById(qint64 id) const;
    std::optional<qint64> itemAt(const QPoint& viewportPos) const;
    void panBy(const QPoint& delta);
    void zoomAround(double factor, const QPoint& viewportPos);
    void cancelDrag();

    bool m_isEditable;
    QList<TableModel> m_tables;
    double m_areaSize = 2000;
    double m_gridSize = 20;
    QGraphicsScene* m_scene = nullptr;
    floor_map::SheetItem* m_sheet = nullptr;
    bool m_placed = false;

    // Pointer state.
    bool m_pressed = false;
    bool m_moved = false;
    QPoint m_pressPos;
    QPoint m_lastPos;
    std::optional<qint64> m_pressedItem;
    // Item drag state.
    bool m_isDragging = false;
    qint64 m_dragId = 0;
    QPointF m_startPosition;
    QPointF m_dragOffset;
};
