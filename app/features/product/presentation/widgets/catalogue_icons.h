#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line icons of the catalogue screens that the shared set does not have, drawn on the same
// 24-unit grid.
enum class CatalogueIcon { Filter, Tag, Cube, Upload, SubLevel, BrokenImage, AddPhoto, MoreVert, PriceChange };

QPixmap catalogueIconPixmap(CatalogueIcon icon, const QColor& color, int size = 24, qreal devicePixelRatio = 2.0);
QIcon catalogueIcon(CatalogueIcon icon, const QColor& color, int size = 24);
