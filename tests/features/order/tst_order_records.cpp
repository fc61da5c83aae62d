/*
 * Checks how order, transaction and payment records are read from JSON, and how a payment is
 * written back. One well-formed order text is the base: it is read whole, then broken one key at a
 * time, then used as a transaction with and without a sub_orders list. Parsing hands back a result
 * that is either a record or an error, so the tests check that result before reading through it.
 * The payment test needs no order and builds its records directly.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "features/order/data/transaction_model.h"
#include "features/order/models/order_model.h"
#include "features/order/models/order_payment.h"

namespace {

// Text that does not parse gives an empty object here, not an error. A typo in the sample would
// therefore make the tests that expect a failure pass for the wrong reason; orderReadsEveryField
// is what shows the sample itself is good.
QJsonObject orderJson(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Leaves out the order type and kitchen status on purpose of the defaults checked below, and pairs
// a null table_id with a filled table object. Keep both when editing.
const char* const kOrder = R"({
  "id": 41, "branch_id": 3, "transaction_id": "TX-9", "subtotal": 15000, "tax_ppn": 1650.5,
  "total_amount": 16650.5, "status": "paid", "table_id": null, "created_at": "2026-03-01T10:15:00Z",
  "promotion_id": 2, "rounding_adjustment": -50,
  "customer": {"id": 5, "name": "Ani", "balance": 0, "created_at": "2026-01-01T00:00:00Z"},
  "branch": {"id": 3, "name": "Pusat"},
  "table": {"id": 8, "branch_id": 3, "name": "Meja 8"},
  "items": [{"id": 1, "product_id": 7, "quantity": 2, "price": 7500, "note": null,
             "product": {"id": 7, "name": "Teh", "price": 7500}}],
  "payments": [{"payment_method_id": 1, "amount": 16650.5,
                "payment_method": {"id": 1, "store_id": 1, "name": "Tunai", "type": "cash", "is_enabled": true}}]
})";

} // namespace

class TestOrderRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void orderReadsEveryField()
    {
        const auto order = OrderModel::fromJson(orderJson(kOrder));
        // The ternary keeps error() from being read when the result holds a value.
        QVERIFY2(order, order ? "" : qPrintable(order.error()));
        QCOMPARE(order->totalAmount(), 16650.5);
        // Neither this nor the kitchen status has a key in the sample, so both values are
        // defaults.
        QCOMPARE(order->orderType(), QStringLiteral("take_away"));
        QCOMPARE(order->kitchenStatus(), QStringLiteral("pending"));
        // A null table_id stays empty even though the nested table has id 8; the id is not taken
        // from the object.
        QVERIFY(!order->tableId());
        QCOMPARE(order->table()->name(), QStringLiteral("Meja 8"));
        QCOMPARE(order->branch()->name(), QStringLiteral("Pusat"));
        QCOMPARE(order->items().at(0).product()->name(), QStringLiteral("Teh"));
        QCOMPARE(order->createdAt(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC));
        QVERIFY(!order->payments().at(0).isBalancePayment());
    }

    // A wrong kind anywhere fails the whole record, also in keys whose values are dropped.
    void strictKinds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("total as text") << "total_amount" << QJsonValue("16650");
        QTest::newRow("rounding as text") << "rounding_adjustment" << QJsonValue("-50");
        // Ids must be whole numbers: 2.5 is refused rather than cut to 2.
        QTest::newRow("promotion id fraction") << "promotion_id" << QJsonValue(2.5);
        QTest::newRow("customer without created_at") << "customer" << QJsonValue(QJsonObject{{"id", 5}, {"name", "Ani"}, {"balance", 0}});
        QTest::newRow("item not an object") << "items" << QJsonValue(QJsonArray{1});
        QTest::newRow("bad payment method") << "payments" << QJsonValue(QJsonArray{QJsonObject{{"payment_method", QJsonObject{{"id", 1}}}}});
        // A default QJsonValue is null, so insert() stores a null under the key. An undefined
        // value would remove the key instead.
        QTest::newRow("no created_at") << "created_at" << QJsonValue();
        QTest::newRow("no id") << "id" << QJsonValue();
    }
    // The unchanged sample is accepted by both parsers in the other tests, so a failure here comes
    // from the one key the row replaced.
    void strictKinds()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = orderJson(kOrder);
        json.insert(key, value);
        QVERIFY(!OrderModel::fromJson(json));
        // The same object as a transaction's only order fails the transaction.
        QVERIFY(!TransactionModel::fromJson(json));
    }

    void transactionSubOrders()
    {
        // This time has no trailing Z, so it must come back as local time, while the sample's
        // "10:15:00Z" is read as UTC.
        QJsonObject tx{{"transaction_id", "TX-9"}, {"created_at", "2026-03-01T10:15:00"}, {"total_amount", 15000}};
        auto none = TransactionModel::fromJson(tx);
        QVERIFY(none);
        QVERIFY(none->subOrders().isEmpty());
        QCOMPARE(none->status(), QStringLiteral("pending"));
        QCOMPARE(none->createdAt().timeSpec(), Qt::LocalTime);

        // Without sub_orders, an object with items is its own single order.
        const auto single = TransactionModel::fromJson(orderJson(kOrder));
        QVERIFY(single);
        QCOMPARE(single->subOrders().size(), 1);
        QCOMPARE(single->subOrders().at(0).id(), 41);
        QCOMPARE(single->customer()->name(), QStringLiteral("Ani"));

        // The same order twice, id 41 both times, gives two entries: duplicates are not merged.
        tx.insert("sub_orders", QJsonArray{orderJson(kOrder), orderJson(kOrder)});
        tx.insert("total_amount", 15000.5);
        const auto two = TransactionModel::fromJson(tx);
        QVERIFY(two);
        QCOMPARE(two->subOrders().size(), 2);
        QCOMPARE(two->totalAmount(), 15000.5);
        tx.insert("total_amount", "15000");
        QVERIFY(!TransactionModel::fromJson(tx));
    }

    void paymentDefaultsAndItsTwelveKeys()
    {
        // Null is accepted for both keys but ends differently: the method id becomes 0, the cash
        // figure stays empty.
        const auto p = order::OrderPayment::fromJson(
            QJsonObject{{"payment_method_id", QJsonValue()}, {"amount", 20000}, {"cash_received", QJsonValue()}});
        QVERIFY(p);
        QCOMPARE(p->paymentMethodId(), 0);
        QVERIFY(!p->cashReceived());
        QVERIFY(!p->isXenditPayment());
        const QJsonObject json = p->toJson();
        // QJsonObject returns its keys sorted, so the expected list must be in alphabetical order.
        // Unset fields are written too.
        QCOMPARE(json.keys(), (QStringList{"amount", "cash_received", "change", "id", "order_id", "paid_at",
                                           "payment_channel", "payment_method", "payment_method_id",
                                           "payment_reference", "transaction_id", "xendit_invoice_id"}));
        // isNull() is false for an absent key, so this proves that an explicit null was written.
        QVERIFY(json.value("cash_received").isNull());
        QCOMPARE(json.value("amount").toDouble(), 20000.0);

        const PaymentMethod deposit(4, 1, QStringLiteral("Saldo"), QStringLiteral("deposit"), true);
        const order::OrderPayment cash(1, 50000, {.cashReceived = 60000, .change = 10000});
        // Zero counts as a given value, not as "leave unchanged": the amount goes from 50000 to 0
        // while 60000 and 10000 are carried over.
        const order::OrderPayment zero = cash.copyWith({.amount = 0.0});
        QCOMPARE(*zero.cashReceived(), 60000.0);
        QCOMPARE(*zero.change(), 10000.0);
        QCOMPARE(zero.amount(), 0.0);
        // Method id 4 alone does not make a balance payment; the attached method of type "deposit"
        // below does.
        QVERIFY(!order::OrderPayment(4, 1000).isBalancePayment());
        const order::OrderPayment balance(4, 1000, {.paymentMethod = deposit, .xenditInvoiceId = QString()});
        QVERIFY(balance.isBalancePayment());
        QVERIFY(!balance.isXenditPayment());
        QCOMPARE(balance.toJson().value("payment_method").toObject(), deposit.toJson());
        QVERIFY(order::OrderPayment(2, 1, {.xenditInvoiceId = QStringLiteral("inv-1")}).isXenditPayment());
    }
};

QTEST_MAIN(TestOrderRecords)
#include "tst_order_records.moc"
