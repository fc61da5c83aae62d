// A receipt of 200 lines: the time to build its ESC/POS bytes and its PDF document (the system
// printer's route), as printReceipt does after the order is known (no logo). Prints the CPU-time
// median and 95th percentile of each beside the wall clock's; the goal is a CPU-time median under
// 5 ms each. There is no floor; for comparison it also times the same layout drawn through Qt's
// PDF engine with the machine's fonts (what a print system that does not take PDF gets drawn).
//
//   bench_receipt [runs=200]

#include <QApplication>
#include <QDateTime>
#include <QPagedPaintDevice>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "core/services/document_print_service.h"
#include "features/printer/data/escpos_documents.h"
#include "features/printer/data/receipt_pdf.h"
#include "features/printer/models/print_requests.h"
#include "l10n/app_localizations.h"

namespace {


ReceiptPrintRequest receiptOf200Lines()
{
    OrderFields f;
    f.id = 1;
    f.transactionId = QStringLiteral("TRX-2024-03-05-01");
    f.createdAt = QDateTime::currentDateTime();
    f.orderType = QStringLiteral("dine_in");
    f.table = TableModel(1, 1, QStringLiteral("A1"));
    double subtotal = 0;
    for (int i = 1; i <= 200; ++i) {
        product::ProductFields p;
        p.id = i;
        p.storeId = 1;
        p.name = QStringLiteral("Produk nomor %1 rasa spesial").arg(i);
        p.sku = QStringLiteral("SKU%1").arg(i);
        p.price = 1000.0 * (i % 37 + 1);
        const double qty = i % 3 + 1;
        f.items.append(OrderItemModel({.id = i, .product = product::Product(p), .quantity = qty, .price = p.price,
                                       .note = i % 10 == 0 ? std::optional<QString>(QStringLiteral("tanpa es")) : std::nullopt}));
        subtotal += qty * p.price;
    }
    f.subtotal = subtotal;
    f.taxPpn = subtotal * 0.11;
    f.serviceFee = 2000;
    f.membershipDiscount = 5000;
    f.totalAmount = subtotal * 1.11 + 2000 - 5000;
    f.payments = {order::OrderPayment(1, f.totalAmount, {.paymentMethod = PaymentMethod(1, 1, QStringLiteral("Tunai"),
                                                                                           QStringLiteral("cash"), true)})};
    ReceiptPrintRequest r;
    r.order = OrderModel(f);
    r.storeName = QStringLiteral("Toko Maju Jaya");
    r.companyName = QStringLiteral("PT Maju Jaya");
    r.storeAddress = QStringLiteral("Jl. Merdeka 1, Bandung");
    r.npwp = QStringLiteral("01.234.567.8-901.000");
    r.cashierName = QStringLiteral("Sari");
    r.cashReceived = f.totalAmount + 50000;
    r.localizations = &AppLocalizations::lookup(QStringLiteral("id"));
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const ReceiptPrintRequest request = receiptOf200Lines();
    // QUORVEL_BENCH_FONT=family tries another installed family on the Qt engine's route.
    ReceiptPdfFonts fonts = ReceiptPdfFonts::machine();
    if (const QString family = qEnvironmentVariable("QUORVEL_BENCH_FONT"); !family.isEmpty())
        fonts = ReceiptPdfFonts{family, family};

    // One of each first: fonts and the profile load once per run of the app.
    const QByteArray warmBytes = buildEscPosReceipt(request, ReceiptPaperSize::mm80, {}, PrinterConnectionType::usb, 2);
    const QByteArray warmPdf = receiptPdf(request, ReceiptPaperSize::mm80, {}, QStringLiteral("Receipt"));
    const QByteArray warmEngine = renderPdf(QStringLiteral("Receipt"), [&](QPagedPaintDevice& d) {
        return paintReceiptPdf(d, request, ReceiptPaperSize::mm80, {}, fonts);
    });
    std::printf("receipt of 200 lines: %lld ESC/POS bytes, %lld PDF bytes (%lld through Qt's engine in \"%s\")\n",
                (long long)warmBytes.size(), (long long)warmPdf.size(), (long long)warmEngine.size(), qPrintable(fonts.regular));

    BenchTimes escpos, pdf, pdfEngine;
    BenchClock timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        const QByteArray bytes = buildEscPosReceipt(request, ReceiptPaperSize::mm80, {}, PrinterConnectionType::usb, 2);
        escpos.add(timer);
        if (bytes.isEmpty())
            return 1;
        timer.start();
        const QByteArray doc = receiptPdf(request, ReceiptPaperSize::mm80, {}, QStringLiteral("Receipt"));
        pdf.add(timer);
        if (doc.isEmpty())
            return 1;
        timer.start();
        const QByteArray drawn = renderPdf(QStringLiteral("Receipt"), [&](QPagedPaintDevice& d) {
            return paintReceiptPdf(d, request, ReceiptPaperSize::mm80, {}, fonts);
        });
        pdfEngine.add(timer);
    }
    escpos.print("ESC/POS bytes (80 mm)", 1e6);
    pdf.print("PDF document (80 mm)", 1e6);
    pdfEngine.print("comparison: Qt PDF engine", 1e6);
    std::printf("PDF document / Qt PDF engine, CPU-time medians: %.2f\n", pdf.cpuMedianNs() / pdfEngine.cpuMedianNs());

    // An address pasted as one long word: breaking it costs its length, in both faces.
    for (const int length : {2000, 20000}) {
        ReceiptPrintRequest longWord = receiptOf200Lines();
        longWord.storeAddress = QString(length, QLatin1Char('7'));
        BenchTimes standard, engine;
        for (int i = 0; i < 5; ++i) {
            timer.start();
            if (receiptPdf(longWord, ReceiptPaperSize::mm58, {}, QStringLiteral("Receipt")).isEmpty())
                return 1;
            standard.add(timer);
            timer.start();
            const QByteArray drawn = renderPdf(QStringLiteral("Receipt"), [&](QPagedPaintDevice& d) {
                return paintReceiptPdf(d, longWord, ReceiptPaperSize::mm58, {}, fonts);
            });
            if (drawn.isEmpty())
                return 1;
            engine.add(timer);
        }
        std::printf("one word of %d characters in the address:\n", length);
        standard.print("  PDF document (58 mm)", 1e6);
        engine.print("  Qt PDF engine (58 mm)", 1e6);
    }
    return 0;
}
