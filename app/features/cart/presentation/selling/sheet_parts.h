#pragma once

// Pieces the selling screen's bottom sheets share: the grey drag handle and the header with a
// title, a subtitle and a close button.

#include <QString>
#include <QWidget>

class QVBoxLayout;

// StandardSheetHandle: the stock screens' shared drag handle.
#include "features/inventory/presentation/inventory_ui_utils.h"

// Adds handle, header (title large and bold, subtitle small and grey when given, a close button
// that dismisses the sheet around `sheetContent`) and a divider to `column`.
void addSheetHeader(QVBoxLayout* column, QWidget* sheetContent, const QString& title, const QString& subtitle = {});

// A quantity or factor as a decimal number with at least one digit after the point (12 -> "12.0").
QString decimalText(double value);
