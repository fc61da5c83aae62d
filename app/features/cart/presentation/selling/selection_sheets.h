#pragma once

// The unit sheet and the serial and batch sheet of adding a product to the cart. Each is a bottom
// sheet over the window of `context`; a card chooses (the sheet closes first), the close button,
// Escape or a click beside the sheet chooses nothing.

#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/database/app_database.g.h"
#include "features/product/models/product.h"

class QWidget;

// The units in ascending order of their factor, each with its name, "Factor: 12.0" and its price
// (its own when above 0, else the product's price times the factor). Resolves to the chosen unit.
QCoro::Task<std::optional<ProductUnit>> chooseUnit(QWidget* context, product::Product product, QList<ProductUnit> units);
// Opens the unit sheet and returns at once; `onSelected` runs after a unit was chosen.
void showUnitSelectionSheet(QWidget* context, std::function<void(ProductUnit)> onSelected, product::Product product,
                            QList<ProductUnit> units);

// The entries in the given order: serial numbers for a serial product, else batches with their
// expiry and the quantity left. Resolves to the chosen entry.
QCoro::Task<std::optional<product::SerialBatchInfo>> chooseSerialOrBatch(QWidget* context,
                                                                        QList<product::SerialBatchInfo> entries,
                                                                        product::Product product);
void showSerialSelectionSheet(QWidget* context, QList<product::SerialBatchInfo> entries,
                              std::function<void(product::SerialBatchInfo)> onSelected, product::Product product);

// The price a unit card shows (display only; the cart prices the line by its own rule).
double unitCardPrice(const product::Product& product, const ProductUnit& unit);
