#pragma once

// What the receipt printing tests share: a thermal transport that records what it is given, a
// print service that keeps the PDF it would print, a loopback raw-printer listener, a way to run
// a coroutine while the fake clock moves, and a reader of ESC/POS bytes as the paper shows them.

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <functional>
#include <optional>

#include "core/services/document_print_service.h"
#include "core/utils/clock.h"
#include "features/order/models/order_model.h"
#include "features/printer/data/thermal_printer_transport.h"

struct FakeThermalTransport final : ThermalPrinterTransport {
    struct Write {
        PrinterEntry printer;
        QByteArray bytes;
        bool longData;
    };
    QList<Write> writes;
    QList<QList<PrinterKind>> scans;
    int stops = 0;
    QList<PrinterEntry> connects;
    std::function<VoidResult(const PrinterEntry&)> onConnect;
    int failWriteAt = -1;  // the index of the write that fails
    QList<PrinterEntry> list;

    VoidResult startScan(const QList<PrinterKind>& kinds) override
    {
        scans.append(kinds);
        return {};
    }
    VoidResult stopScan() override
    {
        ++stops;
        return {};
    }
    QList<PrinterEntry> printers() const override { return list; }
    void report(const QList<PrinterEntry>& printers)
    {
        list = printers;
        Q_EMIT printersChanged(printers);
    }
    QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) override
    {
        connects.append(entry);
        co_return onConnect ? onConnect(entry) : VoidResult();
    }
    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool longData) override
    {
        if (writes.size() == failWriteAt) {
            writes.append({entry, bytes, longData});
            co_return Err(QStringLiteral("paper out"));
        }
        writes.append({entry, bytes, longData});
        co_return VoidResult();
    }
};

// Keeps what would have gone to the system printer.
struct FakePrintService final : DocumentPrintService {
    QStringList installed;
    int dialogs = 0;
    QString directPrinter;
    QString jobName;
    QByteArray pdf;
    bool accept = true;
    QCoro::Task<bool> printDocument(QWidget*, QString name, DocumentLayout layout) override
    {
        ++dialogs;
        jobName = name;
        if (!accept)
            co_return false;
        pdf = renderPdf(name, layout);
        co_return !pdf.isEmpty();
    }
    QStringList printerNames() override { return installed; }
    // The finished document as the service gets it (a print system that takes PDF prints these bytes).
    QCoro::Task<bool> printPdf(QWidget*, QString printer, QString name, QByteArray document, DocumentLayout) override
    {
        jobName = name;
        if (printer.isEmpty()) {
            ++dialogs;
            if (!accept)
                co_return false;
        } else {
            directPrinter = printer;
        }
        pdf = document;
        co_return !pdf.isEmpty();
    }
    QCoro::Task<bool> printDocumentTo(QString printer, QString name, DocumentLayout layout) override
    {
        directPrinter = printer;
        jobName = name;
        pdf = renderPdf(name, layout);
        co_return !pdf.isEmpty();
    }
};

// A raw printer on 127.0.0.1 that keeps everything each connection sends.
struct LoopbackPrinter {
    QTcpServer server;
    QList<QByteArray> received;  // one per closed connection
    bool read = true;

    bool start()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                if (!read) {
                    socket->setReadBufferSize(1);  // takes nothing more: the sender's data piles up
                    continue;
                }
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] { *buffer += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    received.append(*buffer);
                    socket->deleteLater();
                });
            }
        });
        return true;
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
};

// Runs the task to its end, moving the fake clock 10 ms at a time while events are handled.
template <class T>
std::optional<T> drive(QCoro::Task<T> task, FakeClock& clock, qint64* elapsedMs = nullptr, qint64 limitMs = 120000)
{
    std::optional<T> out;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        out = co_await std::move(task);
        done = true;
    };
    auto running = runner();
    qint64 ms = 0;
    QCoreApplication::processEvents();
    while (!done && ms < limitMs) {
        clock.advance(10);
        ms += 10;
        QCoreApplication::processEvents();
    }
    if (elapsedMs)
        *elapsedMs = ms;
    return out;
}

inline bool driveVoid(QCoro::Task<> task, FakeClock& clock, qint64* elapsedMs = nullptr, qint64 limitMs = 120000)
{
    auto wrapped = [&]() -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    };
    return drive(wrapped(), clock, elapsedMs, limitMs).has_value();
}

// The paper as an ESC/POS printer with a 12-dot font would print it: one text per printed line,
// characters placed by ESC $ and ESC a; bit images become "[image]". Size and bold are tracked
// to compute widths; unknown commands fail the read.
struct PaperLine {
    QString text;
    int widthChars = 0;  // how far the line reaches, in normal characters
    bool bold = false;   // some text on the line is bold
    int maxSize = 1;     // the largest width multiplier on the line
};

inline std::optional<QList<PaperLine>> readPaper(const QByteArray& b, int dots)
{
    // Wide characters take one cell of the text (so "TOTAL" reads as TOTAL) but their full
    // width on the paper (widthChars).
    QList<PaperLine> lines;
    QString cells(dots / 12 * 2, QLatin1Char(' '));
    int align = 0;
    int width = 1;
    bool bold = false;
    PaperLine current;
    int runX = -1;      // dots where the positioned run began; -1: no ESC $ on this line
    int runIndex = 0;
    QByteArray pending;  // the text of an aligned line
    auto put = [&](int cell, char c) {
        if (cell >= 0 && cell < cells.size())
            cells[cell] = QChar::fromLatin1(c);
    };
    auto flush = [&] {
        if (runX < 0 && !pending.isEmpty()) {
            const int used = int(pending.size()) * 12 * width;
            const int x = align == 1 ? (dots - used) / 2 : align == 2 ? dots - used : 0;
            for (int k = 0; k < pending.size(); ++k)
                put(x / 12 + k, pending[k]);
            current.widthChars = (x + used) / 12;
        }
        QString text = cells;
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        current.text = text;
        lines.append(current);
        current = PaperLine();
        cells.fill(QLatin1Char(' '));
        runX = -1;
        runIndex = 0;
        pending.clear();
    };
    for (qsizetype i = 0; i < b.size(); ++i) {
        const unsigned char c = b[i];
        if (c == 0x1B) {
            const char cmd = b.at(i + 1);
            if (cmd == '@') { align = 0; width = 1; bold = false; i += 1; }
            else if (cmd == 'E') { bold = b.at(i + 2); i += 2; }
            else if (cmd == 'a') { align = b.at(i + 2); i += 2; }
            else if (cmd == 't') { i += 2; }
            else if (cmd == 'd') { for (int n = 0; n < b.at(i + 2); ++n) flush(); i += 2; }
            else if (cmd == '3') { i += 2; }
            else if (cmd == '2') { i += 1; }
            else if (cmd == 'p') { i += 4; }
            else if (cmd == '$') { runX = quint8(b.at(i + 2)) + 256 * quint8(b.at(i + 3)); runIndex = 0; i += 3; }
            else if (cmd == '*') {
                const int n = quint8(b.at(i + 3)) + 256 * quint8(b.at(i + 4));
                i += 4 + 3 * n;
                if (lines.isEmpty() || lines.last().text != QLatin1String("[image]")) {
                    PaperLine image;
                    image.text = QStringLiteral("[image]");
                    image.widthChars = n / 12;
                    lines.append(image);
                }
                ++i;  // the line feed after the stripe
            } else {
                return std::nullopt;
            }
        } else if (c == 0x1D) {
            const char cmd = b.at(i + 1);
            if (cmd == '!') { width = ((quint8(b.at(i + 2)) >> 4) & 7) + 1; i += 2; }
            else if (cmd == 'V') { i += 2; }
            else return std::nullopt;
        } else if (c == 0x0A) {
            flush();
        } else {
            current.bold = current.bold || bold;
            current.maxSize = qMax(current.maxSize, width);
            if (runX >= 0) {
                put(runX / 12 + runIndex, char(c));
                ++runIndex;
                current.widthChars = qMax(current.widthChars, (runX + runIndex * 12 * width) / 12);
            } else {
                pending += char(c);
            }
        }
    }
    return lines;
}

inline QStringList paperTexts(const QList<PaperLine>& lines)
{
    QStringList out;
    for (const PaperLine& l : lines)
        out << l.text;
    return out;
}

// Runs a poppler tool on PDF bytes and gives its output.
inline QString popplerOutput(const QString& tool, const QByteArray& pdf, const QStringList& extra = {})
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(pdf);
    file.flush();
    QProcess p;
    const bool toStdout = tool == QLatin1String("pdftotext");
    p.start(tool, extra + QStringList{file.fileName()} + (toStdout ? QStringList{QStringLiteral("-")} : QStringList{}));
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

#include "features/printer/models/print_requests.h"
#include "l10n/app_localizations.h"

inline const AppLocalizations& english()
{
    return AppLocalizations::lookup(QStringLiteral("en"));
}
inline const AppLocalizations& indonesian()
{
    return AppLocalizations::lookup(QStringLiteral("id"));
}

inline product::Product sampleProduct(qint64 id, const QString& name, double price)
{
    product::ProductFields f;
    f.id = id;
    f.storeId = 1;
    f.name = name;
    f.sku = QStringLiteral("SKU%1").arg(id);
    f.price = price;
    f.categoryId = 1;
    return product::Product(f);
}

// A dine-in sale at table A3: three lines (one with a note), a member discount, PPN, a service
// fee and one cash payment; 100,000 received.
inline ReceiptPrintRequest sampleReceipt(const AppLocalizations& language = indonesian())
{
    OrderFields f;
    f.id = 42;
    f.branchId = 7;
    f.transactionId = QStringLiteral("TRX-2024-03-05-01");
    f.orderType = QStringLiteral("dine_in");
    f.table = TableModel(3, 7, QStringLiteral("A3"));
    f.createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::LocalTime);
    f.items = {
        OrderItemModel({.id = 1, .product = sampleProduct(1, QStringLiteral("Kopi Susu"), 15000), .quantity = 2, .price = 12000,
                        .note = QStringLiteral("less sugar")}),
        OrderItemModel({.id = 2, .product = sampleProduct(2, QStringLiteral("Nasi Goreng Spesial Ayam Bakar"), 25000), .quantity = 1,
                        .price = 25000, .note = std::nullopt}),
        OrderItemModel({.id = 3, .product = std::nullopt, .quantity = 1.5, .price = 5000, .note = QString()}),
    };
    f.subtotal = 56500;
    f.membershipDiscount = 5000;
    f.taxPpn = 5665;
    f.serviceFee = 1000;
    f.totalAmount = 58165;
    f.payments = {order::OrderPayment(1, 58165, {.paymentMethod = PaymentMethod(1, 1, QStringLiteral("Tunai"), QStringLiteral("cash"), true)})};
    ReceiptPrintRequest r;
    r.cashierName = QStringLiteral("Sari");
    r.companyName = QStringLiteral("PT Maju Jaya");
    r.storeAddress = QStringLiteral("Jl. Merdeka 1, Bandung");
    r.npwp = QStringLiteral("01.234.567.8-901.000");
    r.storeName = QStringLiteral("Toko Maju");
    r.localizations = &language;
    r.order = OrderModel(std::move(f));
    r.cashReceived = 100000;
    return r;
}

inline KioskTicketRequest sampleTicket(const AppLocalizations& language = english())
{
    KioskTicketRequest t;
    t.createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::LocalTime);
    t.transactionId = QStringLiteral("trx-abc123-xyz");
    t.localizations = &language;
    t.total = 48000;
    const ProductUnit box(ProductUnit::Data{.id = 9, .productId = 5, .unitName = QStringLiteral("Box"), .conversionFactor = 6});
    t.items = {CartItem(sampleProduct(5, QStringLiteral("Donat Coklat"), 8000), 2, std::nullopt, std::nullopt, box),
               CartItem(sampleProduct(6, QStringLiteral("Es Kopi"), 16000), 1)};
    return t;
}
