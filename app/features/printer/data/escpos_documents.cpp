/*
 * Lays out two printed documents, the sales receipt and the kiosk order ticket, as ESC/POS bytes.
 * Each creates a builder of its own, resets it, adds its sections from top to bottom, cuts the
 * paper and hands the bytes over. Amounts and quantities are formatted and measured before their
 * rows are printed, because the longest one sets the column width that those rows share. Small
 * helpers print labelled lines, amount rows and the total, and leave the wrapping of long names to
 * the builder.
 */
#include "features/printer/data/escpos_documents.h"

#include "features/printer/data/esc_pos_builder.h"

// Widths are in dots and stay below the paper's 384 or 576, so the builder does not scale the logo
// again. Width drives the size of the job: a 24-row stripe takes 3 bytes per dot column, 840 bytes
// at 280 dots against 1050 at 350.
int receiptLogoWidth(ReceiptPaperSize paper, PrinterConnectionType connectionType)
{
    const bool small = paper == ReceiptPaperSize::mm58;
    if (connectionType == PrinterConnectionType::bluetooth)
        return small ? 280 : 380;
    return small ? 350 : 500;
}

namespace escpos_documents_impl {

using namespace receipt_text;

// Label and value are one text across the full paper width, so a long value wraps under the label
// and a value typed on several lines prints on several.
void labelLine(EscPosBuilder& b, const QString& label, const QString& value, const PosStyles& styles = {})
{
    b.text(label + QStringLiteral(": ") + value, styles);
}

// `amountChars`: the width of the receipt's longest amount, so that every amount stays on one line.
void amountRow(EscPosBuilder& b, const QString& label, double amount, int amountChars, bool bold = false)
{
    PosStyles s;
    s.bold = bold;
    PosStyles r = s;
    r.align = PosAlign::right;
    // One character more than the amount: a label that fills its column never touches it.
    b.row({{label, 8, s}, {formatPrice(amount), 4, r, amountChars + 1}});
}

// "TOTAL" and the amount on one line when both fit at the style's size; else the amount goes on
// the next line, flush right, and neither is broken.
void totalRow(EscPosBuilder& b, const QString& amount, const PosStyles& left)
{
    PosStyles right = left;
    right.align = PosAlign::right;
    const QString label = QStringLiteral("TOTAL");
    // The 1 is the blank between the two. In double size on 58 mm a line holds 16 characters, so
    // amounts of up to 10 stay beside the label and one of 12 moves to the next line. When the
    // test passes, the label column keeps room for "TOTAL" even after the amount has taken its
    // minimum.
    if (label.size() + 1 + amount.size() <= b.charsPerLine() / qBound(1, left.width, 8)) {
        b.row({{label, 6, left}, {amount, 6, right, int(amount.size())}});
        return;
    }
    b.text(label, left);
    b.text(amount, right);
}

// Gives 0 for an empty list, which row() treats as a column without a minimum.
int longest(const QStringList& texts)
{
    int most = 0;
    for (const QString& t : texts)
        most = qMax(most, int(t.size()));
    return most;
}

} // namespace escpos_documents_impl

// Builds one complete job, from the reset to the cut. A null logo is skipped, and without a drawer
// pin no pulse is sent. Header details, taxes, discounts and fees that are absent or zero take no
// line of their own.
QByteArray buildEscPosReceipt(const ReceiptPrintRequest& request, ReceiptPaperSize paper, const QImage& logo,
                              PrinterConnectionType connectionType, std::optional<int> drawerPin)
{
    using namespace receipt_text;
    using namespace escpos_documents_impl;
    const bool id = isIndonesian(request.localizations);
    const bool wide = paper == ReceiptPaperSize::mm80;
    const OrderModel& order = request.order;
    EscPosBuilder b(paper);
    // Clears any style that an earlier job left set on the printer.
    b.reset();

    if (!logo.isNull()) {
        const int width = receiptLogoWidth(paper, connectionType);
        // The picture is scaled to the chosen width in both directions. The builder only shrinks,
        // so a small logo would otherwise print small.
        b.image(EscPosBuilder::flattenOnWhite(logo)
                    .convertToFormat(QImage::Format_Grayscale8)
                    .scaledToWidth(width, Qt::SmoothTransformation));
        b.feed(1);
    }

    PosStyles centred;
    centred.align = PosAlign::center;
    PosStyles title = centred;
    title.bold = true;
    // Double size leaves 24 characters a line on 80 mm but only 16 on 58 mm, so the narrow paper
    // keeps the name at normal size.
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

    // The amount and quantity columns take the width their longest text needs; names wrap.
    QStringList quantities;
    // Both lists run parallel to order.items(): the item loop further down reads them by the same
    // index.
    QStringList lineAmounts;
    for (const OrderItemModel& item : order.items()) {
        quantities << formatQuantity(item.quantity());
        lineAmounts << formatPrice(item.price() * item.quantity());
    }
    // A copy, so that lineAmounts keeps one entry per item while the other figures are added here.
    // Discounts are measured negated, as they print, so that the minus sign counts. Figures whose
    // rows are later skipped are measured too, which can only make the column wider. The total is
    // not in the list because totalRow() measures it separately.
    QStringList amounts = lineAmounts;
    amounts << formatPrice(order.subtotal()) << formatPrice(-order.membershipDiscount())
            << formatPrice(-order.promotionDiscount()) << formatPrice(order.taxPpn()) << formatPrice(order.taxPb1())
            << formatPrice(order.serviceFee()) << formatPrice(request.roundingAdjustment);
    for (const order::OrderPayment& payment : order.payments())
        amounts << formatPrice(payment.amount());
    // Stays 0 when no cash was recorded, which also keeps the cash rows at the end from printing.
    const double change = request.cashReceived ? changeGiven(order, *request.cashReceived) : 0;
    if (request.cashReceived)
        amounts << formatPrice(*request.cashReceived) << formatPrice(change);
    const int amountChars = longest(amounts);
    // A blank either side of the quantity keeps it apart from the name and the amount.
    const int qtyChars = qMax(longest(quantities), int(pick(id, "Jml", "Qty").size())) + 2;

    PosStyles headLeft;
    headLeft.bold = true;
    PosStyles headCentre = headLeft;
    headCentre.align = PosAlign::center;
    PosStyles headRight = headLeft;
    headRight.align = PosAlign::right;
    // The heading uses the same widths and minimums as the item rows below, so the columns line
    // up. With a longest amount of 12 on 58 mm, names wrap at 14 characters. A change to one of
    // these rows needs the same change in the other.
    b.row({{QStringLiteral("Item"), 6, headLeft}, {pick(id, "Jml", "Qty"), 2, headCentre, qtyChars},
           {pick(id, "Harga", "Amt"), 4, headRight, amountChars}});
    b.hr();

    PosStyles plainCentre;
    plainCentre.align = PosAlign::center;
    PosStyles plainRight;
    plainRight.align = PosAlign::right;
    for (qsizetype i = 0; i < order.items().size(); ++i) {
        const OrderItemModel& item = order.items()[i];
        // An item without its product still prints, with its quantity and amount, so that the
        // lines add up to the order's items.
        const QString name = item.product() ? item.product()->name() : QStringLiteral("Unknown");
        b.row({{name, 6}, {quantities[i], 2, plainCentre, qtyChars}, {lineAmounts[i], 4, plainRight, amountChars}});
        // The note goes through row() and not text(), so line breaks typed in it print as blanks
        // and do not start new lines.
        if (item.note() && !item.note()->isEmpty())
            b.row({{QStringLiteral("  > ") + *item.note(), 12}});
    }
    b.hr();

    amountRow(b, QStringLiteral("Subtotal"), order.subtotal(), amountChars);
    // Discounts are stored as positive figures and printed with a minus.
    if (order.membershipDiscount() > 0)
        amountRow(b, QStringLiteral("Diskon Member"), -order.membershipDiscount(), amountChars);
    if (order.promotionDiscount() > 0)
        amountRow(b, QStringLiteral("Diskon Promo"), -order.promotionDiscount(), amountChars);
    if (order.taxPpn() > 0)
        amountRow(b, QStringLiteral("PPN"), order.taxPpn(), amountChars);
    if (order.taxPb1() > 0)
        amountRow(b, QStringLiteral("PB1"), order.taxPb1(), amountChars);
    if (order.serviceFee() > 0)
        amountRow(b, pick(id, "Biaya Layanan", "Service Fee"), order.serviceFee(), amountChars);
    // Rounding can go either way, so the test is for non-zero, where the lines above test for more
    // than zero.
    if (request.roundingAdjustment != 0)
        amountRow(b, pick(id, "Pembulatan", "Rounding Adjustment"), request.roundingAdjustment, amountChars);
    b.hr();

    PosStyles totalLeft;
    totalLeft.bold = true;
    totalLeft.width = totalLeft.height = wide ? 2 : 1;
    totalRow(b, formatPrice(order.totalAmount()), totalLeft);

    if (!order.payments().isEmpty()) {
        b.hr();
        for (const order::OrderPayment& payment : order.payments())
            amountRow(b, payment.paymentMethod() ? payment.paymentMethod()->name() : QStringLiteral("Payment"),
                      payment.amount(), amountChars);
    }
    // Cash and change print as a pair, and only when there is change to give back; otherwise the
    // payment rows stand alone.
    if (request.cashReceived && change > 0) {
        amountRow(b, pick(id, "Tunai", "Cash"), *request.cashReceived, amountChars);
        amountRow(b, pick(id, "Kembali", "Change"), change, amountChars, true);
    }

    b.feed(1);
    b.text(pick(id, "Terima kasih atas kunjungan Anda!", "Thank you for visiting!"), centred);
    b.feed(1);
    PosStyles boldCentre = centred;
    boldCentre.bold = true;
    b.text(QString::fromLatin1(kPoweredBy), boldCentre);
    b.text(QString::fromLatin1(kWebsiteHost), centred);
    // These lines come on top of the five that cut() feeds by itself.
    b.feed(3);
    if (drawerPin)
        b.drawerPulse(*drawerPin);
    b.cut();
    // The buffer is moved out, so the builder must not be used after this.
    return b.take();
}

// Builds the ticket a customer takes to the cashier: a large order number, the payment status, the
// items without prices and the total. It has no logo and sends no drawer pulse.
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
    // Double size is used on both papers. On 58 mm that leaves 16 characters, and the longer
    // heading, "TIKET PESANAN", has 13.
    big.width = big.height = 2;
    b.text(pick(id, "TIKET PESANAN", "ORDER TICKET"), big);
    b.feed(1);
    PosStyles huge = big;
    // Triple size leaves 10 characters a line on 58 mm and 16 on 80 mm; a longer number would be
    // broken over two lines.
    huge.width = huge.height = 3;
    b.text(kioskNumber(request.transactionId), huge);
    b.feed(1);
    PosStyles status;
    status.bold = true;
    status.align = PosAlign::center;
    // Selects the table before the status prints. The later styles name none, so it stays selected
    // for the rest of the ticket.
    status.codeTable = QStringLiteral("CP1252");
    if (request.isPaid) {
        // Only the paid text is doubled. On 58 mm it then takes two lines, while the 20 characters
        // of "MOHON BAYAR DI KASIR" fit on one at normal size.
        status.width = status.height = 2;
        b.text(pick(id, "Pembayaran Berhasil", "Payment Successful"), status);
    } else {
        b.text(pick(id, "MOHON BAYAR DI KASIR", "PLEASE PAY AT CASHIER"), status);
    }
    b.feed(1);

    labelLine(b, pick(id, "Tanggal", "Date"), formatDate(request.createdAt));
    labelLine(b, pick(id, "Tipe", "Type"), orderTypeText(request.isDineIn, request.isLaundry, id));
    // A table is printed for dine-in orders only, even if a name was passed for another type; the
    // floor is added only when known.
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
    QStringList quantities;
    for (const CartItem& item : request.items)
        quantities << formatQuantity(item.quantity()) + QLatin1Char('x');
    // The quantity column normally has 64 dots on 58 mm, 5 characters; a longer quantity takes
    // room from the name.
    const int qtyChars = longest(quantities);
    for (qsizetype i = 0; i < request.items.size(); ++i) {
        const CartItem& item = request.items[i];
        QString name = item.product().name();
        if (item.selectedUnit())
            name += QStringLiteral(" (") + item.selectedUnit()->unitName() + QLatin1Char(')');
        // Wrapped names continue under the name column, not under the quantity: on 58 mm it starts
        // at dot 64 and holds 26 characters.
        b.row({{quantities[i], 2, qty, qtyChars}, {name, 10}});
    }
    b.hr();
    PosStyles totalLeft;
    totalLeft.bold = true;
    // Unlike on the receipt, the total is double size on 58 mm too, so there an amount longer than
    // 10 characters prints on the line below its label.
    totalLeft.width = totalLeft.height = 2;
    totalRow(b, formatPrice(request.total), totalLeft);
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
