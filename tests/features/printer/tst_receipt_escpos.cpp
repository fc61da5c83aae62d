// The ESC/POS receipt and kiosk ticket as the paper shows them (a 12-dot font read back from the
// bytes), the commands that must be exact (drawer pulse, cut), and one golden receipt per width.

#include <limits>
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "features/printer/data/esc_pos_builder.h"
#include "features/printer/data/escpos_documents.h"
#include "features/printer/data/receipt_pdf.h"
#include "features/printer/printer_test_support.h"

namespace {

// Reads the bytes at 384 or 576 dots, which is 32 or 48 cells of a 12-dot font. When readPaper
// meets a command it does not know, the result is an empty list, so a loop over the lines then
// checks nothing. Tests that need to tell that case apart call readPaper themselves or check that
// the list is not empty.
QList<PaperLine> paperOf(const QByteArray& bytes, ReceiptPaperSize paper)
{
    const auto lines = readPaper(bytes, paper == ReceiptPaperSize::mm58 ? 384 : 576);
    return lines ? *lines : QList<PaperLine>{};
}

// Gives the first line that begins with the text, or null, which the tests also use to show that a
// row is absent. Leading blanks are not skipped, so a centred line is a matter for hasLine. The
// pointer goes into the caller's list; with a temporary list it may only be tested for null within
// the same statement.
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
    // Trimming drops the blanks that alignment puts before the text, and the rest has to match in
    // full. A text that was broken over two lines is therefore not found.
    for (const PaperLine& l : lines)
        if (l.text.trimmed() == text)
            return true;
    return false;
}

// This source's folder: the compiler names it relative to the build folder, the test runs below it.
QString sourceFolder()
{
    // The golden files are found through this path, so the test does not depend on the folder it
    // is started from as long as the source lies below that folder or one of its near parents.
    const QString file = QStringLiteral(__FILE__);
    if (QFileInfo(file).isAbsolute())
        return QFileInfo(file).absolutePath();
    // Tries the current folder and then three parents. The first one under which the relative name
    // exists wins.
    QDir dir = QDir::current();
    for (int up = 0; up < 4; ++up, dir.cdUp()) {
        const QFileInfo candidate(dir.filePath(file));
        if (candidate.exists())
            return candidate.absolutePath();
    }
    // With an empty result the golden path starts at "/golden/", and the test that opens it fails.
    return {};
}

// The five bytes of one drawer pulse: ESC p, the pin byte, then the on and off times. The pin byte
// is the character '0' for pin 2 and '1' for pin 5, as the rows of theEndIsThePulseAndTheCut show.
QByteArray pulse(char pin)
{
    return QByteArray("\x1B\x70") + pin + QByteArray("\x33\x30");
}

// The share of dots that print black in the bit images of the bytes.
double blackShare(const QByteArray& b)
{
    // Counts over all stripes together, so a picture cut into many stripes gives one share for the
    // whole picture.
    qint64 black = 0;
    qint64 all = 0;
    // Finds each stripe by its header, ESC * with mode 0x21, where a column is 24 dots high and
    // takes three bytes.
    for (qsizetype at = b.indexOf(QByteArray("\x1B\x2A\x21")); at >= 0; at = b.indexOf(QByteArray("\x1B\x2A\x21"), at + 1)) {
        // The column count comes low byte first. For 500 columns the bytes are F4 01, the data is
        // 1,500 bytes long and the stripe adds 12,000 dots to the sum.
        const int n = quint8(b.at(at + 3)) + 256 * quint8(b.at(at + 4));
        for (int k = 0; k < 3 * n; ++k)
            black += qPopulationCount(quint8(b.at(at + 5 + k)));
        all += qint64(n) * 24;
        // Moves to the last data byte of the stripe, so that the next search starts just behind
        // it. Picture data that happens to look like a header is then not counted as a stripe.
        at += 4 + 3 * n;
    }
    // Without any stripe the share is -1, which lies below the lower bound the tests set, so a
    // logo that did not print fails them too.
    return all ? double(black) / double(all) : -1;
}

// Text that would command the printer: open the drawer (ESC p), cut (GS V), reset (ESC @).
QString hostile(const char* name)
{
    // The length 5 is given because the text holds a zero byte, at which a plain conversion would
    // stop; the zero after GS V is added as a QChar for the same reason. With the name "Kopi" the
    // text is Kopi, ESC p 00 19 FA, GS V 00, ESC @, CR LF, End, DEL.
    return QString::fromLatin1(name) + QString::fromLatin1("\x1Bp\x00\x19\xFA", 5) + QStringLiteral("\x1DV") + QChar(0)
           + QStringLiteral("\x1B@\r\nEnd\x7F");
}

} // namespace

// The tests start from a fresh sample request, change what they are about, build the document and
// then look at it in one of two ways: as paper lines, for what a customer reads, or as raw bytes,
// for commands whose exact form and number matter. They share no state, so they can run alone or
// in any order. Qt Test runs a function once per row of the function with the same name and
// "_data".
class TestReceiptEscPos : public QObject {
    Q_OBJECT

private Q_SLOTS:

    // The widths in characters are the dots of the paper over the 12 dots of a normal character:
    // 384 / 12 = 32 and 576 / 12 = 48.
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
        // The empty image means a receipt without a logo, and 2 is the drawer pin. The sample is
        // in Indonesian unless another language is passed.
        const QByteArray bytes = buildEscPosReceipt(sampleReceipt(), paper, {}, PrinterConnectionType::usb, 2);
        // Read directly and not through paperOf: an unknown command then fails with its own
        // message, where an empty list would pass the width loop below.
        const auto lines = readPaper(bytes, paper == ReceiptPaperSize::mm58 ? 384 : 576);
        QVERIFY2(lines, "unknown command in the receipt");
        // widthChars counts a double-size character as two, while the text holds it as one. A
        // double-size line of 17 characters would reach 34 and fail on 58 mm, although its text
        // looks short enough.
        for (const PaperLine& l : *lines)
            QVERIFY2(l.widthChars <= chars, qPrintable(l.text));
        const QStringList texts = paperTexts(*lines);
        // The separator has to fill the paper exactly: one dash fewer or more is a different text
        // and is not found.
        QVERIFY(texts.contains(QString(chars, QLatin1Char('-'))));
        // Store name and total: double size on 80 mm only.
        const int size = paper == ReceiptPaperSize::mm80 ? 2 : 1;
        const PaperLine* total = lineStarting(*lines, QStringLiteral("TOTAL"));
        QVERIFY(total);
        QCOMPARE(total->maxSize, size);
        QVERIFY(total->bold);
        // The total follows from the sample's rows: 56,500 - 5,000 member discount + 5,665 PPN +
        // 1,000 service fee = 58,165.
        QVERIFY(total->text.endsWith(QStringLiteral("Rp 58.165")));
        QVERIFY(hasLine(*lines, QStringLiteral("Toko Maju")));
    }

    // What the sample sale prints, line by line where it matters.
    void theReceiptReadsAsTheSale()
    {
        const auto lines = paperOf(buildEscPosReceipt(sampleReceipt(), ReceiptPaperSize::mm80, {}, PrinterConnectionType::usb, 2),
                                   ReceiptPaperSize::mm80);
        const QStringList t = paperTexts(lines);
        // The list is searched for whole lines, so this also shows that the id TRX-2024-03-05-01
        // is cut to its first eight characters. A shorter id prints in full, as
        // optionalRowsFollowTheOrder checks.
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
        // The sample gives this product a catalogue price of 15,000, so a line built from that
        // price would end in Rp 30.000.
        QVERIFY(kopi->text.endsWith(QStringLiteral("Rp 24.000")));
        // The note is looked for right after its item, because a note further down would read as
        // belonging to another product.
        QCOMPARE(t.at(t.indexOf(kopi->text) + 1), QStringLiteral("  > less sugar"));
        QVERIFY(lineStarting(lines, QStringLiteral("Unknown"))->text.contains(QStringLiteral("1.5")));
        // A long name continues inside its column on the next line.
        const int nasi = t.indexOf(lineStarting(lines, QStringLiteral("Nasi Goreng"))->text);
        // A continued name starts at the left edge. The leading blanks would mean a note, or a
        // name that slipped out of its column.
        QVERIFY(!t.at(nasi + 1).isEmpty() && !t.at(nasi + 1).startsWith(QLatin1Char(' ')));
        // The order holds the discount as a positive 5,000; the minus sign appears only on the
        // paper.
        QVERIFY(lineStarting(lines, QStringLiteral("Diskon Member"))->text.endsWith(QStringLiteral("Rp -5.000")));
        // The sample sets neither a promo discount nor PB1, and such rows are left out instead of
        // printing a zero.
        QVERIFY(!lineStarting(lines, QStringLiteral("Diskon Promo")));
        QVERIFY(!lineStarting(lines, QStringLiteral("PB1")));
        QVERIFY(lineStarting(lines, QStringLiteral("Biaya Layanan")));
        // In Indonesian both the payment and the cash received stand on rows that start with
        // "Tunai". lineStarting gives the first, which is the payment of 58,165 and not the
        // 100,000 received.
        QVERIFY(lineStarting(lines, QStringLiteral("Tunai"))->text.endsWith(QStringLiteral("Rp 58.165")));
        const PaperLine* change = lineStarting(lines, QStringLiteral("Kembali"));
        QVERIFY(change && change->bold);
        // 100,000 received - 58,165 due = 41,835.
        QVERIFY(change->text.endsWith(QStringLiteral("Rp 41.835")));
        QVERIFY(hasLine(lines, QStringLiteral("Powered by Quorvel")));
        QVERIFY(hasLine(lines, QStringLiteral("Terima kasih atas kunjungan Anda!")));
    }

    // A cash sale rounded down to whole hundreds: the rounding has its row above the total, so
    // the rows add up to what was charged; without rounding there is no such row.
    void roundingHasItsRow_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::newRow("58 mm") << ReceiptPaperSize::mm58;
        QTest::newRow("80 mm") << ReceiptPaperSize::mm80;
    }
    void roundingHasItsRow()
    {
        QFETCH(ReceiptPaperSize, paper);
        ReceiptPrintRequest r = sampleReceipt();
        // The untouched sample comes first as the counter-example. The list of lines lives until
        // the end of this statement, which is long enough for the null test.
        QVERIFY(!lineStarting(paperOf(buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2), paper),
                              QStringLiteral("Pembulatan")));
        // The order is changed by taking a copy of its fields, editing the copy and building a new
        // OrderModel from it; the other tests do the same. Editing the copy alone leaves the
        // request as it was.
        OrderFields f = r.order.fields();
        // The total and the adjustment have to change together: 58,165 - 65 = 58,100. The receipt
        // takes the two from different places, the order and the request.
        f.totalAmount = 58100;
        r.order = OrderModel(f);
        r.roundingAdjustment = -65;
        const auto lines = paperOf(buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2), paper);
        const PaperLine* rounding = lineStarting(lines, QStringLiteral("Pembulatan"));
        QVERIFY(rounding);
        QVERIFY2(rounding->text.endsWith(QStringLiteral(" Rp -65")), qPrintable(rounding->text));
        const QStringList t = paperTexts(lines);
        // Compares positions in the list of lines, where a smaller index is higher on the paper.
        QVERIFY(t.indexOf(rounding->text) < t.indexOf(lineStarting(lines, QStringLiteral("TOTAL"))->text));
        QVERIFY(lineStarting(lines, QStringLiteral("TOTAL"))->text.endsWith(QStringLiteral("Rp 58.100")));
    }

    // The two rows cover a sale with and without its optional parts. Cash equal to the total and
    // cash below it both leave the change row out; the row with change is covered by
    // theReceiptReadsAsTheSale.
    void optionalRowsFollowTheOrder_data()
    {
        QTest::addColumn<QString>("transactionId");
        QTest::addColumn<double>("cash");
        QTest::addColumn<bool>("payments");
        QTest::addColumn<QString>("trxLine");
        QTest::addColumn<bool>("changeRow");
        QTest::newRow("short id, cash equal to total") << "TRX-1" << 58165.0 << true << "Trx: TRX-1" << false;
        // With an empty transaction id the receipt falls back to the order's own id, 42 in the
        // sample.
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
        // The sample's order type stays dine_in, so "Type: Drop Off" below shows that the laundry
        // flag takes precedence over it.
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
        // Compares two truths: whether a separator of 32 dashes follows the total, and whether the
        // sale has payments. So a separator without payments below it fails just as a missing one
        // does.
        QCOMPARE(t.at(total + 1) == QString(32, QLatin1Char('-')), payments);
    }

    // Part of the sale paid from the customer's balance: the cash paid only the rest, and the
    // change both receipts print is the change the payment recorded, not the cash beyond the total.
    void changeIsWhatTheCashPaymentGaveBack_data()
    {
        QTest::addColumn<double>("cash");
        QTest::addColumn<std::optional<double>>("recorded");  // the cash payment's own change
        QTest::addColumn<QString>("change");                  // empty: no cash and change rows
        // The cash pays only 38,165, so 60,000 gives 21,835 back and 50,000 gives 11,835. Reckoned
        // against the whole total of 58,165, the first would print 1,835 and the second no change
        // at all.
        QTest::newRow("balance, cash above the total") << 60000.0 << std::optional<double>(21835) << "Rp 21.835";
        QTest::newRow("balance, cash below the total") << 50000.0 << std::optional<double>(11835) << "Rp 11.835";
        // A recorded change of zero is not the same as none recorded: it counts as the answer and
        // removes both rows.
        QTest::newRow("balance, cash just the rest") << 38165.0 << std::optional<double>(0) << "";
        // Without a recorded change the receipt falls back to the cash beyond the total: 60,000 -
        // 58,165 = 1,835.
        QTest::newRow("nothing recorded: beyond the total") << 60000.0 << std::optional<double>() << "Rp 1.835";
    }
    void changeIsWhatTheCashPaymentGaveBack()
    {
        QFETCH(double, cash);
        QFETCH(std::optional<double>, recorded);
        QFETCH(QString, change);
        ReceiptPrintRequest r = sampleReceipt(english());
        OrderFields f = r.order.fields();
        // 58,165 due: 20,000 from the balance, 38,165 in cash.
        f.payments = {order::OrderPayment(
            1, 38165, {.paymentMethod = PaymentMethod(1, 1, QStringLiteral("Tunai"), QStringLiteral("cash"), true),
                       .cashReceived = cash, .change = recorded})};
        r.order = OrderModel(f);
        r.cashReceived = cash;
        for (ReceiptPaperSize paper : {ReceiptPaperSize::mm58, ReceiptPaperSize::mm80}) {
            const auto lines = paperOf(buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2), paper);
            // The blank after "Cash" matters: without it the search would stop at the cashier's
            // row, which starts with the same letters and stands higher up.
            const PaperLine* cashLine = lineStarting(lines, QStringLiteral("Cash "));
            const PaperLine* changeLine = lineStarting(lines, QStringLiteral("Change"));
            QCOMPARE(bool(changeLine), !change.isEmpty());
            // The cash and change rows print as a pair or not at all.
            QCOMPARE(bool(cashLine), !change.isEmpty());
            if (changeLine) {
                QVERIFY2(changeLine->text.endsWith(QLatin1Char(' ') + change), qPrintable(changeLine->text));
                QVERIFY(cashLine->text.endsWith(receipt_text::formatPrice(cash)));
            }
        }
        // The same request goes through the PDF receipt, so the two documents cannot disagree on
        // the change. With -layout pdftotext keeps label and amount on one line, apart by a run of
        // blanks.
        const QString pdf = popplerOutput(QStringLiteral("pdftotext"), receiptPdf(r, ReceiptPaperSize::mm58, {}, QStringLiteral("Receipt")),
                                          {QStringLiteral("-layout")});
        // Stays empty when the PDF has no change row, which is just what the rows without change
        // expect. Otherwise it takes what follows the last double blank; the single blank inside
        // "Rp 21.835" does not split the amount.
        QString pdfChange;
        for (const QString& line : pdf.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QStringLiteral("Change")))
                pdfChange = line.trimmed().section(QStringLiteral("  "), -1).trimmed();
        QCOMPARE(pdfChange, change);
    }

    // Only the drawer pulse of the configured pin, then the cut, end the bytes.
    void theEndIsThePulseAndTheCut_data()
    {
        QTest::addColumn<std::optional<int>>("pin");
        QTest::addColumn<QByteArray>("end");
        // Five line feeds and then GS V with the character '0'. The feeds carry the last printed
        // line past the blade, which sits above the print head, so they have to come before the
        // cut.
        const QByteArray cut = QByteArray(5, '\n') + QByteArray("\x1D\x56\x30");
        QTest::newRow("pin 2") << std::optional<int>(2) << pulse(0x30) + cut;
        QTest::newRow("pin 5") << std::optional<int>(5) << pulse(0x31) + cut;
        // A pin that is neither 2 nor 5 gets the pulse of pin 2 and does not leave the drawer
        // shut.
        QTest::newRow("pin 7 counts as 2") << std::optional<int>(7) << pulse(0x30) + cut;
        // Without a pin the cut directly follows the three-line feed of ESC d, so nothing stands
        // where the pulse would be.
        QTest::newRow("no pulse") << std::optional<int>() << QByteArray("\x1B\x64\x03", 3) + cut;
    }
    void theEndIsThePulseAndTheCut()
    {
        QFETCH(std::optional<int>, pin);
        QFETCH(QByteArray, end);
        const QByteArray bytes = buildEscPosReceipt(sampleReceipt(), ReceiptPaperSize::mm80, {}, PrinterConnectionType::usb, pin);
        QVERIFY(bytes.startsWith(QByteArray("\x1B\x40")));
        // Looking at the very end also shows that nothing is sent after the cut.
        QVERIFY(bytes.endsWith(end));
        // The tail alone would not reveal a second pulse earlier in the receipt, so the pulses are
        // counted as well.
        QCOMPARE(bytes.count(QByteArray("\x1B\x70")), pin ? 1 : 0);
    }

    // One character outside Latin-1 no longer stops the receipt: it prints as "?".
    void charactersOutsideLatin1PrintAsQuestionMarks()
    {
        // Curly quotes, the bullet and the no-break space have a plain counterpart and get it; the
        // Chinese character has none and becomes "?". The emoji takes two UTF-16 units but still
        // gives a single "?".
        QCOMPARE(EscPosBuilder::encode(QStringLiteral("Caf\u00E9 \u201CEnak\u201D \u2022 Nasi \u4E2D 1\u00A0kg \U0001F600")),
                 QByteArray("Caf\xE9 \"Enak\" * Nasi ? 1 kg ?"));
        // An accent typed as a separate mark is the Latin-1 letter; C1 controls are controls too.
        QCOMPARE(EscPosBuilder::encode(QStringLiteral("Cafe\u0301 \u0085\u009B")), QByteArray("Caf\xE9 ??"));
        ReceiptPrintRequest r = sampleReceipt();
        // Three Cyrillic letters give three question marks, so the printed name keeps its length.
        r.storeName = QStringLiteral("Toko \u0411\u0443\u043A");
        const auto lines = paperOf(buildEscPosReceipt(r, ReceiptPaperSize::mm58, {}, PrinterConnectionType::usb, 2), ReceiptPaperSize::mm58);
        QVERIFY(hasLine(lines, QStringLiteral("Toko ???")));
    }

    // Latin-1 letters print from CP1252: the printer starts in CP437, where 0xE9 is a Greek
    // theta. The table is chosen before the first such letter and a plain receipt never sets it.
    void latinLettersPrintFromTheirCodeTable()
    {
        ReceiptPrintRequest r = sampleReceipt();
        OrderFields f = r.order.fields();
        // The name holds one accent as a separate mark and one as a ready letter. It is the second
        // item, so plain text is printed before it and the order of table and letter can be
        // checked.
        f.items[1] = OrderItemModel({.id = 2, .product = sampleProduct(2, QStringLiteral("Cafe\u0301 Cr\u00E8me"), 1), .quantity = 1,
                                     .price = 25000, .note = std::nullopt});
        r.order = OrderModel(f);
        for (ReceiptPaperSize paper : {ReceiptPaperSize::mm58, ReceiptPaperSize::mm80}) {
            const QByteArray bytes = buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2);
            const qsizetype table = bytes.indexOf(QByteArray("\x1B\x74\x10"));
            // The search gives -1 when the command is missing, and 0 is the place of the reset
            // that opens the receipt. That reset puts the printer back to its starting table, so
            // the choice has to come after it.
            QVERIFY(table > 0);
            QVERIFY(table < bytes.indexOf(QByteArray("Caf\xE9 Cr\xE8me")));
            // Once chosen, the table stays in force, so two accented letters still need just one
            // command.
            QCOMPARE(bytes.count(QByteArray("\x1B\x74")), 1);
            QVERIFY(!buildEscPosReceipt(sampleReceipt(), paper, {}, PrinterConnectionType::usb, 2).contains(QByteArray("\x1B\x74")));
        }
        // The builder is also tried alone with a row of columns, since such text takes its own way
        // to the printer and has to choose the table as well.
        EscPosBuilder b(ReceiptPaperSize::mm58);
        b.row({{QStringLiteral("Cr\u00E8me"), 12}});
        QVERIFY(b.bytes().contains(QByteArray("\x1B\x74\x10")));
    }

    // A logo prints as a bit image of the route's width before the store name.
    void logoWidthFollowsPaperAndRoute_data()
    {
        // The logo is narrower over Bluetooth than over USB on the 58 mm rows, 280 against 350
        // dots. The network row uses the connection type none and gets 500 dots on 80 mm, against
        // 380 over Bluetooth.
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
        // The picture is 100 dots wide, less than any width expected here, so the stripe shows
        // that it was scaled up to the route's width.
        QImage logo(100, 50, QImage::Format_RGB32);
        logo.fill(Qt::black);
        const QByteArray bytes = buildEscPosReceipt(sampleReceipt(), paper, logo, type, 2);
        // The expected stripe header carries the width low byte first: 280 is 18 01 and 500 is F4
        // 01.
        const QByteArray image = QByteArray("\x1B\x2A\x21") + char(dots & 0xFF) + char(dots >> 8);
        QVERIFY(bytes.contains(image));
        const auto lines = paperOf(bytes, paper);
        // The reader merges stripes that follow each other into one "[image]" line, so the logo
        // counts as a single first line however many stripes it takes.
        QCOMPARE(lines.first().text, QStringLiteral("[image]"));
    }

    // One receipt of each width, byte for byte. QUORVEL_UPDATE_GOLDEN=1 rewrites the files.
    void goldenReceipts_data()
    {
        // The files hold the Indonesian sample without a logo and with drawer pin 2. A change to
        // sampleReceipt therefore changes them as much as a change to the layout does.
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
        // The new file is closed when this block ends, so its bytes are on disk before it is
        // opened again below. In such a run the comparison reads back what was just written.
        if (qEnvironmentVariableIsSet("QUORVEL_UPDATE_GOLDEN")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QFile golden(path);
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(path));
        // Compared as spaced hex, so that a failure shows readable bytes and not control
        // characters.
        QCOMPARE(bytes.toHex(' '), golden.readAll().toHex(' '));
    }

    // The table name is set in each of the rows, so the first one shows that a take-away ticket
    // leaves it out. The floor is put in brackets only when there is one.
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
        // The floor is left unset for an empty column, so the last row tests a missing floor and
        // not an empty one.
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
        // The status is centred and its size is needed too: lineStarting would miss it because of
        // the blanks, and hasLine gives no line back.
        const PaperLine* statusLine = nullptr;
        for (const PaperLine& l : lines)
            if (l.text.trimmed() == status)
                statusLine = &l;
        QVERIFY(statusLine);
        // The paid status prints in double size. Its 18 characters take 36 of the 48 cells here
        // and stay on one line; on 58 mm they do not fit, which wordsStayWholeOnNarrowPaper
        // covers.
        QCOMPARE(statusLine->maxSize, paid ? 2 : 1);
        QVERIFY(texts.contains(dineIn ? QStringLiteral("Type: Dine In") : QStringLiteral("Type: Take Away")));
        const PaperLine* table = lineStarting(lines, QStringLiteral("Table:"));
        // A missing row is turned into an empty text, which equals the empty column of the
        // take-away row.
        QCOMPARE(table ? table->text : QString(), tableLine);
        if (table)
            QVERIFY(table->bold);
        const PaperLine* donat = lineStarting(lines, QStringLiteral("2.0x"));
        QVERIFY(donat);
        // The sold unit follows the product name in brackets. The second item was added without a
        // unit, and its line ends with the bare name.
        QVERIFY(donat->text.endsWith(QStringLiteral("Donat Coklat (Box)")));
        QVERIFY(lineStarting(lines, QStringLiteral("1.0x"))->text.endsWith(QStringLiteral("Es Kopi")));
    }

    // Texts wider than the paper at their size break between words, never inside one, and each
    // piece keeps its alignment: a paid ticket's double-size status and a total of a million on
    // 58 mm, the thanks on 58 mm, a long store name in double size on 80 mm.
    void wordsStayWholeOnNarrowPaper_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::addColumn<QStringList>("whole");  // each is a printed line of its own
        // At double size "Pembayaran Berhasil" needs 38 cells, and TOTAL with its amount at least
        // 34, both more than 32. The thanks are 33 characters at normal size, one too many, so
        // only the last word moves down.
        QTest::newRow("paid ticket, Indonesian, 58 mm")
            << "ticket id" << ReceiptPaperSize::mm58
            << QStringList{"Pembayaran", "Berhasil", "TOTAL", "Rp 1.250.000", "Terima kasih atas kunjungan", "Anda!"};
        QTest::newRow("paid ticket, English, 58 mm")
            << "ticket en" << ReceiptPaperSize::mm58 << QStringList{"Payment", "Successful", "TOTAL", "Rp 1.250.000"};
        // The store name has 33 characters and prints at normal size on 58 mm, where 32 fit.
        QTest::newRow("receipt, 58 mm") << "receipt" << ReceiptPaperSize::mm58
                                        << QStringList{"Toko Sumber Rejeki Makmur", "Sentosa", "Terima kasih atas kunjungan", "Anda!"};
        // In double size 80 mm holds 24 characters. "Toko Sumber Rejeki" takes 18 and the next
        // word would make it 25, so the break falls earlier than on 58 mm. The thanks, at normal
        // size, fit whole.
        QTest::newRow("receipt, 80 mm") << "receipt" << ReceiptPaperSize::mm80
                                        << QStringList{"Toko Sumber Rejeki", "Makmur Sentosa", "Terima kasih atas kunjungan Anda!"};
    }
    void wordsStayWholeOnNarrowPaper()
    {
        QFETCH(QString, document);
        QFETCH(ReceiptPaperSize, paper);
        QFETCH(QStringList, whole);
        QByteArray bytes;
        // The last two letters of the document's name choose the ticket's language.
        if (document.startsWith(QLatin1String("ticket"))) {
            KioskTicketRequest t = sampleTicket(document.endsWith(QLatin1String("id")) ? indonesian() : english());
            t.isPaid = true;
            // A total of a million is what pushes the amount off the line of "TOTAL" on 58 mm.
            t.total = 1250000;
            bytes = buildEscPosKioskTicket(t, paper);
        } else {
            ReceiptPrintRequest r = sampleReceipt();
            r.storeName = QStringLiteral("Toko Sumber Rejeki Makmur Sentosa");
            bytes = buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2);
        }
        const auto lines = readPaper(bytes, paper == ReceiptPaperSize::mm58 ? 384 : 576);
        QVERIFY2(lines, "unknown command");
        const int chars = paper == ReceiptPaperSize::mm58 ? 32 : 48;
        for (const PaperLine& l : *lines)
            QVERIFY2(l.widthChars <= chars, qPrintable(QStringLiteral("%1 reaches %2").arg(l.text).arg(l.widthChars)));
        for (const QString& text : whole)
            QVERIFY2(hasLine(*lines, text), qPrintable(text + QLatin1Char('\n') + paperTexts(*lines).join(QLatin1Char('\n'))));
        // The amount under "TOTAL" stands at the right edge.
        if (const PaperLine* total = lineStarting(*lines, QStringLiteral("TOTAL")); total && total->text == QLatin1String("TOTAL")) {
            // Reached only when the word stands alone, as on the tickets; on a receipt the amount
            // shares its line. The amount must then be the very next line, and its reach must
            // equal the paper width, which is how a right-aligned line reads back.
            const QStringList t = paperTexts(*lines);
            const PaperLine& amount = lines->at(t.indexOf(total->text) + 1);
            QCOMPARE(amount.widthChars, chars);
            QVERIFY(amount.bold && amount.maxSize == 2);
        }
    }

    // The store's address as the owner typed it, on two lines (a blank line after them): each line
    // on its own, centred, on the paper and on the PDF, which keeps its standard faces.
    void anAddressTypedOnTwoLinesPrintsOnTwo_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::newRow("58 mm") << ReceiptPaperSize::mm58;
        QTest::newRow("80 mm") << ReceiptPaperSize::mm80;
    }
    void anAddressTypedOnTwoLinesPrintsOnTwo()
    {
        QFETCH(ReceiptPaperSize, paper);
        ReceiptPrintRequest r = sampleReceipt(english());
        // Mixes both kinds of line ending and adds blank lines at the end, so each has to be
        // understood.
        r.storeAddress = QStringLiteral("Jl. Merdeka No. 1\r\nBandung 40111\n\n");
        const auto lines = paperOf(buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2), paper);
        const QStringList t = paperTexts(lines);
        // The blanks demanded at the start of the line show that it is centred; trimming it first
        // would hide a line at the left edge.
        const qsizetype street = t.indexOf(QRegularExpression(QStringLiteral("^ +Jl\\. Merdeka No\\. 1$")));
        QVERIFY2(street > 0, qPrintable(t.join(QLatin1Char('\n'))));
        QCOMPARE(t.at(street + 1).trimmed(), QStringLiteral("Bandung 40111"));
        // The NPWP row comes straight after the second line, so the blank lines at the end of the
        // address print nothing.
        QVERIFY(t.at(street + 2).trimmed().startsWith(QStringLiteral("NPWP")));

        const QByteArray pdf = receiptPdf(r, paper, {}, QStringLiteral("Receipt"));
        // pdffonts answers "yes" in its columns for a font that is embedded. None may be: plain
        // Latin text, line breaks included, needs no more than the PDF standard faces.
        QVERIFY(!popplerOutput(QStringLiteral("pdffonts"), pdf).contains(QStringLiteral(" yes ")));
        QStringList pdfLines = popplerOutput(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-layout")}).split(QLatin1Char('\n'));
        for (QString& line : pdfLines)
            line = line.trimmed();
        const qsizetype pdfStreet = pdfLines.indexOf(QStringLiteral("Jl. Merdeka No. 1"));
        QVERIFY2(pdfStreet > 0, qPrintable(pdfLines.join(QLatin1Char('\n'))));
        QCOMPARE(pdfLines.at(pdfStreet + 1), QStringLiteral("Bandung 40111"));
    }

    // Staff and the server write these texts: none of their bytes may reach the printer as a
    // command. Without a drawer pin the receipt holds no pulse, one reset and one cut.
    void hostileTextsCannotCommandThePrinter_data()
    {
        // One row per text that can be set from outside, so a failure names the field whose text
        // reached the printer raw.
        QTest::addColumn<QString>("field");
        for (const char* field : {"store", "company", "address", "npwp", "cashier", "product", "note", "table", "payment"})
            QTest::newRow(field) << QString::fromLatin1(field);
    }
    void hostileTextsCannotCommandThePrinter()
    {
        QFETCH(QString, field);
        ReceiptPrintRequest r = sampleReceipt();
        OrderFields f = r.order.fields();
        const QString text = hostile("Kopi");
        // Only the field under test gets the text; the others keep the sample's values.
        if (field == QLatin1String("store")) r.storeName = text;
        else if (field == QLatin1String("company")) r.companyName = text;
        else if (field == QLatin1String("address")) r.storeAddress = text;
        else if (field == QLatin1String("npwp")) r.npwp = text;
        else if (field == QLatin1String("cashier")) r.cashierName = text;
        else if (field == QLatin1String("product"))
            f.items[0] = OrderItemModel({.id = 1, .product = sampleProduct(1, text, 1), .quantity = 2, .price = 12000, .note = std::nullopt});
        else if (field == QLatin1String("note"))
            f.items[0] = OrderItemModel({.id = 1, .product = sampleProduct(1, QStringLiteral("Kopi"), 1), .quantity = 2, .price = 12000, .note = text});
        else if (field == QLatin1String("table")) f.table = TableModel(3, 7, text);
        else if (field == QLatin1String("payment"))
            f.payments = {order::OrderPayment(1, 58165, {.paymentMethod = PaymentMethod(1, 1, text, QStringLiteral("cash"), true)})};
        r.order = OrderModel(f);
        for (ReceiptPaperSize paper : {ReceiptPaperSize::mm58, ReceiptPaperSize::mm80}) {
            // No drawer pin is given, so any ESC p among the bytes can only come from the text.
            // The single cut and the single reset are the receipt's own.
            const QByteArray bytes = buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, std::nullopt);
            QCOMPARE(bytes.count(QByteArray("\x1B\x70")), 0);
            QCOMPARE(bytes.count(QByteArray("\x1D\x56")), 1);
            QCOMPARE(bytes.count(QByteArray("\x1B\x40")), 1);
            QVERIFY(bytes.startsWith(QByteArray("\x1B\x40")));
            // Beyond the three commands that are counted, a control byte left in the text would be
            // read as some other command and could fail the read.
            const auto lines = readPaper(bytes, paper == ReceiptPaperSize::mm58 ? 384 : 576);
            QVERIFY2(lines, "the receipt holds a command the reader does not know");
            QVERIFY(bytes.contains("Kopi?p??"));  // the text itself still prints
        }
        // Controls print as "?", the line break as blanks.
        QCOMPARE(EscPosBuilder::encode(text), QByteArray("Kopi?p??\xFA?V??@  End?"));
    }

    // The ticket has its own set of texts: product, unit, table, floor and transaction id, all set
    // at once here. It has to be a dine-in ticket, otherwise the table and floor would not print
    // and would go untested.
    void hostileTicketTextsCannotCommandThePrinter()
    {
        KioskTicketRequest t = sampleTicket();
        const ProductUnit unit(ProductUnit::Data{.id = 9, .productId = 5, .unitName = hostile("Box"), .conversionFactor = 6});
        t.items = {CartItem(sampleProduct(5, hostile("Donat"), 8000), 2, std::nullopt, std::nullopt, unit)};
        t.isDineIn = true;
        t.tableName = hostile("A3");
        t.floorName = hostile("Lantai");
        t.transactionId = hostile("trx");
        const QByteArray bytes = buildEscPosKioskTicket(t, ReceiptPaperSize::mm58);
        QCOMPARE(bytes.count(QByteArray("\x1B\x70")), 0);
        QCOMPARE(bytes.count(QByteArray("\x1D\x56")), 1);
        QCOMPARE(bytes.count(QByteArray("\x1B\x40")), 1);
        QVERIFY(readPaper(bytes, 384));
    }

    // Amounts of a million rupiah and more stay on one line on 58 mm paper: the amount column is
    // as wide as the longest amount, and the names wrap instead. Quantities never print in
    // exponent form.
    void largeAmountsAndQuantitiesKeepTheirLine_data()
    {
        // Both widths run the same sale, because the amount column takes its room from the names,
        // and there is least of it on 58 mm.
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::newRow("58 mm") << ReceiptPaperSize::mm58;
        QTest::newRow("80 mm") << ReceiptPaperSize::mm80;
    }
    void largeAmountsAndQuantitiesKeepTheirLine()
    {
        QFETCH(ReceiptPaperSize, paper);
        ReceiptPrintRequest r = sampleReceipt();
        OrderFields f = r.order.fields();
        // 3 x 4,166,666.5 = 12,499,999.5, which prints as 12.500.000, so an amount can gain its
        // full length through rounding alone. 100,000 x 10.25 = 1,025,000 puts a long quantity
        // beside a long amount.
        f.items = {
            OrderItemModel({.id = 1, .product = sampleProduct(1, QStringLiteral("Beras Premium Karung Besar"), 1), .quantity = 3,
                            .price = 4166666.5, .note = std::nullopt}),
            OrderItemModel({.id = 2, .product = sampleProduct(2, QStringLiteral("Paku"), 1), .quantity = 100000, .price = 10.25,
                            .note = std::nullopt}),
        };
        f.subtotal = 13524999.5;
        f.membershipDiscount = 1234567;
        f.taxPpn = 1351910.25;
        f.serviceFee = 0;
        // 13,524,999.5 - 1,234,567 + 1,351,910.25 = 13,642,342.75, charged as 13,642,343. The
        // change from 20,000,000 is then 6,357,657.
        f.totalAmount = 13642343;
        f.payments = {order::OrderPayment(1, 13642343, {.paymentMethod = PaymentMethod(1, 1, QStringLiteral("Tunai"), QStringLiteral("cash"), true)})};
        r.order = OrderModel(f);
        r.cashReceived = 20000000;
        const int chars = paper == ReceiptPaperSize::mm58 ? 32 : 48;
        const auto lines = paperOf(buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2), paper);
        // paperOf gives no lines for a receipt it cannot read, and the width loop would pass on
        // none.
        QVERIFY(!lines.isEmpty());
        for (const PaperLine& l : lines)
            QVERIFY2(l.widthChars <= chars, qPrintable(l.text));
        // Looks through all lines for one that has both the label and the amount, so an amount
        // that wrapped onto the next line is not accepted. The cash row needs this too:
        // lineStarting would stop at the payment row, which also starts with "Tunai".
        auto endsALine = [&](const QString& start, const QString& amount) {
            for (const PaperLine& l : lines)
                if (l.text.startsWith(start) && l.text.endsWith(QLatin1Char(' ') + amount))
                    return true;
            return false;
        };
        QVERIFY(endsALine(QStringLiteral("Beras"), QStringLiteral("Rp 12.500.000")));
        QVERIFY(endsALine(QStringLiteral("Paku"), QStringLiteral("Rp 1.025.000")));
        QVERIFY(lineStarting(lines, QStringLiteral("Paku"))->text.contains(QStringLiteral(" 100000.0 ")));
        QVERIFY(endsALine(QStringLiteral("Subtotal"), QStringLiteral("Rp 13.525.000")));
        QVERIFY(endsALine(QStringLiteral("Diskon Member"), QStringLiteral("Rp -1.234.567")));
        QVERIFY(endsALine(QStringLiteral("PPN"), QStringLiteral("Rp 1.351.910")));
        QVERIFY(endsALine(QStringLiteral("TOTAL"), QStringLiteral("Rp 13.642.343")));
        QVERIFY(endsALine(QStringLiteral("Tunai"), QStringLiteral("Rp 20.000.000")));
        QVERIFY(endsALine(QStringLiteral("Kembali"), QStringLiteral("Rp 6.357.657")));
        // The long name goes on in its own column on the next line.
        const QStringList t = paperTexts(lines);
        // Which word comes next depends on how wide the name column is on this paper, so any of
        // the three that follow "Beras" will do.
        const int beras = int(t.indexOf(lineStarting(lines, QStringLiteral("Beras"))->text));
        QVERIFY(t.at(beras + 1).startsWith(QStringLiteral("Karung")) || t.at(beras + 1).startsWith(QStringLiteral("Besar"))
                || t.at(beras + 1).startsWith(QStringLiteral("Premium")));

        // The kiosk ticket's quantities and total as well.
        KioskTicketRequest ticket = sampleTicket();
        // The ticket puts the quantity before the name, so a long one narrows the room for the
        // name instead of pushing an amount away.
        ticket.items = {CartItem(sampleProduct(5, QStringLiteral("Paku"), 10), 100000)};
        ticket.total = 1000000000;
        const auto ticketLines = paperOf(buildEscPosKioskTicket(ticket, paper), paper);
        for (const PaperLine& l : ticketLines)
            QVERIFY2(l.widthChars <= chars, qPrintable(l.text));
        QVERIFY(lineStarting(ticketLines, QStringLiteral("100000.0x")));
        // On 80 mm TOTAL and the amount are 5 + 16 = 21 characters, 42 of the 48 cells at double
        // width, so they share a line.
        if (paper == ReceiptPaperSize::mm80)  // 16 double-width characters and TOTAL fill 58 mm twice over
            QVERIFY(lineStarting(ticketLines, QStringLiteral("TOTAL"))->text.endsWith(QStringLiteral("Rp 1.000.000.000")));
    }

    // Awkward figures (a kilo fraction, a price with a half rupiah) and names that fill their
    // column: every figure keeps a blank on each side, so no two run together on the paper.
    void figuresKeepABlankOnEachSide_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::newRow("58 mm") << ReceiptPaperSize::mm58;
        QTest::newRow("80 mm") << ReceiptPaperSize::mm80;
    }
    void figuresKeepABlankOnEachSide()
    {
        QFETCH(ReceiptPaperSize, paper);
        ReceiptPrintRequest r = sampleReceipt();
        OrderFields f = r.order.fields();
        // The first two names have no blank to break at and are 39 and 32 characters long, enough
        // to fill the name column to its edge on 58 mm. The amounts are 862.5, 15,240,735.79 and
        // 1,667.19 before rounding.
        f.items = {
            OrderItemModel({.id = 1, .product = sampleProduct(1, QStringLiteral("Supercalifragilisticexpialidocious12345"), 1),
                            .quantity = 1.15, .price = 750, .note = std::nullopt}),
            OrderItemModel({.id = 2, .product = sampleProduct(2, QStringLiteral("KrimKejuPremiumImporEropaUtaraXL"), 1), .quantity = 12.345,
                            .price = 1234567.5, .note = std::nullopt}),
            OrderItemModel({.id = 3, .product = sampleProduct(3, QStringLiteral("Beras Pandan Wangi"), 1), .quantity = 0.125,
                            .price = 13337.5, .note = std::nullopt}),
        };
        f.subtotal = 15243266.4;
        f.totalAmount = 15243266.4;
        f.membershipDiscount = f.taxPpn = f.serviceFee = 0;
        f.payments = {order::OrderPayment(
            1, 15243266.4, {.paymentMethod = PaymentMethod(1, 1, QStringLiteral("PembayaranNonTunaiLainnyaMelaluiBank"),
                                                           QStringLiteral("transfer"), true)})};
        r.order = OrderModel(f);
        // Without cash received there are no cash and change rows, which leaves the long payment
        // name as the last row with an amount.
        r.cashReceived.reset();
        const int chars = paper == ReceiptPaperSize::mm58 ? 32 : 48;
        const auto lines = paperOf(buildEscPosReceipt(r, paper, {}, PrinterConnectionType::usb, 2), paper);
        QVERIFY(!lines.isEmpty());
        // The amounts still to be found. Each is struck off when a line ends in it, so what is
        // left at the end names the missing ones in the failure message.
        QStringList figures{QStringLiteral("Rp 863"), QStringLiteral("Rp 15.240.736"), QStringLiteral("Rp 1.667"),
                            QStringLiteral("Rp 15.243.266")};
        for (const PaperLine& l : lines) {
            QVERIFY2(l.widthChars <= chars, qPrintable(l.text));
            // Visits each amount on the line, not just the first. An amount at the very start of a
            // line has nothing before it to run into, so the search ends there.
            for (qsizetype at = l.text.indexOf(QStringLiteral("Rp ")); at > 0; at = l.text.indexOf(QStringLiteral("Rp "), at + 1))
                QVERIFY2(l.text.at(at - 1) == QLatin1Char(' '), qPrintable(l.text));
            // A quantity stands between the name and the amount, so it needs a blank on both
            // sides, where an amount at the line's end needs one only before it.
            for (const char* qty : {"1.15", "12.345", "0.125"}) {
                const qsizetype at = l.text.indexOf(QLatin1String(qty));
                if (at >= 0)
                    QVERIFY2(at > 0 && l.text.at(at - 1) == QLatin1Char(' ')
                                 && l.text.at(at + qsizetype(qstrlen(qty))) == QLatin1Char(' '),
                             qPrintable(l.text));
            }
            // Goes backwards because removing an entry shifts those after it, which have already
            // been looked at.
            for (qsizetype i = figures.size() - 1; i >= 0; --i)
                if (l.text.endsWith(QLatin1Char(' ') + figures[i]))
                    figures.removeAt(i);
        }
        QVERIFY2(figures.isEmpty(), qPrintable(figures.join(QStringLiteral(", "))));
    }

    // A logo with transparency prints its drawing, not a black block.
    void transparentLogoPrintsOnWhite_data()
    {
        // The three formats store the transparency differently. The number is cast because the
        // column is declared as int.
        QTest::addColumn<int>("format");
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
        QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
    }
    void transparentLogoPrintsOnWhite()
    {
        QFETCH(int, format);
        QImage logo(200, 100, QImage::Format(format));
        // Transparent dots carry the colour black underneath. If the transparency were simply
        // dropped, the whole picture would print black.
        logo.fill(Qt::transparent);
        for (int y = 25; y < 75; ++y)
            for (int x = 75; x < 125; ++x)
                logo.setPixelColor(x, y, Qt::black);  // an opaque square: an eighth of the picture
        // The square is 50 x 50 of 200 x 100 dots, or 0.125. The bounds leave room for scaling and
        // for stripes that are not full, yet shut out an empty picture, a black block and the -1
        // of a missing one.
        const double share = blackShare(buildEscPosReceipt(sampleReceipt(), ReceiptPaperSize::mm80, logo, PrinterConnectionType::usb, 2));
        QVERIFY2(share > 0.05 && share < 0.2, qPrintable(QString::number(share)));
        // The builder gets the same logo directly, so the white background does not depend on the
        // receipt preparing the picture first.
        EscPosBuilder b(ReceiptPaperSize::mm58);
        b.image(logo);
        const double direct = blackShare(b.bytes());
        QVERIFY2(direct > 0.05 && direct < 0.2, qPrintable(QString::number(direct)));
    }

    // These texts are shared by the documents, so the edges are checked here on plain numbers.
    // Halves round away from zero: 999.5 gives 1.000 and -2.5 gives -3.
    void priceAndQuantityTexts()
    {
        QCOMPARE(receipt_text::formatPrice(1234567), QStringLiteral("Rp 1.234.567"));
        QCOMPARE(receipt_text::formatPrice(-5000), QStringLiteral("Rp -5.000"));
        QCOMPARE(receipt_text::formatPrice(999.5), QStringLiteral("Rp 1.000"));
        QCOMPARE(receipt_text::formatPrice(0), QStringLiteral("Rp 0"));
        // An amount that rounds to zero loses its minus sign.
        QCOMPARE(receipt_text::formatPrice(-0.4), QStringLiteral("Rp 0"));
        QCOMPARE(receipt_text::formatPrice(-2.5), QStringLiteral("Rp -3"));
        // A product of decimals carries a binary tail (750 x 1.15 = 862.4999...): a true half still
        // rounds up, as the screens show it.
        QCOMPARE(receipt_text::formatPrice(750 * 1.15), QStringLiteral("Rp 863"));
        // 2.3 x 25 is just under 57.5 in binary, so the correction for the binary tail has to work
        // for negative amounts as well.
        QCOMPARE(receipt_text::formatPrice(-(2.3 * 25)), QStringLiteral("Rp -58"));
        // Beyond what money can be here: never a wrapped sign.
        QCOMPARE(receipt_text::formatPrice(1e19), QStringLiteral("Rp ###"));
        QCOMPARE(receipt_text::formatPrice(-9.3e18), QStringLiteral("Rp ###"));
        // A whole quantity keeps one decimal, while a fraction prints just the digits it has.
        QCOMPARE(receipt_text::formatQuantity(1), QStringLiteral("1.0"));
        QCOMPARE(receipt_text::formatQuantity(2.5), QStringLiteral("2.5"));
        QCOMPARE(receipt_text::formatQuantity(100000), QStringLiteral("100000.0"));
        QCOMPARE(receipt_text::formatQuantity(1234567.25), QStringLiteral("1234567.25"));
        QCOMPARE(receipt_text::formatQuantity(0.0001), QStringLiteral("0.0001"));
        // The value is too large for a 64-bit integer, so the digits cannot come from a conversion
        // to one.
        QCOMPARE(receipt_text::formatQuantity(1e21), QStringLiteral("1000000000000000000000.0"));
        // Weighed lines added up: the paper shows what the screens show.
        QCOMPARE(receipt_text::formatQuantity(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(receipt_text::formatQuantity(1.1 + 2.2), QStringLiteral("3.3"));
        // The ticket number is the first eight characters of the id in capitals, after a "#".
        QCOMPARE(receipt_text::kioskNumber(QStringLiteral("trx-abc123-xyz")), QStringLiteral("#TRX-ABC1"));
    }

    // Amounts no till holds (a corrupt total, a server's overflow) print as no number at all; at
    // 9.2e18 and beyond the rounding used to negate INT64_MIN.
    void pricesBeyondMoney_data()
    {
        // The limit lies at fifteen digits. Up to there a double holds each whole rupiah exactly,
        // so the largest amounts print digit for digit.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("largest") << 999999999999999.0 << "Rp 999.999.999.999.999";
        QTest::newRow("largest negative") << -999999999999999.0 << "Rp -999.999.999.999.999";
        QTest::newRow("one past") << 1e15 << "Rp ###";
        QTest::newRow("int64 edge") << 9.2233720368547758e18 << "Rp ###";
        QTest::newRow("negative int64 edge") << -9.2233720368547758e18 << "Rp ###";
        QTest::newRow("huge") << 1e300 << "Rp ###";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "Rp ###";
        // NaN is neither below nor above any limit, so a check that only rejects amounts that are
        // too large would let it through.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "Rp ###";
    }
    void pricesBeyondMoney()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(receipt_text::formatPrice(amount), text);
    }
};

// The included moc file holds the meta-object through which Qt Test finds the private slots. It
// has to follow the class, since the class is declared in this source and not in a header.
QTEST_MAIN(TestReceiptEscPos)
#include "tst_receipt_escpos.moc"
