#include "features/printer/data/escpos_documents.h"

#include "features/printer/data/esc_pos_builder.h"

int receiptLogoWidth(ReceiptPaperSize paper, PrinterConnectionType connectionType)
{
    const bool small = paper == ReceiptPaperSize::mm58;
    if (connectionType == PrinterConnectionType::bluetooth)
        return small ? 280 : 380;
    return small ? 350 : 500;
}

namespace escpos_documents_impl {

using namespace receipt_text;

void labelLine(EscPosBuilder& b, const QString& label, const QString& value, const PosStyles& styles = {})
{
    b.text(label + QStringLiteral(": ") + value, styles);
}

void amountRow(EscPosBuilder& b, const QString& label, double amount, bool bold = false)
{
    PosStyles s;
    s.bold = bold;
    PosStyles r = s;
    r.align = PosAlign::right;
    b.row({{label, 8, s}, {formatPrice(amount), 4, r}});
}

} // namespace escpos_documents_impl

QByteArray buildEscPosReceipt(const ReceiptPrintRequest& request, ReceiptPaperSize paper, const QImage& logo,
                              PrinterConnectionType connectionType, std::optional<int> drawerPin)
{
    using namespace receipt_text;
    using namespace escpos_documents_impl;
    const bool id = isIndonesian(request.localizations);
    const bool wide = paper == ReceiptPaperSize::mm80;
    const OrderModel& order = request.order;
    EscPosBuilder b(paper);
    b.reset();

    if (!logo.isNull()) {
        const int width = receiptLogoWidth(paper, connectionType);
        b.image(logo.convertToFormat(QImage::Format_Grayscale8).scaledToWidth(width, Qt::SmoothTransformation));
        b.feed(1);
    }

    PosStyles centred;
    centred.align = PosAlign::center;
    PosStyles title = centred;
    title.bold = true;
    title.width = title.height = wide ? 2 : 1;
    b.text(request.storeName, title);
    if (request.companyName && !request.companyName->isEmpty())
        b.text(*request.companyName, centred);
    if (request.storeAddress && !request.storeAddress->isEmpty())
        b.text(*request.storeAddress, centred);
    if (request.npwp && !request.npwp->isEmpty())
        b.text(QStringLiteral("NPWP: ") + *request.npwp, centred);
    b.hr();
    b.feed(1);

    labelLine(b, QStringLiteral("Trx"), shortTransaction(order));
    labelLine(b, pick(id, "Tanggal", "Date"), formatDate(order.createdAt()));
    if (request.cashierName)
        labelLine(b, pick(id, "Kasir", "Cashier"), *request.cashierName);
    labelLine(b, pick(id, "Tipe", "Type"),
              orderTypeText(order.orderType() == QLatin1String("dine_in"), request.isLaundry, id));
    if (order.table())
        labelLine(b, pick(id, "Meja", "Table"), order.table()->name());
    b.hr();

    PosStyles headLeft;
    headLeft.bold = true;
    PosStyles headCentre = headLeft;
    headCentre.align = PosAlign::center;
    PosStyles headRight = headLeft;
    headRight.align = PosAlign::right;
    b.row({{QStringLiteral("Item"), 6, headLeft}, {pick(id, "Jml", "Qty"), 2, headCentre},
           {pick(id, "Harga", "Amt"), 4, headRight}});
    b.hr();

    PosStyles plainCentre;
    plainCentre.align = PosAlign::center;
    PosStyles plainRight;
    plainRight.align = PosAlign::right;
    for (const OrderItemModel& item : order.items()) {
        const QString name = item.product() ? item.product()->name() : QStringLiteral("Unknown");
        b.row({{name, 6}, {formatQuantity(item.quantity()), 2, plainCentre},
               {formatPrice(item.price() * item.quantity()), 4, plainRight}});
        if (item.note() && !item.note()->isEmpty())
            b.row({{QStringLiteral("  > ") + *item.note(), 12}});
    }
    b.hr();

    amountRow(b, QStringLiteral("Subtotal"), order.subtotal());
    if (order.membershipDiscount() > 0)
        amountRow(b, QStringLiteral("Diskon Member"), -order.membershipDiscount());
    if (order.promotionDiscount() > 0)
        amountRow(b, QStringLiteral("Diskon Promo"), -order.promotionDiscount());
    if (order.taxPpn() > 0)
        amountRow(b, QStringLiteral("PPN"), order.taxPpn());
    if (order.taxPb1() > 0)
        amountRow(b, QStringLiteral("PB1"), order.taxPb1());
    if (order.serviceFee() > 0)
        amountRow(b, pick(id, "Biaya Layanan", "Service Fee"), order.serviceFee());
    b.hr();

    PosStyles totalLeft;
    totalLeft.bold = true;
    totalLeft.width = totalLeft.height = wide ? 2 : 1;
    PosStyles totalRight = totalLeft;
    totalRight.align = PosAlign::right;
    b.row({{QStringLiteral("TOTAL"), 6, totalLeft}, {formatPrice(order.totalAmount()), 6, totalRight}});

    if (!order.payments().isEmpty()) {
        b.hr();
        for (const order::OrderPayment& payment : order.payments())
            amountRow(b, payment.paymentMethod() ? payment.paymentMethod()->name() : QStringLiteral("Payment"),
                      payment.amount());
    }
    if (request.cashReceived && *request.cashReceived > order.totalAmount()) {
        amountRow(b, pick(id, "Tunai", "Cash"), *request.cashReceived);
        amountRow(b, pick(id, "Kembali", "Change"), *request.cashReceived - order.totalAmount(), true);
    }

    b.feed(1);
    b.text(pick(id, "Terima kasih atas kunjungan Anda!", "Thank you for visiting!"), centred);
    b.feed(1);
    PosStyles boldCentre = centred;
    boldCentre.bold = true;
    b.text(QString::fromLatin1(kPoweredBy), boldCentre);
    b.text(QString::fromLatin1(kWebsiteHost), centred);
    b.feed(3);
    if (drawerPin)
        b.drawerPulse(*drawerPin);
    b.cut();
    return b.take();
}

QByteArray buildEscPosKioskTicket(const KioskTicketRequest& request, ReceiptPaperSize paper)
{
    using namespace receipt_text;
    using namespace escpos_documents_impl;
    const bool id = isIndonesian(request.localizations);
    EscPosBuilder b(paper);
    b.reset();

    PosStyles big;
    big.bold = true;
    big.align = PosAlign::center;
    big.width = big.height = 2;
    b.text(pick(id, "TIKET PESANAN", "ORDER TICKET"), big);
    b.feed(1);
    PosStyles huge = big;
    huge.width = huge.height = 3;
    b.text(kioskNumber(request.transactionId), huge);
    b.feed(1);
    PosStyles status;
    status.bold = true;
    status.align = PosAlign::center;
    status.codeTable = QStringLiteral("CP1252");
    if (request.isPaid) {
        status.width = status.height = 2;
        b.text(pick(id, "Pembayaran Berhasil", "Payment Successful"), status);
    } else {
        b.text(pick(id, "MOHON BAYAR DI KASIR", "PLEASE PAY AT CASHIER"), status);
    }
    b.feed(1);

    labelLine(b, pick(id, "Tanggal", "Date"), formatDate(request.createdAt));
    labelLine(b, pick(id, "Tipe", "Type"), orderTypeText(request.isDineIn, request.isLaundry, id));
    if (request.isDineIn && request.tableName) {
        QString table = *request.tableName;
        if (request.floorName)
            table += QStringLiteral(" (") + *request.floorName + QLatin1Char(')');
        PosStyles bold;
        bold.bold = true;
        labelLine(b, pick(id, "Meja", "Table"), table, bold);
    }
    b.hr();
    PosStyles qty;
    qty.bold = true;
    for (const CartItem& item : request.items) {
        QString name = item.product().name();
        if (item.selectedUnit())
            name += QStringLiteral(" (") + item.selectedUnit()->unitName() + QLatin1Char(')');
        b.row({{formatQuantity(item.quantity()) + QLatin1Char('x'), 2, qty}, {name, 10}});
    }
    b.hr();
    PosStyles totalLeft;
    totalLeft.bold = true;
    totalLeft.width = totalLeft.height = 2;
    PosStyles totalRight = totalLeft;
    totalRight.align = PosAlign::right;
    b.row({{QStringLiteral("TOTAL"), 6, totalLeft}, {formatPrice(request.total), 6, totalRight}});
    b.feed(2);
    PosStyles centred;
    centred.align = PosAlign::center;
    b.text(pick(id, "Tunjukkan tiket ini ke kasir", "Show this ticket to the cashier"), centred);
    b.feed(1);
    PosStyles boldCentre = centred;
    boldCentre.bold = true;
    b.text(pick(id, "Terima kasih atas kunjungan Anda!", "Thank you for visiting!"), boldCentre);
    b.text(QString::fromLatin1(kPoweredBy), boldCentre);
    b.feed(3);
    b.cut();
    return b.take();
}
