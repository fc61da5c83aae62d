// The demo's back-office writes hold up as a shop uses them: a write the app sends again under the
// same Idempotency-Key (its answer lost to a time-out) is applied once and answered as the first time.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <functional>

#include "core/network/http_client.h"
#include "core/utils/clock.h"
#include "support/demo_back_office.h"
#include "support/demo_client.h"
#include "support/stand_in_server.h"

namespace {

using Answer = DemoAnswer;

// A demo server with the owner signed in over HTTP, so the writes below are not held back by a
// role. A new Office brings a new server, which keeps the tests and the single writes apart.
class Office {
public:
    // The order matters: demo data is switched on before the server starts, the client is built
    // from the server's base URL after that, and the sign-in needs the client. The sign-in itself
    // goes out while the token is still empty.
    Office()
    {
        demo = server.enableDemoData();
        started = server.start();
        client = std::make_unique<HttpClient>(HttpClient::jsonOptions(server.apiBaseUrl()));
        const Answer login = ask("POST", "/auth/login", QJsonObject{{"username", "owner"}, {"password", "owner123"}});
        token = login.data.toObject().value("token").toString();
    }

    // Sends a request as the owner. The key comes before the query here, while demoRequest takes
    // them the other way round; both are passed on in its order. Without a key the request is an
    // ordinary one, not marked as a repeat of anything.
    Answer ask(const QString& method, const QString& path, std::optional<QJsonValue> body = std::nullopt,
               const QString& key = {}, QUrlQuery query = {})
    {
        return demoRequest(*client, method, path, token, std::move(body), std::move(query), key);
    }

    // Gives only the data and drops the status, so callers have to judge a read by its contents.
    QJsonValue get(const QString& path, const QString& query = {})
    {
        return ask("GET", path, std::nullopt, {}, QUrlQuery(query)).data;
    }

    // Declared before the client, so the client is destroyed first and does not outlive the server
    // it talks to.
    StandInServer server;
    DemoBackOffice* demo = nullptr;
    // Held by pointer because it can only be built in the constructor's body, once the server has
    // its base URL.
    std::unique_ptr<HttpClient> client;
    QString token;
    bool started = false;
};

// One keyed write: what to send (after any set-up it needs) and what shows its effect.
struct Write {
    // A plain C string, as QVERIFY2 takes one for its message.
    const char* name;
    QString method;
    // A function rather than a string, because a write may need set-up in the Office it runs in
    // and an id from there. It is called once per write, so both sends go to the same path.
    std::function<QString(Office&)> path;
    QJsonValue body;
    // Reads the state the write should change. It is called three times, before, after the first
    // send and after the repeat, so it must not change anything itself.
    std::function<QJsonValue(Office&)> effect;
};

// For a fixed path with no set-up: the Office is ignored.
std::function<QString(Office&)> at(const QString& path)
{
    return [path](Office&) { return path; };
}

// Path and query are captured by copy, as the returned function runs long after this call has
// ended.
std::function<QJsonValue(Office&)> listed(const QString& path, const QString& query = {})
{
    return [path, query](Office& office) { return office.get(path, query); };
}

} // namespace

// Two kinds of check: a repeated keyed write must leave the state as it was after the first, and
// the stock and payroll tests follow figures through several writes, so the order of the steps in
// those two matters.
class TestDemoBackOfficeWrites : public QObject {
    Q_OBJECT

private slots:
    void aRepeatedWriteIsAppliedOnce()
    {
        // Each entry needs an effect that really differs after the write, so it reads the place
        // where the write shows: the journal entry is looked for in the accounts, and the
        // fulfilled requisition in the transfers.
        const QList<Write> writes{
            {"stock change", "POST", at("/inventory/update"),
             QJsonObject{{"branch_id", 1}, {"product_id", 2}, {"action", "add"}, {"value", 4.337}},
             listed("/inventory", "branch_id=1")},
            {"stock import", "POST", at("/inventory/bulk"),
             QJsonArray{QJsonObject{{"branch_id", 1}, {"sku", "BHN-001"}, {"action", "add"}, {"value", 1.5},
                                    {"cost_price", 13337.5}, {"note", ""}}},
             listed("/inventory", "branch_id=1")},
            {"recipe import", "POST", at("/inventory/bom/bulk"),
             QJsonArray{QJsonObject{{"finished_product", "Nasi Goreng Spesial"}, {"component", "Gula Aren Cair"},
                                    {"quantity_needed", 0.5}}},
             listed("/production/bom")},
            {"recipe", "POST", at("/production/bom"),
             QJsonObject{{"product_id", 9}, {"quantity", 2.0},
                         {"components", QJsonArray{QJsonObject{{"product_id", 8}, {"quantity", 1.5}}}}},
             listed("/production/bom")},
            {"production order", "POST", at("/production/orders"),
             QJsonObject{{"branch_id", 1}, {"product_id", 5}, {"quantity", 7.5}, {"note", QJsonValue()}},
             listed("/production/orders", "branch_id=1")},
            {"salary advance", "POST", at("/hr/advances"), QJsonObject{{"amount", 133375.5}, {"reason", "Sewa"}},
             listed("/hr/advances")},
            {"account", "POST", at("/accounting/accounts"),
             QJsonObject{{"code", "5300"}, {"name", "Beban Listrik"}, {"type", "Expense"}}, listed("/accounting/accounts")},
            {"journal entry", "POST", at("/accounting/journals"),
             QJsonObject{{"date", "2026-12-01T00:00:00.000Z"}, {"reference", "JRN-002"}, {"description", "Sewa"},
                         {"lines", QJsonArray{QJsonObject{{"account_id", 7}, {"debit", 13337.5}, {"credit", 0}},
                                              QJsonObject{{"account_id", 1}, {"debit", 0}, {"credit", 13337.5}}}}},
             listed("/accounting/accounts")},
            {"requisition fulfilled",
             "POST",
             [](Office& office) {
                 // Creates a requisition and approves it, then returns the path that fulfils it.
                 // These two requests carry no key, so "key-1" is first used by the write under
                 // test.
                 const qint64 id = office.ask("POST", "/inventory/requisitions",
                                              QJsonObject{{"branch_id", 2},
                                                          {"items", QJsonArray{QJsonObject{{"product_id", 4}, {"quantity", 12}}}}})
                                       .data.toObject().value("id").toInteger();
                 office.ask("PUT", QStringLiteral("/inventory/requisitions/%1/status").arg(id),
                            QJsonObject{{"status", "approved"}});
                 return QStringLiteral("/inventory/requisitions/%1/fulfill").arg(id);
             },
             QJsonObject{{"source_branch_id", 1}}, listed("/transfers")},
            {"supplier", "POST", at("/suppliers"), QJsonObject{{"name", "CV Gula Jawa"}}, listed("/suppliers")},
            {"promotion", "POST", at("/promotions"), QJsonObject{{"name", "Diskon 12,5%"}}, listed("/promotions")},
            {"payment method", "POST", at("/payment-methods"), QJsonObject{{"name", "QRIS Kedua"}, {"type", "digital"}},
             listed("/payment-methods")},
            {"membership level", "POST", at("/membership/levels"),
             QJsonObject{{"name", "Platinum"}, {"min_points", 1500}, {"discount_percent", 7.5}}, listed("/membership/levels")},
            {"points", "POST", at("/customers/1/adjust-points"), QJsonObject{{"points", 12.5}, {"type", "earn"}},
             listed("/customers")},
            {"payout e-mail", "POST", at("/reports/payout-email"),
             QJsonObject{{"branch_id", 1}, {"branch_name", "Cabang Pusat"}, {"email", "pusat@toko-demo.test"},
                         {"period", "Desember 2026"}, {"amount", 13337.5}},
             [](Office& office) { return QJsonValue(office.demo->state("payout_emails").value("sent")); }},
        };
        for (const Write& write : writes) {
            // A new Office for every write, since all of them use the same key and would otherwise
            // meet each other's stored answers.
            Office office;
            QVERIFY(office.started);
            // Must come before the first reading: any set-up done here then belongs to the
            // starting state and is not taken for the write's effect.
            const QString path = write.path(office);
            const QJsonValue before = write.effect(office);
            const Answer first = office.ask(write.method, path, write.body, "key-1");
            QVERIFY2(first.status >= 200 && first.status < 300, write.name);
            const QJsonValue applied = write.effect(office);
            // Without this check a write that did nothing would pass the last comparison, as
            // nothing changed would also look like applied once.
            QVERIFY2(applied != before, write.name);

            const Answer repeat = office.ask(write.method, path, write.body, "key-1");
            QVERIFY2(repeat.status == first.status, write.name);
            // The whole answer must match, ids included, so the app cannot tell the repeat from
            // the first. On failure both answers are printed.
            QVERIFY2(repeat.data == first.data, qPrintable(QString::fromUtf8(write.name) + QJsonDocument(QJsonObject{{"a", first.data}, {"b", repeat.data}}).toJson(QJsonDocument::Compact)));
            // The state after the repeat equals the state after the first send: a stock change of
            // 4.337 applied twice would show here.
            QVERIFY2(write.effect(office) == applied, write.name);
        }
    }

    // Goods made, bought, shipped and received all show in the stock list of the branch they
    // reach, at the cost they came at; a production order and a recipe carry their product's name.
    void stockMovesShowInTheStockList()
    {
        Office office;
        QVERIFY(office.started);
        // Reads the list anew on each call. A product that is not listed gives an empty object,
        // whose numbers read as 0, so the checks for a new or deleted product also look at the
        // name or at isEmpty.
        const auto stock = [&office](int branch, int product) {
            for (const QJsonValue& v : office.get("/inventory", QStringLiteral("branch_id=%1").arg(branch)).toArray())
                if (v.toObject().value("product_id").toInt() == product)
                    return v.toObject();
            return QJsonObject();
        };

        // Made before anyone read the stock: the branch keeps its whole list.
        const Answer order = office.ask("POST", "/production/orders",
                                        QJsonObject{{"branch_id", 1}, {"product_id", 5}, {"quantity", 10.0}, {"note", QJsonValue()}});
        QCOMPARE(order.status, 201);
        QCOMPARE(order.data.toObject().value("product").toObject().value("name").toString(), QStringLiteral("Kopi Susu Gula Aren"));
        QCOMPARE(office.ask("PUT", QStringLiteral("/production/orders/%1/complete").arg(order.data.toObject().value("id").toInt())).status, 200);
        // Completing the order was the first thing to touch this branch's stock, and it must not
        // leave a list holding only the products it moved.
        QCOMPARE(office.get("/inventory", "branch_id=1").toArray().size(), 10);
        QCOMPARE(stock(1, 5).value("quantity").toDouble(), 45.0);
        // What remains of the liquid palm sugar after production. The purchase below starts from
        // this 2.5.
        QCOMPARE(stock(1, 8).value("quantity").toDouble(), 2.5);
        const Answer recipe = office.ask("POST", "/production/bom",
                                         QJsonObject{{"product_id", 1}, {"quantity", 1.0},
                                                     {"components", QJsonArray{QJsonObject{{"product_id", 8}, {"name", "Gula Aren Cair"}, {"quantity", 1.0}}}}});
        // The request names only the component; the finished product's name has to be found from
        // its id.
        QCOMPARE(recipe.data.toObject().value("product_name").toString(), QStringLiteral("Nasi Goreng Spesial"));

        // Bought: 2,5 more at Rp 13.337,5 moves the average cost.
        QCOMPARE(office.ask("POST", "/purchase/receipts",
                            QJsonObject{{"supplier_id", 1}, {"branch_id", 1}, {"reference_number", "INV-1"}, {"note", ""},
                                        {"items", QJsonArray{QJsonObject{{"product_id", 8}, {"quantity", 2.5}, {"cost_price", 13337.5}}}}})
                     .status,
                 201);
        QCOMPARE(stock(1, 8).value("quantity").toDouble(), 5.0);
        // The average is weighted by quantity: 2.5 in stock at 45000 and 2.5 bought at 13337.5
        // make 145843.75, and divided by 5 that is 29168.75.
        QCOMPARE(stock(1, 8).value("average_cost").toDouble(), 29168.75);

        // Shipped out of branch 1, received into branch 2 at branch 1's cost.
        const qint64 transfer = office.ask("POST", "/transfers",
                                           QJsonObject{{"source_branch_id", 1}, {"destination_branch_id", 2}, {"note", ""},
                                                       {"items", QJsonArray{QJsonObject{{"product_id", 4}, {"quantity", 12.0}}}}})
                                    .data.toObject().value("id").toInteger();
        // Creating a transfer moves nothing yet. The goods leave the source when shipped, 120 - 12
        // = 108, and reach the destination only when received; in between neither branch counts
        // them.
        QCOMPARE(stock(1, 4).value("quantity").toDouble(), 120.0);
        QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/ship").arg(transfer)).status, 200);
        QCOMPARE(stock(1, 4).value("quantity").toDouble(), 108.0);
        QCOMPARE(stock(2, 4).value("quantity").toDouble(), 0.0);
        QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/receive").arg(transfer)).status, 200);
        QCOMPARE(stock(2, 4).value("quantity").toDouble(), 12.0);
        // Branch 2 had none in stock, so the cost that travels with the goods becomes its average.
        QCOMPARE(stock(2, 4).value("average_cost").toDouble(), 2500.0);

        // A requisition fulfilled from branch 1: the goods leave at once and arrive when received.
        const qint64 requisition = office.ask("POST", "/inventory/requisitions",
                                              QJsonObject{{"branch_id", 2}, {"items", QJsonArray{QJsonObject{{"product_id", 4}, {"quantity", 4.5}}}}})
                                       .data.toObject().value("id").toInteger();
        // The approval comes before the fulfilment, in the same order as in the set-up of the
        // keyed write above.
        office.ask("PUT", QStringLiteral("/inventory/requisitions/%1/status").arg(requisition), QJsonObject{{"status", "approved"}});
        QCOMPARE(office.ask("POST", QStringLiteral("/inventory/requisitions/%1/fulfill").arg(requisition),
                            QJsonObject{{"source_branch_id", 1}}).status,
                 200);
        // 108 - 4.5 = 103.5 straight after fulfilling, with no separate ship request.
        QCOMPARE(stock(1, 4).value("quantity").toDouble(), 103.5);
        // Fulfilling opened a transfer of its own, the last in the list, and it is already
        // shipped, so receiving is the one step left.
        const QJsonObject sent = office.get("/transfers").toArray().last().toObject();
        QCOMPARE(sent.value("status").toString(), QStringLiteral("shipped"));
        QCOMPARE(office.ask("PUT", QStringLiteral("/transfers/%1/receive").arg(sent.value("id").toInt())).status, 200);
        QCOMPARE(stock(2, 4).value("quantity").toDouble(), 16.5);
        // Receiving must not take the goods from branch 1 a second time. Branch 2 has gone from 12
        // to 16.5.
        QCOMPARE(stock(1, 4).value("quantity").toDouble(), 103.5);

        // A product new to the catalogue is listed at 0, and its stock is its own.
        const Answer created = office.ask("POST", "/products",
                                          QJsonObject{{"name", "Roti Bakar Keju"}, {"sku", "MKN-003"}, {"price", 13337.5},
                                                      {"category_id", 1}, {"track_stock", true}});
        QCOMPARE(created.status, 201);
        const int id = created.data.toObject().value("id").toInt();
        // The name is checked along with the quantity because a missing row would read as 0 as
        // well.
        QCOMPARE(stock(1, id).value("product_name").toString(), QStringLiteral("Roti Bakar Keju"));
        QCOMPARE(stock(1, id).value("quantity").toDouble(), 0.0);
        QCOMPARE(office.ask("POST", "/inventory/update",
                            QJsonObject{{"branch_id", 1}, {"product_id", id}, {"action", "add"}, {"value", 4.5}}).status,
                 200);
        QCOMPARE(stock(1, id).value("quantity").toDouble(), 4.5);
        // Another product's row keeps its name and quantity, so the 4.5 went to the new product
        // alone.
        QCOMPARE(stock(1, 7).value("product_name").toString(), QStringLiteral("Biji Kopi Arabika"));
        QCOMPARE(stock(1, 7).value("quantity").toDouble(), 12.25);
        // Renamed twice, then deleted: the stock list follows the catalogue each time.
        for (const char* name : {"Roti Bakar Cokelat", "Roti Bakar Keju Cokelat"}) {
            QCOMPARE(office.ask("PUT", QStringLiteral("/products/%1").arg(id),
                                QJsonObject{{"name", name}, {"sku", "MKN-003"}, {"price", 13337.5}, {"category_id", 1}, {"track_stock", true}})
                         .status,
                     200);
            QCOMPARE(stock(1, id).value("product_name").toString(), QString::fromUtf8(name));
            // A rename must not reset the quantity, so it is checked after each of the two.
            QCOMPARE(stock(1, id).value("quantity").toDouble(), 4.5);
        }
        QCOMPARE(office.ask("DELETE", QStringLiteral("/products/%1").arg(id)).status, 200);
        QVERIFY(stock(1, id).isEmpty());
        // Back to the ten rows from the start: the deletion took away the new product's row and no
        // other.
        QCOMPARE(office.get("/inventory", "branch_id=1").toArray().size(), 10);
    }

    // A payroll's deductions follow the store's late and absent amounts and settle the approved
    // advances once; deleting the draft frees them for the next payroll.
    void payrollSettlesApprovedAdvancesOnce()
    {
        Office office;
        QVERIFY(office.started);
        // This is a copy to edit; the new amounts count only once setStore hands it back. They are
        // uneven on purpose of the sums below, where a rounded or swapped amount would show.
        QJsonObject store = office.demo->store();
        store.insert("late_deduction_amount", 13337.5);
        store.insert("absent_deduction_amount", 4337);
        office.demo->setStore(store);
        // Advance 1 is approved before any payroll is generated, as only approved advances are
        // settled.
        QCOMPARE(office.ask("PUT", "/hr/advances/1/handle", QJsonObject{{"action", "approve"}}).status, 200);
        // Each month the cashier comes in late twice (at ten) and misses one scheduled day.
        const QString kasir = office.ask("POST", "/auth/login", QJsonObject{{"username", "kasir"}, {"password", "kasir123"}})
                                  .data.toObject().value("token").toString();
        // Builds one month of attendance for the cashier. Check-ins go out under his own token,
        // the schedule under the owner's.
        const auto attend = [&office, &kasir](const QString& month) {
            const QDate first = QDate::fromString(month + "-01", Qt::ISODate);
            // Puts the system clock back when the lambda ends, so the fake time does not reach the
            // requests that follow.
            const auto restore = qScopeGuard([] { setAppClock(std::make_shared<SystemClock>()); });
            // These are offsets from the first, so the late days are the 2nd and 3rd of the month.
            for (const int day : {1, 2}) {
                // The demo server runs in this process and goes by the application clock, so
                // setting it to ten o'clock dates the check-in.
                setAppClock(std::make_shared<FakeClock>(QDateTime(first.addDays(day), QTime(10, 0))));
                demoRequest(*office.client, "POST", "/hr/attendance/check-in", kasir, QJsonObject{{"photo_url", "in.jpg"}});
                demoRequest(*office.client, "POST", "/hr/attendance/check-out", kasir, QJsonObject{{"photo_url", "out.jpg"}});
            }
            // Scheduled for the 4th with no check-in, which makes it the absent day.
            office.ask("POST", "/hr/schedules",
                       QJsonObject{{"user_id", 2}, {"work_shift_id", 1}, {"date", first.addDays(3).toString(Qt::ISODate)}});
        };
        for (const char* month : {"2026-10", "2026-11", "2026-12"})
            attend(QLatin1String(month));
        // Generates the month's payroll and returns the cashier's row, or an empty object if he
        // has none. The period ends on the 28th, a date every month has, and still covers the 2nd
        // to the 4th.
        const auto cashierOf = [&office](const QString& month) {
            office.ask("POST", "/hr/payroll/generate",
                       QJsonObject{{"month", month}, {"start_date", month + "-01"}, {"end_date", month + "-28"}});
            for (const QJsonValue& v : office.get("/hr/payroll/summary", "month=" + month + "&page=1&limit=20").toArray())
                if (v.toObject().value("user_id").toInt() == 2)
                    return v.toObject();
            return QJsonObject();
        };

        const QJsonObject first = cashierOf("2026-10");
        // Two late days and one absent day come to 2 × 13337.5 + 4337 = 31012; the advances of
        // 250000 and 500000 bring it to 781012.
        QCOMPARE(first.value("deductions").toDouble(), 2 * 13337.5 + 4337 + 250000 + 500000);
        QCOMPARE(first.value("net_salary").toDouble(),
                 first.value("base_salary").toDouble() + first.value("commissions").toDouble() - first.value("deductions").toDouble());
        // November has the same attendance, so 31012 alone shows that October's payroll has
        // already taken the advances.
        QCOMPARE(cashierOf("2026-11").value("deductions").toDouble(), 2 * 13337.5 + 4337);

        // October is still an unpaid draft, so it can be deleted. November exists already and is
        // not recalculated here; December is the next payroll generated, and it picks up the freed
        // 750000.
        QCOMPARE(office.ask("DELETE", QStringLiteral("/hr/payroll/%1").arg(first.value("id").toInt())).status, 200);
        QCOMPARE(cashierOf("2026-12").value("deductions").toDouble(), 2 * 13337.5 + 4337 + 750000);
    }
};

QTEST_MAIN(TestDemoBackOfficeWrites)
#include "tst_demo_back_office_writes.moc"
