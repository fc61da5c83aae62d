#pragma once

#include <QList>
#include <QRectF>

#include <optional>

#include "features/table/models/table_model.h"

// The arithmetic of the floor map, shared by the map view, the management screen and the plan
// export. Every size that is divided by or stepped with is guarded here, whatever was stored.
namespace floor_map {

inline constexpr double kDefaultAreaSize = 2000;
inline constexpr double kDefaultGridSize = 20;
// The smallest map the settings accept (the export's picture is never smaller).
inline constexpr double kMinAreaSize = 200;
inline constexpr double kMaxAreaSize = 100000;

// True for a grid step the maths can use (finite and above 0).
bool usableGrid(double grid);
// A usable area side: finite and positive, else the default.
double usableArea(double area);

// One axis of a dragged item: start + offset limited to [0, area - size] (an item larger than the
// map stays at 0), then snapped to the nearest multiple of the grid, halves upwards. Without a
// usable grid the limited value is kept as it is.
double dragPosition(double start, double offset, double area, double size, double grid);

// The step of drawn grid lines: the grid, widened to a multiple of it when more than `maxLines`
// lines would cross `extent`; nothing when the grid is not usable.
std::optional<double> drawnStep(double grid, double extent, int maxLines = 1000);

// Why the map settings refuse a pair of sizes (empty when they are fine). `largestItem` is the
// widest or tallest item of the branch, so the map never becomes smaller than an item.
QString refuseMapSizes(double area, double grid, double largestItem);

// The part of the map the plan export draws: the items' unrotated boxes with a 50-unit margin,
// clamped to [200, area] on each side.
struct ExportCrop {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};
ExportCrop exportCrop(const QList<TableModel>& items, double area);

// Whether an item lies on the floor shown (two absent floors count as equal).
inline bool onFloor(const TableModel& item, std::optional<qint64> floorId)
{
    return item.floorId() == floorId;
}

} // namespace floor_map
