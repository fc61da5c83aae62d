// What the owner, the manager and the kiosk reach in the demo back office: a gateway that can go
// live, figures and books answered per role, books that follow the day's bookings, and a payroll
// worked out from the sales, the commission tiers and the attendance records.
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <map>

#include "core/utils/clock.h"
#include "features/auth/models/store.h"
#include "support/demo_back_office.h"
#include "support/demo_office.h"

namespace {

using Answer = DemoAnswer;

class Office : public DemoOffice {
public:
    // Account balances by code, as the chart of accounts lists them.
    std::map<QString, double> balances(const QString& token)
    {
        std::map<QString, double> out;
        for (const QJsonValue& a : ask("GET", "/accounting/accounts", token).array())
            out[a.toObject().value("code").toString()] = a.toObject().value("balance").toDouble();
        return out;
    }

    // The trial balance's debit side less its credit side (0 when the books balance).
    double trialBalanceGap(const QString& token)
    {
        double gap = 0;
        for (const QJsonValue& r : ask("GET", "/accounting/reports/trial-balance", token).array()) {
            const QString type = r.toObject().value("type").toString();
            const double balance = r.toObject().value("balance").toDouble();
            gap += (type == "Asset" || type == "Expense") ? balance : -balance;
        }
        return gap;
    }

    QStringList journalReferences(const QString& token)
    {
        QStringList out;
        for (const QJsonValue& j : ask("GET", "/accounting/journals", token).array())
            out << j.toObject().value("reference").toString();
        return out;
    }
};

QJsonObject cashSale(const QJsonArray& items, double total, const QString& clientId)
{
    const QJsonObject cash{{"payment_method_id", 1}, {"amount", total}, {"cash_received", total}, {"change", 0.0}};
    return demoSale(items, QJsonArray{cash}, clientId);
}

QString sell(Office& office, const QString& token, const QJsonArray& items, double total, const QString& clientId)
{
    const Answer created = office.ask("POST", "/orders", token, cashSale(items, total, clientId));
    return created.status == 201 ? created.object().value("transaction_id").toString() : QString();
}

QUrlQuery today()
{
    const QDate day = QDate::currentDate();
    QUrlQuery query;
    query.addQueryItem("start_date", QDateTime(day, QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs));
    query.addQueryItem("end_date", QDateTime(day, QTime(23, 59, 59)).toUTC().toString(Qt::ISODateWithMs));
    return query;
}

QJsonObject payrollOf(const QJsonArray& records, int userId)
{
    for (const QJsonValue& r : records)
        if (r.toObject().value("user_id").toInt() == userId)
            return r.toObject();
    return {};
}

} // namespace

class TestDemoOwnerRoutes : public QObject {
    Q_OBJECT

private slots:
    // The demo call makes the store's gateway account live: the signed-in store then offers QRIS
    // (what the till's cart and the kiosk's checkout test), as a real account that passed its checks.
    void theGatewayGoesLiveByTheDemoCall()
    {
        Office office;
        QVERIFY(office.started);
        const QString manajer = office.signIn("manajer", "manajer123");
        const auto liveNow = [&] {
            const auto store = auth::Store::fromJson(office.ask("GET", "/auth/me", manajer).object().value("store").toObject());
            return store && store->isXenditLive();
        };
        QVERIFY(!liveNow());

        QCOMPARE(office.ask("POST", "/demo/stores/7/gateway/live").status, 404);
        const Answer live = office.ask("POST", "/demo/stores/1/gateway/live");
        QCOMPARE(live.status, 200);
        QCOMPARE(live.object().value("xendit_account_status").toString(), QStringLiteral("LIVE"));
        QVERIFY(!live.object().value("xendit_account_id").toString().isEmpty());
        QVERIFY(liveNow());
        // The owner's switch still turns acceptance off.
        const QString owner = office.signIn("owner", "owner123");
        QCOMPARE(office.ask("PUT", "/store/payment/xendit/status", owner, QJsonObject{{"is_active", false}}).status, 200);
        QVERIFY(!liveNow());
    }

    // Figures per role: the owner every branch, the manager his own branch, the cashier and the
    // kitchen nothing; the books only for the owner.
    void figuresAnswerEachRoleItsOwn_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("figures");   // status of the dashboard and every report
        QTest::addColumn<int>("count");     // sales the dashboard and the recap count
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("books");     // status of the books
        QTest::newRow("owner") << "owner" << 200 << 2 << 57500.0 << 200;
        QTest::newRow("manager") << "manajer" << 200 << 1 << 7500.0 << 403;
        QTest::newRow("cashier") << "kasir" << 403 << 0 << 0.0 << 403;
        QTest::newRow("kitchen") << "dapur" << 403 << 0 << 0.0 << 403;
    }
    void figuresAnswerEachRoleItsOwn()
    {
        QFETCH(QString, user);
        QFETCH(int, figures);
        QFETCH(int, count);
        QFETCH(double, total);
        QFETCH(int, books);
        Office office;
        QVERIFY(office.started);
        // A shop sale (branch 1) and a restaurant sale (branch 2: PB1 10 % and a Rp 2.000 fee).
        QVERIFY(!sell(office, office.signIn("kasir", "kasir123"), QJsonArray{demoLine(1, 2)}, 50000, "shop").isEmpty());
        QVERIFY(!sell(office, office.signIn("resto", "resto123"), QJsonArray{demoLine(3, 1)}, 7500, "resto").isEmpty());
        const QString token = office.signIn(user, user + "123");
        QVERIFY(!token.isEmpty());

        const Answer dashboard = office.ask("GET", "/dashboard", token, std::nullopt, today());
        QCOMPARE(dashboard.status, figures);
        QUrlQuery paged = today();
        paged.addQueryItem("page", "1");
        paged.addQueryItem("limit", "20");
        const Answer recap = office.ask("GET", "/reports/sales", token, std::nullopt, paged);
        QCOMPARE(recap.status, figures);
        for (const char* path : {"/reports/tax", "/reports/commission", "/reports/product-sales"})
            QCOMPARE(office.ask("GET", path, token, std::nullopt, today()).status, figures);
        if (figures == 200) {
            QCOMPARE(dashboard.object().value("transaction_count").toInt(), count);
            QCOMPARE(dashboard.object().value("total_sales").toDouble(), total);
            QCOMPARE(recap.object().value("summary").toObject().value("total_gross_sales").toDouble(), total);
            QCOMPARE(recap.object().value("meta").toObject().value("total").toInt(), count);
        } else {
            QCOMPARE(dashboard.object().value("error").toString(), QStringLiteral("Anda tidak memiliki akses ke halaman ini"));
        }

        for (const char* path : {"/accounting/accounts", "/accounting/journals", "/accounting/reports/trial-balance"})
            QCOMPARE(office.ask("GET", path, token).status, books);
        const Answer posted = office.ask("POST", "/accounting/journals", token,
                                         QJsonObject{{"date", "2026-03-01T00:00:00.000Z"}, {"reference", "ADJ-1"},
                                                     {"description", ""}, {"status", "posted"},
                                                     {"lines", QJsonArray{QJsonObject{{"account_id", 1}, {"debit", 1000}, {"credit", 0}},
                                                                          QJsonObject{{"account_id", 4}, {"debit", 0}, {"credit", 1000}}}}});
        QCOMPARE(posted.status, books == 200 ? 201 : 403);
        // The business report is the books' too (its PDF, drawn with fonts, is tested by the program).
        if (books != 200) {
            QUrlQuery period;
            period.addQueryItem("start_date", "2026-03-01T00:00:00.000Z");
            period.addQueryItem("end_date", "2026-03-31T00:00:00.000Z");
            QCOMPARE(office.ask("GET", "/reports/business", token, std::nullopt, period).status, books);
        }
        // Nobody signed in reads nothing.
        QCOMPARE(office.ask("GET", "/dashboard").status, 401);
    }

    // Payroll, advance approvals and commission tiers answer the roles whose screens reach them.
    void staffMoneyAnswersTheRolesOfItsScreens_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        const QString month = "/hr/payroll/summary?month=" + QDate::currentDate().toString("yyyy-MM") + "&page=1&limit=20";
        QTest::newRow("payroll, owner") << "owner" << month << 200;
        QTest::newRow("payroll, manager") << "manajer" << month << 200;
        QTest::newRow("payroll, cashier") << "kasir" << month << 403;
        QTest::newRow("advances, owner") << "owner" << "/hr/advances?status=pending" << 200;
        QTest::newRow("advances, manager") << "manajer" << "/hr/advances?status=pending" << 403;
        QTest::newRow("advances, cashier") << "kasir" << "/hr/advances?status=pending" << 403;
        QTest::newRow("tiers, manager") << "manajer" << "/hr/commissions/tiers" << 200;
        QTest::newRow("tiers, kitchen") << "dapur" << "/hr/commissions/tiers" << 403;
    }
    void staffMoneyAnswersTheRolesOfItsScreens()
    {
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(int, status);
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn(user, user + "123");
        const qsizetype q = path.indexOf('?');
        QCOMPARE(office.ask("GET", path.left(q), token, std::nullopt, QUrlQuery(q < 0 ? QString() : path.mid(q + 1))).status,
                 status);
        // Deciding an advance is the approvers' alone.
        if (status == 403 && path.startsWith("/hr/advances"))
            QCOMPARE(office.ask("PUT", "/hr/advances/1/handle", token, QJsonObject{{"action", "approve"}}).status, 403);
    }

    // A manager mails the payout of his own branch only.
    void aManagerMailsHisOwnBranchOnly()
    {
        Office office;
        QVERIFY(office.started);
        const QString manajer = office.signIn("manajer", "manajer123");
        const auto mail = [&](int branch) {
            return office.ask("POST", "/reports/payout-email", manajer,
                              QJsonObject{{"branch_id", branch}, {"branch_name", "x"}, {"email", "a@b.test"},
                                          {"amount", 1000}, {"period", "01 Jan - 31 Jan 2026"}}).status;
        };
        QCOMPARE(mail(1), 403);
        QCOMPARE(mail(2), 200);
    }

    // Each booking moves the books by its own entry, a void and a deleted draft take theirs back
    // out, and the trial balance stays balanced throughout.
    void theBooksFollowEachBooking()
    {
        Office office;
        QVERIFY(office.started);
        const QString owner = office.signIn("owner", "owner123");
        const QString kasir = office.signIn("kasir", "kasir123");
        const auto before = office.balances(owner);
        QVERIFY(std::abs(office.trialBalanceGap(owner)) < 0.01);
        const auto moved = [&](const std::map<QString, double>& from, const QString& code) {
            return office.balances(owner).at(code) - from.at(code);
        };

        // A cash sale of two plates (Rp 25.000 each, bought in at Rp 12.000).
        const QString sale = sell(office, kasir, QJsonArray{demoLine(1, 2)}, 50000, "books-sale");
        QVERIFY(!sale.isEmpty());
        QCOMPARE(moved(before, "1100"), 50000.0);   // cash
        QCOMPARE(moved(before, "4100"), 50000.0);   // sales
        QCOMPARE(moved(before, "5000"), 24000.0);   // cost of goods sold
        QCOMPARE(moved(before, "1300"), -24000.0);  // stock
        QVERIFY(office.journalReferences(owner).contains(sale));
        QVERIFY(std::abs(office.trialBalanceGap(owner)) < 0.01);

        // Its void takes all of it back out.
        QCOMPARE(office.ask("POST", "/orders/" + sale + "/void", owner).status, 200);
        for (const auto& [code, balance] : office.balances(owner))
            QCOMPARE(balance, before.at(code));
        QVERIFY(office.journalReferences(owner).contains("VOID-" + sale));
        QCOMPARE(office.ask("POST", "/orders/" + sale + "/void", owner).status, 400);
        QCOMPARE(office.journalReferences(owner).count("VOID-" + sale), 1);

        // A purchase: the goods join the stock, owed to the supplier.
        const auto beforePurchase = office.balances(owner);
        const QJsonObject receipt{{"supplier_id", 1}, {"branch_id", 1}, {"reference_no", "PO-7"}, {"note", ""},
                                  {"items", QJsonArray{QJsonObject{{"product_id", 4}, {"quantity", 10.0}, {"cost_price", 2500.0}}}}};
        QCOMPARE(office.ask("POST", "/purchase/receipts", owner, receipt).status, 201);
        QCOMPARE(moved(beforePurchase, "1300"), 25000.0);
        QCOMPARE(moved(beforePurchase, "2100"), 25000.0);
        QVERIFY(office.journalReferences(owner).contains("PO-7"));

        // An approved advance is cash lent; the payroll that settles it clears it.
        const auto beforeAdvance = office.balances(owner);
        QCOMPARE(office.ask("POST", "/hr/advances", kasir, QJsonObject{{"amount", 300000}, {"reason", ""}}).status, 201);
        const QJsonArray pending = office.ask("GET", "/hr/advances", owner, std::nullopt, QUrlQuery("status=pending")).array();
        const int advanceId = pending.last().toObject().value("id").toInt();
        QCOMPARE(moved(beforeAdvance, "1400"), 0.0);  // requested is not lent
        QCOMPARE(office.ask("PUT", QStringLiteral("/hr/advances/%1/handle").arg(advanceId), owner,
                            QJsonObject{{"action", "approve"}}).status, 200);
        QCOMPARE(moved(beforeAdvance, "1400"), 300000.0);
        QCOMPARE(moved(beforeAdvance, "1100"), -300000.0);

        // The payroll run: the month's cost owed to the staff, less the advances it settles.
        const auto beforeRun = office.balances(owner);
        const QString month = QDate::currentDate().toString("yyyy-MM");
        const QJsonObject period{{"month", month},
                                 {"start_date", QDate::currentDate().addDays(-5).toString(Qt::ISODate)},
                                 {"end_date", QDate::currentDate().toString(Qt::ISODate)}};
        QCOMPARE(office.ask("POST", "/hr/payroll/generate", owner, period).status, 200);
        QUrlQuery ofMonth;
        ofMonth.addQueryItem("month", month);
        ofMonth.addQueryItem("page", "1");
        ofMonth.addQueryItem("limit", "20");
        const QJsonArray records = office.ask("GET", "/hr/payroll/summary", owner, std::nullopt, ofMonth).array();
        double cost = 0, net = 0;
        for (const QJsonValue& r : records) {
            cost += r.toObject().value("base_salary").toDouble() + r.toObject().value("commissions").toDouble();
            net += r.toObject().value("net_salary").toDouble();
        }
        QVERIFY(cost > 0);
        QCOMPARE(moved(beforeRun, "5100"), cost);
        QCOMPARE(moved(beforeRun, "2400"), net);
        QCOMPARE(moved(beforeRun, "1400"), -(300000.0 + 250000.0));  // the new advance and the demo's approved one
        QVERIFY(std::abs(office.trialBalanceGap(owner)) < 0.01);

        // Paying one out; deleting another's draft takes its run back out.
        const QJsonObject kasirPay = payrollOf(records, 2);
        const QJsonObject restoPay = payrollOf(records, 3);
        const auto beforePay = office.balances(owner);
        QCOMPARE(office.ask("POST", QStringLiteral("/hr/payroll/%1/pay").arg(kasirPay.value("id").toInt()), owner).status, 200);
        QCOMPARE(moved(beforePay, "1100"), -kasirPay.value("net_salary").toDouble());
        QCOMPARE(moved(beforePay, "2400"), -kasirPay.value("net_salary").toDouble());
        QCOMPARE(office.ask("DELETE", QStringLiteral("/hr/payroll/%1").arg(restoPay.value("id").toInt()), owner).status, 200);
        QCOMPARE(moved(beforePay, "5100"), -restoPay.value("base_salary").toDouble());
        QVERIFY(std::abs(office.trialBalanceGap(owner)) < 0.01);
    }

    // Commission from the employee's own paid sales at the tier they reach, attendance from the
    // records and the schedules, penalties at the store's rates, the advances it settles.
    void payrollComesFromWhatTheStaffDid()
    {
        Office office;
        QVERIFY(office.started);
        const QString owner = office.signIn("owner", "owner123");
        const QString kasir = office.signIn("kasir", "kasir123");
        QJsonObject store = office.server.demo()->store();
        store.insert("late_deduction_amount", 50000);
        store.insert("absent_deduction_amount", 100000);
        office.server.demo()->setStore(store);
        QCOMPARE(office.ask("PUT", "/hr/commissions/tiers/1", owner,
                            QJsonObject{{"name", "Silver"}, {"min_sales", 40000}, {"commission_percentage", 2.5}}).status, 200);

        // Rp 50.000 sold and paid; a second sale voided counts for nothing.
        QVERIFY(!sell(office, kasir, QJsonArray{demoLine(1, 2)}, 50000, "commission-1").isEmpty());
        const QString voided = sell(office, kasir, QJsonArray{demoLine(1, 4)}, 100000, "commission-2");
        QCOMPARE(office.ask("POST", "/orders/" + voided + "/void", owner).status, 200);

        // Scheduled two days ago and three days ago; in on time three days ago (imported), in late
        // yesterday at ten, nothing two days ago.
        const QDate day = QDate::currentDate();
        QCOMPARE(office.ask("POST", "/hr/schedules/batch", owner,
                            QJsonObject{{"user_ids", QJsonArray{2}}, {"work_shift_id", 1},
                                        {"start_date", day.addDays(-3).toString(Qt::ISODate)},
                                        {"end_date", day.addDays(-2).toString(Qt::ISODate)}}).status, 201);
        QCOMPARE(office.ask("POST", "/hr/attendance/bulk", owner,
                            QJsonArray{QJsonObject{{"username", "kasir"}, {"date", day.addDays(-3).toString(Qt::ISODate)},
                                                   {"check_in", "08:00"}, {"check_out", "16:00"}}}).status, 200);
        {
            setAppClock(std::make_shared<FakeClock>(QDateTime(day.addDays(-1), QTime(10, 0))));
            const auto restore = qScopeGuard([] { setAppClock(std::make_shared<SystemClock>()); });
            QCOMPARE(office.ask("POST", "/hr/attendance/check-in", kasir, QJsonObject{{"photo_url", "x.jpg"}}).status, 201);
            QCOMPARE(office.ask("POST", "/hr/attendance/check-out", kasir, QJsonObject{{"photo_url", "y.jpg"}}).status, 200);
        }

        const QString month = day.toString("yyyy-MM");
        QCOMPARE(office.ask("POST", "/hr/payroll/generate", owner,
                            QJsonObject{{"month", month}, {"start_date", day.addDays(-5).toString(Qt::ISODate)},
                                        {"end_date", day.toString(Qt::ISODate)}}).status, 200);
        QUrlQuery ofMonth;
        ofMonth.addQueryItem("month", month);
        ofMonth.addQueryItem("page", "1");
        ofMonth.addQueryItem("limit", "20");
        const QJsonArray records = office.ask("GET", "/hr/payroll/summary", owner, std::nullopt, ofMonth).array();

        const QJsonObject cashier = payrollOf(records, 2);
        QCOMPARE(cashier.value("base_salary").toDouble(), 3500000.0);
        QCOMPARE(cashier.value("commissions").toDouble(), 1250.0);
        QCOMPARE(cashier.value("applied_tier_name").toString(), QStringLiteral("Silver"));
        QCOMPARE(cashier.value("commission_rate").toDouble(), 2.5);
        QCOMPARE(cashier.value("total_work_days").toInt(), 3);
        QCOMPARE(cashier.value("total_present").toInt(), 2);
        QCOMPARE(cashier.value("total_late").toInt(), 1);
        QCOMPARE(cashier.value("total_absent").toInt(), 1);
        // One late day, one absent day and the demo's approved Rp 250.000 advance.
        QCOMPARE(cashier.value("deductions").toDouble(), 50000.0 + 100000.0 + 250000.0);
        QCOMPARE(cashier.value("net_salary").toDouble(), 3500000.0 + 1250.0 - 400000.0);

        // Nothing sold, no records: no commission, no tier, no days.
        const QJsonObject kitchen = payrollOf(records, 4);
        QCOMPARE(kitchen.value("commissions").toDouble(), 0.0);
        QCOMPARE(kitchen.value("applied_tier_name").toString(), QString());
        QCOMPARE(kitchen.value("total_late").toInt(), 0);
        QCOMPARE(kitchen.value("total_absent").toInt(), 0);
        QCOMPARE(kitchen.value("net_salary").toDouble(), 3500000.0);
    }

    // Staff carry their salary when signed in, and an advance above half of it is refused with
    // the form's own words; exactly half passes.
    void anAdvanceIsCappedAtHalfTheSalary_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("status");
        QTest::newRow("half") << 1750000.0 << 201;
        QTest::newRow("a rupiah above") << 1750001.0 << 400;
        QTest::newRow("fifty million") << 50000000.0 << 400;
    }
    void anAdvanceIsCappedAtHalfTheSalary()
    {
        QFETCH(double, amount);
        QFETCH(int, status);
        Office office;
        QVERIFY(office.started);
        // The restaurant's cashier: no advance asked or out yet (kasir's count against his limit).
        const QString resto = office.signIn("resto", "resto123");
        const QJsonObject me = office.ask("GET", "/auth/me", resto).object();
        QCOMPARE(me.value("employee_detail").toObject().value("base_salary").toDouble(), 3500000.0);
        const Answer asked = office.ask("POST", "/hr/advances", resto, QJsonObject{{"amount", amount}, {"reason", "Sewa"}});
        QCOMPARE(asked.status, status);
        if (status == 400)
            QCOMPARE(asked.object().value("error").toString(),
                     QStringLiteral("Permintaan melebihi batas kepatuhan sebesar Rp 1.750.000"));
    }

    // The README's demo day: a sale, a void, a purchase, an advance and a payroll run; the
    // dashboard, the recap and the books read back figures that add up.
    void theReadmeDemoDayAddsUp()
    {
        Office office;
        QVERIFY(office.started);
        const QString owner = office.signIn("owner", "owner123");
        const QString kasir = office.signIn("kasir", "kasir123");
        const auto opening = office.balances(owner);

        QVERIFY(!sell(office, kasir, QJsonArray{demoLine(1, 2)}, 50000, "day-sale").isEmpty());
        const QString water = sell(office, kasir, QJsonArray{demoLine(4, 1)}, 4000, "day-void");
        QCOMPARE(office.ask("POST", "/orders/" + water + "/void", owner).status, 200);
        QCOMPARE(office.ask("POST", "/purchase/receipts", owner,
                            QJsonObject{{"supplier_id", 1}, {"branch_id", 1}, {"reference_no", "PO-001"}, {"note", ""},
                                        {"items", QJsonArray{QJsonObject{{"product_id", 4}, {"quantity", 10.0},
                                                                         {"cost_price", 2500.0}}}}}).status, 201);
        QCOMPARE(office.ask("POST", "/hr/advances", kasir, QJsonObject{{"amount", 500000}, {"reason", "Sewa kos"}}).status, 201);
        const QJsonArray pending = office.ask("GET", "/hr/advances", owner, std::nullopt, QUrlQuery("status=pending")).array();
        QCOMPARE(office.ask("PUT", QStringLiteral("/hr/advances/%1/handle").arg(pending.last().toObject().value("id").toInt()),
                            owner, QJsonObject{{"action", "approve"}}).status, 200);
        const QDate day = QDate::currentDate();
        const QString month = day.toString("yyyy-MM");
        QCOMPARE(office.ask("POST", "/hr/payroll/generate", owner,
                            QJsonObject{{"month", month}, {"start_date", QDate(day.year(), day.month(), 1).toString(Qt::ISODate)},
                                        {"end_date", day.toString(Qt::ISODate)}}).status, 200);
        QUrlQuery ofMonth;
        ofMonth.addQueryItem("month", month);
        ofMonth.addQueryItem("page", "1");
        ofMonth.addQueryItem("limit", "20");
        const QJsonArray records = office.ask("GET", "/hr/payroll/summary", owner, std::nullopt, ofMonth).array();
        const QJsonObject kasirPay = payrollOf(records, 2);
        // Rp 3.500.000 less the Rp 500.000 advance and the demo's approved Rp 250.000.
        QCOMPARE(kasirPay.value("net_salary").toDouble(), 2750000.0);
        QCOMPARE(office.ask("POST", QStringLiteral("/hr/payroll/%1/pay").arg(kasirPay.value("id").toInt()), owner).status, 200);

        // The dashboard and the recap: the one sale that stands.
        const QJsonObject dashboard = office.ask("GET", "/dashboard", owner, std::nullopt, today()).object();
        QCOMPARE(dashboard.value("total_sales").toDouble(), 50000.0);
        QCOMPARE(dashboard.value("transaction_count").toInt(), 1);
        QUrlQuery paged = today();
        paged.addQueryItem("page", "1");
        paged.addQueryItem("limit", "20");
        const QJsonObject summary = office.ask("GET", "/reports/sales", owner, std::nullopt, paged).object().value("summary").toObject();
        QCOMPARE(summary.value("total_gross_sales").toDouble(), 50000.0);
        QCOMPARE(summary.value("transaction_count").toInt(), 1);

        // The books: each account moved by what the day booked, and they still balance.
        const auto closing = office.balances(owner);
        const auto moved = [&](const QString& code) { return closing.at(code) - opening.at(code); };
        QCOMPARE(moved("4100"), summary.value("total_net_sales").toDouble());
        QCOMPARE(moved("4100"), 50000.0);
        QCOMPARE(moved("5000"), 24000.0);                      // 2 plates at Rp 12.000
        QCOMPARE(moved("1300"), -24000.0 + 25000.0);           // sold, then received
        QCOMPARE(moved("2100"), 25000.0);
        QCOMPARE(moved("5100"), 4 * 3500000.0);                // four paid staff, no commission tier reached
        QCOMPARE(moved("1400"), 500000.0 - 750000.0);          // lent, then settled with the earlier one
        QCOMPARE(moved("2400"), 4 * 3500000.0 - 750000.0 - 2750000.0);
        QCOMPARE(moved("1100"), 50000.0 - 500000.0 - 2750000.0);
        double revenue = 0, expenses = 0;
        for (const auto& [code, balance] : closing) {
            if (code.startsWith('4'))
                revenue += balance - opening.at(code);
            if (code.startsWith('5'))
                expenses += balance - opening.at(code);
        }
        QCOMPARE(revenue - expenses, 50000.0 - 24000.0 - 14000000.0);
        QVERIFY(std::abs(office.trialBalanceGap(owner)) < 0.01);
    }

    // The platform's tax preview counts the expenses entered for the current month, not a figure.
    void theTaxPreviewCountsTheExpensesEntered()
    {
        Office office;
        QVERIFY(office.started);
        const QString admin = office.signIn("admin", "admin123");
        const auto expenses = [&] { return office.ask("GET", "/admin/tax-reports/preview", admin).object().value("total_expenses").toDouble(); };
        const double before = expenses();
        QCOMPARE(office.ask("POST", "/admin/expenses", admin,
                            QJsonObject{{"short_description", "Listrik"}, {"amount", 1234567}, {"category", "operational"},
                                        {"date", QDate::currentDate().toString(Qt::ISODate)}}).status, 201);
        QCOMPARE(office.ask("POST", "/admin/expenses", admin,
                            QJsonObject{{"short_description", "Tahun lalu"}, {"amount", 999}, {"category", "operational"},
                                        {"date", QDate::currentDate().addYears(-1).toString(Qt::ISODate)}}).status, 201);
        QCOMPARE(expenses(), before + 1234567.0);
    }
};

QTEST_GUILESS_MAIN(TestDemoOwnerRoutes)
#include "tst_demo_owner_routes.moc"
