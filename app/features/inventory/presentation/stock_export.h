#pragma once

#include <QList>
#include <QString>

#include "features/inventory/data/inventory_item.h"

struct WorkbookSheet;

// The shortest decimal text of the number to fifteen significant digits, always with a fractional
// part (12 -> "12.0", 15000.5 -> "15000.5", 0.1 + 0.2 -> "0.3").
QString stockDecimalText(double value);

// The stock export's one sheet, "Sheet1": the header sku, product_name, action, quantity,
// cost_price, note, then one text row per item. Its action is "set" to the quantity it holds, so
// the file imported back as it is changes nothing; the note is left empty to fill in.
WorkbookSheet stockExportSheet(const QList<InventoryItem>& items);
