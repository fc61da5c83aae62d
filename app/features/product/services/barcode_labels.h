#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

#include "features/product/models/product.h"

class QPagedPaintDevice;
class QFont;
class QPainter;

// Price labels for a 57 mm roll: one row of identical labels per page, each page as tall as
// its row. All sizes in PDF points.
namespace barcode_labels {

inline constexpr double kPageWidth = 161.5748;   // 57 mm
inline constexpr double kMargin = 14.1732;       // 5 mm on every side
inline constexpr double kPadding = 4;
inline constexpr double kBarcodeWidth = 140;     // requested, divided by the number of columns
inline constexpr double kBarcodeHeight = 50;
inline constexpr int kMaxQuantity = 1000;
inline constexpr int kMaxColumns = 10;

// Quantity divided by columns, rounded up; 0 for a quantity or column count below 1.
int pageCount(int quantity, int columns);
// The number of labels on each page: `columns` on all but the last, which holds the rest.
QList<int> labelsPerPage(int quantity, int columns);
// The barcode's requested width for this number of columns, also on a shorter last page.
double requestedBarcodeWidth(int columns);

// The bars of a Code 128 symbol (code sets chosen by zint, in the label barcode plug-in) in module
// units, and the symbol's width in modules; none for text that Code 128 cannot hold (or empty
// text), or without the plug-in.
struct Code128 {
    QList<std::pair<double, double>> bars;  // x and width of every dark bar
    double modules = 0;
};
std::optional<Code128> encodeCode128(const QString& text);

// The product name broken into at most two lines of `width`; the second is cut with an ellipsis.
QStringList nameLines(const QString& name, const QFont& font, double width);

// Draws the labels onto a PDF writer or printer (resolution taken from the device). A SKU that
// Code 128 cannot hold leaves the barcode out and keeps the name, SKU and price. False (nothing
// drawn) without the label barcode plug-in.
bool paint(QPagedPaintDevice& device, const product::Product& product, int quantity, int columns);
QByteArray pdf(const product::Product& product, int quantity, int columns);
// The print job's name: "Barcode-" and the SKU.
QString jobName(const product::Product& product);

} // namespace barcode_labels
