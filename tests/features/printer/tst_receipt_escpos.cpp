// The ESC/POS receipt and kiosk ticket as the paper shows them (a 12-dot font read back from the
// bytes), the commands that must be exact (drawer pulse, cut), and one golden receipt per width.

#include <limits>
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "features/printer/data/esc_pos_builder.h"
#include "features/printer/data/escpos_documents.h"
#include "features/printer/printer_test_support.h"

namespace {

QList<PaperLine> paperOf(const QByteArray& bytes, ReceiptPaperSize paper)
{
    const auto lines = readPaper(bytes, paper == ReceiptPaperSize::mm58 ? 384 : 576);
    return lines ? *lines : QList<PaperLine>{};
}

const PaperLine* lineStarting(const QList<PaperLine>& lines, const QString& start)
{
    for (const PaperLine& l : lines)
        if (l.text.startsWith(start))
            return &l;
    return nullptr;
}

// A centred or aligned line, whatever blanks lead it.
bool hasLine(const QList<PaperLine>& lines, const QString& text)
{
    for (const PaperLine& l : lines)
        if (l.text.trimmed() == text)
            return true;
    return false;
}

// This source's folder: the compiler names it relative to the build folder, the test runs below it.
QString sourceFolder()
{
    const QString file = QStringLiteral(__FILE__);
    if (QFileInfo(file).isAbsolute())
        return QFileInfo(file).absolutePath();
    QDir dir = QDir::current();
    for (int up = 0; up < 4; ++up, dir.cdUp()) {
        const QFileInfo candidate(dir.filePath(file));
        if (candidate.exists())
            return candidate.absolutePath();
    }
    return {};
}

QByteArray pulse(char pin)
{
    return QByteArray("\x1B\x70") + pin + QByteArray("\x33\x30");
}

} // namespace

class TestReceiptEscPos : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linesFitThePaperWidth_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::addColumn<int>("chars");
        QTest::newRow("58 mm") << ReceiptPaperSize::mm58 << 32;
        QTest::newRow("80 mm") << ReceiptPaperSize::mm80 << 48;
    }
    void linesFitThePaperWidth()
    {
        QFETCH(ReceiptPaperSize, paper);
        QFETCH(int, chars);
        const QByteArray bytes = buildEscPosReceipt(sampleReceipt(), paper, {}, PrinterConnectionType::usb, 2);
        const auto lines = readPaper(bytes, paper == ReceiptPaperSize::mm58 ? 384 : 576);
        QVERIFY2(lines, "unknown command in the receipt");
        for (const PaperLine& l : *lines)
            QVERIFY2(l.widthChars <= chars, qPrintable(l.text));
        const QStringList texts = paperTexts(*lines);
        QVERIFY(texts.contains(QString(chars, QLatin1Char('-'))));
        // Store name and total: double size on 80 mm only.
        const int size = paper == ReceiptPaperSize::mm80 ? 2 : 1;
        const PaperLine* total = lineStarting(*lines, QStringLiteral("TOTAL"));
        QVERIFY(total);
        QCOMPARE(total->maxSize, size);
        QVERIFY(total->bold);
        QVERIFY(total->text.endsWith(QStringLiteral("Rp 58.165")));
        QVERIFY(hasLine(*lines, QStringLiteral("Toko Maju")));
    }

    // What the sample sale prints, line by line where it matters.
    void theReceiptReadsAsTheSale()
    {
        const auto lines = paperOf(buildEscPosReceipt(sampleReceipt(), ReceiptPaperSize::mm80, {}, PrinterConnectionType::usb, 2),
                                   ReceiptPaperSize::mm80);
        const QStringList t = paperTexts(lines);
        QVERIFY(t.contains(QStringLiteral("Trx: TRX-2024")));
        QVERIFY(t.contains(QStringLiteral("Tanggal: 2024-03-05 09:07")));
        QVERIFY(t.contains(QStringLiteral("Kasir: Sari")));
        QVERIFY(t.contains(QStringLiteral("Tipe: Makan di Tempat")));
        QVERIFY(t.contains(QStringLiteral("Meja: A3")));
        QVERIFY(hasLine(lines, QStringLiteral("NPWP: 01.234.567.8-901.000")));
        // 12,000 x 2 at whatever catalogue price; the note under its line; no product: Unknown.
        const PaperLine* kopi = lineStarting(lines, QStringLiteral("Kopi Susu"));
        QVERIFY(kopi);
        QVERIFY(kopi->text.contains(QStringLiteral(" 2.0 ")));
        QVERIFY(kopi->text.endsWith(QStringLiteral("Rp 24.000")));
        QCOMPARE(t.at(t.indexOf(kopi->text) + 1), QStringLiteral("  > less sugar"));
        QVERIFY(lineStarting(lines, QStringLiteral("Unknown"))->text.contains(QStringLiteral("1.5")));
        // A long name continues inside its column on the next line.
        const int nasi = t.indexOf(lineStarting(lines, QStringLiteral("Nasi Goreng"))->text);
        QVERIFY(!t.at(nasi + 1).isEmpty() && !t.at(nasi + 1).startsWith(QLatin1Char(' ')));
        QVERIFY(lineStarting(lines, QStringLiteral("Diskon Member"))->text.endsWith(QStringLiteral("Rp -5.000")));
        QVERIFY(!lineStarting(lines, QStringLiteral("Diskon Promo")));
        QVERIFY(!lineStarting(lines, QStringLiteral("PB1")));
        QVERIFY(lineStarting(lines, QStringLiteral("Biaya Layanan")));
        QVERIFY(lineStarting(lines, QStringLiteral("Tunai"))->text.endsWith(QStringLiteral("Rp 58.165")));
        const PaperLine* change = lineStarting(lines, QStringLiteral("Kembali"));
        QVERIFY(change && change->bold);
        QVERIFY(change->text.endsWith(QStringLiteral("Rp 41.835")));
        QVERIFY(hasLine(lines, QStringLiteral("Powered by Quorvel")));
        QVERIFY(hasLine(lines, QStringLiteral("Terima kasih atas kunjungan Anda!")));
    }

    void optionalRowsFollowTheOrder_data()
    {
        QTest::addColumn<QString>("transactionId");
        QTest::addColumn<double>("cash");
        QTest::addColumn<bool>("payments");
        QTest::addColumn<QString>("trxLine");
        QTest::addColumn<bool>("changeRow");
        QTest::newRow("short id, cash equal to total") << "TRX-1" << 58165.0 << true << "Trx: TRX-1" << false;
        QTest::newRow("no id: the order id") << "" << 50000.0 << false << "Trx: 42" << false;
    }
    void optionalRowsFollowTheOrder()
    {
        QFETCH(QString, transactionId);
        QFETCH(double, cash);
        QFETCH(bool, payments);
        QFETCH(QString, trxLine);
        QFETCH(bool, changeRow);
        ReceiptPrintRequest r = sampleReceipt(english());
        OrderFields f = r.order.fields();
        f.transactionId = transactionId;
        if (!payments)
            f.payments.clear();
        r.order = OrderModel(f);
        r.cashReceived = cash;
        r.isLaundry = true;
        r.cashierName.reset();
        const auto lines = paperOf(buildEscPosReceipt(r, ReceiptPaperSize::mm58, {}, PrinterConnectionType::usb, 2), ReceiptPaperSize::mm58);
        const QStringList t = paperTexts(lines);
        QVERIFY(t.contains(trxLine));
        QVERIFY(t.contains(QStringLiteral("Type: Drop Off")));
        QVERIFY(!lineStarting(lines, QStringLiteral("Cashier")));
        QCOMPARE(bool(lineStarting(lines, QStringLiteral("Change"))), changeRow);
        // Without payments nothing follows the total but the thanks.
        const int total = t.indexOf(lineStarting(lines, QStringLiteral("TOTAL"))->text);
        QCOMPARE(t.at(total + 1) == QString(32, QLatin1Char('-')), payments);
    }

    // Only the drawer pulse of the configured pin, then the cut, end the bytes.
    void theEndIsThePulseAndTheCut_data()
    {
        QTest::addColumn<std::optional<int>>("pin");
        QTest::addColumn<QByteArray>("end");
        const QByteArray cut = QByteArray(5, '\n') + QByteArray("\x1D\x56\x30");
        QTest::newRow("pin 2") << std::optional<int>(2) << pulse(0x30) + cut;
        QTest::newRow("pin 5") << std::optional<int>(5) << pulse(0x31) + cut;
        QTest::newRow("pin 7 counts as 2") << std::optional<int>(7) << pulse(0x30) + cut;
        QTest::newRow("no pulse") << std::optional<int>() << QByteArray("\x1B\x64\x03", 3) + cut;
    }
    void theEndIsThePulseAndTheCut()
    {
        QFETCH(std::optional<int>, pin);
        QFETCH(QByteArray, end);
        const QByteArray bytes = buildEscPosReceipt(sampleReceipt(), ReceiptPaperSize::mm80, {}, PrinterConnectionType::usb, pin);
        QVERIFY(bytes.startsWith(QByteArray("\x1B\x40")));
        QVERIFY(bytes.endsWith(end));
        QCOMPARE(bytes.count(QByteArray("\x1B\x70")), pin ? 1 : 0);
    }

    // One character outside Latin-1 no longer stops the receipt: it prints as "?".
    void charactersOutsideLatin1PrintAsQuestionMarks()
    {
        QCOMPARE(EscPosBuilder::encode(QStringLiteral("Caf\u00E9 \u201CEnak\u201D \u2022 Nasi \u4E2D 1\u00A0kg \U0001F600")),
                 QByteArray("Caf\xE9 \"Enak\" * Nasi ? 1 kg ?"));
        ReceiptPrintRequest r = sampleReceipt();
        r.storeName = QStringLiteral("Toko \u0411\u0443\u043A");
        const auto lines = paperOf(buildEscPosReceipt(r, ReceiptPaperSize::mm58, {}, PrinterConnectionType::usb, 2), ReceiptPaperSize::mm58);
        QVERIFY(hasLine(lines, QStringLiteral("Toko ???")));
    }

    // A logo prints as a bit image of the route's width before the store name.
    void logoWidthFollowsPaperAndRoute_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::addColumn<PrinterConnectionType>("type");
        QTest::addColumn<int>("dots");
        QTest::newRow("58 bluetooth") << ReceiptPaperSize::mm58 << PrinterConnectionType::bluetooth << 280;
        QTest::newRow("80 bluetooth") << ReceiptPaperSize::mm80 << PrinterConnectionType::bluetooth << 380;
        QTest::newRow("58 usb") << ReceiptPaperSize::mm58 << PrinterConnectionType::usb << 350;
        QTest::newRow("80 network") << ReceiptPaperSize::mm80 << PrinterConnectionType::none << 500;
    }
    void logoWidthFollowsPaperAndRoute()
    {
        QFETCH(ReceiptPaperSize, paper);
        QFETCH(PrinterConnectionType, type);
        QFETCH(int, dots);
        QImage logo(100, 50, QImage::Format_RGB32);
        logo.fill(Qt::black);
        const QByteArray bytes = buildEscPosReceipt(sampleReceipt(), paper, logo, type, 2);
        const QByteArray image = QByteArray("\x1B\x2A\x21") + char(dots & 0xFF) + char(dots >> 8);
        QVERIFY(bytes.contains(image));
        const auto lines = paperOf(bytes, paper);
        QCOMPARE(lines.first().text, QStringLiteral("[image]"));
    }

    // One receipt of each width, byte for byte. QUORVEL_UPDATE_GOLDEN=1 rewrites the files.
    void goldenReceipts_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::addColumn<QString>("file");
        QTest::newRow("58 mm") << ReceiptPaperSize::mm58 << "receipt_58mm.bin";
        QTest::newRow("80 mm") << ReceiptPaperSize::mm80 << "receipt_80mm.bin";
    }
    void goldenReceipts()
    {
        QFETCH(ReceiptPaperSize, paper);
        QFETCH(QString, file);
        const QByteArray bytes = buildEscPosReceipt(sampleReceipt(), paper, {}, PrinterConnectionType::usb, 2);
        const QString path = sourceFolder() + QStringLiteral("/golden/") + file;
        if (qEnvironmentVariableIsSet("QUORVEL_UPDATE_GOLDEN")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QFile golden(path);
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(bytes.toHex(' '), golden.readAll().toHex(' '));
    }

    void kioskTicket_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<bool>("dineIn");
        QTest::addColumn<QString>("floor");
        QTest::addColumn<QString>("tableLine");
        QTest::newRow("unpaid take-away with a table name") << false << false << "" << "";
        QTest::newRow("paid dine-in with floor") << true << true << "Lantai 2" << "Table: A3 (Lantai 2)";
        QTest::newRow("paid dine-in without floor") << true << true << "" << "Table: A3";
    }
    void kioskTicket()
    {
        QFETCH(bool, paid);
        QFETCH(bool, dineIn);
        QFETCH(QString, floor);
        QFETCH(QString, tableLine);
        KioskTicketRequest t = sampleTicket();
        t.isPaid = paid;
        t.isDineIn = dineIn;
        t.tableName = QStringLiteral("A3");
        if (!floor.isEmpty())
            t.floorName = floor;
        const QByteArray bytes = buildEscPosKioskTicket(t, ReceiptPaperSize::mm80);
        QVERIFY(bytes.startsWith(QByteArray("\x1B\x40")));
        QVERIFY(bytes.endsWith(QByteArray("\x1D\x56\x30")));
        QVERIFY(!bytes.contains(QByteArray("\x1B\x70")));  // no drawer pulse
        QVERIFY(bytes.contains(QByteArray("\x1B\x74\x10")));  // CP1252 for the status line
        const auto lines = paperOf(bytes, ReceiptPaperSize::mm80);
        const QStringList texts = paperTexts(lines);
        QVERIFY(hasLine(lines, QStringLiteral("#TRX-ABC1")));
        const QString status = paid ? QStringLiteral("Payment Successful") : QStringLiteral("PLEASE PAY AT CASHIER");
        const PaperLine* statusLine = nullptr;
        for (const PaperLine& l : lines)
            if (l.text.trimmed() == status)
                statusLine = &l;
        QVERIFY(statusLine);
        QCOMPARE(statusLine->maxSize, paid ? 2 : 1);
        QVERIFY(texts.contains(dineIn ? QStringLiteral("Type: Dine In") : QStringLiteral("Type: Take Away")));
        const PaperLine* table = lineStarting(lines, QStringLiteral("Table:"));
        QCOMPARE(table ? table->text : QString(), tableLine);
        if (table)
            QVERIFY(table->bold);
        const PaperLine* donat = lineStarting(lines, QStringLiteral("2.0x"));
        QVERIFY(donat);
        QVERIFY(donat->text.endsWith(QStringLiteral("Donat Coklat (Box)")));
        QVERIFY(lineStarting(lines, QStringLiteral("1.0x"))->text.endsWith(QStringLiteral("Es Kopi")));
    }

    void priceAndQuantityTexts()
    {
        QCOMPARE(receipt_text::formatPrice(1234567), QStringLiteral("Rp 1.234.567"));
        QCOMPARE(receipt_text::formatPrice(-5000), QStringLiteral("Rp -5.000"));
        QCOMPARE(receipt_text::formatPrice(999.5), QStringLiteral("Rp 1.000"));
        QCOMPARE(receipt_text::formatPrice(0), QStringLiteral("Rp 0"));
        QCOMPARE(receipt_text::formatQuantity(1), QStringLiteral("1.0"));
        QCOMPARE(receipt_text::formatQuantity(2.5), QStringLiteral("2.5"));
        QCOMPARE(receipt_text::kioskNumber(QStringLiteral("trx-abc123-xyz")), QStringLiteral("#TRX-ABC1"));
    }

    // Amounts no till holds (a corrupt total, a server's overflow) print as no number at all; at
    // 9.2e18 and beyond the rounding used to negate INT64_MIN.
    void pricesBeyondMoney_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("largest") << 999999999999999.0 << "Rp 999.999.999.999.999";
        QTest::newRow("largest negative") << -999999999999999.0 << "Rp -999.999.999.999.999";
        QTest::newRow("one past") << 1e15 << "Rp ###";
        QTest::newRow("int64 edge") << 9.2233720368547758e18 << "Rp ###";
        QTest::newRow("negative int64 edge") << -9.2233720368547758e18 << "Rp ###";
        QTest::newRow("huge") << 1e300 << "Rp ###";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "Rp ###";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "Rp ###";
    }
    void pricesBeyondMoney()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(receipt_text::formatPrice(amount), text);
    }
};

QTEST_MAIN(TestReceiptEscPos)
#include "tst_receipt_escpos.moc"
