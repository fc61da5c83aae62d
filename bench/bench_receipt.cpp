// A receipt of 200 lines: the time to build its ESC/POS bytes and its PDF document (the system
// printer's route), as printReceipt does after the order is known (no logo). Prints mean, median
// and 95th percentile of each; the goal is under 5 ms each. For comparison it also times the same
// layout drawn through Qt's PDF engine with the machine's fonts (what a print system that does not
// take PDF gets drawn).
//
//   bench_receipt [runs=200]

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPagedPaintDevice>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/services/document_print_service.h"
#include "features/printer/data/escpos_documents.h"
#include "features/printer/data/receipt_pdf.h"
#include "features/printer/models/print_requests.h"
#include "l10n/app_localizations.h"

namespace {

// CPU time of this thread: on a busy machine it says more than the wall clock.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct ReceiptBenchStats {
    std::vector<double> ms;
    void print(const char* label) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        std::printf("%-26s n=%4zu  mean %7.3f ms  median %7.3f ms  p95 %7.3f ms  max %7.3f ms\n", label, sorted.size(),
                    sum / double(sorted.size()), sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100], sorted.back());
    }
};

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

    ReceiptBenchStats escpos, pdf, pdfEngine, escposCpu, pdfCpu;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        double cpu = threadCpuMs();
        timer.start();
        const QByteArray bytes = buildEscPosReceipt(request, ReceiptPaperSize::mm80, {}, PrinterConnectionType::usb, 2);
        escpos.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        escposCpu.ms.push_back(threadCpuMs() - cpu);
        if (bytes.isEmpty())
            return 1;
        cpu = threadCpuMs();
        timer.start();
        const QByteArray doc = receiptPdf(request, ReceiptPaperSize::mm80, {}, QStringLiteral("Receipt"));
        pdf.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        pdfCpu.ms.push_back(threadCpuMs() - cpu);
        if (doc.isEmpty())
            return 1;
        timer.start();
        const QByteArray drawn = renderPdf(QStringLiteral("Receipt"), [&](QPagedPaintDevice& d) {
            return paintReceiptPdf(d, request, ReceiptPaperSize::mm80, {}, fonts);
        });
        pdfEngine.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    escpos.print("ESC/POS bytes (80 mm)");
    escposCpu.print("  same, thread CPU time");
    pdf.print("PDF document (80 mm)");
    pdfCpu.print("  same, thread CPU time");
    pdfEngine.print("for comparison: Qt PDF engine");

    // An address pasted as one long word: breaking it costs its length, in both faces.
    for (const int length : {2000, 20000}) {
        ReceiptPrintRequest longWord = receiptOf200Lines();
        longWord.storeAddress = QString(length, QLatin1Char('7'));
        ReceiptBenchStats standard, engine;
        for (int i = 0; i < 5; ++i) {
            timer.start();
            if (receiptPdf(longWord, ReceiptPaperSize::mm58, {}, QStringLiteral("Receipt")).isEmpty())
                return 1;
            standard.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.start();
            const QByteArray drawn = renderPdf(QStringLiteral("Receipt"), [&](QPagedPaintDevice& d) {
                return paintReceiptPdf(d, longWord, ReceiptPaperSize::mm58, {}, fonts);
            });
            if (drawn.isEmpty())
                return 1;
            engine.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("one word of %d characters in the address:\n", length);
        standard.print("  PDF document (58 mm)");
        engine.print("  Qt PDF engine (58 mm)");
    }
    return 0;
}
