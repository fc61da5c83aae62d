// The dashboard's and the reports' local figures at 100,000 local sales (three branches, one in
// fifty still waiting for upload), through the app's own repositories against their statements
// stepped directly through sqlite3. Each figure is summed in SQL: a few statements whatever the
// number of orders, never every order in memory. Two periods: a month (about 8,900 sales) and a
// range holding every sale. Medians of the runs, in milliseconds.
//
//   bench_reports [orders=100000] [runs=20]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/reports/data/reports_repository.h"

#include "bench_support.h"
#include "direct_sql.h"
#include "startup/core_wiring.h"

namespace {

void report(const char* name, double app, double direct)
{
    std::printf("%-40s app %8.3f ms   direct SQL %8.3f ms   ratio %.2f\n", name, app, direct, direct > 0 ? app / direct : 0);
}

// The statements of one computation, each stepped to its end.
struct DirectSet {
    std::vector<std::unique_ptr<Direct>> statements;
    bool add(const QString& path, const QString& sql, const database::SqlParams& params)
    {
        auto d = std::make_unique<Direct>();
        if (!d->open(path, sql, params))
            return false;
        statements.push_back(std::move(d));
        return true;
    }
    int run()
    {
        int rows = 0;
        for (auto& d : statements)
            rows += d->run();
        return rows;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Containers built here read the session as the running app does.
    quorvel::registerCoreInterfaces();
    const int orders = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    auto db = std::make_shared<AppDatabase>(path);

    // One sale every 5 minutes from 1 January 2025, local time.
    const qint64 first = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    const QStringList statements = {
        QStringLiteral("INSERT INTO stores (id, name, owner_id, commission_rate, is_commission_enabled) VALUES (1, 'Toko', 1, 5, 1)"),
        QStringLiteral("INSERT INTO branches (id, store_id, name, tax_ppn, is_ppn_enabled, tax_pb1, is_pb1_enabled, service_fee, "
                       "is_service_fee_enabled, is_commission_override, commission_rate) VALUES "
                       "(1, 1, 'Pusat', 11, 1, 10, 1, 0, 0, 0, 0), (2, 1, 'Utara', 11, 1, 0, 0, 2000, 1, 1, 10), "
                       "(3, 1, 'Selatan', 0, 0, 10, 1, 0, 0, 0, 0)"),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO orders (id, branch_id, total_amount, status, created_at, synced_at, order_type) "
                       "SELECT i, 1 + i % 3, 10000 + (i % 17) * 1000, CASE WHEN i % 50 = 0 THEN 'pending_sync' ELSE 'paid' END, "
                       "%2 + i * 300, %2 + i * 300, 'dine_in' FROM n")
            .arg(orders)
            .arg(first),
    };
    if (!seedWith(*db, statements))
        return 1;

    ProviderContainer container({
        databaseProvider.overrideWithValue(db),
        dioProvider.overrideWithValue(std::make_shared<HttpClient>(HttpClient::jsonOptions(QStringLiteral("http://127.0.0.1:1/api")))),
    });
    DashboardRepository dashboard(container.read(dioProvider), container, db);
    ReportsRepository reports(container.read(dioProvider), container, db);

    const QDateTime monthStart(QDate(2025, 6, 1), QTime(0, 0));
    const QDateTime monthEnd(QDate(2025, 6, 30), QTime(23, 59, 59, 999));
    const QDateTime allStart = QDateTime::fromSecsSinceEpoch(first);
    const QDateTime allEnd = QDateTime::fromSecsSinceEpoch(first + qint64(orders + 1) * 300);
    const QDateTime dayStart(QDate(2025, 6, 15), QTime(0, 0));
    const QDateTime dayEnd(QDate(2025, 6, 15), QTime(23, 59, 59, 999));

    struct Case {
        const char* name;
        QDateTime start, end;
    };
    const std::vector<Case> periods = {{"a day", dayStart, dayEnd}, {"a month", monthStart, monthEnd}, {"every sale", allStart, allEnd}};

    std::printf("%d local sales seeded\n", orders);
    // The fixed cost of any awaited statement: the hop to the database worker and back.
    const double hop = timeIt(runs, [&] { (void)QCoro::waitFor(db->select(QStringLiteral("SELECT 1"))); });
    std::printf("%-40s app %8.3f ms\n", "floor: one awaited SELECT 1", hop);
    for (const Case& p : periods) {
        std::printf("-- %s\n", p.name);
        const DashboardLocalSql d = DashboardRepository::localSql(p.start, p.end);
        // The reports read a last day given as its 00:00 whole; these ends already carry a time.
        const ReportsLocalSql r = ReportsRepository::localSql(p.start, p.end);
        database::SqlParams pageParams = r.params;
        pageParams << 20 << 0;
        DirectSet dd, ds, dt, dc;
        const bool ok = dd.add(path, d.buckets, d.params) && dd.add(path, d.recent, d.params) && ds.add(path, r.summary, r.params)
                        && ds.add(path, r.page, pageParams) && dt.add(path, r.charged, r.params)
                        && dc.add(path, r.perBranch, r.params)
                        && dc.add(path, QStringLiteral("SELECT * FROM branches"), {})
                        && dc.add(path, QStringLiteral("SELECT commission_rate, is_commission_enabled FROM stores LIMIT 1"), {});
        if (!ok) {
            std::fprintf(stderr, "direct statements failed to prepare\n");
            return 1;
        }
        const auto check = [](bool good, const char* what) {
            if (!good)
                std::fprintf(stderr, "%s failed\n", what);
        };
        report("dashboard local figures", timeIt(runs, [&] { check(bool(QCoro::waitFor(dashboard._getLocalStats(p.start, p.end))), "dashboard"); }),
               timeIt(runs, [&] { dd.run(); }));
        report("sales recap, page 1",
               timeIt(runs, [&] { check(bool(QCoro::waitFor(reports._getLocalSalesReport(p.start, p.end, 1, 20))), "sales"); }),
               timeIt(runs, [&] { ds.run(); }));
        report("tax report", timeIt(runs, [&] { check(bool(QCoro::waitFor(reports._getLocalTaxReport(p.start, p.end))), "tax"); }),
               timeIt(runs, [&] { dt.run(); }));
        report("commission report",
               timeIt(runs, [&] { check(bool(QCoro::waitFor(reports._getLocalCommissionReport(p.start, p.end))), "commission"); }),
               timeIt(runs, [&] { dc.run(); }));
    }
    return 0;
}
