/*
 * Turns the items of a floor into a printable page in two stages. renderPlan paints them into an
 * image whose size and origin come from floor_map::exportCrop, and drawPage later fits that image
 * between a heading and a footer on any paged device. encodePng packs the image into bytes in
 * between. A null image passes through all three without a crash: it encodes to empty bytes, and
 * the page is drawn without a picture.
 */
#include "features/table/presentation/floor_plan_export.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <cmath>

#include "features/table/presentation/floor_map_geometry.h"

namespace floor_plan {

namespace {

// Page size and margin in points. They describe the same A4 landscape page that drawPage sets on
// the device, so both have to change together.
constexpr double kPlanPageWidth = 841.89;
constexpr double kPlanPageHeight = 595.28;
constexpr double kPlanPageMargin = 40;
const QString kPlanMakerAddress = QStringLiteral("www.quorvel.app");

// A plain sans-serif rather than the app's face: its contextual forms (the hyphen between
// capitals or digits) reach the PDF as glyphs that text extraction cannot map back.
QFont planFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QImage renderPlan(const QList<TableModel>& items, double areaSize, double gridSize)
{
    const floor_map::ExportCrop crop = floor_map::exportCrop(items, areaSize);
    // The fractions of the crop are cut off. The image is null when it cannot be allocated, and
    // painting on it would fail, so it goes back as it is.
    QImage image(int(crop.width), int(crop.height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One step, taken from the longer side, serves both directions, so the grid cells stay square.
    if (const std::optional<double> step = floor_map::drawnStep(gridSize, std::max(crop.width, crop.height))) {
        p.setPen(QPen(QColor(0xEE, 0xEE, 0xEE), 1));
        for (double x = 0; x < crop.width; x += *step)
            p.drawLine(QPointF(x, 0), QPointF(x, crop.height));
        for (double y = 0; y < crop.height; y += *step)
            p.drawLine(QPointF(0, y), QPointF(crop.width, y));
    }
    const QColor blue(0x25, 0x63, 0xEB);
    for (const TableModel& t : items) {
        const double w = t.width();
        const double h = t.height();
        p.save();
        // Moves the origin to the item's centre, turns there, then moves back by half the size, so
        // the box below can start at 0,0. With x 300, crop left 250 and width 100, the centre is
        // at 100.
        p.translate(t.posX() - crop.left + w / 2, t.posY() - crop.top + h / 2);
        p.rotate(std::isfinite(t.rotation()) ? t.rotation() : 0);
        p.translate(-w / 2, -h / 2);
        QColor fill;
        // Walls and doors are tested before availability, so they keep their own colours whatever
        // their state.
        if (t.type() == QLatin1String("wall")) {
            fill = QColor(0x61, 0x61, 0x61);
        } else if (t.type() == QLatin1String("door")) {
            fill = QColor(0xA1, 0x88, 0x7F);
        } else if (!t.isAvailable()) {
            fill = QColor(0xEE, 0xEE, 0xEE);
        } else {
            fill = blue;
            fill.setAlphaF(0.15);
        }
        p.setBrush(fill);
        p.setPen(QPen(t.isTable() ? blue : QColor(0x75, 0x75, 0x75), 2));
        const QRectF box(0, 0, w, h);
        if (t.isCircle())
            p.drawEllipse(box);
        else
            p.drawRoundedRect(box, 8, 8);
        if (t.isTable()) {
            QFont font = planFont();
            font.setBold(true);
            font.setPixelSize(12);
            p.setFont(font);
            p.setPen(blue);
            // drawText takes the baseline, not the top, so the ascent is added to centre the name.
            // It is drawn before restore() and therefore turns with its table.
            const QFontMetricsF metrics(font);
            const double tw = metrics.horizontalAdvance(t.name());
            const double th = metrics.height();
            p.drawText(QPointF((w - tw) / 2, (h - th) / 2 + metrics.ascent()), t.name());
        }
        p.restore();
    }
    p.end();
    return image;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Lays the page out from both ends: heading and time downwards from the top, footer and divider
// upwards from the bottom. The picture gets what is left between them.
bool drawPage(QPagedPaintDevice& device, const QImage& plan, const QString& branchName, const QDateTime& printedAt)
{
    // Set before the painter begins, so that the first page already has this layout.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(), QPageLayout::Point));
    QPainter p;
    if (!p.begin(&device))
        return false;
    // A point is 1/72 inch, so a 600 dpi device gets a scale of about 8.33.
    const double scale = device.logicalDpiX() / 72.0;
    // One painter unit is one point on any device; fonts are sized in those units.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const double left = kPlanPageMargin;
    const double width = kPlanPageWidth - 2 * kPlanPageMargin;
    double y = kPlanPageMargin;

    QFont title = planFont();
    title.setPixelSize(20);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::black);
    // A long branch name wraps: centred on one line it would run off both sides of the page.
    const QString heading = QStringLiteral("Floor Plan - ") + branchName;
    QTextOption headingLayout(Qt::AlignHCenter | Qt::AlignTop);
    headingLayout.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Measured in a rectangle of practically unlimited height, so a wrapped heading reports its
    // full height and the lines below move down by it.
    const double titleHeight = p.boundingRect(QRectF(left, y, width, 1e6), heading, headingLayout).height();
    p.drawText(QRectF(left, y, width, titleHeight), heading, headingLayout);
    y += titleHeight + 6;

    QFont small = planFont();
    small.setPixelSize(10);
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(0x61, 0x61, 0x61));
    const double smallHeight = QFontMetricsF(small).height();
    p.drawText(QRectF(left, y, width, smallHeight), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Generated on ") + printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    y += smallHeight + 15;

    QFont footer = small;
    footer.setBold(true);
    const double footerHeight = QFontMetricsF(footer).height();
    const double footerTop = kPlanPageHeight - kPlanPageMargin - footerHeight;
    const double dividerY = footerTop - 8;
    const double imageBottom = dividerY - 10;
    // A very long heading can use up the page. The height then stops at 0 and the picture is left
    // out rather than drawn over the footer.
    const QRectF space(left, y, width, std::max(0.0, imageBottom - y));
    if (!plan.isNull() && space.height() > 0) {
        // The tighter side decides: a 2000 x 1000 plan in a space 762 wide and 400 high becomes
        // 762 x 381, centred.
        QSizeF fitted = QSizeF(plan.size()).scaled(space.size(), Qt::KeepAspectRatio);
        const QRectF target(space.center().x() - fitted.width() / 2, space.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.drawImage(target, plan);
    }
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.drawLine(QPointF(left, dividerY), QPointF(left + width, dividerY));
    p.setFont(footer);
    p.setPen(QColor(0x15, 0x65, 0xC0));
    p.drawText(QRectF(left, footerTop, width, footerHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Powered by Quorvel POS"));
    QFont address = small;
    address.setPixelSize(9);
    p.setFont(address);
    p.setPen(QColor(0x75, 0x75, 0x75));
    p.drawText(QRectF(left, footerTop, width, footerHeight), Qt::AlignRight | Qt::AlignVCenter, kPlanMakerAddress);
    return p.end();
}

} // namespace floor_plan
