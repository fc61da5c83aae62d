#include "features/inventory/presentation/stock_export.h"

#include <QLocale>

#include <cmath>

#include "core/workbook/workbook.h"

QString stockDecimalText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Fifteen significant digits drop the tail binary sums leave (0.1 + 0.2 is 0.30000000000000004)
    // and keep every figure a person typed.
    value = QString::number(value, 'g', 15).toDouble();
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('e'))) {
        // Plain notation: 1e+21 and 1e-07 are still read back exactly.
        text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    }
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

namespace {

// The tail binary sums leave dropped (0.1 + 0.2 is 0.30000000000000004), as the text form does.
double stockNumber(double value)
{
    return std::isfinite(value) ? QString::number(value, 'g', 15).toDouble() : 0;
}

} // namespace

WorkbookSheet stockExportSheet(const QList<InventoryItem>& items)
{
    WorkbookSheet sheet;
    sheet.name = QStringLiteral("Sheet1");
    WorkbookRow header;
    for (const char* name : {"sku", "product_name", "action", "quantity", "cost_price", "note"})
        header.append(WorkbookCell::text(QString::fromLatin1(name)));
    sheet.rows.append(header);
    for (const InventoryItem& item : items) {
        sheet.rows.append(WorkbookRow{WorkbookCell::text(item.sku()), WorkbookCell::text(item.productName()),
                                      // Numbers as numbers: a text "12.125" would read back as
                                      // twelve thousand as every typed amount does.
                                      WorkbookCell::text(QStringLiteral("set")), WorkbookCell::number(stockNumber(item.quantity())),
                                      WorkbookCell::number(stockNumber(item.averageCost())),
                                      WorkbookCell::text(QString())});
    }
    return sheet;
}
