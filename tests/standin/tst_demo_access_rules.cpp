// Who may do what at the demo back office: each route answers by the caller's role and branch as
// a real back office would, so the till is never shown working against one that lets anything pass.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "support/demo_back_office.h"
#include "support/demo_office.h"

namespace {

using Answer = DemoAnswer;

// The demo's accounts: owner (shop), kasir (shop's cashier, branch 1), resto (restaurant's cashier,
// branch 2), dapur (restaurant's kitchen), manajer (restaurant's manager), admin (the platform).
const QHash<QString, QString> kPasswords{{"owner", "owner123"}, {"kasir", "kasir123"}, {"resto", "resto123"},
                                         {"dapur", "dapur123"}, {"manajer", "manajer123"}, {"admin", "admin123"}};

// Adds a signed-in session per account to the demo office, so one test can switch callers by name.
// The accounts must be keys of kPasswords, since the password is looked up there.
class Office : public DemoOffice {
public:
    // Signs the user in on first use and hands back the same token afterwards. An empty token, as
    // a refused sign-in gives, is kept too, so a later call does not try again.
    QString as(const QString& user)
    {
        if (!tokens.contains(user))
            tokens.insert(user, signIn(user, kPasswords.value(user)));
        return tokens.value(user);
    }
    QHash<QString, QString> tokens;
};

// Builds a complete account body. The branch is a QJsonValue rather than an int so that a test can
// send null for an account tied to no branch, as the "owner creates an owner" row does. The salary
// of 3000000 is read back in ownerSavesEmployeeAccounts, so the two must change together.
QJsonObject newUser(const QString& username, const QString& role, const QJsonValue& branch)
{
    return QJsonObject{{"username", username}, {"password", "rahasia1"}, {"full_name", username}, {"role", role},
                       {"branch_id", branch}, {"position", QJsonValue()}, {"base_salary", 3000000.0}};
}

// A sale paid in full by one payment: the amount and the cash received are both the total, leaving
// no change. The total is not worked out from the quantity here, so the caller has to pass the
// right one, such as 10000 for two of product 3.
QJsonObject cashSale(int productId, double quantity, double total, const QString& clientId)
{
    const QJsonObject cash{{"payment_method_id", 1}, {"amount", total}, {"cash_received", total}, {"change", 0.0}};
    return demoSale(QJsonArray{demoLine(productId, quantity)}, QJsonArray{cash}, clientId);
}

// Keeps the order of the answer, so comparing with a fixed list checks the sorting as well as who
// is in it. An entry without an id would show up as 0.
QList<int> idsOf(const QJsonArray& list)
{
    QList<int> out;
    for (const QJsonValue& v : list)
        out << v.toObject().value("id").toInt();
    return out;
}

} // namespace

// Each test, and each row of the table test, builds its own Office, so accounts, sales and
// payrolls made by one are not set up for the next. Rules are checked from outside, by the HTTP
// status and the returned data, except for the route check, which asks the demo object directly.
class TestDemoAccessRules : public QObject {
    Q_OBJECT

private slots:
    // A route added without its rule is refused until it has one: this names it.
    void everyDemoRouteHasARule()
    {
        Office office;
        QVERIFY(office.started);
        // The list of names goes into the failure message, so a failing run tells which routes to
        // look at.
        const QStringList missing = office.server.demo()->routesWithoutRule();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    }

    // One row is one request by one account and the status it must get. Values are streamed in the
    // order of the columns below, and their types must match the declared ones, which is why
    // bodies are wrapped in QJsonValue.
    void eachRoleReachesItsOwnWork_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<int>("status");
        // Undefined stands for "send no body". JSON null could not serve, as it is a value that
        // can itself be sent; the test turns Undefined into nullopt.
        const QJsonValue none(QJsonValue::Undefined);
        // Branch 1 is the cashier's own, so this row and the next are refused for the role and not
        // for the branch.
        QTest::newRow("cashier creates an owner") << "kasir" << "POST" << "/users" << "" << QJsonValue(newUser("bos2", "owner", 1)) << 403;
        QTest::newRow("cashier creates a cashier") << "kasir" << "POST" << "/users" << "" << QJsonValue(newUser("kasir2", "cashier", 1)) << 403;
        QTest::newRow("manager creates an owner") << "manajer" << "POST" << "/users" << "" << QJsonValue(newUser("bos3", "owner", 2)) << 403;
        // Together with the next row this isolates the branch: the same manager asks for the same
        // role, and branch 1 gives 403 while his own branch 2 gives 201.
        QTest::newRow("manager creates another branch's cashier") << "manajer" << "POST" << "/users" << "" << QJsonValue(newUser("kasir3", "cashier", 1)) << 403;
        QTest::newRow("manager creates his branch's cashier") << "manajer" << "POST" << "/users" << "" << QJsonValue(newUser("kasir4", "cashier", 2)) << 201;
        // The null branch must be accepted here: this owner is created without belonging to one.
        QTest::newRow("owner creates an owner") << "owner" << "POST" << "/users" << "" << QJsonValue(newUser("bos4", "owner", QJsonValue())) << 201;
        QTest::newRow("cashier reads everyone's attendance") << "kasir" << "GET" << "/hr/attendance/employees" << "" << none << 403;
        QTest::newRow("cashier reads the payroll") << "kasir" << "GET" << "/hr/payroll/summary" << "month=2026-12&page=1&limit=20" << none << 403;
        QTest::newRow("kitchen runs the payroll") << "dapur" << "POST" << "/hr/payroll/generate" << ""
                                                  << QJsonValue(QJsonObject{{"month", "2026-12"}, {"start_date", "2026-12-01"}, {"end_date", "2026-12-31"}}) << 403;
        QTest::newRow("cashier voids a sale") << "kasir" << "POST" << "/orders/TRX00001/void" << "" << none << 403;
        QTest::newRow("cashier changes the store") << "kasir" << "PUT" << "/store" << "" << QJsonValue(QJsonObject{{"name", "X"}}) << 403;
        QTest::newRow("cashier changes a price") << "kasir" << "POST" << "/products/price-changes" << ""
                                                 << QJsonValue(QJsonObject{{"product_ids", QJsonArray{3}}, {"new_price", 1.0}, {"effective_at", QJsonValue()}}) << 403;
        // The same query as in the next row, but from the manager of branch 2; the cashier of
        // branch 1 gets 200 for it. A higher role does not open another branch.
        QTest::newRow("manager reads another branch's stock") << "manajer" << "GET" << "/inventory" << "branch_id=1" << none << 403;
        QTest::newRow("cashier reads his branch's stock") << "kasir" << "GET" << "/inventory" << "branch_id=1" << none << 200;
        QTest::newRow("cashier reads another branch's sales") << "kasir" << "GET" << "/orders" << "branch_id=2" << none << 403;
        // Running the platform gives no way into a store's own data, and the next row checks the
        // opposite direction.
        QTest::newRow("platform administrator reads a store's products") << "admin" << "GET" << "/products" << "" << none << 403;
        QTest::newRow("cashier reads the platform's stores") << "kasir" << "GET" << "/admin/stores" << "" << none << 403;
        // With no token the answer is 401, not 403: the caller is unknown, rather than known and
        // not allowed.
        QTest::newRow("nobody signed in reads the staff") << "" << "GET" << "/users" << "" << none << 401;
    }

    void eachRoleReachesItsOwnWork()
    {
        QFETCH(QString, user);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);
        QFETCH(int, status);
        Office office;
        const QString token = user.isEmpty() ? QString() : office.as(user);
        // Stops at a failed sign-in. Without this, an empty token would be sent and the row would
        // fail later with a status that hides the cause.
        QVERIFY(user.isEmpty() || !token.isEmpty());
        const Answer answer = office.ask(method, path, token, body.isUndefined() ? std::nullopt : std::optional<QJsonValue>(body),
                                         QUrlQuery(query));
        QCOMPARE(answer.status, status);
        // A refusal must also carry a text under "error", not just a status.
        if (status >= 400)
            QVERIFY(answer.object().value("error").isString());
    }

    // Salaries and records are for those who manage staff; a colleague list is what others get.
    void staffListShowsRecordsToThoseWhoManageStaff()
    {
        Office office;
        const QJsonArray all = office.ask("GET", "/users", office.as("owner")).array();
        // Five of the six accounts: the platform administrator is not on the store's staff list,
        // even for the owner.
        QCOMPARE(idsOf(all), (QList<int>{1, 2, 3, 4, 5}));
        for (const QJsonValue& u : all)
            QVERIFY(u.toObject().value("employee_detail").isObject());

        const QJsonArray colleagues = office.ask("GET", "/users", office.as("resto")).array();
        // The restaurant's cashier sees the whole of branch 2, himself (3) included, and neither
        // the owner (1) nor the shop's cashier (2).
        QCOMPARE(idsOf(colleagues), (QList<int>{3, 4, 5}));
        for (const QJsonValue& u : colleagues) {
            // The key has to be absent altogether; a null or empty record would fail here.
            QVERIFY(!u.toObject().contains("employee_detail"));
            QCOMPARE(u.toObject().value("branch_id").toInt(), 2);
        }

        const QJsonArray managed = office.ask("GET", "/users", office.as("manajer")).array();
        // The manager gets the same three people as his cashier did. What his role adds is the
        // record, checked on the next line.
        QCOMPARE(idsOf(managed), (QList<int>{3, 4, 5}));
        QVERIFY(managed.first().toObject().value("employee_detail").isObject());
    }

    // The account editor saves another employee's account; the employee signs in with it.
    void ownerSavesEmployeeAccounts()
    {
        Office office;
        // Starts from a full body for user 3 and replaces single fields; insert overwrites the
        // name and password that newUser put in. The empty join date must not make the save fail.
        QJsonObject body = newUser("resto", "cashier", 2);
        body.insert("full_name", "Kasir Resto Pagi");
        body.insert("password", "pagi1234");
        body.insert("join_date", "");
        const Answer saved = office.ask("PUT", "/users/3", office.as("owner"), body);
        QCOMPARE(saved.status, 200);
        QCOMPARE(saved.object().value("full_name").toString(), QStringLiteral("Kasir Resto Pagi"));
        QCOMPARE(saved.object().value("employee_detail").toObject().value("base_salary").toDouble(), 3000000.0);
        // Calls signIn directly because as() would use the password from kPasswords and might
        // return a stored token. The new password must work and the old one must stop working.
        QVERIFY(!office.signIn("resto", "pagi1234").isEmpty());
        QVERIFY(office.signIn("resto", "resto123").isEmpty());
        bool listed = false;
        // Reads the list again, so the new name has to be stored and not merely echoed in the
        // answer to the PUT.
        for (const QJsonValue& u : office.ask("GET", "/users", office.as("owner")).array())
            listed = listed || u.toObject().value("full_name").toString() == QLatin1String("Kasir Resto Pagi");
        QVERIFY(listed);

        // Not the owner's account, not another branch's, not by a cashier; one's own stays the profile's.
        QCOMPARE(office.ask("PUT", "/users/1", office.as("manajer"), newUser("owner", "owner", 1)).status, 403);
        QCOMPARE(office.ask("PUT", "/users/2", office.as("manajer"), newUser("kasir", "cashier", 1)).status, 403);
        // The kitchen account belongs to the manager's own branch, so what is refused here is
        // raising it to manager. The next line keeps the role as it is and is refused for the
        // caller, a cashier.
        QCOMPARE(office.ask("PUT", "/users/4", office.as("manajer"), newUser("dapur", "manager", 2)).status, 403);
        QCOMPARE(office.ask("PUT", "/users/4", office.as("kasir"), newUser("dapur", "kitchen", 2)).status, 403);
        // A cashier may still change his own account, and with a body that holds only the name.
        QCOMPARE(office.ask("PUT", "/users/2", office.as("kasir"), QJsonObject{{"full_name", "Kasir Satu"}}).status, 200);
    }

    // A branch manager pays his own branch's staff: not another branch's, not the owner, not himself.
    void managerPaysHisBranchPayrollOnly()
    {
        Office office;
        const QJsonObject period{{"month", "2026-11"}, {"start_date", "2026-11-01"}, {"end_date", "2026-11-30"}};
        // The owner generates the payroll so that it covers both branches; the manager's limits
        // are then tested against records that exist.
        QCOMPARE(office.ask("POST", "/hr/payroll/generate", office.as("owner"), period).status, 200);
        QUrlQuery month(QStringLiteral("month=2026-11&page=1&limit=20"));
        QHash<int, int> recordOf;  // user id -> payroll id
        for (const QJsonValue& r : office.ask("GET", "/hr/payroll/summary", office.as("owner"), std::nullopt, month).array())
            recordOf.insert(r.toObject().value("user_id").toInt(), r.toObject().value("id").toInt());
        // The hash is keyed by user, so 5 means five different people have a record, and the limit
        // of 20 has not cut any off.
        QCOMPARE(recordOf.size(), 5);

        QList<int> seen;
        for (const QJsonValue& r : office.ask("GET", "/hr/payroll/summary", office.as("manajer"), std::nullopt, month).array())
            seen << r.toObject().value("user_id").toInt();
        // User 5 is the manager himself: he works in branch 2, yet his own record is left out of
        // what he sees.
        QCOMPARE(seen, (QList<int>{3, 4}));
        const auto pay = [&](int userId) {
            return office.ask("POST", QStringLiteral("/hr/payroll/%1/pay").arg(recordOf.value(userId)), office.as("manajer")).status;
        };
        QCOMPARE(pay(2), 403);  // the shop's cashier
        QCOMPARE(pay(1), 403);  // the owner
        QCOMPARE(pay(5), 403);  // himself
        QCOMPARE(pay(3), 200);
        // Deleting follows the branch rule as paying does. Record 2 is still unpaid at this point,
        // because the attempt to pay it above was refused.
        QCOMPARE(office.ask("DELETE", QStringLiteral("/hr/payroll/%1").arg(recordOf.value(2)), office.as("manajer")).status, 403);
    }

    // A manager voids his own branch's sales; the owner voids any.
    void managerVoidsHisBranchSalesOnly()
    {
        Office office;
        const Answer shop = office.ask("POST", "/orders", office.as("kasir"), cashSale(1, 1, 25000, "void-shop"));
        const Answer restaurant = office.ask("POST", "/orders", office.as("resto"), cashSale(3, 2, 10000, "void-resto"));
        QCOMPARE(shop.status, 201);
        QCOMPARE(restaurant.status, 201);
        const QString shopId = shop.object().value("transaction_id").toString();
        const QString restoId = restaurant.object().value("transaction_id").toString();

        const Answer refused = office.ask("POST", "/orders/" + shopId + "/void", office.as("manajer"));
        QCOMPARE(refused.status, 403);
        // Reads the sale back as the owner to show that the refused void changed nothing: it is
        // still paid.
        QCOMPARE(office.transaction(office.as("owner"), shopId).value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(office.ask("POST", "/orders/" + restoId + "/void", office.as("manajer")).status, 200);
        // The very sale the manager was refused can be voided by the owner, so the refusal came
        // from who asked and not from the state of the sale.
        QCOMPARE(office.ask("POST", "/orders/" + shopId + "/void", office.as("owner")).status, 200);
    }

    // The kiosk search of one branch's cashier lists that branch's orders, named or not.
    void kioskSearchListsTheTillsBranchOnly()
    {
        Office office;
        // An order left unpaid at the restaurant, as its kiosk leaves one.
        const Answer pending = office.ask("POST", "/orders", office.as("resto"),
                                          demoSale(QJsonArray{demoLine(1, 1)}, QJsonArray{}, "kiosk-resto"));
        QCOMPARE(pending.status, 201);
        const QString id = pending.object().value("transaction_id").toString();
        // Returns the transaction ids one account gets for a query. It drops the status, so the
        // refusal below is checked with ask instead.
        const auto listed = [&](const QString& user, const QString& query) {
            QStringList out;
            for (const QJsonValue& t : office.ask("GET", "/orders", office.as(user), std::nullopt, QUrlQuery(query)).array())
                out << t.toObject().value("transaction_id").toString();
            return out;
        };
        // Without a branch in the query the cashier's search is still held to branch 1: an empty
        // list, not an error. Naming the other branch outright, two lines below, is refused with
        // 403.
        QCOMPARE(listed("kasir", "status=pending"), QStringList());
        QCOMPARE(listed("kasir", "status=pending&branch_id=1"), QStringList());
        QCOMPARE(office.ask("GET", "/orders", office.as("kasir"), std::nullopt, QUrlQuery("status=pending&branch_id=2")).status, 403);
        QCOMPARE(listed("resto", "status=pending&branch_id=2"), QStringList{id});
        // The owner finds the order without naming a branch, which proves that the cashier's empty
        // lists come from his branch and not from a missing order.
        QCOMPARE(listed("owner", "status=pending"), QStringList{id});
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDemoAccessRules)
#include "tst_demo_access_rules.moc"
