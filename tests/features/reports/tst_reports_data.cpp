// The dashboard's and the reports' data: periods, the server requests with their UTC bounds, and
// the local figures computed in SQL over the paid local orders when the server cannot answer.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <ctime>

#include "core/database/app_database.h"
#include "features/cart/data/cart_fees.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/order/data/order_repository.h"
#include "features/reports/data/report_period.h"
#include "features/reports/data/reports_repository.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/checkout_rows.h"
#include "support/sync_test_fixture.h"

namespace {

// Local times are Jakarta's (UTC+7, no daylight saving).
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // Without a zone argument QDateTime takes the system's local time, so this is Jakarta time
    // only once initTestCase has set TZ.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A missing bound becomes the word "none", so the table in periodBounds_data can hold expected
// bounds as plain text and one comparison covers both cases.
QString iso(const std::optional<QDateTime>& t)
{
    return t ? report_period::localIso(*t) : QStringLiteral("none");
}

} // namespace

// Tests steer the repositories onto one of two roads. For the server road they register answers on
// f->server; for the local one they insert rows with order, branch or their own SQL and then take
// the token away or let the server fail. The fixture sits in a pointer because the demo tests
// throw away the one made by init and start another.
class TestReportsData : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    DashboardRepository& dashboard() { return *f->container->read(dashboardRepositoryProvider); }
    ReportsRepository& reports() { return *f->container->read(reportsRepositoryProvider); }

    // Writes the row straight into the table and leaves the tax, fee and discount columns at their
    // defaults. The status defaults to "paid" because that is what the local figures count; other
    // statuses are passed to show a sale being left out.
    void order(qint64 id, qint64 branch, double total, const QDateTime& at, const QString& status = QStringLiteral("paid"))
    {
        // Times are stored as whole seconds since the epoch, so 23:59:59 is the last moment a sale
        // can have on a day.
        f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, order_type) "
                               "VALUES (?, ?, ?, ?, ?, 'dine_in')"),
                {id, branch, total, status, at.toSecsSinceEpoch()});
    }
    // The values are spliced in as SQL text and must be ten, in the order of the columns from name
    // to commission_rate, with text already quoted. The store is fixed at 1, the id that
    // localCommissionRows gives its stores row.
    void branch(qint64 id, const QString& values)
    {
        f->exec(QStringLiteral("INSERT INTO branches (id, store_id, name, email, tax_ppn, is_ppn_enabled, tax_pb1, "
                               "is_pb1_enabled, service_fee, is_service_fee_enabled, is_commission_override, "
                               "commission_rate) VALUES (%1, 1, %2)")
                    .arg(id)
                    .arg(values));
    }
    // The back office fails every one-segment request from now on.
    void goOffline() { f->server->on("GET", "/api/{any}", StandInAnswer::error(503, "down")); }
    // Clears the token but leaves the current user in place. Dashboard, sales, tax and commission
    // figures then come from the local orders, while product sales and the payout mail report "Not
    // authenticated".
    void signOutToken() { setState(*f->container, authTokenProvider, std::optional<QString>()); }

private Q_SLOTS:
    void initTestCase()
    {
        // The zone has to be set before the first local time is worked out, and tzset makes the C
        // library read the changed variable. QtTest runs this before the data functions, so their
        // tables are in Jakarta time too.
        qputenv("TZ", "Asia/Jakarta");
        tzset();
    }
    void init()
    {
        // A new fixture for each test and data row, so orders inserted by one don't add to the
        // sums of the next.
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        // "Today" is 10 March 2026 in these tests, whatever the machine's date; the dashboard
        // tests insert their orders around it.
        f->clock->setNow(local(2026, 3, 10, 10, 0));
        f->signIn(QStringLiteral("owner"));
    }
    // Stops whichever fixture f holds by then; tests that swap it have already stopped the first
    // one themselves.
    void cleanup() { f->stop(); }

    void periodBounds_data()
    {
        // An invalid QDate in from stands for no range chosen, and start and end are the bounds in
        // the form iso gives them.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const QDateTime now = local(2026, 3, 10, 10, 0);
        QTest::newRow("today") << now << "Today" << QDate() << QDate() << "2026-03-10T00:00:00.000"
                               << "2026-03-10T23:59:59.999";
        QTest::newRow("late at night still today") << local(2026, 3, 10, 23, 59, 59) << "Today" << QDate() << QDate()
                                                   << "2026-03-10T00:00:00.000" << "2026-03-10T23:59:59.999";
        QTest::newRow("yesterday") << now << "Yesterday" << QDate() << QDate() << "2026-03-09T00:00:00.000"
                                   << "2026-03-09T23:59:59.999";
        // Today is one of the seven days: from 10 March back six days is 4 March.
        QTest::newRow("last 7 days end today") << now << "Last 7 Days" << QDate() << QDate()
                                               << "2026-03-04T00:00:00.000" << "2026-03-10T23:59:59.999";
        // On the first of the month the start and the end fall on the same day, and the period
        // must still cover that day whole.
        QTest::newRow("month on its first day") << local(2026, 3, 1, 8) << "This Month" << QDate() << QDate()
                                                << "2026-03-01T00:00:00.000" << "2026-03-01T23:59:59.999";
        QTest::newRow("month ends today") << now << "This Month" << QDate() << QDate() << "2026-03-01T00:00:00.000"
                                          << "2026-03-10T23:59:59.999";
        // A custom range ends at .000 of its last second, while the named periods end at .999.
        QTest::newRow("custom single day") << now << "Custom" << QDate(2026, 3, 5) << QDate(2026, 3, 5)
                                           << "2026-03-05T00:00:00.000" << "2026-03-05T23:59:59.000";
        QTest::newRow("custom without range") << now << "Custom" << QDate() << QDate() << "none" << "none";
    }
    void periodBounds()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, period);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, start);
        QFETCH(QString, end);
        std::optional<std::pair<QDate, QDate>> range;
        // Leaving the range unset is how the last row reaches a custom period without dates, which
        // has no bounds at all.
        if (from.isValid())
            range = std::make_pair(from, to);
        const DashboardPeriod p = dashboardPeriodBounds(DashboardFilter(period, range), now);
        QCOMPARE(iso(p.start), start);
        QCOMPARE(iso(p.end), end);
    }

    // "Today" asks the back office for the local day in UTC and takes its answer as it comes.
    void todayAsksForTheUtcBoundsOfTheLocalDay()
    {
        // The total has a fraction and the object is compared as a whole, so figures recomputed or
        // keys added on the way would show.
        const QJsonObject answer{{"total_sales", 13337.5}, {"transaction_count", 1}, {"role", "owner"}};
        f->server->on("GET", "/api/dashboard", StandInAnswer{200, answer});
        const AsyncValue<QJsonObject> stats = await(readFuture(*f->container, dashboardStatsProvider));
        QVERIFY(stats.hasValue());
        QCOMPARE(stats.value(), answer);
        const auto requests = f->server->requestsTo("GET", "/api/dashboard");
        QCOMPARE(requests.size(), 1);
        // Midnight in Jakarta is 17:00 UTC of the day before, so local 10 March runs from 9 March
        // 17:00 to 10 March 16:59:59.999 in UTC.
        QCOMPARE(requests[0].queryValue("start_date"), QStringLiteral("2026-03-09T17:00:00.000Z"));
        QCOMPARE(requests[0].queryValue("end_date"), QStringLiteral("2026-03-10T16:59:59.999Z"));
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer tok"));
    }

    // With the server failing, today's figures come from the paid local orders: 24 hourly bars,
    // sales waiting for upload and other days left out, the newest first.
    void serverDownGivesLocalHourlyFigures()
    {
        // The token stays, so this is the road where the server is asked and fails, unlike the
        // tests that sign out.
        goOffline();
        order(1, 1, 10000, local(2026, 3, 10, 8, 15));
        order(2, 1, 5000, local(2026, 3, 10, 8, 40));
        order(3, 1, 20000, local(2026, 3, 10, 13, 5));
        order(4, 1, 99999, local(2026, 3, 10, 9, 0), QStringLiteral("pending_sync"));
        // One second before the day begins and the first second after it ends. The odd amounts of
        // the orders left out would show in the total if one slipped in.
        order(5, 1, 777, local(2026, 3, 9, 23, 59, 59));
        order(6, 1, 1, local(2026, 3, 11, 0, 0, 0));
        const AsyncValue<QJsonObject> stats = await(readFuture(*f->container, dashboardStatsProvider));
        QVERIFY2(stats.hasValue(), qPrintable(stats.error()));
        const QJsonObject s = stats.value();
        // 10,000 + 5,000 + 20,000 from orders 1 to 3.
        QCOMPARE(s.value("total_sales").toDouble(), 35000.0);
        QCOMPARE(s.value("transaction_count").toInt(), 3);
        QCOMPARE(s.value("role").toString(), QStringLiteral("offline"));
        QCOMPARE(s.value("is_offline").toBool(), true);
        QCOMPARE(s.value("date").toString(), QStringLiteral("2026-03-10T00:00:00.000"));
        // Hours without sales keep a bar of 0, so a bar's index is its hour. The sales of 08:15
        // and 08:40 share bar 8: 10,000 + 5,000 = 15,000.
        const QJsonArray chart = s.value("chart_data").toArray();
        QCOMPARE(chart.size(), 24);
        QCOMPARE(chart[0].toObject(), (QJsonObject{{"label", "00:00"}, {"value", 0.0}}));
        QCOMPARE(chart[8].toObject(), (QJsonObject{{"label", "08:00"}, {"value", 15000.0}}));
        QCOMPARE(chart[9].toObject().value("value").toDouble(), 0.0);
        QCOMPARE(chart[13].toObject().value("value").toDouble(), 20000.0);
        QCOMPARE(chart[23].toObject().value("label").toString(), QStringLiteral("23:00"));
        const QJsonArray recent = s.value("recent_orders").toArray();
        QCOMPARE(recent.size(), 3);
        // Order 3 was sold at 13:05 and comes first. Its time is written as local time without a
        // zone, not in UTC.
        QCOMPARE(recent[0].toObject(), (QJsonObject{{"id", 3}, {"total_amount", 20000.0}, {"status", "paid"},
                                                    {"created_at", "2026-03-10T13:05:00.000"}, {"order_type", "dine_in"}}));
        QCOMPARE(recent[2].toObject().value("id").toInt(), 1);
        // A local row carries no branch key at all.
        QVERIFY(!recent[0].toObject().contains("branch"));
    }

    // No token: local at once, no request; at most five recent orders, newest first.
    void withoutTokenNoRequestAndFiveRecent()
    {
        signOutToken();
        // Order i is sold at 1 + i o'clock, from 02:00 to 08:00, so the ids rise with the time and
        // the newest five are 7 down to 3.
        for (int i = 1; i <= 7; ++i)
            order(i, 1, 1000 * i, local(2026, 3, 10, 1 + i));
        const Result<QJsonObject> s = await(dashboard().getDashboardStats(local(2026, 3, 10), local(2026, 3, 10, 23, 59, 59)));
        QVERIFY(s);
        QVERIFY(f->server->requestsTo("GET", "/api/dashboard").isEmpty());
        const QJsonArray recent = s->value("recent_orders").toArray();
        QCOMPARE(recent.size(), 5);
        QCOMPARE(recent[0].toObject().value("id").toInt(), 7);
        QCOMPARE(recent[4].toObject().value("id").toInt(), 3);
    }

    // A span of more than 24 whole hours gives one bar per day that had sales, in date order;
    // 24 hours 59 minutes are still hourly; no rows give no daily bars but 24 empty hourly ones.
    void chartModeFollowsTheSpan()
    {
        signOutToken();
        const QDateTime start = local(2026, 3, 4);
        // Calls the local calculation directly, past the choice between server and till, so that
        // just the span decides the kind of chart.
        auto stats = [&](const QDateTime& end) { return await(dashboard()._getLocalStats(start, end)).value(); };
        // These two checks need the empty table and must stay ahead of the orders. Both spans are
        // longer than a day, but 24 h 59 min holds 24 whole hours and stays hourly, while 25 h
        // turns daily and has no days to show.
        QCOMPARE(stats(start.addSecs(24 * 3600 + 59 * 60)).value("chart_data").toArray().size(), 0 + 24);
        QCOMPARE(stats(start.addSecs(25 * 3600)).value("chart_data").toArray().size(), 0);

        // The orders go in out of date order, and two fall on 5 March: 100 + 300 = 400. Days
        // without sales, such as 6 March, get no bar.
        order(1, 1, 100, local(2026, 3, 5, 9));
        order(2, 1, 200, local(2026, 3, 10, 22));
        order(3, 1, 300, local(2026, 3, 5, 23, 59));
        order(4, 1, 400, local(2026, 3, 7, 0, 1));
        const QJsonArray daily = stats(local(2026, 3, 10, 23, 59, 59)).value("chart_data").toArray();
        QCOMPARE(daily, (QJsonArray{QJsonObject{{"label", "05 Mar"}, {"value", 400.0}},
                                    QJsonObject{{"label", "07 Mar"}, {"value", 400.0}},
                                    QJsonObject{{"label", "10 Mar"}, {"value", 200.0}}}));
        // Without a range every paid order counts, by hour of the day.
        const QJsonObject all = await(dashboard()._getLocalStats(std::nullopt, std::nullopt)).value();
        // Hour 23 holds just the sale of 5 March at 23:59, so its bar is 300. With no start there
        // is no date to give either, and date is null.
        QCOMPARE(all.value("transaction_count").toInt(), 4);
        QCOMPARE(all.value("chart_data").toArray().size(), 24);
        QCOMPARE(all.value("chart_data").toArray()[23].toObject().value("value").toDouble(), 300.0);
        QVERIFY(all.value("date").isNull());
    }

    // Page 2 of 45 paid local sales holds rows 21-40, newest first; the summary counts them all.
    void localSalesPages()
    {
        signOutToken();
        // Order i is sold i hours after midnight on 1 January, so the newest is 45. Page 1 holds
        // 45 to 26 and page 2 holds 25 to 6; order 25 falls on 2 January at 01:00.
        for (int i = 1; i <= 45; ++i)
            order(i, 1, 1000, local(2026, 1, 1).addSecs(i * 3600));
        // If the sale waiting for upload counted, there would be 46 sales worth 50,000.
        order(46, 1, 5000, local(2026, 1, 2), QStringLiteral("pending_sync"));
        // The third part of the key is the page; reportMembersBelongToTheUser shows what a key
        // without it asks for.
        AsyncValue<SalesPage> answer = await(readFuture(
            *f->container, salesReportProvider(salesReportKey(local(2026, 1, 1), local(2026, 1, 31), 2))));
        QVERIFY2(answer.hasValue(), qPrintable(answer.error()));
        const SalesPage page = answer.value();
        QVERIFY(page.isOffline);
        QCOMPARE(page.data.size(), 20);
        QCOMPARE(page.data.first().value("transaction_id").toString(), QStringLiteral("LOC-25"));
        QCOMPARE(page.data.first().value("id").toInt(), 25);
        QCOMPARE(page.data.first().value("subtotal").toDouble(), 1000.0);
        QCOMPARE(page.data.first().value("date").toString(), QStringLiteral("2026-01-02T01:00:00.000"));
        QCOMPARE(page.data.last().value("id").toInt(), 6);
        // 45 sales at 20 a page need three pages, the last one partly filled.
        QCOMPARE(page.meta, (Meta{2, 3, 45, 20}));
        QCOMPARE(page.summary->value("total_gross_sales").toDouble(), 45000.0);
        QCOMPARE(page.summary->value("total_net_sales").toDouble(), 45000.0);
        QCOMPARE(page.summary->value("transaction_count").toInt(), 45);

        // A range without sales is a good answer and not an error: page 1 of 0 pages, with a
        // summary of zeros.
        const Result<SalesPage> none = await(reports().getSalesReport(local(2025, 1, 1), local(2025, 1, 31), 1, 20));
        QVERIFY(none);
        QVERIFY(none->data.isEmpty());
        QCOMPARE(none->meta, (Meta{1, 0, 0, 20}));
        QCOMPARE(none->summary->value("total_gross_sales").toDouble(), 0.0);
    }

    // The taxes the sales were charged, whatever the branch's rates say now: a cash sale rounded
    // up to the hundred and a sale whose promotion discount came after the taxes count as their
    // receipts do, in the tax figures and in the recap's rows; sales waiting for upload, void
    // sales and other days do not.
    void localTaxFigures()
    {
        signOutToken();
        // The branch's rates today differ from those the sales were charged at.
        branch(1, QStringLiteral("'Pusat', NULL, 12, 1, 5, 1, 3000, 1, 0, 0"));
        // Unlike order, this stores what the sale was charged: both taxes, the fee, the rounding
        // and the promotion. The report has to work from these columns.
        const auto sale = [this](qint64 id, qint64 branchId, double total, double ppn, double pb1, double fee, double rounding,
                                 double promotion, const QDateTime& at, const QString& status = QStringLiteral("paid")) {
            f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, order_type, tax_ppn, "
                                   "tax_pb1, service_fee, rounding_adjustment, promotion_discount) "
                                   "VALUES (?, ?, ?, ?, ?, 'dine_in', ?, ?, ?, ?, ?)"),
                    {id, branchId, total, status, at.toSecsSinceEpoch(), ppn, pb1, fee, rounding, promotion});
        };
        // 12.016 + PPN 11 % 1.321,76 + PB1 10 % 1.201,6 + fee 2.000 = 16.539,36, rounded up to 16.600.
        sale(1, 1, 16600, 1321.76, 1201.6, 2000, 60.64, 0, local(2026, 1, 5, 12));
        // 100.000 taxed, then 10.000 off: 90.000 + 11.000 + 10.000 + 2.000.
        sale(2, 1, 113000, 11000, 10000, 2000, 0, 10000, local(2026, 1, 31, 23, 59, 59));
        // A branch no longer on this till, without taxes.
        sale(3, 9, 500, 0, 0, 0, 0, 0, local(2026, 1, 8, 12));
        // Three sales that must stay out, the first for waiting, the second for being void and the
        // third for falling on the first second after the range. Each would add 1,100 of PPN and
        // 1,000 of PB1.
        sale(4, 1, 12100, 1100, 1000, 0, 0, 0, local(2026, 1, 8, 13), QStringLiteral("pending_sync"));
        sale(5, 1, 12100, 1100, 1000, 0, 0, 0, local(2026, 1, 9, 13), QStringLiteral("void"));
        sale(6, 1, 12100, 1100, 1000, 0, 0, 0, local(2026, 2, 1, 0));
        const Result<QJsonObject> tax = await(reports().getTaxReport(local(2026, 1, 1), local(2026, 1, 31)));
        QVERIFY(tax);
        const QJsonObject summary = tax->value("summary").toObject();
        // Rounded to whole cents, so that sums of amounts such as 1,321.76 compare exactly and
        // don't trip over binary fractions.
        const auto cents = [&summary](const char* key) { return qRound64(summary.value(QLatin1String(key)).toDouble() * 100); };
        // The gross is the taxed amount, found by taking taxes, fee and rounding off the total and
        // putting the promotion back. Sale 1: 16,600 - 1,321.76 - 1,201.60 - 2,000 - 60.64 =
        // 12,016. Sale 2: 113,000 - 23,000 + 10,000 = 100,000. With the 500 of sale 3 that makes
        // 112,516.
        QCOMPARE(cents("gross_sales"), qint64(11251600));
        QCOMPARE(cents("total_ppn"), qint64(1232176));
        QCOMPARE(cents("total_pb1"), qint64(1120160));
        QCOMPARE(summary.value("total_net").toDouble(), summary.value("gross_sales").toDouble());
        // The local answer has a summary only; the two lists are there but empty.
        QCOMPARE(tax->value("details").toArray(), QJsonArray());
        QCOMPARE(tax->value("transactions").toArray(), QJsonArray());
        QCOMPARE(tax->value("is_offline").toBool(), true);
        // The recap's rows of the same sales carry what their receipts show.
        const Result<SalesPage> page = await(reports().getSalesReport(local(2026, 1, 1), local(2026, 1, 31), 1, 20));
        QVERIFY(page);
        QCOMPARE(page->data.size(), 3);
        const auto row = [&page](int i, const char* key) { return qRound64(page->data[i].value(QLatin1String(key)).toDouble() * 100); };
        // Newest first: sale 2 of 31 January, sale 3, then sale 1 of 5 January.
        QCOMPARE(page->data[0].value("transaction_id").toString(), QStringLiteral("LOC-2"));
        // The subtotal is the amount before the promotion, 100,000 and not 90,000.
        QCOMPARE(row(0, "subtotal"), qint64(10000000));
        QCOMPARE(page->data[2].value("transaction_id").toString(), QStringLiteral("LOC-1"));
        QCOMPARE((QList<qint64>{row(2, "subtotal"), row(2, "tax_ppn"), row(2, "tax_pb1"), row(2, "service_fee"), row(2, "total_amount")}),
                 (QList<qint64>{1201600, 132176, 120160, 200000, 1660000}));
    }

    // One row per branch in the order of its first sale; the branch's own rate when it overrides,
    // else the store's when enabled, else nothing; sales of unknown branches are left out.
    void localCommissionRows_data()
    {
        QTest::addColumn<bool>("storeEnabled");
        QTest::addColumn<bool>("storeRow");
        // What branch 2 is expected to earn; it has no override and so depends on the store.
        // Branch 1 has its own rate and gets the same result in all three rows.
        QTest::addColumn<double>("secondCommission");
        // 5 % of the 5,000 that branch 2 sold.
        QTest::newRow("store rate") << true << true << 250.0;
        QTest::newRow("store commission off") << false << true << 0.0;
        // Without a store row there is no rate to fall back on, so the commission is 0 and the
        // branch still gets its row. The flag in the first column is not used here.
        QTest::newRow("no store row") << true << false << 0.0;
    }
    void localCommissionRows()
    {
        QFETCH(bool, storeEnabled);
        QFETCH(bool, storeRow);
        QFETCH(double, secondCommission);
        signOutToken();
        if (storeRow)
            f->exec(QStringLiteral("INSERT INTO stores (id, name, owner_id, commission_rate, is_commission_enabled) "
                                   "VALUES (1, 'Toko', 1, 5, ?)"),
                    {storeEnabled});
        branch(1, QStringLiteral("'Pusat', 'pusat@toko.test', 0, 0, 0, 0, 0, 0, 1, 10"));
        // The 30 must be ignored because the override is off; if it were used, the commission
        // would be 1,500.
        branch(2, QStringLiteral("'Cabang', NULL, 0, 0, 0, 0, 0, 0, 0, 30"));
        // Branch 2 sells first and so leads the list despite its higher id. Its two sales, 3,000
        // and 2,000, are joined in one row, and branch 9 has no branches row, so its 7,000 shows
        // up nowhere.
        order(1, 2, 3000, local(2026, 1, 5));
        order(2, 1, 10000, local(2026, 1, 6));
        order(3, 9, 7000, local(2026, 1, 7));
        order(4, 2, 2000, local(2026, 1, 8));
        const Result<QJsonArray> rows = await(reports().getCommissionReport(local(2026, 1, 1), local(2026, 1, 31)));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        // A branch without an email keeps the key with a null value, and the payout equals the
        // commission.
        QCOMPARE((*rows)[0].toObject(), (QJsonObject{{"branch_id", 2}, {"branch_name", "Cabang"}, {"branch_email", QJsonValue::Null},
                                                     {"total_gross_sales", 5000.0}, {"total_commission", secondCommission},
                                                     {"payout_amount", secondCommission}, {"is_offline", true}}));
        QCOMPARE((*rows)[1].toObject().value("branch_email").toString(), QStringLiteral("pusat@toko.test"));
        // 10 % of 10,000 by the branch's own rate, even when the store's commission is off or the
        // store is missing.
        QCOMPARE((*rows)[1].toObject().value("total_commission").toDouble(), 1000.0);
    }

    // A period's last day, given as its 00:00, is asked for and counted whole.
    void lastDayOfThePeriodCounts()
    {
        f->server->on("GET", "/api/reports/tax", StandInAnswer{200, QJsonObject{{"summary", QJsonObject{}}}});
        QVERIFY(await(reports().getTaxReport(local(2026, 1, 1), local(2026, 1, 31))));
        const auto requests = f->server->requestsTo("GET", "/api/reports/tax");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue("start_date"), QStringLiteral("2025-12-31T17:00:00.000Z"));
        // The end was passed as 31 January 00:00 and is stretched to the last millisecond of that
        // day before it is turned into UTC.
        QCOMPARE(requests[0].queryValue("end_date"), QStringLiteral("2026-01-31T16:59:59.999Z"));

        // The same rule on the local road: with the same midnight as start and end, the sale at
        // 20:00 counts and the one at the next midnight does not.
        signOutToken();
        order(1, 1, 1000, local(2026, 1, 31, 20));
        order(2, 1, 1000, local(2026, 2, 1, 0, 0, 0));
        const Result<SalesPage> page = await(reports().getSalesReport(local(2026, 1, 31), local(2026, 1, 31), 1, 20));
        QVERIFY(page);
        QCOMPARE(page->meta.total, 1);
        QCOMPARE(page->data.first().value("id").toInt(), 1);
    }

    // Server answers that cannot be used: a sales page with a text where a number belongs falls
    // back to the local figures; an empty body says "No data found"; product sales never fall back.
    void unusableAnswers()
    {
        // The one local sale lets the fallback be recognized by its LOC-1.
        order(1, 1, 1000, local(2026, 1, 5));
        // The total is the text "45" instead of a number. The page can't be read, and although the
        // server answered 200 the local figures are used.
        f->server->on("GET", "/api/reports/sales",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"meta", QJsonObject{{"total", "45"}}}}});
        Result<SalesPage> page = await(reports().getSalesReport(local(2026, 1, 1), local(2026, 1, 31), 1, 20));
        QVERIFY(page);
        QVERIFY(page->isOffline);
        QCOMPARE(page->data.first().value("transaction_id").toString(), QStringLiteral("LOC-1"));

        // An answer without a body is treated differently from a page that can't be read: it ends
        // in an error, even though a local sale is there to report.
        f->server->on("GET", "/api/reports/sales", StandInAnswer{200});
        page = await(reports().getSalesReport(local(2026, 1, 1), local(2026, 1, 31), 1, 20));
        QVERIFY(!page);
        QCOMPARE(page.error(), QStringLiteral("No data found"));

        f->server->on("GET", "/api/reports/product-sales", StandInAnswer::error(500, QStringLiteral("Report engine down")));
        // Product sales have no local version, so the server's message reaches the caller, and
        // without a token the call fails with its own text.
        Result<QJsonObject> products = await(reports().getProductSalesReport(local(2026, 1, 1), local(2026, 1, 31)));
        QVERIFY(!products);
        QCOMPARE(products.error(), QStringLiteral("Report engine down"));
        signOutToken();
        products = await(reports().getProductSalesReport(local(2026, 1, 1), local(2026, 1, 31)));
        QCOMPARE(products.error(), QStringLiteral("Not authenticated"));
        QCOMPARE(await(reports().sendPayoutEmail(1, "A", "a@b.c", "p", 1)).error(), QStringLiteral("Not authenticated"));
    }

    void payoutEmailBody()
    {
        f->server->on("POST", "/api/reports/payout-email", StandInAnswer{200, QJsonObject{{"message", "Sent"}}});
        // The period comes before the amount among the arguments. The value handed back is the
        // message from the server's answer.
        const Result<QString> sent =
            await(reports().sendPayoutEmail(4, QStringLiteral("Cabang"), QStringLiteral("c@toko.test"),
                                            QStringLiteral("01 Jan - 31 Jan 2026"), 2500.5));
        QCOMPARE(sent.value(), QStringLiteral("Sent"));
        const auto requests = f->server->requestsTo("POST", "/api/reports/payout-email");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].jsonObject(), (QJsonObject{{"branch_id", 4}, {"branch_name", "Cabang"}, {"email", "c@toko.test"},
                                                        {"amount", 2500.5}, {"period", "01 Jan - 31 Jan 2026"}}));
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer tok"));
    }

    // A key of two parts asks for page 1 of 20; a good answer is kept for the same user and
    // dropped when another user signs in.
    void reportMembersBelongToTheUser()
    {
        // The page has neither meta nor summary and is still accepted, unlike one whose meta holds
        // the wrong type.
        f->server->on("GET", "/api/reports/sales", StandInAnswer{200, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}}}}}});
        const QString key = reportKey(local(2026, 1, 1), local(2026, 1, 31));
        QVERIFY(await(readFuture(*f->container, salesReportProvider(key))).hasValue());
        // The second read must be served from the kept answer; the request count of 1 below shows
        // that it was.
        QVERIFY(await(readFuture(*f->container, salesReportProvider(key))).hasValue());
        auto requests = f->server->requestsTo("GET", "/api/reports/sales");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue("page"), QStringLiteral("1"));
        QCOMPARE(requests[0].queryValue("limit"), QStringLiteral("20"));

        // Only the user changes, not the token or the key, so the second request below can be put
        // down to the change of user.
        setState(*f->container, currentUserProvider, std::optional<User>(User({.id = 6, .username = QStringLiteral("lain"),
                                                                                .role = QStringLiteral("owner")})));
        QVERIFY(await(readFuture(*f->container, salesReportProvider(key))).hasValue());
        QCOMPARE(f->server->requestsTo("GET", "/api/reports/sales").size(), 2);

        // A date that can't be read ends as an error value naming the bad text, so the mistake in
        // the key can be seen by whoever reads the provider.
        const AsyncValue<QJsonObject> bad = await(readFuture(*f->container, taxReportProvider(QStringLiteral("not a date|"))));
        QVERIFY(bad.hasError());
        QVERIFY(bad.error().contains(QStringLiteral("not a date")));
    }

    // The demo back office answers every report from the sales it holds.
    void demoBackOfficeAnswersTheReports()
    {
        // The fixture from init has no demo data, so it is stopped and replaced. The demo is
        // switched on before start, and the clock has to be set again because it belongs to the
        // fixture.
        f->stop();
        f = std::make_unique<SyncFixture>();
        DemoBackOffice* demo = f->server->enableDemoData();
        QVERIFY(f->start());
        f->clock->setNow(local(2026, 1, 10, 10));
        const HttpResult login = await(f->container->read(dioProvider)->post(
            QStringLiteral("/auth/login"), QJsonObject{{"username", "owner"}, {"password", "owner123"}}));
        QVERIFY(login);
        // Signs in with the token the demo has just issued in place of the fixture's usual one, so
        // that the demo accepts the report requests.
        f->signIn(QStringLiteral("owner"), 1, login->data.toObject().value("token").toString());
        // Two at 15,000 make the subtotal of 30,000; with 3,300 PPN the sale comes to 33,300. Its
        // time, 03:00 UTC, is 10:00 on 5 January in Jakarta.
        const QJsonObject item{{"product_id", 7}, {"quantity", 2.0}, {"price", 15000.0},
                               {"product", QJsonObject{{"id", 7}, {"name", "Kopi"}, {"sku", "K-7"}}}};
        demo_checkout::addTransaction(*demo, QJsonObject{
            {"transaction_id", "TRX-DEMO-1"}, {"created_at", "2026-01-05T03:00:00Z"}, {"status", "paid"}, {"order_type", "dine_in"},
            {"total_amount", 33300.0},
            {"sub_orders", QJsonArray{QJsonObject{{"id", 11}, {"subtotal", 30000.0}, {"tax_ppn", 3300.0}, {"items", QJsonArray{item}}}}}});
        const QDateTime from = local(2026, 1, 1), to = local(2026, 1, 31);
        const Result<SalesPage> sales = await(reports().getSalesReport(from, to, 1, 20));
        // The local orders table was given no sale here, and isOffline being false confirms that
        // the figures are the server's.
        QVERIFY(sales && !sales->isOffline);
        QCOMPARE(sales->data.size(), 1);
        QCOMPARE(sales->data[0].value("transaction_id").toString(), QStringLiteral("TRX-DEMO-1"));
        QCOMPARE(sales->meta.total, 1);
        QCOMPARE(await(reports().getTaxReport(from, to))->value("summary").toObject().value("total_ppn").toDouble(), 3300.0);
        const Result<QJsonObject> products = await(reports().getProductSalesReport(from, to));
        QCOMPARE(products->value("data").toArray()[0].toObject().value("total_quantity").toDouble(), 2.0);
        QVERIFY(await(reports().getCommissionReport(from, to)));
        const Result<QJsonObject> stats = await(dashboard().getDashboardStats(from, local(2026, 1, 31, 23, 59, 59)));
        QCOMPARE(stats->value("total_sales").toDouble(), 33300.0);
        // The month is charted by day, and one day had a sale.
        QCOMPARE(stats->value("chart_data").toArray().size(), 1);
        QCOMPARE(await(reports().sendPayoutEmail(1, "Pusat", "pusat@toko.test", "Jan", 10)).value(),
                 QStringLiteral("Payout email sent to pusat@toko.test"));
        // Outside the range nothing counts.
        QVERIFY(await(reports().getSalesReport(local(2026, 2, 1), local(2026, 2, 28), 1, 20))->data.isEmpty());
    }

    // The same sale sold at the demo's restaurant (PB1 10 %, a flat fee of 2.000) read back online
    // from the back office and offline from the till's copy: one row with the same figures on both
    // roads, adding up to its total; one tax base, the one the PB1 was charged on, never above the
    // gross sales; net revenue what was charged.
    void sameSaleFootsAndAgreesOnBothRoads_data()
    {
        // Each row is one sale with its quantities, reductions and the total expected to be paid.
        // The rounding is listed apart, because the till's own calculation is checked against it
        // before the sale is made.
        QTest::addColumn<double>("nasi");  // 25.000 each
        QTest::addColumn<double>("kopi");  // 18.000 each
        QTest::addColumn<double>("promotion");
        QTest::addColumn<bool>("member");  // Budi, Gold: 10 % off before the taxes
        QTest::addColumn<bool>("voided");
        QTest::addColumn<double>("rounding");
        QTest::addColumn<double>("total");
        // 50.000 - 1.250 + 5.000 + 2.000 = 55.750, paid as 55.700 in cash.
        QTest::newRow("cash rounding after a promotion") << 2.0 << 0.0 << 1250.0 << false << false << -50.0 << 55700.0;
        // The promotion outweighs tax and fee: charged 37.000 on a tax base of 50.000.
        QTest::newRow("promotion above tax and fee") << 2.0 << 0.0 << 20000.0 << false << false << 0.0 << 37000.0;
        // 18,000 + 1,800 PB1 + 2,000 fee = 21,800, a whole hundred, so nothing is rounded.
        QTest::newRow("whole hundreds, nothing off") << 0.0 << 1.0 << 0.0 << false << false << 0.0 << 21800.0;
        // 50.000 - 5.000 = 45.000 taxed: + 4.500 + 2.000.
        QTest::newRow("member's discount") << 2.0 << 0.0 << 0.0 << true << false << 0.0 << 51500.0;
        // The sale is made and paid at 25,000 + 2,500 + 2,000 = 29,500 and then voided, so both
        // roads must report nothing.
        QTest::newRow("voided") << 1.0 << 0.0 << 0.0 << false << true << 0.0 << 29500.0;
    }
    void sameSaleFootsAndAgreesOnBothRoads()
    {
        QFETCH(double, nasi);
        QFETCH(double, kopi);
        QFETCH(double, promotion);
        QFETCH(bool, member);
        QFETCH(bool, voided);
        QFETCH(double, rounding);
        QFETCH(double, total);
        f->stop();
        f = std::make_unique<SyncFixture>();
        // Starts the fixture with demo data and signs in as the restaurant's cashier. The token is
        // kept for making the sale, and an empty one means that the login failed.
        const QString resto = f->startSignedInToDemo(QStringLiteral("resto"), QStringLiteral("resto123"));
        QVERIFY(!resto.isEmpty());
        DemoBackOffice* demo = f->server->demo();
        // The store is read, changed and put back, because the change to this object alone would
        // not reach the demo. Membership has to be on before the member's sale is made.
        QJsonObject store = demo->store();
        store.insert("is_membership_enabled", true);
        demo->setStore(store);
        // The owner logs in through a separate client, which leaves the cashier's sign-in in the
        // container alone. The owner's token is needed later for voiding and for the server's
        // reports.
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        const QString owner = login ? login->data.toObject().value("token").toString() : QString();
        QVERIFY(!owner.isEmpty());
        // Sets the container's user to a cashier of branch 2, in whose name the sale below is
        // made.
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 3, .username = QStringLiteral("resto"), .role = QStringLiteral("cashier"),
                                           .branchId = 2})));

        // The till's figures, as its cart works them out.
        QList<CartItem> lines;
        // A product with quantity 0 gets no line at all. The prices here are repeated in the
        // subtotal below, so the two must be changed together.
        if (nasi > 0)
            lines.append(CartItem(product::Product({.id = 1, .storeId = 1, .name = QStringLiteral("Nasi Goreng Spesial"),
                                                    .sku = QStringLiteral("MKN-001"), .price = 25000}), nasi));
        if (kopi > 0)
            lines.append(CartItem(product::Product({.id = 5, .storeId = 1, .name = QStringLiteral("Kopi Susu Gula Aren"),
                                                    .sku = QStringLiteral("MNM-003"), .price = 18000}), kopi));
        const double subtotal = 25000 * nasi + 18000 * kopi;
        CreateOrderOptions o;
        // The member's 10 % is taken off the subtotal before the tax, so 50,000 is taxed as
        // 45,000.
        if (member) {
            o.customerId = 1;
            o.membershipDiscount = subtotal * 10 / 100;
        }
        // The promotion is not part of this base: it lowers what is paid, but not the PB1.
        const double taxed = subtotal - o.membershipDiscount;
        o.taxPb1 = taxed * 10 / 100;
        o.serviceFee = 2000;
        o.promotionDiscount = promotion;
        // Rounds the amount due after the promotion. In the first row 50,000 - 1,250 + 5,000 +
        // 2,000 = 55,750 gives -50, and the cash payment below is the rounded 55,700.
        o.roundingAdjustment = cashRoundingAdjustment(taxed - promotion + o.taxPb1 + o.serviceFee);
        QCOMPARE(o.roundingAdjustment, rounding);
        o.payments = QList<order::OrderPayment>{checkout_rows::row(checkout_rows::kCash, total)};
        OrderRepository& orders = *f->container->read(orderRepositoryProvider);
        const Result<QJsonObject> sold = await(orders.createOrder(resto, lines, QStringLiteral("take_away"), std::nullopt, o));
        QVERIFY_OK(sold);
        // Voiding comes after the sale because it needs the transaction_id the sale returned, and
        // it uses the owner's token.
        if (voided)
            QVERIFY_OK(await(orders.voidOrder(owner, sold->value("transaction_id").toString())));

        // The owner's reports on both roads: the back office's, then this till's own figures.
        QList<SalesPage> pages;
        QList<QJsonObject> taxes;
        // The order matters: index 0 of both lists is the server's answer, index 1 the till's.
        // With the token gone, the second pass is worked out locally.
        for (const std::optional<QString>& token : {std::optional<QString>(owner), std::optional<QString>()}) {
            setState(*f->container, authTokenProvider, token);
            // No bounds are given, so the sale counts whatever date it was stored with.
            const Result<SalesPage> page = await(reports().getSalesReport(std::nullopt, std::nullopt, 1, 20));
            QVERIFY_OK(page);
            // Checks that the pass really took its intended road; otherwise the comparison at the
            // end could be of one source with itself.
            QCOMPARE(page->isOffline, !token.has_value());
            pages.append(*page);
            const Result<QJsonObject> tax = await(reports().getTaxReport(std::nullopt, std::nullopt));
            QVERIFY_OK(tax);
            QCOMPARE(isOfflineAnswer(*tax), !token.has_value());
            taxes.append(tax->value("summary").toObject());
        }
        const QStringList money{"subtotal",    "membership_discount", "promotion_discount", "service_fee",
                                "tax_pb1",     "tax_ppn",             "rounding_adjustment", "total_amount"};
        // Turns a row into texts such as "tax_pb1=5000.00", so a difference between the roads is
        // reported with the name of its field and tiny binary fractions don't matter.
        const auto figures = [&money](const QJsonObject& row) {
            QStringList out;
            for (const QString& key : money)
                out << key + "=" + QString::number(row.value(key).toDouble(), 'f', 2);
            return out;
        };
        // The expected tax base: after the member's discount, before the promotion, and 0 for a
        // voided sale.
        const double base = voided ? 0 : taxed;
        for (int road = 0; road < 2; ++road) {
            const SalesPage& page = pages[road];
            const QJsonObject summary = *page.summary;
            QCOMPARE(page.data.size(), voided ? 0 : 1);
            QCOMPARE(taxes[road].value("gross_sales").toDouble(), base);
            QCOMPARE(taxes[road].value("total_pb1").toDouble(), base * 10 / 100);
            // Net sales are what the customer was charged, with promotion and rounding included.
            QCOMPARE(summary.value("total_net_sales").toDouble(), voided ? 0 : total);
            // The promotion of 20,000 is the hard case: 37,000 was charged on a tax base of
            // 50,000, so gross sales must be counted before the promotion, which gives 57,000.
            QVERIFY2(summary.value("total_gross_sales").toDouble() >= taxes[road].value("gross_sales").toDouble(),
                     qPrintable(QString::number(summary.value("total_gross_sales").toDouble())));
            // A voided sale leaves no row, so the checks on a row would have nothing to read.
            if (voided)
                continue;
            const QJsonObject& row = page.data.first();
            QCOMPARE(row.value("subtotal").toDouble(), subtotal);
            QCOMPARE(row.value("membership_discount").toDouble(), o.membershipDiscount);
            QCOMPARE(row.value("promotion_discount").toDouble(), promotion);
            QCOMPARE(row.value("rounding_adjustment").toDouble(), rounding);
            // Adds the row up the way a receipt does. For the member: 50,000 - 5,000 + 2,000 +
            // 4,500 = 51,500.
            const double footed = row.value("subtotal").toDouble() - row.value("membership_discount").toDouble()
                                  - row.value("promotion_discount").toDouble() + row.value("service_fee").toDouble()
                                  + row.value("tax_pb1").toDouble() + row.value("tax_ppn").toDouble()
                                  + row.value("rounding_adjustment").toDouble();
            QCOMPARE(footed, row.value("total_amount").toDouble());
            QCOMPARE(row.value("total_amount").toDouble(), total);
            // Gross sales are the subtotal with fee and tax, before the member's discount, the
            // promotion and the rounding. The tax is still the lower one charged after the
            // member's discount: 50,000 + 2,000 + 4,500 = 56,500.
            QCOMPARE(summary.value("total_gross_sales").toDouble(), subtotal + 2000 + taxed * 10 / 100);
        }
        if (!voided)
            QCOMPARE(figures(pages[1].data.first()), figures(pages[0].data.first()));
        // The summaries are compared as a whole, so a key that just one road has fails the test
        // too.
        QCOMPARE(pages[1].summary, pages[0].summary);
        for (const char* key : {"gross_sales", "total_ppn", "total_pb1", "total_net"})
            QCOMPARE(taxes[1].value(QLatin1String(key)).toDouble(), taxes[0].value(QLatin1String(key)).toDouble());
    }

    // The sqlite3 shell's plans: every statement over a range reads the created_at index, never
    // the whole orders table.
    void rangedStatementsUseTheIndex()
    {
        const QDateTime start = local(2026, 1, 1);
        const QDateTime end = local(2026, 1, 31, 23, 59, 59);
        // The statements are taken from the repositories instead of being copied here, so a change
        // to their SQL is checked as well.
        const DashboardLocalSql d = DashboardRepository::localSql(start, end);
        const ReportsLocalSql r = ReportsRepository::localSql(start, end);
        // The values that open the list: the status, then both bounds in seconds as created_at
        // stores them. The separator has to match the split in bind.
        const QString bounds = QStringLiteral("'paid', %1, %2").arg(start.toSecsSinceEpoch()).arg(end.toSecsSinceEpoch());
        auto bind = [&](QString sql) {
            // The shell has no parameters: put the values in place of the marks, in order.
            QStringList values = bounds.split(QStringLiteral(", "));
            // Two more values follow the three shared ones, for a statement with further marks.
            values << QStringLiteral("20") << QStringLiteral("20");
            // The first mark left is replaced each time. That keeps the order, because no value
            // contains a question mark itself.
            for (const QString& v : values)
                sql.replace(sql.indexOf(QLatin1Char('?')), 1, v);
            return sql;
        };
        // A new statement over a range has to be added to this list, or its plan goes unchecked.
        for (const QString& sql : {d.buckets, d.recent, r.summary, r.page, r.perBranch, r.charged}) {
            const QString plan = f->shell(QStringLiteral("EXPLAIN QUERY PLAN ") + bind(sql));
            // Both checks are needed. A plan can name the index and still walk through the whole
            // table along it, which SQLite reports as a SCAN and not as a SEARCH.
            QVERIFY2(plan.contains(QStringLiteral("idx_orders_created_at")), qPrintable(sql + "\n" + plan));
            QVERIFY2(!plan.contains(QStringLiteral("SCAN orders")), qPrintable(sql + "\n" + plan));
        }
    }
};

// These tests need an event loop but no windows, so they run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestReportsData)
#include "tst_reports_data.moc"
