/*
 * Works out the floor map's numbers: where a dragged item lands, how far apart grid lines are
 * drawn, which map sizes are refused and what part an export shows. The functions keep no state.
 * The grid step passes usableGrid before it is divided by, so a zero or NaN step never reaches a
 * division.
 */
#include "features/table/presentation/floor_map_geometry.h"

#include <QString>

#include "features/table/presentation/table_texts.h"

#include <algorithm>
#include <cmath>

namespace floor_map {

bool usableGrid(double grid)
{
    return std::isfinite(grid) && grid > 0;
}

double usableArea(double area)
{
    return std::isfinite(area) && area > 0 ? area : kDefaultAreaSize;
}

double dragPosition(double start, double offset, double area, double size, double grid)
{
    double value = start + offset;
    if (!std::isfinite(value))
        value = std::isfinite(start) ? start : 0;
    double upper = usableArea(area) - (std::isfinite(size) ? size : 0);
    // An item larger than the map would give a negative upper bound, and std::clamp needs its
    // bounds in order.
    if (!(upper > 0))
        upper = 0;
    value = std::clamp(value, 0.0, upper);
    if (usableGrid(grid))
        value = grid * std::round(value / grid);
    return value;
}

std::optional<double> drawnStep(double grid, double extent, int maxLines)
{
    if (!usableGrid(grid) || !std::isfinite(extent) || extent <= 0)
        return std::nullopt;
    double step = grid;
    // With grid 20, extent 100000 and 1000 lines, 5000 steps are too many: ceil(100000 / 20000) is
    // 5, so the step becomes 100.
    if (extent / step > maxLines)
        step = grid * std::ceil(extent / (grid * maxLines));
    return step;
}

QString refuseMapSizes(double area, double grid, double largestItem)
{
    if (!std::isfinite(area) || area < kMinAreaSize || area > kMaxAreaSize)
        return tableText("tableAreaRefused").arg(kMinAreaSize).arg(kMaxAreaSize);
    if (std::isfinite(largestItem) && area < largestItem)
        return tableText("tableAreaItemRefused").arg(std::ceil(largestItem));
    if (!usableGrid(grid) || grid > area)
        return tableText("tableGridRefused");
    return {};
}

ExportCrop exportCrop(const QList<TableModel>& items, double area)
{
    // At least 200, because the clamps below need an upper bound no smaller than their lower one.
    const double upper = std::max(kMinAreaSize, usableArea(area));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const TableModel& t : items) {
        if (first) {
            minX = t.posX();
            minY = t.posY();
            first = false;
        } else {
            minX = std::min(minX, t.posX());
            minY = std::min(minY, t.posY());
        }
        maxX = std::max(maxX, t.posX() + t.width());
        maxY = std::max(maxY, t.posY() + t.height());
    }
    ExportCrop crop;
    // A single item at x 300, 100 wide, gives left 250 and width 400 + 50 - 250 = 200.
    crop.left = std::max(0.0, minX - 50);
    crop.top = std::max(0.0, minY - 50);
    crop.width = std::clamp(maxX + 50 - crop.left, kMinAreaSize, upper);
    crop.height = std::clamp(maxY + 50 - crop.top, kMinAreaSize, upper);
    return crop;
}

} // namespace floor_map
