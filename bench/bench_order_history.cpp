// The transaction history at 100,000 local sales (two lines and one payment each, ten of them not
// uploaded yet), through the app's own repository against the same statements stepped directly
// through sqlite3:
//   1. an offline page (the local copies, 20 a page): the first page and a deep one (page 100);
//   2. a search of the local id while offline ("123");
//   3. the merged first page online: a loopback server's 20 transactions behind the unsent sales
//      (HTTP included; the local part alone is also compared with its direct statements).
// Each page is three statements whatever its size (orders; lines with their products; payments),
// never one per row. Medians of the runs, in milliseconds.
//
//   bench_order_history [orders=100000] [runs=30]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/platform/preferences.h"
#include "features/order/data/order_repository.h"

#include "bench_support.h"
#include "direct_sql.h"

namespace {

QByteArray serverPage()
{
    QJsonArray list;
    for (int i = 1; i <= 20; ++i) {
        QJsonArray items;
        for (int l = 1; l <= 2; ++l)
            items.append(QJsonObject{{"id", i * 10 + l}, {"product_id", l}, {"quantity", 1.0}, {"price", 15000.0},
                                     {"product", QJsonObject{{"id", l}, {"store_id", 1}, {"name", "Produk"}, {"sku", "S"}, {"price", 15000.0}}}});
        const QJsonObject sub{{"id", i}, {"branch_id", 1}, {"subtotal", 30000.0}, {"total_amount", 30000.0},
                              {"created_at", "2026-01-01T08:00:00Z"}, {"items", items}};
        list.append(QJsonObject{{"transaction_id", QStringLiteral("TRX-%1").arg(i)},
                                {"created_at", "2026-01-01T08:00:00Z"},
                                {"status", "paid"},
                                {"total_amount", 30000.0},
                                {"payments", QJsonArray{QJsonObject{{"payment_method_id", 1}, {"amount", 30000.0}}}},
                                {"sub_orders", QJsonArray{sub}}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// The three statements of a page stepped directly: the orders, then the lines and payments of
// the ids found.
struct DirectPage {
    Direct orders, items, payments;
    bool open(const QString& path, const LocalOrdersQuery& q)
    {
        return orders.open(path, OrderRepository::localOrdersSql(q), OrderRepository::localOrdersParams(q))
               && items.open(path, OrderRepository::localItemsSql()) && payments.open(path, OrderRepository::localPaymentsSql());
    }
    int run(const LocalOrdersQuery& q)
    {
        orders.bind(OrderRepository::localOrdersParams(q));
        QStringList ids;
        while (sqlite3_step(orders.stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(orders.stmt); ++c)
                (void)sqlite3_column_int64(orders.stmt, c);
            ids.append(QString::number(sqlite3_column_int64(orders.stmt, 0)));
        }
        sqlite3_reset(orders.stmt);
        const QString idArray = QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
        items.bind({idArray});
        payments.bind({idArray});
        return int(ids.size()) + items.run() + payments.run();
    }
};

void report(const char* name, double app, double direct)
{
    std::printf("%-34s app %7.3f ms   direct %7.3f ms   ratio %.2f\n", name, app, direct, direct > 0 ? app / direct : 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    auto db = std::make_shared<AppDatabase>(path);

    QElapsedTimer seedTimer;
    seedTimer.start();
    const QStringList statements = {
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                       "INSERT INTO products (id, store_id, name, sku, price, category_id) "
                       "SELECT i, 1, 'Produk ' || i, 'SKU-' || i, 1000 * i, 1 FROM n"),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO orders (id, branch_id, total_amount, status, created_at, synced_at, updated_at, tax_ppn) "
                       "SELECT i, 1, 30000, 'paid', 1735689600 + i * 300, 1735689600 + i * 300, 1735689600 + i * 300, 3300 FROM n")
            .arg(orders),
        QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, price) "
                       "SELECT id, 1 + id % 200, 1, 15000 FROM orders UNION ALL "
                       "SELECT id, 1 + (id * 7) % 200, 1, 15000 FROM orders"),
        QStringLiteral("INSERT INTO order_payments (order_id, payment_method_id, amount, cash_received, change) "
                       "SELECT id, 1, 30000, 50000, 20000 FROM orders"),
        QStringLiteral("UPDATE orders SET synced_at = NULL, status = 'pending_sync' WHERE id > %1").arg(orders - 10),
    };
    if (!seedWith(*db, statements))
        return 1;
    std::printf("%d orders, %d lines, %d payments seeded in %.1f s\n", orders, orders * 2, orders,
                double(seedTimer.elapsed()) / 1000);

    // Every request answered with the same page, in one write.
    const QByteArray page = serverPage();
    LoopbackServer server([page](const QByteArray&) { return page; }, true);
    if (!server.listen())
        return 1;
    auto client = std::make_shared<HttpClient>(
        HttpClient::jsonOptions(QStringLiteral("http://127.0.0.1:%1/api").arg(server.port())));
    OrderRepository repository(db, client, std::make_shared<MemoryPreferences>());

    auto localPage = [&](const LocalOrdersQuery& q) {
        const auto r = QCoro::waitFor(repository.localTransactions(q));
        if (!r)
            std::fprintf(stderr, "local page failed: %s\n", qPrintable(r.error()));
        return r ? r->size() : 0;
    };

    LocalOrdersQuery first;
    first.limit = OrderRepository::kPageSize;
    LocalOrdersQuery deep = first;
    deep.offset = 99 * OrderRepository::kPageSize;
    LocalOrdersQuery search = first;
    search.search = QStringLiteral("123");
    LocalOrdersQuery unsent;
    unsent.unsyncedOnly = true;

    DirectPage d1, d2, d3, d4;
    if (!d1.open(path, first) || !d2.open(path, deep) || !d3.open(path, search) || !d4.open(path, unsent)) {
        std::fprintf(stderr, "direct statements failed to prepare\n");
        return 1;
    }
    std::printf("rows of a page: first %lld, deep %lld, search %lld, unsent %lld\n", qint64(localPage(first)),
                qint64(localPage(deep)), qint64(localPage(search)), qint64(localPage(unsent)));

    // The fixed cost of any awaited statement: the hop to the database worker and back.
    const double hop = timeIt(runs, [&] { (void)QCoro::waitFor(db->select(QStringLiteral("SELECT 1"))); });
    std::printf("%-34s app %7.3f ms\n", "floor: one awaited SELECT 1", hop);
    report("offline page 1", timeIt(runs, [&] { localPage(first); }), timeIt(runs, [&] { d1.run(first); }));
    report("offline page 100", timeIt(runs, [&] { localPage(deep); }), timeIt(runs, [&] { d2.run(deep); }));
    report("offline search \"123\"", timeIt(runs, [&] { localPage(search); }), timeIt(runs, [&] { d3.run(search); }));
    report("unsent sales (merged, local part)", timeIt(runs, [&] { localPage(unsent); }), timeIt(runs, [&] { d4.run(unsent); }));

    // getOrders as the screen calls it: online (the loopback's 20 behind the 10 unsent) and
    // offline (the server gone: a refused connection, then the local page).
    const double merged = timeIt(runs, [&] {
        const auto r = QCoro::waitFor(repository.getOrders(QStringLiteral("tok"), std::nullopt, std::nullopt, GetOrdersOptions{}));
        if (!r || r->size() != 30)
            std::fprintf(stderr, "merged page: %s\n", r ? qPrintable(QString::number(r->size())) : qPrintable(r.error()));
    });
    std::printf("%-34s app %7.3f ms   (HTTP round trip and JSON included)\n", "merged page 1 (getOrders)", merged);
    auto refused = std::make_shared<HttpClient>(HttpClient::jsonOptions(QStringLiteral("http://127.0.0.1:1/api")));
    OrderRepository offlineRepository(db, refused, std::make_shared<MemoryPreferences>());
    const double offline = timeIt(runs, [&] {
        const auto r = QCoro::waitFor(offlineRepository.getOrders(QStringLiteral("tok"), std::nullopt, std::nullopt, GetOrdersOptions{}));
        if (!r || r->size() != 20)
            std::fprintf(stderr, "offline page failed\n");
    });
    std::printf("%-34s app %7.3f ms   (refused connection included)\n", "offline page 1 (getOrders)", offline);
    return 0;
}
