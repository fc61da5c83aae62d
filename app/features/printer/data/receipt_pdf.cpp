#include "features/printer/data/receipt_pdf.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace receipt_pdf_impl {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMarginPt = 5 * kPointsPerMm;
constexpr double kQtyWidthPt = 25;

QFont makeFont(const QString& family, int sizePt, bool bold)
{
    QFont f(family);
    // Pixel sizes follow the painter's transform, so one unit stays one point on any device.
    f.setPixelSize(sizePt);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// A single column of blocks laid out top to bottom, measured before the page exists.
class PdfColumn {
public:
    PdfColumn(double width, const ReceiptPdfFonts& fonts) : m_width(width), m_fonts(fonts) {}

    QFont font(int size, bool bold) const { return makeFont(bold ? m_fonts.bold : m_fonts.regular, size, bold); }
    double width() const { return m_width; }
    double height() const { return m_height; }

    void space(double h) { m_height += h; }

    void add(double h, std::function<void(QPainter&, double top)> paint)
    {
        m_blocks.push_back({m_height, std::move(paint)});
        m_height += h;
    }

    // Wrapped text across the column.
    void text(const QString& text, const QFont& font, Qt::Alignment align = Qt::AlignHCenter,
              QColor colour = Qt::black)
    {
        const QFontMetricsF fm(font);
        const int flags = int(align) | Qt::TextWordWrap;
        const double h = fm.boundingRect(QRectF(0, 0, m_width, 1e6), flags, text).height();
        const double w = m_width;
        add(h, [=](QPainter& p, double top) {
            p.setFont(font);
            p.setPen(colour);
            p.drawText(QRectF(0, top, w, h), flags, text);
        });
    }

    // A line of text that may run past the column (the rules), centred.
    void rule(QChar ch)
    {
        text(QString(32, ch), font(8, false), Qt::AlignHCenter);
    }

    struct Cell {
        QString text;
        double x;
        double width;
        Qt::Alignment align;
        QFont font;
    };
    void row(const QList<Cell>& cells, double padding = 0)
    {
        double h = 0;
        for (const Cell& c : cells)
            h = qMax(h, QFontMetricsF(c.font).boundingRect(QRectF(0, 0, c.width, 1e6), int(c.align) | Qt::TextWordWrap, c.text).height());
        const double pad = padding;
        add(h + 2 * pad, [=](QPainter& p, double top) {
            p.setPen(Qt::black);
            for (const Cell& c : cells) {
                p.setFont(c.font);
                p.drawText(QRectF(c.x, top + pad, c.width, h), int(c.align) | Qt::TextWordWrap, c.text);
            }
        });
    }
    // Label at the left, value at the right.
    void pair(const QString& left, const QString& right, const QFont& leftFont, const QFont& rightFont)
    {
        // The label keeps its own width; the value has the rest.
        const double leftWidth = qMin(QFontMetricsF(leftFont).horizontalAdvance(left) + 4, m_width * 0.6);
        row({{left, 0, leftWidth, Qt::AlignLeft | Qt::AlignTop, leftFont},
             {right, leftWidth, m_width - leftWidth, Qt::AlignRight | Qt::AlignTop, rightFont}});
    }

    // Sizes the page to the content and paints it.
    bool paint(QPagedPaintDevice& device, double pageWidth) const
    {
        const double pageHeight = m_height + 2 * kMarginPt;
        const QPageSize size(QSizeF(pageWidth, pageHeight), QPageSize::Point, QStringLiteral("Receipt"), QPageSize::ExactMatch);
        device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        painter.setRenderHint(QPainter::Antialiasing);
        const double scale = device.logicalDpiX() / 72.0;
        painter.scale(scale, scale);
        painter.translate(kMarginPt, kMarginPt);
        for (const Block& b : m_blocks)
            b.paint(painter, b.top);
        return painter.end();
    }

private:
    struct Block {
        double top;
        std::function<void(QPainter&, double)> paint;
    };
    double m_width;
    const ReceiptPdfFonts& m_fonts;
    double m_height = 0;
    std::vector<Block> m_blocks;
};

} // namespace receipt_pdf_impl

const ReceiptPdfFonts& ReceiptPdfFonts::machine()
{
    static const ReceiptPdfFonts fonts = [] {
        const bool roboto = QFontDatabase::families().contains(QStringLiteral("Roboto"));
        const QString family = roboto ? QStringLiteral("Roboto") : QStringLiteral("Helvetica");
        return ReceiptPdfFonts{family, family};
    }();
    return fonts;
}

double receiptPageWidthPoints(ReceiptPaperSize paper)
{
    return (paper == ReceiptPaperSize::mm58 ? 57 : 80) * receipt_pdf_impl::kPointsPerMm;
}

bool paintReceiptPdf(QPagedPaintDevice& device, const ReceiptPrintRequest& request, ReceiptPaperSize paper,
                     const QImage& logo, const ReceiptPdfFonts& fonts)
{
    using namespace receipt_text;
    using receipt_pdf_impl::PdfColumn;
    const bool id = isIndonesian(request.localizations);
    const OrderModel& order = request.order;
    const double pageWidth = receiptPageWidthPoints(paper);
    PdfColumn c(pageWidth - 2 * receipt_pdf_impl::kMarginPt, fonts);
    const QFont f9 = c.font(9, false);
    const QFont f9b = c.font(9, true);

    if (!logo.isNull()) {
        const QImage picture = logo;
        const double w = c.width();
        c.add(50, [picture, w](QPainter& p, double top) {
            QSizeF fitted = QSizeF(picture.size()).scaled(50, 50, Qt::KeepAspectRatio);
            p.drawImage(QRectF((w - fitted.width()) / 2, top + (50 - fitted.height()) / 2, fitted.width(), fitted.height()), picture);
        });
        c.space(8);
    }
    c.text(request.storeName, c.font(16, true));
    if (request.companyName && !request.companyName->isEmpty())
        c.text(*request.companyName, f9);
    if (request.storeAddress && !request.storeAddress->isEmpty())
        c.text(*request.storeAddress, f9);
    if (request.npwp && !request.npwp->isEmpty())
        c.text(QStringLiteral("NPWP: ") + *request.npwp, f9);
    c.rule(QLatin1Char('='));
    c.space(4);

    auto label = [&](const QString& text, const QString& value) { c.pair(text + QLatin1Char(':'), value, f9, f9); };
    label(QStringLiteral("Trx"), shortTransaction(order));
    label(pick(id, "Tanggal", "Date"), formatDate(order.createdAt()));
    if (request.cashierName)
        label(pick(id, "Kasir", "Cashier"), *request.cashierName);
    label(pick(id, "Tipe", "Type"), orderTypeText(order.orderType() == QLatin1String("dine_in"), request.isLaundry, id));
    if (order.table())
        label(pick(id, "Meja", "Table"), order.table()->name());
    c.rule(QLatin1Char('-'));

    const double rest = c.width() - receipt_pdf_impl::kQtyWidthPt;
    const double nameW = rest * 5 / 8;
    const double amountW = rest * 3 / 8;
    auto itemRow = [&](const QString& name, const QString& qty, const QString& amount, const QFont& font, double pad) {
        c.row({{name, 0, nameW, Qt::AlignLeft | Qt::AlignTop, font},
               {qty, nameW, receipt_pdf_impl::kQtyWidthPt, Qt::AlignHCenter | Qt::AlignTop, font},
               {amount, nameW + receipt_pdf_impl::kQtyWidthPt, amountW, Qt::AlignRight | Qt::AlignTop, font}},
              pad);
    };
    itemRow(QStringLiteral("Item"), pick(id, "Jml", "Qty"), pick(id, "Harga", "Amt"), f9b, 0);
    c.rule(QLatin1Char('-'));
    for (const OrderItemModel& item : order.items()) {
        QString name = item.product() ? item.product()->name() : QStringLiteral("Unknown");
        if (name.size() > 16)
            name = name.left(16) + QStringLiteral("...");
        itemRow(name, formatQuantity(item.quantity()), formatPrice(item.price() * item.quantity()), f9, 2);
    }
    c.rule(QLatin1Char('-'));

    auto total = [&](const QString& text, double amount) { c.pair(text, formatPrice(amount), f9, f9); };
    total(QStringLiteral("Subtotal"), order.subtotal());
    if (order.membershipDiscount() > 0)
        total(QStringLiteral("Diskon Member"), -order.membershipDiscount());
    if (order.promotionDiscount() > 0)
        total(QStringLiteral("Diskon Promo"), -order.promotionDiscount());
    if (order.taxPpn() > 0)
        total(QStringLiteral("PPN"), order.taxPpn());
    if (order.taxPb1() > 0)
        total(QStringLiteral("PB1"), order.taxPb1());
    if (order.serviceFee() > 0)
        total(pick(id, "Biaya Layanan", "Service Fee"), order.serviceFee());
    c.rule(QLatin1Char('='));
    c.pair(QStringLiteral("TOTAL"), formatPrice(order.totalAmount()), c.font(12, true), c.font(12, true));
    if (!order.payments().isEmpty()) {
        c.rule(QLatin1Char('-'));
        for (const order::OrderPayment& payment : order.payments())
            total(payment.paymentMethod() ? payment.paymentMethod()->name() : QStringLiteral("Payment"), payment.amount());
    }
    if (request.cashReceived && *request.cashReceived > order.totalAmount()) {
        total(pick(id, "Tunai", "Cash"), *request.cashReceived);
        c.pair(pick(id, "Kembali", "Change"), formatPrice(*request.cashReceived - order.totalAmount()), c.font(10, true),
               c.font(10, true));
    }
    c.space(8);
    c.rule(QLatin1Char('='));
    c.text(pick(id, "Terima kasih atas kunjungan Anda!", "Thank you for visiting!"), c.font(10, false));
    c.space(4);
    c.text(QString::fromLatin1(kPoweredBy), c.font(8, true));
    c.text(QString::fromLatin1(kWebsiteHost), c.font(7, false));
    c.rule(QLatin1Char('='));
    c.space(20);
    return c.paint(device, pageWidth);
}

bool paintKioskTicketPdf(QPagedPaintDevice& device, const KioskTicketRequest& request, ReceiptPaperSize paper,
                         const ReceiptPdfFonts& fonts)
{
    using namespace receipt_text;
    using receipt_pdf_impl::PdfColumn;
    const bool id = isIndonesian(request.localizations);
    const double pageWidth = receiptPageWidthPoints(paper);
    PdfColumn c(pageWidth - 2 * receipt_pdf_impl::kMarginPt, fonts);

    c.text(pick(id, "TIKET PESANAN", "ORDER TICKET"), c.font(16, true));
    c.space(8);
    c.text(kioskNumber(request.transactionId), c.font(24, true));
    c.space(8);

    const QString status = request.isPaid ? pick(id, "Pembayaran Berhasil", "Payment Successful")
                                          : pick(id, "MOHON BAYAR DI KASIR", "PLEASE PAY AT CASHIER");
    const QColor border = request.isPaid ? QColor(76, 175, 80) : QColor(Qt::black);
    const QFont statusFont = c.font(14, true);
    const double inner = c.width() - 2 * 8 - 4;
    const double textH = QFontMetricsF(statusFont).boundingRect(QRectF(0, 0, inner, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, status).height();
    const double boxW = c.width();
    c.add(textH + 2 * 8 + 4, [=](QPainter& p, double top) {
        p.setPen(QPen(border, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, top + 1, boxW - 2, textH + 2 * 8 + 2), 4, 4);
        p.setPen(Qt::black);
        p.setFont(statusFont);
        p.drawText(QRectF(10, top + 10, inner, textH), Qt::AlignHCenter | Qt::TextWordWrap, status);
    });
    c.space(12);

    c.text(request.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), c.font(10, false));
    c.text(orderTypeText(request.isDineIn, request.isLaundry, id).toUpper(), c.font(12, true));
    if (request.tableName) {
        c.space(4);
        QString table = pick(id, "Nama / Nomor Meja", "Table Name / Number") + QStringLiteral(": ") + *request.tableName;
        if (request.floorName)
            table += QStringLiteral(" (") + *request.floorName + QLatin1Char(')');
        c.text(table, c.font(10, false));
    }
    const double w = c.width();
    auto divider = [&] {
        c.add(9, [w](QPainter& p, double top) {
            p.setPen(QPen(Qt::gray, 0.5));
            p.drawLine(QPointF(0, top + 4.5), QPointF(w, top + 4.5));
        });
    };
    divider();
    const QFont bold10 = c.font(10, true);
    const QFont plain10 = c.font(10, false);
    for (const CartItem& item : request.items) {
        const QString qty = formatQuantity(item.quantity()) + QStringLiteral("x ");
        QString name = item.product().name();
        if (item.selectedUnit())
            name += QStringLiteral(" (") + item.selectedUnit()->unitName() + QLatin1Char(')');
        const double qtyW = QFontMetricsF(bold10).horizontalAdvance(qty);
        c.row({{qty, 0, qtyW + 1, Qt::AlignLeft | Qt::AlignTop, bold10},
               {name, qtyW + 1, w - qtyW - 1, Qt::AlignLeft | Qt::AlignTop, plain10}});
    }
    divider();
    c.pair(QStringLiteral("TOTAL"), formatPrice(request.total), c.font(12, true), c.font(12, true));
    c.space(16);
    c.text(pick(id, "Tunjukkan tiket ini ke kasir", "Show this ticket to the cashier"), plain10);
    c.space(8);
    c.text(pick(id, "Terima kasih atas kunjungan Anda!", "Thank you for visiting!"), bold10);
    c.space(4);
    c.text(QString::fromLatin1(kPoweredBy), c.font(8, false), Qt::AlignHCenter, QColor(117, 117, 117));
    return c.paint(device, pageWidth);
}
