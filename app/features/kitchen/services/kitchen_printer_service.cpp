/*
 * Lays out a kitchen docket for the sub-orders of a checkout and prints it. docketLayout fills a
 * DocketSheet with positioned text and rules and returns a closure that owns the sheet and paints
 * it on the device it is given. printDocket sends that closure to the printer stored in the
 * preferences, or to the print dialog when none is stored or it is no longer listed. The sheet
 * must be complete before it is painted, because its final height becomes the page height.
 * docketLayout needs a non-empty list, which printDocket checks first.
 */
#include "features/kitchen/services/kitchen_printer_service.h"

#include <QDebug>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "features/kitchen/presentation/kitchen_texts.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "l10n/app_localizations.h"

namespace {

constexpr double kDocketWidthPt = 226.77;   // 80 mm
constexpr double kDocketMarginPt = 14.17;   // 5 mm
// Least width of the quantity column and fixed indent of the notes; a long quantity widens the
// column but leaves the notes at 24.
constexpr double kDocketQtyColumnPt = 24;

// The built-in sans faces: the docket is printed without fetching fonts from the network.
QFont docketFont(double size, bool bold, bool italic = false)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    // Pixel size rather than point size: paint() scales the painter so that one unit is one point,
    // and a point size would be scaled by the device's resolution a second time. Qt refuses a
    // pixel size of 0, hence the floor of 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Text blocks placed top to bottom in points; measured first so the page fits its content.
class DocketSheet {
public:
    explicit DocketSheet(double width) : m_width(width) {}

    // Puts a block at the current height and moves down by its measured height. Without a
    // widthLimit the block takes what is left to the right of x: a note at 24 on the 198.43 wide
    // sheet wraps at 174.43.
    void text(const QString& text, const QFont& font, double x = 0, Qt::Alignment align = Qt::AlignLeft,
              QColor colour = Qt::black, double widthLimit = -1)
    {
        const double width = widthLimit > 0 ? widthLimit : m_width - x;
        const double height = measure(text, font, width, align);
        m_items.append({Kind::Text, QRectF(x, m_y, width, height), text, font, colour, align});
        m_lastHeight = height;
        m_y += height;
    }
    // A text beside the previous one (same top), without moving down further than the taller.
    void besideLast(const QString& text, const QFont& font, double x)
    {
        // m_lastHeight belongs to the block just placed, so this must directly follow it; a
        // space() or rule() in between would shift the top. With a quantity 17 high placed at 100,
        // m_y is 117 and the top comes back as 100; a name 34 high then moves m_y to 134.
        const double top = m_y - m_lastHeight;
        const double width = m_width - x;
        const double height = measure(text, font, width, Qt::AlignLeft);
        m_items.append({Kind::Text, QRectF(x, top, width, height), text, font, Qt::black, Qt::AlignLeft});
        m_y = qMax(m_y, top + height);
        m_lastHeight = m_y - top;
    }
    void rule(double thickness)
    {
        m_items.append({Kind::Rule, QRectF(0, m_y, m_width, thickness), {}, {}, Qt::black, {}});
        m_y += thickness;
    }
    void space(double points) { m_y += points; }
    double height() const { return m_y; }

    bool paint(QPagedPaintDevice& device) const
    {
        const double pageHeight = m_y + 2 * kDocketMarginPt;
        const QPageSize size(QSizeF(kDocketWidthPt, pageHeight), QPageSize::Point, QStringLiteral("Docket"),
                             QPageSize::ExactMatch);
        // The layout has to be set before the painter begins, as the first page takes its size
        // from it. The page margins are zero because the translate below makes the margin.
        device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        // Item boxes are in points, 72 to the inch: at 300 dpi the scale is about 4.17, so 12
        // point type becomes 50 device pixels high.
        const double scale = device.logicalDpiX() / 72.0;
        painter.scale(scale, scale);
        painter.translate(kDocketMarginPt, kDocketMarginPt);
        for (const Item& item : m_items) {
            if (item.kind == Kind::Rule) {
                painter.fillRect(item.box, Qt::black);
                continue;
            }
            painter.setFont(item.font);
            painter.setPen(item.colour);
            // The same wrapping as in measure(); with other options lines could break elsewhere
            // and run over the block below.
            painter.drawText(item.box, item.text, wrapping(item.align));
        }
        return painter.end();
    }

private:
    // Lines break at blanks; a word wider than the whole line (a name or note typed without
    // blanks) breaks where the line is full, instead of running off the paper.
    static QTextOption wrapping(Qt::Alignment align)
    {
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return option;
    }
    // Measured the way the painter lays the text out (pixel sizes: the same on any device).
    static double measure(const QString& text, const QFont& font, double width, Qt::Alignment align)
    {
        // A painter needs a device even to measure; one pixel is enough, since nothing is drawn.
        // The box height of 1e6 leaves the text free to wrap to as many lines as it needs.
        QImage surface(1, 1, QImage::Format_ARGB32);
        QPainter painter(&surface);
        painter.setFont(font);
        return painter.boundingRect(QRectF(0, 0, width, 1e6), text, wrapping(align)).height();
    }

    enum class Kind { Text, Rule };
    struct Item {
        Kind kind;
        QRectF box;
        QString text;
        QFont font;
        QColor colour;
        Qt::Alignment align;
    };
    double m_width;
    double m_y = 0;
    double m_lastHeight = 0;
    QList<Item> m_items;
};

QString docketKey(const QList<OrderModel>& orders)
{
    return kitchen_texts::kitchenShortKey(kitchenTransactionKey(orders.first()));
}

} // namespace

KitchenPrinterService::KitchenPrinterService(std::shared_ptr<DocumentPrintService> printing,
                                             std::shared_ptr<Preferences> preferences)
    : m_printing(std::move(printing)), m_preferences(std::move(preferences))
{
}

QString KitchenPrinterService::jobName(const QList<OrderModel>& orders)
{
    if (orders.isEmpty())
        return {};
    return QStringLiteral("Kitchen_Docket_") + docketKey(orders);
}

DocumentLayout KitchenPrinterService::docketLayout(const QList<OrderModel>& orders, const AppLocalizations& l10n,
                                                   bool isLaundry)
{
    using kitchen_texts::text;
    const OrderModel& first = orders.first();
    const bool dineIn = first.orderType() == QLatin1String("dine_in");
    QString typeLabel;
    if (isLaundry)
        typeLabel = l10n.text(dineIn ? "order_type_drop_off" : "order_type_pick_up");
    else
        typeLabel = l10n.text(dineIn ? "order_type_dine_in" : "order_type_take_away");
    const QString serviceLine = dineIn && first.table() ? first.table()->name() : QStringLiteral("Type: ") + typeLabel;
    const QString time = first.createdAt().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));

    // Shared, because the returned closure keeps the sheet alive after this call. The texts are
    // already resolved in it, so neither l10n nor the orders are needed when it is painted.
    auto sheet = std::make_shared<DocketSheet>(kDocketWidthPt - 2 * kDocketMarginPt);
    sheet->text(text(l10n, isLaundry ? "kitchen_docket_title_laundry" : "kitchen_docket_title"), docketFont(18, true));
    sheet->space(8);
    sheet->text(QStringLiteral("Trx: ") + docketKey(orders), docketFont(12, false));
    sheet->text(serviceLine, docketFont(14, true));
    sheet->text(text(l10n, "kitchen_docket_time") + time, docketFont(10, false));
    sheet->rule(1);
    sheet->space(4);
    for (const OrderModel& order : orders) {
        for (const OrderItemModel& item : order.items()) {
            // The quantity column widens for a quantity that does not fit, rather than breaking it.
            const QString quantity = kitchen_texts::quantityText(item.quantity());
            // The extra 4 points keep a gap before the name. A quantity 15 wide needs 19 and gets
            // the standard 24; one 30 wide gets 34, and its name starts there.
            const double column = qMax(kDocketQtyColumnPt, QFontMetricsF(docketFont(14, true)).horizontalAdvance(quantity) + 4);
            sheet->text(quantity, docketFont(14, true), 0, Qt::AlignLeft, Qt::black, column);
            const QString name = item.product() ? item.product()->name() : text(l10n, "kitchen_docket_unknown_product");
            sheet->besideLast(name, docketFont(14, false), column);
            if (item.note() && !item.note()->isEmpty()) {
                sheet->space(2);
                sheet->text(QStringLiteral("> ") + *item.note(), docketFont(12, false, true), kDocketQtyColumnPt,
                            Qt::AlignLeft, QColor(0xd3, 0x2f, 0x2f));
            }
            sheet->space(4);
        }
    }
    sheet->space(10);
    sheet->rule(1);
    sheet->text(text(l10n, "kitchen_docket_end"), docketFont(10, false), 0, Qt::AlignHCenter);
    return [sheet](QPagedPaintDevice& device) { return sheet->paint(device); };
}

QList<SystemPrinter> KitchenPrinterService::listPrinters() const
{
    QList<SystemPrinter> out;
    for (const QString& name : m_printing->printerNames()) {
        SystemPrinter printer;
        // The system name serves as the URL: printDocket compares it with the stored value and
        // passes it to printDocumentTo(), so a description may replace the shown name but not
        // this.
        printer.url = name;
        printer.name = name;
        // A printer whose details cannot be had stays in the list, under its system name and with
        // the defaults of SystemPrinter.
        if (const std::optional<PrinterDetails> details = m_printing->printerDetails(name)) {
            if (!details->description.isEmpty())
                printer.name = details->description;
            printer.location = details->location;
            printer.model = details->model;
            printer.isDefault = details->isDefault;
            printer.isAvailable = details->isAvailable;
        }
        out.append(printer);
    }
    return out;
}

QString KitchenPrinterService::storedPrinterUrl() const
{
    return m_preferences ? m_preferences->string(QString::fromLatin1(kPrinterKey)) : QString();
}

void KitchenPrinterService::storePrinterUrl(const QString& url)
{
    if (m_preferences)
        m_preferences->setValue(QString::fromLatin1(kPrinterKey), url);
}

void KitchenPrinterService::clearPrinterUrl()
{
    if (m_preferences)
        m_preferences->remove(QString::fromLatin1(kPrinterKey));
}

QCoro::Task<std::optional<QString>> KitchenPrinterService::printDocket(QList<OrderModel> orders, const AppLocalizations& l10n,
                                                                       bool isLaundry, QWidget* parent)
{
    if (orders.isEmpty())
        co_return std::nullopt;
    // Built before the first co_await, so the l10n reference is not used once the coroutine has
    // been suspended.
    const DocumentLayout layout = docketLayout(orders, l10n, isLaundry);
    const QString job = jobName(orders);
    // A copy of its own, so the print service lives until the job is done even if this object goes
    // away meanwhile.
    std::shared_ptr<DocumentPrintService> printing = m_printing;
    const QString stored = storedPrinterUrl();
    if (!stored.isEmpty()) {
        for (const SystemPrinter& printer : listPrinters()) {
            if (printer.url != stored)
                continue;
            auto direct = printing->printDocumentTo(printer.url, job, layout);
            const bool printed = co_await std::move(direct);
            if (printed)
                co_return std::nullopt;
            qDebug().noquote() << "Kitchen docket" << job << "was not printed on" << printer.url;
            // A failure on the stored printer goes back to the caller as its shown name; the
            // dialog is not opened in its place.
            co_return printer.name;
        }
    }
    auto dialog = printing->printDocument(parent, job, layout);
    co_await std::move(dialog);
    co_return std::nullopt;
}

const Provider<std::shared_ptr<KitchenPrinterService>> kitchenPrinterProvider(
    QStringLiteral("kitchenPrinterProvider"), [](Ref& ref) {
        return std::make_shared<KitchenPrinterService>(ref.read(documentPrintServiceProvider), ref.read(preferencesProvider));
    });
