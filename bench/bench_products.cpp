// The catalogue search at 50,000 products (or as many as given): ProductRepository::getProducts
// (the query, the worker thread, the rows kept) against the same SQL stepped directly through sqlite3 in
// this process with every column read (the floor: goal at most 2x), for a 1-, 3- and 6-letter
// search text in one branch, a search every product matches (the whole catalogue, every branch),
// the whole catalogue unfiltered and the kiosk's list. Prints the median time per query of each and the
// ratio; beside them, the same rows read as one whole product object each (as getProducts read
// them before it kept them compactly; pages of the lists still read so).
//
//   bench_products [products=50000] [runs=15] [database file to keep, default: a temporary one]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/database/app_database.h"
#include "features/product/data/product_repository.h"
#include "features/product/data/product_search.h"

#include "bench_support.h"

namespace {

bool fill(AppDatabase& db, int count)
{
    return fillDatabase(db, [&db, count](database::Transaction& tx) -> VoidResult {
        if (auto r = insertBranches(db, tx, 5); !r)
            return r;
        if (auto r = insertCategories(db, tx, 20); !r)
            return r;
        Lcg rng;
        for (int i = 1; i <= count; ++i) {
            const QString name = kWords[rng.next() % kWords.size()] + QLatin1Char(' ') + kWords[rng.next() % kWords.size()]
                                 + QLatin1Char(' ') + kWords[rng.next() % kWords.size()] + QStringLiteral(" %1").arg(i);
            std::optional<qint64> branch;
            if (i % 3 != 0)
                branch = qint64(1 + rng.next() % 5);
            std::optional<QString> description;
            if (i % 2 == 0)
                description = QStringLiteral("Produk pilihan dengan rasa ") + kWords[rng.next() % kWords.size()];
            ProductsCompanion row{.id = qint64(i),
                                  .storeId = qint64(1),
                                  .branchId = branch,
                                  .name = name,
                                  .sku = skuOf(i),
                                  .price = double(1000 + rng.next() % 200 * 500),
                                  .categoryId = qint64(1 + rng.next() % 20),
                                  .description = description};
            if (auto r = tx.insert(db.products(), row); !r)
                return Err(r.error());
            if (i % 5 == 0) {
                for (const auto& [unit, factor] : {std::pair{QStringLiteral("Pak"), 6.0}, std::pair{QStringLiteral("Dus"), 24.0}})
                    if (auto r = tx.insert(db.productUnits(), ProductUnitsCompanion{.productId = qint64(i), .unitName = unit,
                                                                                    .conversionFactor = factor});
                        !r)
                        return Err(r.error());
            }
            if (i % 4 == 0) {
                for (double min : {10.0, 50.0})
                    if (auto r = tx.insert(db.wholesalePrices(),
                                           WholesalePricesCompanion{.productId = qint64(i), .minQuantity = min, .price = 900.0});
                        !r)
                        return Err(r.error());
            }
        }
        return {};
    });
}

// The same statement through sqlite3 alone: prepared once, bound, stepped to the end with every
// column read, as a reader of the rows would.
struct DirectRunner {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;

    bool open(const QString& path, const product::detail::ProductSearchQuery& q)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return false;
        const QByteArray sql = q.sql.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            return false;
        for (int i = 0; i < q.params.size(); ++i) {
            const auto& v = q.params[i];
            if (v.type() == database::SqlValue::Type::Integer)
                sqlite3_bind_int64(stmt, i + 1, v.toInt());
            else if (v.type() == database::SqlValue::Type::Real)
                sqlite3_bind_double(stmt, i + 1, v.toDouble());
            else {
                const QByteArray text = v.toText().toUtf8();
                sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        return true;
    }
    int run()
    {
        int rows = 0;
        const int columns = sqlite3_column_count(stmt);
        volatile qint64 sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: sink = sink + sqlite3_column_int64(stmt, c); break;
                case SQLITE_FLOAT: sink = sink + qint64(sqlite3_column_double(stmt, c)); break;
                case SQLITE_TEXT: sink = sink + sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) != nullptr); break;
                default: break;
                }
            }
            ++rows;
        }
        sqlite3_reset(stmt);
        return rows;
    }
    ~DirectRunner()
    {
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 15;

    QTemporaryDir dir;
    const QString path = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.filePath(QStringLiteral("db.sqlite"));
    QFile::remove(path);
    auto db = std::make_shared<AppDatabase>(path);
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fill(*db, count))
        return 1;
    std::printf("catalogue: %d products, 5 branches, 20 categories, units on every 5th, tiers on every 4th "
                "(filled in %lld ms)\n\n",
                count, qint64(fillTimer.elapsed()));

    ProductRepository repository(nullptr, db);
    std::printf("%-30s %8s %12s %12s %7s %13s %7s\n", "query (branch 1, unless said)", "rows", "ours ms", "sqlite3 ms", "ratio",
                "objects ms", "ratio");
    // The three searches of the selling screen, then the kiosk's list (no search, self order only).
    const QList<std::pair<QString, ProductFilter>> cases = {
        {QStringLiteral("\"a\" (1 letter)"), ProductFilter{.branchId = 1, .search = QStringLiteral("a")}},
        {QStringLiteral("\"kop\" (3 letters)"), ProductFilter{.branchId = 1, .search = QStringLiteral("kop")}},
        {QStringLiteral("\"goreng\" (6 letters)"), ProductFilter{.branchId = 1, .search = QStringLiteral("goreng")}},
        // Every SKU holds it: all products, no branch filter.
        {QStringLiteral("\"sku\" (every product)"), ProductFilter{.search = QStringLiteral("sku")}},
        {QStringLiteral("kiosk list (self order)"), ProductFilter{.branchId = 1, .selfOrderOnly = true}},
        {QStringLiteral("whole catalogue (no filter)"), ProductFilter{}},
    };
    for (const auto& [label, filter] : cases) {
        DirectRunner direct;
        if (!direct.open(path, product::detail::buildProductSearch(filter))) {
            std::fprintf(stderr, "direct statement failed: %s\n", sqlite3_errmsg(direct.db));
            return 1;
        }
        // One untimed pass of each warms the page cache and the prepared statements.
        int rows = direct.run();
        int ours = 0;
        if (auto r = QCoro::waitFor(repository.getProducts(filter)))
            ours = int(r->size());
        if (ours != rows) {
            std::fprintf(stderr, "row counts differ: %d against %d\n", ours, rows);
            return 1;
        }

        const product::detail::ProductSearchQuery query = product::detail::buildProductSearch(filter);
        std::vector<double> oursMs, directMs, objectsMs;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            auto r = QCoro::waitFor(repository.getProducts(filter));
            oursMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            direct.run();
            directMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            auto objects = QCoro::waitFor(db->run<QList<product::Product>>(
                [&query](database::Transaction& tx) { return product::detail::runProductSearch(tx, query); }));
            objectsMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double a = median(oursMs);
        const double b = median(directMs);
        const double c = median(objectsMs);
        const bool whole = rows == count;
        std::printf("%-30s %8d %12.2f %12.2f %6.2fx %13.2f %6.2fx   (goal: <= %s)\n", qPrintable(label), rows, a, b, a / b, c,
                    c / b, whole ? "1.2x" : "2x");
    }
    return 0;
}
