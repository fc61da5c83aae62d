/*
 * Lays out rows of identical price labels and draws them on a paged device, one row to a page.
 * paint() first measures every page, because the number of name lines decides its height and the
 * page size must be set before the page begins, then draws in points with the painter scaled to
 * the device. Both passes share the name lines and must add up the same spaces. Bars come from a
 * plug-in as positions in module units and are stretched to the width a label allows.
 */
#include "features/product/services/barcode_labels.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

#include "core/modules/app_modules.h"
#include "core/services/document_print_service.h"
#include "core/utils/currency_formatter.h"
#include "features/product/services/code128_module.h"

namespace barcode_labels {
namespace {

// The size is in pixels so that the device's resolution stays out of it: paint() scales the
// painter until one pixel is one point.
QFont labelFont(double size, bool bold)
{
    QFont font;
    font.setPixelSize(qMax(1, qRound(size)));
    font.setBold(bold);
    return font;
}

// The font of `size` or smaller (down to 5) in which `text` fits `width`.
QFont fittedFont(int size, bool bold, const QString& text, double width)
{
    while (size > 5 && QFontMetricsF(labelFont(size, bold)).horizontalAdvance(text) > width)
        --size;
    return labelFont(size, bold);
}

struct LabelMetrics {
    double nameHeight = 0;
    double skuHeight = 0;
    double priceHeight = 0;
    double height = 0;
};

} // namespace

QStringList nameLines(const QString& name, const QFont& font, double width)
{
    QStringList lines;
    QTextLayout layout(name, font);
    // A word wider than the label breaks inside it; drawn whole, its two ends would be cut off.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    int secondStart = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before textLength() is read, since this call does the breaking.
        line.setLineWidth(width);
        if (lines.size() == 1)
            secondStart = line.textStart();
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Text is left over after two lines, so the second is rebuilt from its start to the end of the
    // name and then cut. With breaks at 15 and 28 in a name of 40, elidedText() gets characters 15
    // to 39.
    if (lines.size() == 2 && consumed < name.size()) {
        const QFontMetricsF metrics(font);
        lines[1] = metrics.elidedText(name.mid(secondStart).trimmed(), Qt::ElideRight, width);
    }
    return lines;
}

int pageCount(int quantity, int columns)
{
    if (quantity < 1 || columns < 1)
        return 0;
    return (quantity + columns - 1) / columns;
}

QList<int> labelsPerPage(int quantity, int columns)
{
    QList<int> pages;
    const int count = pageCount(quantity, columns);
    // For 7 labels in 3 columns the pages hold 3, 3 and 7 - 2 * 3 = 1; an exact fit such as 6
    // leaves the last page full.
    for (int i = 0; i < count; ++i)
        pages << (i == count - 1 ? quantity - i * columns : columns);
    return pages;
}

double requestedBarcodeWidth(int columns)
{
    return kBarcodeWidth / qMax(1, columns);
}

namespace {

Code128Module* codeModule()
{
    return app_modules::module<Code128Module>(QStringLiteral("quorvel_code128"));
}

} // namespace

std::optional<Code128> encodeCode128(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    Code128Module* module = codeModule();
    return module ? module->encode(text) : std::nullopt;
}

QString jobName(const product::Product& product)
{
    return QStringLiteral("Barcode-") + product.sku();
}

bool paint(QPagedPaintDevice& device, const product::Product& product, int quantity, int columns)
{
    const QList<int> pages = labelsPerPage(quantity, columns);
    if (pages.isEmpty())
        return false;
    // Without the barcode plug-in every label would lack its bars: nothing is printed instead.
    if (!codeModule())
        return false;
    const std::optional<Code128> code = encodeCode128(product.sku());
    const QFont nameFont = labelFont(10, true);
    const QFont skuFont = labelFont(8, false);
    const QFont priceFont = labelFont(12, true);
    const QString price = CurrencyFormatter::format(product.price());
    const double printable = kPageWidth - 2 * kMargin;
    const double barcodeWanted = requestedBarcodeWidth(columns);

    // Called per page, because a last page with fewer labels has wider ones and the name may need
    // fewer lines there. The parameter hides the function of the same name, hence the qualified
    // call.
    auto metricsFor = [&](double labelWidth, QStringList& nameLines) {
        LabelMetrics m;
        nameLines = barcode_labels::nameLines(product.name(), nameFont, labelWidth - 2 * kPadding);
        m.nameHeight = QFontMetricsF(nameFont).lineSpacing() * nameLines.size();
        m.skuHeight = QFontMetricsF(skuFont).height();
        m.priceHeight = QFontMetricsF(priceFont).height();
        // This sum must match the steps of y in the drawing loop; a space changed in one place and
        // not the other would push the price down the page or leave a gap.
        m.height = kPadding + m.nameHeight + 4 + kBarcodeHeight + m.skuHeight + 4 + m.priceHeight + kPadding;
        return m;
    };
    // Rounds up to a hundredth of a point, 123.451 to 123.46, so the requested height is not less
    // than the row needs. ExactMatch keeps Qt from swapping in a standard size close to this one.
    auto pageSizeFor = [](double height) {
        return QPageSize(QSizeF(kPageWidth, std::ceil(height * 100) / 100), QPageSize::Point, QString(), QPageSize::ExactMatch);
    };

    // Every page's height is known before it starts: the first sets the device up for painting.
    QList<LabelMetrics> metrics;
    QList<QStringList> names;
    for (int count : pages) {
        QStringList lines;
        metrics << metricsFor(printable / count, lines);
        names << lines;
    }
    device.setPageLayout(QPageLayout(pageSizeFor(metrics.first().height + 2 * kMargin), QPageLayout::Portrait,
                                     QMarginsF(), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int page = 0; page < pages.size(); ++page) {
        const LabelMetrics& m = metrics.at(page);
        if (page > 0) {
            // The new layout has to be set before newPage(), which applies it to the page it
            // starts.
            device.setPageLayout(QPageLayout(pageSizeFor(m.height + 2 * kMargin), QPageLayout::Portrait, QMarginsF(),
                                             QPageLayout::Point));
            if (!device.newPage())
                return false;
        }
        // The scale of the page before must go first, or the factors would multiply: at 1200 dpi
        // 16.7 would become 278 on page two.
        painter.resetTransform();
        // Draw in points whatever the device's resolution.
        const double scale = device.logicalDpiX() / 72.0;
        painter.scale(scale, scale);
        painter.setPen(Qt::black);
        const int count = pages.at(page);
        const double labelWidth = printable / count;
        for (int i = 0; i < count; ++i) {
            const double left = kMargin + i * labelWidth;
            const double innerWidth = labelWidth - 2 * kPadding;
            double y = kMargin + kPadding;
            painter.setFont(nameFont);
            const double nameLine = QFontMetricsF(nameFont).lineSpacing();
            for (const QString& line : names.at(page)) {
                painter.drawText(QRectF(left + kPadding, y, innerWidth, nameLine), Qt::AlignHCenter | Qt::AlignVCenter, line);
                y += nameLine;
            }
            y += 4;
            // With 3 columns 46.67 is asked for. A full row leaves 36.41 inside each label, so the
            // bars take 36.41; a lone label on the last page has 125.23, so they take 46.67 and
            // are centred.
            const double barcodeWidth = qMin(barcodeWanted, innerWidth);
            const double barcodeLeft = left + (labelWidth - barcodeWidth) / 2;
            if (code) {
                const double module = barcodeWidth / code->modules;
                for (const auto& [x, w] : code->bars)
                    painter.fillRect(QRectF(barcodeLeft + x * module, y, w * module, kBarcodeHeight), Qt::black);
            }
            // The height is stepped over even when there are no bars, since the page height counts
            // it.
            y += kBarcodeHeight;
            // The SKU and the price shrink to fit a narrow label: drawn at full size, their ends
            // would be cut off and the code under the bars misread.
            const QFont sku = fittedFont(8, false, product.sku(), innerWidth);
            painter.setFont(sku);
            painter.drawText(QRectF(left + kPadding, y, innerWidth, m.skuHeight), Qt::AlignHCenter | Qt::AlignTop,
                             QFontMetricsF(sku).elidedText(product.sku(), Qt::ElideRight, innerWidth));
            y += m.skuHeight + 4;
            painter.setFont(fittedFont(12, true, price, innerWidth));
            painter.drawText(QRectF(left + kPadding, y, innerWidth, m.priceHeight), Qt::AlignHCenter | Qt::AlignTop, price);
        }
    }
    painter.end();
    return true;
}

QByteArray pdf(const product::Product& product, int quantity, int columns)
{
    return renderPdf(jobName(product), [&](QPagedPaintDevice& device) { return paint(device, product, quantity, columns); });
}

} // namespace barcode_labels
