#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "features/branch/presentation/decimal_text.h"
#include "features/purchasing/data/purchase_repository.h"
#include "features/purchasing/models/purchase_receipt.h"
#include "features/purchasing/presentation/purchase_receipt_screen.h"
#include "features/purchasing/purchasing_fixture.h"
#include "l10n/app_localizations.h"

namespace {

// Builds an untracked line at a fixed cost of 1000, which itemObjects expects again in the JSON.
// Product 0 stands for a line with no product chosen.
ReceiptLine line(qint64 product, double quantity)
{
    ReceiptLine l;
    l.productId = product;
    l.quantity = quantity;
    l.costPrice = 1000;
    return l;
}

// Quantity and serials are given separately and not matched here, so that a row can make them
// disagree.
ReceiptLine serialLine(qint64 product, double quantity, QStringList serials)
{
    ReceiptLine l = line(product, quantity);
    l.serialTracked = true;
    l.serialNumbers = std::move(serials);
    return l;
}

// Takes an optional so that a batch never entered (nullopt) and one left empty can be tested as
// two inputs. The quantity is 3 throughout, which keeps the quantity checks out of the way.
ReceiptLine batchLine(qint64 product, std::optional<QString> batch)
{
    ReceiptLine l = line(product, 3);
    l.batchTracked = true;
    l.batchNumber = std::move(batch);
    return l;
}

// The default supplier and branch carry a draft past the first two checks; a row passes nullopt to
// fail one of them. Branch 1 is also what the product's own branch is compared with in the rows
// about another branch.
ReceiptDraft draft(QList<ReceiptLine> lines, std::optional<qint64> supplier = 4, std::optional<qint64> branch = 1)
{
    ReceiptDraft d;
    d.supplierId = supplier;
    d.branchId = branch;
    d.lines = std::move(lines);
    return d;
}

} // namespace

// Lets a ReceiptDraft be the type of a test data column. The macro must stand outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(ReceiptDraft)

class TestReceiptCheck : public QObject {
    Q_OBJECT
    PurchasingFixture f;

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so no
    // recorded request or scripted answer passes from one row to the next.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // The first failing check wins; the English texts are the system's own.
    void checkOrder_data()
    {
        QTest::addColumn<ReceiptDraft>("receipt");
        QTest::addColumn<QString>("message");
        // Supplier, branch and lines are all missing, so this row fixes which of the three is
        // reported.
        QTest::newRow("empty screen: supplier first") << draft({}, std::nullopt, std::nullopt) << "Please select a supplier";
        QTest::newRow("no receiving branch") << draft({}, 4, std::nullopt) << "Please select the receiving branch";
        QTest::newRow("no lines") << draft({}) << "Add at least one item";
        QTest::newRow("line without product") << draft({line(0, 2)}) << "Please fix item details";
        // The letters are read as 0, and a line with quantity 0 fails the detail check.
        QTest::newRow("quantity of letters reads 0") << draft({line(7, parseQuantityText("abc"))})
                                                      << "Please fix item details";
        QTest::newRow("negative quantity") << draft({line(7, -1)}) << "Please fix item details";
        // The first line lacks its serials and the second has no product. The second line's
        // message wins, so the details of all lines are checked before the serials of any.
        QTest::newRow("fix details before serials")
            << draft({serialLine(7, 2, {}), line(0, 1)}) << "Please fix item details";
        {
            ReceiptLine other = line(7, 1);
            other.productBranchId = 2;
            other.productBranchName = QStringLiteral("Cabang Bogor");
            QTest::newRow("product of another branch")
                << draft({other}) << "Product belongs to Cabang Bogor, cannot use in this operation.";
        }
        // The whole part of 0.5 is 0, which equals the number of serials here. A count check alone
        // would let this line pass, so the whole-unit check has to come before it.
        QTest::newRow("serial half unit") << draft({serialLine(7, 0.5, {})})
                                          << "Serial-tracked items are received in whole units";
        // Same trap with serials present: 2.5 cuts down to 2, and two serials are given.
        QTest::newRow("serial 2.5") << draft({serialLine(7, 2.5, {"A", "B"})})
                                    << "Serial-tracked items are received in whole units";
        QTest::newRow("serial count") << draft({serialLine(7, 4, {"A", "B", "C"})})
                                      << "Number of serials (3) must match quantity (4)";
        // Three serials for a quantity of 3 get past the count check, so the empty one is what is
        // found.
        QTest::newRow("empty serial") << draft({serialLine(7, 3, {"A", "", "C"})}) << "All serial numbers must be filled";
        // One space counts as filled. The empty expected text means the receipt passes.
        QTest::newRow("blank serial is filled") << draft({serialLine(7, 1, {" "})}) << QString();
        QTest::newRow("duplicate in a line") << draft({serialLine(7, 2, {"SN1", "SN1"})})
                                             << "Serial number SN1 is entered more than once";
        // Blanks at the end are ignored when serials are compared, but the message repeats the
        // serial as typed. That is why two spaces stand before "is". The two lines hold different
        // products, so serials must be unique over the whole receipt.
        QTest::newRow("duplicate across lines, trailing blank")
            << draft({serialLine(7, 1, {"SN1"}), serialLine(8, 1, {"SN1 "})})
            << "Serial number SN1  is entered more than once";
        // This line lacks both its serial and its batch number, and the serial message comes
        // first.
        QTest::newRow("serial checks before the batch of the same line")
            << draft({[] {
                   ReceiptLine l = serialLine(7, 1, {});
                   l.batchTracked = true;
                   return l;
               }()})
            << "Number of serials (0) must match quantity (1)";
        QTest::newRow("batch none") << draft({batchLine(7, std::nullopt)})
                                    << "Batch number is required for batch-tracked items";
        QTest::newRow("batch empty") << draft({batchLine(7, QString())})
                                     << "Batch number is required for batch-tracked items";
        // The batch fault of line one is reported before the serial fault of line two. Tracking is
        // therefore checked line by line, not all serials first and then all batches.
        QTest::newRow("lines in order") << draft({batchLine(7, QString()), serialLine(8, 2, {"A"})})
                                        << "Batch number is required for batch-tracked items";
        QTest::newRow("cost 0 and fractional untracked pass") << draft({[] {
            ReceiptLine l = line(7, 1.5);
            l.costPrice = 0;
            return l;
        }()}) << QString();
    }
    void checkOrder()
    {
        QFETCH(ReceiptDraft, receipt);
        QFETCH(QString, message);
        QCOMPARE(checkReceipt(receipt, AppLocalizations::lookup("en")), message);
    }

    void indonesianTexts()
    {
        const auto& id = AppLocalizations::lookup("id");
        QCOMPARE(checkReceipt(draft({}, std::nullopt), id), QStringLiteral("Silakan pilih pemasok"));
        QCOMPARE(checkReceipt(draft({serialLine(7, 4, {"A", "B", "C"})}), id),
                 QStringLiteral("Jumlah seri (3) harus sesuai dengan kuantitas (4)"));
        // No branch name is set, so the text falls back to "Other Branch", which stays English in
        // the Indonesian message too.
        ReceiptLine other = line(7, 1);
        other.productBranchId = 3;
        QCOMPARE(checkReceipt(draft({other}), id),
                 QStringLiteral("Produk milik cabang Other Branch, tidak dapat digunakan dalam operasi ini."));
    }

    void itemObjects()
    {
        ReceiptLine plain = line(7, 5);
        // The whole object is compared, so an extra key such as an empty batch number would fail
        // this.
        QCOMPARE(plain.toJson(), (QJsonObject{{"product_id", 7}, {"quantity", 5.0}, {"cost_price", 1000.0}}));
        // Serials kept in memory are not sent once the product is untracked.
        plain.serialNumbers = {"X"};
        QVERIFY(!plain.toJson().contains("serial_numbers"));
        const ReceiptLine serial = serialLine(8, 2, {"A ", "B"});
        // Serials are sent as typed, with the blank after "A" kept, although the duplicate check
        // ignores such blanks.
        QCOMPARE(serial.toJson().value("serial_numbers"), QJsonValue(QJsonArray{"A ", "B"}));
        ReceiptLine batch = batchLine(9, QStringLiteral("B-1"));
        QCOMPARE(batch.toJson().value("batch_number").toString(), QStringLiteral("B-1"));
        // Without an expiry date the key is left out, not sent as null.
        QVERIFY(!batch.toJson().contains("expiry_date"));
        batch.expiryDate = QDate(2026, 6, 5);
        QCOMPARE(batch.toJson().value("expiry_date").toString(), QStringLiteral("2026-06-05T00:00:00.000"));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "5" << 5.0 << qint64(5) << "5.0";
        // The whole quantity is cut, not rounded: 2.7 gives 2.
        QTest::newRow("fraction") << "2.7" << 2.7 << qint64(2) << "2.7";
        QTest::newRow("half") << "0.5" << 0.5 << qint64(0) << "0.5";
        QTest::newRow("decimal comma") << "2,5" << 2.5 << qint64(2) << "2.5";
        QTest::newRow("empty") << "" << 0.0 << qint64(0) << "0.0";
        // Qt's own number parsing accepts "inf" and "nan", so parseQuantityText has to turn them
        // into 0 itself.
        QTest::newRow("infinity") << "inf" << 0.0 << qint64(0) << "0.0";
        QTest::newRow("not a number") << "nan" << 0.0 << qint64(0) << "0.0";
        QTest::newRow("exponent is not a quantity") << "1e300" << 0.0 << qint64(0) << "0.0";
        // A dot before exactly three digits groups thousands, while the dot in "2.7" is a decimal
        // point. So "1.500" is fifteen hundred, not one and a half.
        QTest::newRow("dot groups thousands") << "1.500" << 1500.0 << qint64(1500) << "1500.0";
        QTest::newRow("grouped with a decimal comma") << "1.250,5" << 1250.5 << qint64(1250) << "1250.5";
    }
    void numbers()
    {
        QFETCH(QString, typed);
        QFETCH(double, quantity);
        QFETCH(qint64, whole);
        QFETCH(QString, shown);
        const double read = parseQuantityText(typed);
        QCOMPARE(read, quantity);
        ReceiptLine l;
        l.quantity = read;
        QCOMPARE(l.wholeQuantity(), whole);
        if (read < 1e20)
            QCOMPARE(decimalTextWithPoint(read), shown);
    }

    // Weighed goods at odd costs: a total that is exactly half a rupiah rounds up, whatever tail
    // the binary product carries.
    void totalsOfFractionalLines_data()
    {
        QTest::addColumn<QStringList>("quantities");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("shown");
        // 2.3 x 25 is 57.5, but the product of the doubles lands just below that, and plain
        // rounding would show 57.
        QTest::newRow("2.3 kg at 25") << QStringList{"2.3"} << 25.0 << "Rp 58";
        QTest::newRow("4.1 kg at 15") << QStringList{"4.1"} << 15.0 << "Rp 62";
        QTest::newRow("0.58 at 25") << QStringList{"0.58"} << 25.0 << "Rp 15";
        // The sum is 3 x 0.1 x 5 = 1.5, shown as 2. Rounding each line first would turn three
        // halves into 3, so rounding must wait for the total.
        QTest::newRow("three 0.1 at 5") << QStringList{"0.1", "0.1", "0.1"} << 5.0 << "Rp 2";
        // The exact total is 1667.125, which rounds down; the dot in the expected text separates
        // thousands.
        QTest::newRow("0.125 at 13337") << QStringList{"0.125"} << 13337.0 << "Rp 1.667";
        QTest::newRow("2.5 at 13337") << QStringList{"2.5"} << 13337.0 << "Rp 33.343";
    }
    void totalsOfFractionalLines()
    {
        QFETCH(QStringList, quantities);
        QFETCH(double, cost);
        QFETCH(QString, shown);
        ReceiptDraft d = draft({});
        for (const QString& q : quantities) {
            ReceiptLine l = line(7, parseQuantityText(q));
            l.costPrice = cost;
            d.lines.append(l);
        }
        QCOMPARE(PurchaseReceiptScreen::totalText(d.totalAmount()), shown);
        // What is sent is the quantity as typed, with no tail.
        const QByteArray sent = QJsonDocument(d.itemsJson()).toJson(QJsonDocument::Compact);
        // QJsonObject writes its keys in sorted order, so quantity comes last in an untracked
        // line. The closing brace right after the number proves that no further digits follow.
        QVERIFY2(sent.contains("\"quantity\":" + quantities.first().toLatin1() + "}"), sent.constData());
    }

    void receivePostsTheWholeReceipt()
    {
        f.server->on("POST", "/api/purchase/receipts", StandInAnswer{201, QJsonObject{{"id", 1}}});
        auto repo = f.container->read(purchaseRepositoryProvider);
        const QJsonArray items{QJsonObject{{"product_id", 7}, {"quantity", 2.0}, {"cost_price", 15000.0}}};
        // The branch is the first argument and the supplier the last. Both are plain numbers, so
        // the different values 3 and 4 would show a swap in the body below.
        QVERIFY(await(repo->receiveReceipt(3, items, QString(), QString(), 4)).value());
        const RecordedRequest sent = f.server->requestsTo("POST", "/api/purchase/receipts").first();
        QCOMPARE(sent.header("Authorization"), QStringLiteral("Bearer tok"));
        // An empty reference and note are sent as empty strings, and their keys stay in the body.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"supplier_id", 4}, {"branch_id", 3}, {"reference_no", ""},
                                                 {"note", ""}, {"items", items}}));
    }

    void receiveFailures_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("error");
        // The text of a JSON error reaches the caller unchanged; a body that is not JSON, as in
        // the next row, gives the general message instead.
        QTest::newRow("server words") << StandInAnswer::error(422, "Pemasok tidak aktif") << "Pemasok tidak aktif";
        QTest::newRow("html page") << StandInAnswer::raw(502, "<html>bad gateway</html>", "text/html")
                                   << "Failed to receive receipt";
    }
    void receiveFailures()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, error);
        f.server->on("POST", "/api/purchase/receipts", answer);
        auto repo = f.container->read(purchaseRepositoryProvider);
        QCOMPARE(await(repo->receiveReceipt(1, {}, QString(), QString(), 4)).error(), error);
        // The same repository object is used after signing out, so the token must be looked up at
        // each call and not kept from its creation. Clearing the requests first makes the last
        // check cover this second call alone.
        f.signOut();
        f.server->clearRequests();
        QCOMPARE(await(repo->receiveReceipt(1, {}, QString(), QString(), 4)).error(), QStringLiteral("No token found"));
        QVERIFY(f.server->requests().isEmpty());
    }
};

QTEST_MAIN(TestReceiptCheck)
#include "tst_receipt_check.moc"
