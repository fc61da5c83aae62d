// Money is paid once and stock never goes below zero at the demo back office: payrolls, advances,
// invoices, serials, transfers, production and receipts are refused where a real back office
// refuses them, and every stock movement reaches the books.
#include <QJsonArray>
#include <QJsonObject>
#include <QWebSocket>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <functional>

#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/demo_office.h"

namespace {

using Answer = DemoAnswer;

// Signs in three users and turns the routes the tests share into short calls. Each test, and each
// row of a data-driven test, builds its own Office, so the expected quantities count from the
// opening stock and no sale carries over to the next test.
class Office : public DemoOffice {
public:
    // The tokens stand for different places of work as well as people: the tests sell as kasir out
    // of branch 1 and as resto out of branch 2, while owner does the back office work and the
    // reading.
    Office()
    {
        owner = signIn("owner", "owner123");
        kasir = signIn("kasir", "kasir123");
        resto = signIn("resto", "resto123");
    }

    // The cash received equals the amount, so the change is zero and the sale is paid in full by
    // this one payment.
    QJsonObject cash(double total) const
    {
        return QJsonObject{{"payment_method_id", 1}, {"amount", total}, {"cash_received", total}, {"change", 0.0}};
    }

    // Returns the answer unchecked, because several tests expect a refusal. The total has to be
    // what the lines come to, tax included where the store charges it, and each sale in these
    // tests has its own clientId.
    Answer sell(const QString& token, const QJsonArray& lines, double total, const QString& clientId)
    {
        return ask("POST", "/orders", token, demoSale(lines, QJsonArray{cash(total)}, clientId));
    }

    // Lists the serials a branch can still sell. Rows with no quantity left are skipped, so a sold
    // or shipped serial drops out of the list whether or not its row remains. The order is that of
    // the answer, and the tests compare it too.
    QStringList serials(int branch, int product)
    {
        QStringList out;
        const QUrlQuery query(QStringLiteral("branch_id=%1&product_id=%2").arg(branch).arg(product));
        for (const QJsonValue& t : ask("GET", "/inventory/tracking", owner, std::nullopt, query).array())
            if (t.toObject().value("quantity").toDouble() > 0)
                out << t.toObject().value("serial_number").toString();
        return out;
    }

    // Gives -1 when the branch has no row for the product, which keeps a missing row apart from a
    // row that has run down to 0.
    double stock(int branch, int product)
    {
        for (const QJsonValue& r : ask("GET", "/inventory", owner, std::nullopt, QUrlQuery(QStringLiteral("branch_id=%1").arg(branch))).array())
            if (r.toObject().value("product_id").toInt() == product)
                return r.toObject().value("quantity").toDouble();
        return -1;
    }

    // What the stock lists of both branches are worth at their average costs.
    double stockValue()
    {
        double value = 0;
        // Goods shipped but not yet received are in neither branch's list, so they are missing
        // from this sum; stockMovementsReachTheBooks adds them back itself.
        for (const int branch : {1, 2})
            for (const QJsonValue& r : ask("GET", "/inventory", owner, std::nullopt, QUrlQuery(QStringLiteral("branch_id=%1").arg(branch))).array())
                value += r.toObject().value("quantity").toDouble() * r.toObject().value("average_cost").toDouble();
        return value;
    }

    // The books' stock: on the shelves and between branches.
    double booksStock()
    {
        double value = 0;
        for (const QJsonValue& a : ask("GET", "/accounting/accounts", owner).array())
            if (a.toObject().value("code").toString().startsWith(QLatin1String("13")))
                value += a.toObject().value("balance").toDouble();
        return value;
    }

    // Counts paid orders only, so a refused sale, or one left open, does not change the number.
    int sales()
    {
        return int(ask("GET", "/orders", owner, std::nullopt, QUrlQuery(QStringLiteral("status=paid"))).array().size());
    }

    // Only creates the transfer, from branch 1 to branch 2. Shipping and receiving are separate
    // requests on the returned id, and stock is expected to move in those steps. An answer without
    // an id gives 0.
    qint64 transfer(int product, double quantity)
    {
        const QJsonObject body{{"source_branch_id", 1}, {"destination_branch_id", 2}, {"note", ""},
                               {"items", QJsonArray{QJsonObject{{"product_id", product}, {"quantity", quantity}}}}};
        return ask("POST", "/transfers", owner, body).object().value("id").toInteger();
    }

    QString owner;
    QString kasir;
    QString resto;
};

// The quantity is 1 because a serial names a single item.
QJsonObject serialLine(int product, const QString& serial)
{
    QJsonObject line = demoLine(product, 1);
    line.insert("serial_number", serial);
    return line;
}

// The product is the caller's choice and need not exist, which lets one test send the same receipt
// for an unknown product and for a real one.
QJsonObject receipt(int product, double quantity)
{
    return QJsonObject{{"branch_id", 1}, {"supplier_id", 1}, {"reference_no", "SJ-77"}, {"note", ""},
                       {"items", QJsonArray{QJsonObject{{"product_id", product}, {"quantity", quantity}, {"cost_price", 175000.0}}}}};
}

} // namespace

// Qt Test runs initTestCase first and then the other private slots in the order they are declared.
// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once for each row.
class TestDemoStockAndMoney : public QObject {
    Q_OBJECT

private slots:
    // This machine's zone is not the shop's, so an answer in the machine's zone shows.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        // The C library takes up a changed TZ when tzset is called; without it, a zone loaded
        // earlier could stay in use.
        tzset();
    }

    // Pays one record twice and expects the second attempt to be refused with the cash account,
    // code 1100, left as the first payment made it.
    void payrollIsPaidOnce()
    {
        Office office;
        const QJsonObject period{{"month", "2026-11"}, {"start_date", "2026-11-01"}, {"end_date", "2026-11-30"}};
        // The records have to be generated before the summary for the month can list any to pay.
        QCOMPARE(office.ask("POST", "/hr/payroll/generate", office.owner, period).status, 200);
        const QJsonArray records = office.ask("GET", "/hr/payroll/summary", office.owner, std::nullopt,
                                              QUrlQuery(QStringLiteral("month=2026-11&page=1&limit=20"))).array();
        const QString pay = QStringLiteral("/hr/payroll/%1/pay").arg(records.at(1).toObject().value("id").toInt());
        QCOMPARE(office.ask("POST", pay, office.owner).status, 200);
        // Read after the first payment and before the second, so the later comparison shows the
        // effect of the second attempt alone.
        const double cash = [&] {
            for (const QJsonValue& a : office.ask("GET", "/accounting/accounts", office.owner).array())
                if (a.toObject().value("code") == QLatin1String("1100"))
                    return a.toObject().value("balance").toDouble();
            return 0.0;
        }();
        const Answer again = office.ask("POST", pay, office.owner);
        QCOMPARE(again.status, 400);
        QVERIFY(again.object().value("error").isString());
        for (const QJsonValue& a : office.ask("GET", "/accounting/accounts", office.owner).array())
            if (a.toObject().value("code") == QLatin1String("1100"))
                QCOMPARE(a.toObject().value("balance").toDouble(), cash);
    }

    // Half the base salary (3.500.000) bounds what an employee has out and asked for together;
    // kasir starts with 500.000 asked and 250.000 out.
    void advancesAreLimitedInTotal_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<QList<int>>("statuses");
        // Half of 3.500.000 is 1.750.000, so the first request uses up the whole limit and the
        // second finds nothing left.
        QTest::newRow("two halves") << "resto" << QList<double>{1750000, 1750000} << QList<int>{201, 400};
        // 1.000.000 and 750.000 together reach 1.750.000 exactly, which is still allowed; one
        // rupiah more is not.
        QTest::newRow("up to half in parts") << "resto" << QList<double>{1000000, 750000, 1} << QList<int>{201, 201, 400};
        // 500.000 asked and 250.000 out leave 1.750.000 - 750.000 = 1.000.000. The request one
        // rupiah above that is refused and must not count against the next one, which fits
        // exactly.
        QTest::newRow("with what is already out") << "kasir" << QList<double>{1000001, 1000000} << QList<int>{400, 201};
    }

    // Sends a row's requests in order and approves each accepted one before the next, so the limit
    // is tested against money already out and not just against open requests.
    void advancesAreLimitedInTotal()
    {
        QFETCH(QString, user);
        QFETCH(QList<double>, amounts);
        QFETCH(QList<int>, statuses);
        Office office;
        // The row holds a user name because tokens exist only once this run's Office has signed
        // in.
        const QString token = user == QLatin1String("kasir") ? office.kasir : office.resto;
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            const Answer asked = office.ask("POST", "/hr/advances", token, QJsonObject{{"amount", amounts[i]}, {"reason", "Sewa"}});
            QCOMPARE(asked.status, statuses[i]);
            // Approving keeps the total within the limit too.
            if (asked.status == 201)
                QCOMPARE(office.ask("PUT", QStringLiteral("/hr/advances/%1/handle").arg(asked.object().value("id").toInt()),
                                    office.owner, QJsonObject{{"action", "approve"}}).status, 200);
        }
    }

    // A sale paid is paid once: no invoice is made for it, and an invoice left open while it was
    // paid another way takes no payment.
    void invoicePaymentOntoAPaidOrderIsRefused()
    {
        // Covers both orders of events: first a paid sale for which an invoice is requested, then
        // an open sale whose invoice exists before the cash arrives.
        Office office;
        const QString paid = office.sell(office.kasir, QJsonArray{demoLine(1, 1)}, 25000, "inv-1").object().value("transaction_id").toString();
        const Answer invoice = office.ask("POST", "/store/payment/xendit/invoices", office.kasir,
                                          QJsonObject{{"external_id", paid}, {"amount", 25000}, {"payer_email", "a@b.test"}, {"description", "x"}});
        QCOMPARE(invoice.status, 400);
        QCOMPARE(invoice.object().value("error").toString(), QStringLiteral("Order already paid"));
        QCOMPARE(office.transaction(office.owner, paid).value("status").toString(), QStringLiteral("paid"));

        // An empty payment list leaves the order open, so an invoice can still be made for it.
        const Answer open = office.ask("POST", "/orders", office.kasir, demoSale(QJsonArray{demoLine(1, 1)}, QJsonArray{}, "inv-2"));
        const QString id = open.object().value("transaction_id").toString();
        const QString invoiceId = office.ask("POST", "/store/payment/xendit/invoices", office.kasir,
                                             QJsonObject{{"external_id", id}, {"amount", 25000}, {"payer_email", "a@b.test"}, {"description", "x"}})
                                      .object().value("id").toString();
        QVERIFY(!invoiceId.isEmpty());
        QCOMPARE(office.ask("POST", "/orders/" + id + "/pay", office.kasir,
                            QJsonObject{{"payment_method_id", 1}, {"amount", 25000}, {"cash_received", 25000}, {"change", 0}}).status, 200);
        // The cash payment has settled the order, so the invoice made earlier can no longer be
        // paid and is answered as not found. The count below proves that the order still carries
        // the cash payment alone.
        QCOMPARE(office.ask("POST", "/demo/invoices/" + invoiceId + "/pay").status, 404);
        QCOMPARE(office.transaction(office.owner, id).value("payments").toArray().size(), 1);
    }

    // A serial is one item: two lines of it in one sale, or a sale of it once sold, are refused,
    // through the order route and through the upload of offline sales.
    void aSerialIsSoldOnce()
    {
        Office office;
        // The stock of two serials would cover a quantity of 2, so the refusal has to come from
        // the repeated serial and not from a shortage.
        const Answer twice = office.sell(office.kasir, QJsonArray{serialLine(6, "PB-2026-0001"), serialLine(6, "PB-2026-0001")},
                                         370000, "sn-1");
        QCOMPARE(twice.status, 400);
        QVERIFY(twice.object().value("error").toString().contains("PB-2026-0001"));
        // A refused sale takes nothing: both serials are still for sale, including the one named
        // twice.
        QCOMPARE(office.serials(1, 6), (QStringList{"PB-2026-0001", "PB-2026-0002"}));

        QCOMPARE(office.sell(office.kasir, QJsonArray{serialLine(6, "PB-2026-0001")}, 185000, "sn-2").status, 201);
        QCOMPARE(office.sell(office.kasir, QJsonArray{serialLine(6, "PB-2026-0001")}, 185000, "sn-3").status, 400);

        // Counted after the accepted and the refused sale, so the upload below is the only thing
        // that could change it.
        const int before = office.sales();
        // An offline sale carries its own time and its payments, since it was closed at the till
        // before the server heard of it. It names the serial that sn-2 has already sold.
        const QJsonObject offline{{"client_order_id", "sn-4"}, {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                  {"order_type", "take_away"}, {"table_id", QJsonValue()},
                                  {"items", QJsonArray{serialLine(6, "PB-2026-0001")}}, {"payments", QJsonArray{office.cash(185000)}}};
        // The answer itself is not checked. What counts is that no paid order is added and that
        // the remaining serial stays.
        office.ask("POST", "/sync", office.kasir, QJsonObject{{"orders", QJsonArray{offline}}});
        QCOMPARE(office.sales(), before);
        QCOMPARE(office.serials(1, 6), QStringList{"PB-2026-0002"});
    }

    // A transfer ships what the branch holds, serials with it: they leave the sender and reach
    // the receiver, whose cashier can then sell them.
    void transfersMoveSerialsAndNeverShipMoreThanHeld()
    {
        Office office;
        // Asking for 10 while the branch holds 4 is accepted at this point; the quantity is
        // checked when the transfer is shipped, as the next request shows.
        const qint64 tooMany = office.transfer(6, 10);
        QVERIFY(tooMany > 0);
        const Answer refused = office.ask("PUT", QStringLiteral("/transfers/%1/ship").arg(tooMany), office.owner);
        QCOMPARE(refused.status, 422);
        QVERIFY(refused.object().value("error").toString().contains("Power Bank"));
        QCOMPARE(office.stock(1, 6), 4.0);

        // The transfer names a product and a quantity but no serial. The first one in the sender's
        // list, PB-2026-0001, is expected to travel.
        const qint64 one = office.transfer(6, 1);
        QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/ship").arg(one), office.owner).status, 200);
        QCOMPARE(office.serials(1, 6), QStringList{"PB-2026-0002"});
        // Between shipping and receiving the serial is on neither list, so neither branch can sell
        // it on the way.
        QCOMPARE(office.serials(2, 6), QStringList());
        QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/receive").arg(one), office.owner).status, 200);
        QCOMPARE(office.serials(2, 6), QStringList{"PB-2026-0001"});
        QCOMPARE(office.stock(2, 6), 1.0);
        // The same sale is tried from both sides: the sender's cashier is refused and the
        // receiver's succeeds, so the serial's branch decides and not just its existence.
        QCOMPARE(office.sell(office.kasir, QJsonArray{serialLine(6, "PB-2026-0001")}, 185000, "tr-1").status, 400);
        QCOMPARE(office.sell(office.resto, QJsonArray{serialLine(6, "PB-2026-0001")}, 185000, "tr-2").status, 201);
        // The row for the product stays with a quantity of 0; a row that had gone would give -1
        // here.
        QCOMPARE(office.stock(2, 6), 0.0);
    }

    // 2.000 cups need 50 kg of beans; the branch holds 12,5.
    void productionNeverConsumesMoreThanHeld()
    {
        Office office;
        // 50 kg for 2.000 cups is 25 g a cup, so the 12,5 kg held would do for 500 cups.
        const QJsonObject order{{"branch_id", 1}, {"product_id", 5}, {"quantity", 2000.0}, {"note", QJsonValue()}};
        // As with transfers, the order may be larger than the stock allows; the check comes when
        // it is completed.
        const qint64 id = office.ask("POST", "/production/orders", office.owner, order).object().value("id").toInteger();
        QVERIFY(id > 0);
        const Answer refused = office.ask("PUT", QStringLiteral("/production/orders/%1/complete").arg(id), office.owner);
        QCOMPARE(refused.status, 422);
        QVERIFY(refused.object().value("error").toString().contains("Biji Kopi Arabika"));
        // Both sides of the recipe are checked, so a refusal that had already taken beans or added
        // cups would show.
        QCOMPARE(office.stock(1, 7), 12.5);
        QCOMPARE(office.stock(1, 5), 35.0);
    }

    // Tries a receipt for product 999, which is refused, and then one for product 7, whose 2 kg
    // raise the 12,5 held to 14,5.
    void receiptForAProductTheCatalogueLacksIsRefused()
    {
        Office office;
        const Answer unknown = office.ask("POST", "/purchase/receipts", office.owner, receipt(999, 5));
        QCOMPARE(unknown.status, 422);
        QVERIFY(unknown.object().value("error").isString());
        // The recipe's materials are catalogue products: received into stock.
        QCOMPARE(office.ask("POST", "/purchase/receipts", office.owner, receipt(7, 2)).status, 201);
        QCOMPARE(office.stock(1, 7), 14.5);
    }

    // Whatever moves stock moves the books' stock by as much (at cost), and the books balance.
    void stockMovementsReachTheBooks_data()
    {
        QTest::addColumn<QString>("movement");
        QTest::newRow("manual change in") << "add";
        QTest::newRow("manual change out") << "remove";
        QTest::newRow("production") << "production";
        QTest::newRow("transfer shipped") << "ship";
        QTest::newRow("transfer received") << "receive";
    }

    void stockMovementsReachTheBooks()
    {
        QFETCH(QString, movement);
        Office office;
        // The books and the stock lists need not agree at the start. Taking their opening
        // difference here and subtracting it at the end leaves only what the movement itself
        // changed.
        const double gap = office.booksStock() - office.stockValue();
        const auto update = [&](const char* action, double value) {
            return office.ask("POST", "/inventory/update", office.owner,
                              QJsonObject{{"branch_id", 1}, {"product_id", 1}, {"action", action}, {"value", value}}).status;
        };
        qint64 transfer = 0;
        // A transfer can be received only after it is shipped. Doing that before the journals are
        // counted keeps the shipment's own entry out of the count.
        if (movement == QLatin1String("receive")) {
            transfer = office.transfer(1, 3);
            QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/ship").arg(transfer), office.owner).status, 200);
        }
        const int journals = int(office.ask("GET", "/accounting/journals", office.owner).array().size());
        if (movement == QLatin1String("add")) {
            QCOMPARE(update("add", 4), 200);
        } else if (movement == QLatin1String("remove")) {
            QCOMPARE(update("remove", 4), 200);
            // With 4 already removed, 100 is more than what is left. The refusal must also write
            // no journal, because the count below allows for one new entry in the whole row.
            QCOMPARE(update("remove", 100), 400);  // never below zero
        } else if (movement == QLatin1String("production")) {
            // 20 cups at 25 g use half a kilogram of beans, well within the 12,5 held, so this
            // order completes. Its value moves from materials to finished cups.
            const qint64 id = office.ask("POST", "/production/orders", office.owner,
                                         QJsonObject{{"branch_id", 1}, {"product_id", 5}, {"quantity", 20.0}, {"note", QJsonValue()}})
                                  .object().value("id").toInteger();
            QCOMPARE(office.ask("PUT", QStringLiteral("/production/orders/%1/complete").arg(id), office.owner).status, 200);
        } else if (movement == QLatin1String("ship")) {
            transfer = office.transfer(1, 3);
            QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/ship").arg(transfer), office.owner).status, 200);
        } else {
            QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/receive").arg(transfer), office.owner).status, 200);
        }
        // Each row makes one accepted movement after the count was taken, so exactly one entry
        // must be new.
        QCOMPARE(int(office.ask("GET", "/accounting/journals", office.owner).array().size()), journals + 1);
        // Goods between branches are on no shelf but still in the books' stock.
        double inTransit = 0;
        // Shipping 3 units at a cost of 12.000 takes 36.000 off the shelves while the books keep
        // it. On receipt the goods are on branch 2's shelf, so nothing is added for that row.
        if (movement == QLatin1String("ship"))
            inTransit = 3 * 12000;
        // The costs are floating point sums, so the comparison allows a difference below 0.01
        // where equality could fail on rounding.
        QVERIFY2(std::abs(office.booksStock() - office.stockValue() - inTransit - gap) < 0.01,
                 qPrintable(QStringLiteral("books %1, stock %2").arg(office.booksStock()).arg(office.stockValue())));
    }

    // A change due a minute ago applies when the demo next looks, and the tills hear of it; one
    // still ahead waits. Its time is the shop's wall clock (Jakarta), whatever this machine's zone.
    void scheduledPriceChangeAppliesWhenDueAndIsAnnounced()
    {
        Office office;
        QWebSocket till;
        QList<QString> heard;
        // Connected before the socket opens, so no message can arrive without being recorded.
        connect(&till, &QWebSocket::textMessageReceived, &till, [&heard](const QString& text) { heard << text; });
        till.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/kitchen?branch_id=1").arg(office.server.port())));
        // Waits until the server itself counts the socket. A price change made before that could
        // be announced with no till there to hear it.
        QTRY_COMPARE(office.server.openSocketCount(QStringLiteral("/ws/kitchen")), 1);

        const QDateTime shopNow = QDateTime::currentDateTimeUtc().toTimeZone(DemoBackOffice::shopZone());
        // The text carries no offset, so the reader must know the zone. Jakarta is seven hours
        // ahead of UTC: a change due a minute ago would look almost seven hours ahead if read as
        // UTC, and would wrongly stay pending.
        const auto wallClock = [](const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000")); };
        const auto schedule = [&](int product, double price, const QDateTime& at) {
            return office.ask("POST", "/products/price-changes", office.owner,
                              QJsonObject{{"product_ids", QJsonArray{product}}, {"new_price", price}, {"effective_at", wallClock(at)}}).status;
        };
        QCOMPARE(schedule(2, 21000, shopNow.addSecs(3600)), 201);
        QCOMPARE(schedule(3, 6000, shopNow.addSecs(-60)), 201);
        QMap<int, QString> status;
        // Reading the list is also an occasion for the demo to look at what is due, so the
        // statuses are read before the prices.
        for (const QJsonValue& c : office.ask("GET", "/products/price-changes", office.owner).array())
            status.insert(c.toObject().value("product_id").toInt(), c.toObject().value("status").toString());
        QCOMPARE(status.value(3), QStringLiteral("applied"));
        QCOMPARE(status.value(2), QStringLiteral("pending"));
        QCOMPARE(office.ask("GET", "/products/3", office.owner).object().value("price").toDouble(), 6000.0);
        QCOMPARE(office.ask("GET", "/products/2", office.owner).object().value("price").toDouble(), 20000.0);
        // One message for two scheduled changes: the one still pending must not be announced.
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(heard.first().toUtf8()).object().value("type").toString(), QStringLiteral("price_update"));

        // A change at once is announced too.
        QCOMPARE(office.ask("POST", "/products/price-changes", office.owner,
                            QJsonObject{{"product_ids", QJsonArray{1}}, {"new_price", 26000}, {"effective_at", QJsonValue()}}).status, 201);
        // The null time above stands for now, so the second message comes without any schedule
        // falling due.
        QTRY_COMPARE(heard.size(), 2);
    }

    // The recipe's materials and the delivery service are in the catalogue; water sells by the
    // bottle at Rp 4.000 as well as by the box.
    void catalogueHoldsMaterialsAndWaterByTheBottle()
    {
        Office office;
        QHash<int, QJsonObject> products;
        for (const QJsonValue& p : office.ask("GET", "/products", office.owner).array())
            products.insert(p.toObject().value("id").toInt(), p.toObject());
        for (const int id : {7, 8, 9, 10})
            QVERIFY2(products.contains(id), qPrintable(QString::number(id)));
        QCOMPARE(products.value(7).value("name").toString(), QStringLiteral("Biji Kopi Arabika"));
        QCOMPARE(products.value(10).value("name").toString(), QStringLiteral("Jasa Antar"));
        // Stays null when no unit has a factor of 1, and the isDouble check then stops the test
        // before a sale is tried without a unit.
        QJsonValue piece;
        for (const QJsonValue& u : products.value(4).value("units").toArray())
            if (u.toObject().value("conversion_factor").toDouble() == 1.0)
                piece = u.toObject().value("id");
        QVERIFY(piece.isDouble());
        const Answer bottle = office.sell(office.kasir, QJsonArray{demoLine(4, 1, piece)}, 4000, "water-1");
        QCOMPARE(bottle.status, 201);
        // Stock is counted in bottles, so selling one takes 1 from the opening 120 and not a whole
        // box.
        QCOMPARE(office.stock(1, 4), 119.0);
    }

    // In a food court each tenant sells its own products: the store's PB1 on both, one sub-order
    // per tenant with its share, each tenant's stock and kitchen.
    void foodCourtSaleIsSplitByTenant()
    {
        Office office;
        // The store and the product's tenant are set directly on the demo's data, before the sale
        // that depends on them.
        DemoBackOffice* demo = office.server.demo();
        QJsonObject store = demo->store();
        store.insert("system_type", "food_court");
        store.insert("is_pb1_enabled", true);
        demo->setStore(store);
        demo_catalogue::changeProduct(*demo, 2, QJsonObject{{"branch_id", 2}});
        QCOMPARE(office.ask("POST", "/inventory/update", office.owner,
                            QJsonObject{{"branch_id", 2}, {"product_id", 2}, {"action", "add"}, {"value", 5}}).status, 200);
        QWebSocket tenantKitchen;
        int heard = 0;
        connect(&tenantKitchen, &QWebSocket::textMessageReceived, &tenantKitchen, [&heard](const QString&) { ++heard; });
        // Listens as branch 2 although the sale is made by branch 1's cashier, so a message here
        // shows that the order reached the other tenant's kitchen.
        tenantKitchen.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/kitchen?branch_id=2").arg(office.server.port())));
        QTRY_COMPARE(office.server.openSocketCount(QStringLiteral("/ws/kitchen")), 1);

        // 25.000 and 20.000 make 45.000, and PB1 at 10 percent adds 2.500 and 2.000, which gives
        // the 49.500 paid.
        const Answer sold = office.sell(office.kasir, QJsonArray{demoLine(1, 1), demoLine(2, 1)}, 49500, "fc-1");
        QCOMPARE(sold.status, 201);
        const QJsonObject sale = office.transaction(office.owner, sold.object().value("transaction_id").toString());
        QCOMPARE(sale.value("total_amount").toDouble(), 49500.0);
        QCOMPARE(sale.value("status").toString(), QStringLiteral("paid"));
        const QJsonArray orders = sale.value("sub_orders").toArray();
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.at(0).toObject().value("branch_id").toInt(), 1);
        QCOMPARE(orders.at(0).toObject().value("tax_pb1").toDouble(), 2500.0);
        QCOMPARE(orders.at(0).toObject().value("total_amount").toDouble(), 27500.0);
        QCOMPARE(orders.at(1).toObject().value("branch_id").toInt(), 2);
        QCOMPARE(orders.at(1).toObject().value("tax_pb1").toDouble(), 2000.0);
        QCOMPARE(orders.at(1).toObject().value("items").toArray().size(), 1);
        QCOMPARE(office.stock(1, 1), 23.0);
        // Branch 1 also holds product 2, but its stock stays at the opening 9.5, because the item
        // belongs to tenant 2 whoever rings it up.
        QCOMPARE(office.stock(1, 2), 9.5);
        QCOMPARE(office.stock(2, 2), 15.0 + 5.0 - 1.0);  // the restaurant's opening stock, the 5 added, 1 sold
        QTRY_COMPARE(heard, 1);
    }

    // The dashboard's hours are the shop's (Jakarta), not this machine's.
    void dashboardHoursAreTheShops()
    {
        Office office;
        const QString id = office.sell(office.kasir, QJsonArray{demoLine(1, 1)}, 25000, "hour-1").object().value("transaction_id").toString();
        const QDateTime at = QDateTime::fromString(office.transaction(office.owner, id).value("created_at").toString(), Qt::ISODateWithMs);
        // The date has to be taken in the shop's zone: a sale at 18:30 UTC happens at 01:30 the
        // next day in Jakarta.
        const QDate day = at.toTimeZone(DemoBackOffice::shopZone()).date();
        QUrlQuery query;
        // The range is the shop's whole day written in UTC, so it starts at 17:00 UTC on the day
        // before.
        query.addQueryItem("start_date", QDateTime(day, QTime(0, 0), DemoBackOffice::shopZone()).toUTC().toString(Qt::ISODateWithMs));
        query.addQueryItem("end_date", QDateTime(day, QTime(23, 59, 59), DemoBackOffice::shopZone()).toUTC().toString(Qt::ISODateWithMs));
        const QJsonArray chart = office.ask("GET", "/dashboard", office.owner, std::nullopt, query).object().value("chart_data").toArray();
        QString bucket;
        // Keeps the label of the last bar that has a value, which is expected to be the hour of
        // the sale just made.
        for (const QJsonValue& bar : chart)
            if (bar.toObject().value("value").toDouble() > 0)
                bucket = bar.toObject().value("label").toString();
        // The hour is padded to two digits, so nine in the morning is 09:00. It comes from the
        // sale's own time and not from a second look at the clock, which could already be in the
        // next hour.
        QCOMPARE(bucket, QStringLiteral("%1:00").arg(at.toTimeZone(DemoBackOffice::shopZone()).time().hour(), 2, 10, QLatin1Char('0')));
    }
};

QTEST_MAIN(TestDemoStockAndMoney)
#include "tst_demo_stock_and_money.moc"
