// The receipt and ticket PDFs written in the standard faces, judged by poppler: the right-aligned
// amounts line up by poppler's own measure of Helvetica, pictures and awkward characters survive,
// and a name the standard faces cannot show falls back to the machine's embedded fonts.

#include <QtTest>

#include <QFile>
#include <QImage>
#include <QPagedPaintDevice>
#include <QRegularExpression>

#include "core/services/document_print_service.h"
#include "features/printer/data/receipt_pdf.h"
#include "features/printer/printer_test_support.h"

namespace {

struct WordBox {
    QString text;
    double xMin;
    double xMax;
    double yMin;
};

// Every word with its box, as pdftotext -bbox reports it.
QList<WordBox> wordsOf(const QByteArray& pdf)
{
    QList<WordBox> words;
    const QString html = popplerOutput(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-bbox")});
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

} // namespace

class ReceiptPdfTest : public QObject {
    Q_OBJECT
private slots:
    // A 20,000-character word (an address pasted without blanks) breaks over lines that fit the
    // page, every character kept in order, in both the standard and the machine's faces.
    void aVeryLongWordBreaksWithinThePage_data()
    {
        QTest::addColumn<bool>("standardFaces");
        QTest::newRow("standard faces") << true;
        QTest::newRow("machine faces") << false;
    }
    void aVeryLongWordBreaksWithinThePage()
    {
        QFETCH(bool, standardFaces);
        QString word;
        for (int i = 0; word.size() < 20000; ++i)
            word += QString::number(1000 + i % 9000);
        word.truncate(20000);
        ReceiptPrintRequest r = sampleReceipt(english());
        r.storeAddress = QStringLiteral("Jl. ") + word + QStringLiteral(" Bandung");
        const QByteArray pdf = standardFaces ? receiptPdf(r, ReceiptPaperSize::mm58, {}, QStringLiteral("Receipt_long"))
                                             : renderPdf(QStringLiteral("Receipt_long"), [&](QPagedPaintDevice& device) {
                                                   return paintReceiptPdf(device, r, ReceiptPaperSize::mm58, {});
                                               });
        QVERIFY(!pdf.isEmpty());
        QString text = popplerOutput(QStringLiteral("pdftotext"), pdf);
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        QCOMPARE(text.count(word), 1);
        QVERIFY(text.contains(QStringLiteral("Jl.") + word + QStringLiteral("Bandung")));
        const double right = receiptPageWidthPoints(ReceiptPaperSize::mm58) - 14.17 + 0.5;
        int pieces = 0;
        for (const WordBox& w : wordsOf(pdf)) {
            if (w.text.size() >= 10 && w.text.at(0).isDigit()) {
                ++pieces;
                QVERIFY2(w.xMin >= 14.17 - 0.5 && w.xMax <= right, qPrintable(QStringLiteral("%1 .. %2").arg(w.xMin).arg(w.xMax)));
            }
        }
        QVERIFY2(pieces > 20000 / 40, qPrintable(QString::number(pieces)));
    }

    void amountsLineUpAtTheRightEdgeInStandardFaces()
    {
        const QByteArray pdf = receiptPdf(sampleReceipt(english()), ReceiptPaperSize::mm80, {}, QStringLiteral("Receipt_TRX-2024"));
        QVERIFY(pdf.startsWith("%PDF-1.4"));
        const QString fonts = popplerOutput(QStringLiteral("pdffonts"), pdf);
        QVERIFY2(fonts.contains(QStringLiteral("Helvetica ")) && fonts.contains(QStringLiteral("Helvetica-Bold")), qPrintable(fonts));
        QVERIFY2(!fonts.contains(QStringLiteral(" yes ")), qPrintable(fonts));  // nothing embedded
        QVERIFY(popplerOutput(QStringLiteral("pdfinfo"), pdf).contains(QStringLiteral("Receipt_TRX-2024")));

        // The amounts are set flush right in the column: poppler's Helvetica widths must put
        // every right edge on one line, or our width table is wrong.
        QList<double> rightEdges;
        for (const WordBox& w : wordsOf(pdf)) {
            if (QRegularExpression(QStringLiteral("^-?[0-9.]+$")).match(w.text).hasMatch() && w.xMin > 150)
                rightEdges << w.xMax;
        }
        QVERIFY2(rightEdges.size() >= 8, qPrintable(QString::number(rightEdges.size())));
        const auto [low, high] = std::minmax_element(rightEdges.begin(), rightEdges.end());
        QVERIFY2(*high - *low < 0.3, qPrintable(QStringLiteral("%1 .. %2").arg(*low).arg(*high)));
        QVERIFY(qAbs(*high - (receiptPageWidthPoints(ReceiptPaperSize::mm80) - 14.17)) < 0.3);
    }

    // Every amount and quantity reads whole on one line of the page, on both papers: the narrow
    // roll once broke "Rp 24.000" after "Rp" and a quantity of 12.345 after its fourth digit.
    void figuresStayOnOneLine_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::newRow("58 mm") << ReceiptPaperSize::mm58;
        QTest::newRow("80 mm") << ReceiptPaperSize::mm80;
    }
    void figuresStayOnOneLine()
    {
        QFETCH(ReceiptPaperSize, paper);
        ReceiptPrintRequest r = sampleReceipt(english());
        OrderFields f = r.order.fields();
        f.items.append(OrderItemModel({.id = 4, .product = sampleProduct(4, QStringLiteral("Keju Impor"), 1), .quantity = 12.345,
                                       .price = 1234567.5, .note = std::nullopt}));
        f.payments.prepend(order::OrderPayment(
            2, 10000000, {.paymentMethod = PaymentMethod(2, 1, QStringLiteral("Transfer Bank Mandiri Syariah Cabang Utama"),
                                                         QStringLiteral("transfer"), true)}));
        f.totalAmount = 58100;
        r.order = OrderModel(f);
        r.roundingAdjustment = -65;
        const QStringList lines = popplerOutput(QStringLiteral("pdftotext"), receiptPdf(r, paper, {}, QStringLiteral("Receipt")),
                                                {QStringLiteral("-layout")})
                                      .split(QLatin1Char('\n'));
        for (const char* figure : {"Rp 24.000", "Rp 25.000", "Rp 7.500", "Rp 15.240.736", "12.345", "Rp 10.000.000", "Rp 58.100",
                                   "Rp -5.000", "Rp 41.900", "Rp -65"}) {
            const bool whole = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
                return line.contains(QLatin1Char(' ') + QLatin1String(figure)) || line.startsWith(QLatin1String(figure));
            });
            QVERIFY2(whole, qPrintable(QString::fromLatin1(figure) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
        }
        // The cash rounding has its row (its amount is among the figures above), so the rows add up
        // to the total.
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                            [](const QString& line) { return line.trimmed().startsWith(QLatin1String("Rounding")); }));
    }

    // Large sales on 57 mm, in the standard and the machine's (wider) faces: "TOTAL" and "Change"
    // stay whole words (the amount goes under its label when both cannot share the line) and
    // every amount reads whole within the page.
    void largeTotalsKeepTheirLabelsWhole_data()
    {
        QTest::addColumn<bool>("standardFaces");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("cash");
        QTest::addColumn<QStringList>("figures");
        for (const bool standard : {true, false}) {
            const char* faces = standard ? "standard" : "machine";
            QTest::addRow("13 million, %s faces", faces)
                << standard << 13642343.0 << 20000000.0 << QStringList{"13.642.343", "20.000.000", "6.357.657"};
            QTest::addRow("1.1 billion, %s faces", faces)
                << standard << 1113642343.0 << 1120000000.0 << QStringList{"1.113.642.343", "1.120.000.000", "6.357.657"};
        }
    }
    void largeTotalsKeepTheirLabelsWhole()
    {
        QFETCH(bool, standardFaces);
        QFETCH(double, total);
        QFETCH(double, cash);
        QFETCH(QStringList, figures);
        ReceiptPrintRequest r = sampleReceipt(english());
        OrderFields f = r.order.fields();
        f.totalAmount = total;
        f.payments.clear();
        r.order = OrderModel(f);
        r.cashReceived = cash;
        const QByteArray pdf = standardFaces ? receiptPdf(r, ReceiptPaperSize::mm58, {}, QStringLiteral("Receipt"))
                                             : renderPdf(QStringLiteral("Receipt"), [&](QPagedPaintDevice& device) {
                                                   return paintReceiptPdf(device, r, ReceiptPaperSize::mm58, {});
                                               });
        const QList<WordBox> words = wordsOf(pdf);
        const double right = receiptPageWidthPoints(ReceiptPaperSize::mm58) - 14.17 + 0.5;
        for (const QString& expected : QStringList{QStringLiteral("TOTAL"), QStringLiteral("Cash"), QStringLiteral("Change")} + figures) {
            const auto found = std::find_if(words.begin(), words.end(), [&](const WordBox& w) { return w.text == expected; });
            QVERIFY2(found != words.end(), qPrintable(expected + QLatin1Char('\n')
                                                       + popplerOutput(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-layout")})));
            QVERIFY2(found->xMin >= 14.17 - 0.5 && found->xMax <= right, qPrintable(expected));
        }
    }

    void pictureAndAwkwardCharactersSurvive()
    {
        ReceiptPrintRequest request = sampleReceipt(english());
        request.storeName = QStringLiteral("Toko (Maju) \\ Jaya – Café");
        QImage logo(120, 60, QImage::Format_ARGB32);
        logo.fill(QColor(200, 0, 0, 128));
        const QByteArray pdf = receiptPdf(request, ReceiptPaperSize::mm58, logo, QStringLiteral("Struk “Toko”"));
        QVERIFY(popplerOutput(QStringLiteral("pdftotext"), pdf).simplified().contains(QStringLiteral("Toko (Maju) \\ Jaya – Café")));
        const QString images = popplerOutput(QStringLiteral("pdfimages"), pdf, {QStringLiteral("-list")});
        QVERIFY2(images.contains(QStringLiteral(" image ")) && images.contains(QStringLiteral(" smask ")), qPrintable(images));
        QVERIFY(popplerOutput(QStringLiteral("pdfinfo"), pdf).contains(QStringLiteral("Struk “Toko”")));
        // For a person to look at.
        if (const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT"); !dir.isEmpty()) {
            QFile file(dir + QStringLiteral("/receipt-58mm.pdf"));
            if (file.open(QIODevice::WriteOnly))
                file.write(pdf);
        }
    }

    void aNameInAnotherScriptFallsBackToTheMachineFonts()
    {
        ReceiptPrintRequest request = sampleReceipt(english());
        OrderFields fields = request.order.fields();
        fields.items[0] = OrderItemModel({.id = 1, .product = sampleProduct(1, QStringLiteral("Кофе"), 15000), .quantity = 2,
                                          .price = 12000, .note = std::nullopt});
        request.order = OrderModel(fields);
        const QByteArray pdf = receiptPdf(request, ReceiptPaperSize::mm80, {}, QStringLiteral("Receipt"));
        QVERIFY(popplerOutput(QStringLiteral("pdftotext"), pdf).contains(QStringLiteral("Кофе")));
        QVERIFY(popplerOutput(QStringLiteral("pdffonts"), pdf).contains(QStringLiteral(" yes ")));  // embedded
    }

    // The order number the customer is called by reads whole on one line within the page, on both
    // papers and in both kinds of faces: on 57 mm its last character used to wrap on its own.
    void theOrderNumberStaysOnOneLine_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::addColumn<QString>("transactionId");
        QTest::addColumn<bool>("standardFaces");
        for (const bool standard : {true, false}) {
            for (const char* id : {"trx-abc123-xyz", "KSK7F3A2B9C01", "wwwwwwwwww"}) {
                const QString faces = standard ? QStringLiteral("standard") : QStringLiteral("machine");
                QTest::addRow("57 mm, %s, %s", id, qPrintable(faces)) << ReceiptPaperSize::mm58 << QString::fromLatin1(id) << standard;
                QTest::addRow("80 mm, %s, %s", id, qPrintable(faces)) << ReceiptPaperSize::mm80 << QString::fromLatin1(id) << standard;
            }
        }
    }
    void theOrderNumberStaysOnOneLine()
    {
        QFETCH(ReceiptPaperSize, paper);
        QFETCH(QString, transactionId);
        QFETCH(bool, standardFaces);
        KioskTicketRequest ticket = sampleTicket(indonesian());
        ticket.transactionId = transactionId;
        ticket.isPaid = true;
        const QByteArray pdf = standardFaces ? kioskTicketPdf(ticket, paper, QStringLiteral("Order"))
                                             : renderPdf(QStringLiteral("Order"), [&](QPagedPaintDevice& device) {
                                                   return paintKioskTicketPdf(device, ticket, paper);
                                               });
        const QString number = receipt_text::kioskNumber(transactionId);
        const QList<WordBox> words = wordsOf(pdf);
        const auto found = std::find_if(words.begin(), words.end(), [&](const WordBox& w) { return w.text == number; });
        QVERIFY2(found != words.end(), qPrintable(popplerOutput(QStringLiteral("pdftotext"), pdf)));
        QVERIFY2(found->xMin >= 14.17 - 0.5 && found->xMax <= receiptPageWidthPoints(paper) - 14.17 + 0.5,
                 qPrintable(QStringLiteral("%1 .. %2").arg(found->xMin).arg(found->xMax)));
        // Still the largest text of the ticket.
        QVERIFY(found->xMax - found->xMin > 100);
    }

    void kioskTicketBoxAndText()
    {
        const QByteArray pdf = kioskTicketPdf(sampleTicket(), ReceiptPaperSize::mm80, QStringLiteral("Order_TRX-ABC1"));
        const QString text = popplerOutput(QStringLiteral("pdftotext"), pdf).simplified();
        for (const char* expected : {"ORDER TICKET", "#TRX-ABC1", "PLEASE PAY AT CASHIER", "2.0x", "Donat Coklat (Box)", "Rp 48.000"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // The quantity and the name share a line, the name just after the quantity.
        const QList<WordBox> words = wordsOf(pdf);
        const auto qty = std::find_if(words.begin(), words.end(), [](const WordBox& w) { return w.text == QLatin1String("2.0x"); });
        const auto name = std::find_if(words.begin(), words.end(), [](const WordBox& w) { return w.text == QLatin1String("Donat"); });
        QVERIFY(qty != words.end() && name != words.end());
        QVERIFY(qAbs(qty->yMin - name->yMin) < 2);
        QVERIFY(name->xMin > qty->xMax && name->xMin - qty->xMax < 8);
    }
};

QTEST_MAIN(ReceiptPdfTest)
#include "tst_receipt_pdf.moc"
