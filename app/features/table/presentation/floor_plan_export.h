#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include "features/table/models/table_model.h"

class QPagedPaintDevice;

// The printed floor plan: the items of one floor drawn into a picture cropped to them, placed on
// one A4 landscape page with a title, the time of printing and a footer.
namespace floor_plan {

// One map unit to one pixel; the picture is at least 200 and at most the area size a side.
QImage renderPlan(const QList<TableModel>& items, double areaSize, double gridSize);
QByteArray encodePng(const QImage& image);
// Draws the page in points whatever the device's resolution; false when it cannot be drawn.
bool drawPage(QPagedPaintDevice& device, const QImage& plan, const QString& branchName, const QDateTime& printedAt);

} // namespace floor_plan
