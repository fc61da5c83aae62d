#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line glyphs of the stock screens that the app's common set lacks, drawn on the same 24-unit grid.
enum class InventoryIcon {
    Box,          // a parcel
    Flask,        // raw material
    Chip,         // semi-finished
    Lorry,        // distribution
    Factory,      // manufacturing
    Chart,        // sales and auditing
    AddCircle,    // add to stock
    RemoveCircle, // take from stock
    NotePencil,   // set the stock
    Help,         // how it works
};

QPixmap inventoryIconPixmap(InventoryIcon icon, const QColor& color, int size = 24, qreal devicePixelRatio = 2.0);
QIcon inventoryIcon(InventoryIcon icon, const QColor& color, int size = 24);
