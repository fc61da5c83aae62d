// Insert-or-update of 100,000 products with two sales units each, in one transaction: through the
// persistence layer against hand-written sqlite3 prepared statements on the same schema (the app's
// own, made by the layer: indexes and the product search index with its triggers), so the two
// sides do the same work in SQLite and differ only by the layer.
// Run: build-bench/bench/bench_database [products]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/database/app_database.h"

using namespace database;

namespace {

// Holds just the product values that vary by row; the store id (1) and the synced flag (true) are
// the same for each product, so both runs write them as constants.
struct ProductData {
    qint64 id;
    QString name;
    QString sku;
    double price;
    qint64 categoryId;
    QString description;
};

// A sales unit refers to its product by id, and both runs write the products first, so the product
// row is already there when its units arrive.
struct UnitData {
    qint64 id;
    qint64 productId;
    QString unitName;
    double conversionFactor;
    QString barcode;
    double price;
};

// One round's input, built once and read by both contenders, so they store identical values. It
// has to outlive the run, because the raw side binds its strings without copying them.
struct Data {
    std::vector<ProductData> products;
    std::vector<UnitData> units;
};

// Ids, SKUs, barcodes, categories and descriptions depend on the row alone, while names and prices
// also take in the round. A later round therefore meets the same ids and changes the stored rows:
// product 1 is priced 1002 in round 1 and 1003 in round 2.
Data makeData(int count, int round)
{
    Data d;
    d.products.reserve(count);
    d.units.reserve(size_t(count) * 2);
    for (int i = 1; i <= count; ++i) {
        d.products.push_back({i, QStringLiteral("Produk %1 r%2").arg(i).arg(round), QStringLiteral("SKU-%1").arg(i),
                              1000.0 + i + round, i % 50, QStringLiteral("Deskripsi %1").arg(i)});
        // Two unit ids per product, 2i and 2i + 1, never overlap between products: product 1 gets
        // 2 and 3, product 2 gets 4 and 5. The barcodes end in the same numbers.
        d.units.push_back({qint64(i) * 2, i, QStringLiteral("Pak"), 6.0, QStringLiteral("899%1").arg(i * 2), 5500.0 + round});
        d.units.push_back({qint64(i) * 2 + 1, i, QStringLiteral("Dus"), 24.0, QStringLiteral("899%1").arg(i * 2 + 1), 21000.0 + round});
    }
    return d;
}

// ---- Through the layer

double runLayer(AppDatabase& db, const Data& data)
{
    QElapsedTimer timer;
    timer.start();
    // waitFor blocks until the whole transaction has finished, so the references captured by the
    // lambda stay valid and the measured time takes in the commit as well as the row writes.
    auto result = QCoro::waitFor(db.transaction([&db, &data](Transaction& tx) -> VoidResult {
        const auto& products = db.products();
        const auto& units = db.productUnits();
        for (const ProductData& p : data.products) {
            auto r = tx.insertOnConflictUpdate(products, ProductsCompanion{.id = p.id, .storeId = 1, .name = p.name, .sku = p.sku,
                                                                           .price = p.price, .categoryId = p.categoryId,
                                                                           .description = p.description, .isSynced = true});
            // The first refused row ends the work; its error becomes the result of the transaction
            // and is printed below.
            if (!r)
                return Err(r.error());
        }
        for (const UnitData& u : data.units) {
            auto r = tx.insertOnConflictUpdate(units, ProductUnitsCompanion{.id = u.id, .productId = u.productId,
                                                                            .unitName = u.unitName,
                                                                            .conversionFactor = u.conversionFactor,
                                                                            .barcode = u.barcode, .price = u.price});
            if (!r)
                return Err(r.error());
        }
        return {};
    }));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!result) {
        std::fprintf(stderr, "layer failed: %s\n", qPrintable(result.error()));
        // A negative time marks a failed run, which main tests for before it reports anything;
        // runRaw does the same.
        return -1;
    }
    return seconds;
}

// ---- Raw sqlite3

struct Raw {
    sqlite3* db = nullptr;
    sqlite3_stmt* product = nullptr;
    sqlite3_stmt* unit = nullptr;
    // The statements go before the connection, since sqlite3_close refuses to close while prepared
    // statements remain. Null handles are harmless to all three calls, so a partly opened Raw can
    // be destroyed too.
    ~Raw()
    {
        sqlite3_finalize(product);
        sqlite3_finalize(unit);
        sqlite3_close(db);
    }
};

// Both success codes are needed: exec and prepare return SQLITE_OK, while a step that finishes a
// write returns SQLITE_DONE. Any other code is printed with the connection's latest message.
bool check(int rc, sqlite3* db)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return false;
}

// SQLite wants the length in bytes, hence two per UTF-16 unit: "Pak" is passed as 6. SQLITE_STATIC
// means no copy is made, so the string must stay unchanged until the statement has been stepped.
void bindText(sqlite3_stmt* s, int i, const QString& v)
{
    sqlite3_bind_text16(s, i, v.utf16(), int(v.size() * 2), SQLITE_STATIC);
}

bool openRaw(Raw& raw, const QString& path)
{
    // The same open flags as the layer: the connection is used from one thread only.
    if (!check(sqlite3_open_v2(path.toUtf8().constData(), &raw.db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
               raw.db))
        return false;
    // The same connection settings as the layer's own connection.
    if (!check(sqlite3_exec(raw.db, "PRAGMA recursive_triggers = ON", nullptr, nullptr, nullptr),
               raw.db))
        return false;
    // The placeholders are bound by position in runRaw, so the column order here and the indexes
    // there must change together. In the update part, "excluded" is the row that could not be
    // inserted because its id exists.
    const char* productSql =
        "INSERT INTO \"products\" (\"id\", \"store_id\", \"name\", \"sku\", \"price\", \"category_id\", \"description\", "
        "\"is_synced\") VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(\"id\") DO UPDATE SET \"id\" = excluded.\"id\", "
        "\"store_id\" = excluded.\"store_id\", \"name\" = excluded.\"name\", \"sku\" = excluded.\"sku\", "
        "\"price\" = excluded.\"price\", \"category_id\" = excluded.\"category_id\", "
        "\"description\" = excluded.\"description\", \"is_synced\" = excluded.\"is_synced\"";
    const char* unitSql =
        "INSERT INTO \"product_units\" (\"id\", \"product_id\", \"unit_name\", \"conversion_factor\", \"barcode\", "
        "\"price\") VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(\"id\") DO UPDATE SET \"id\" = excluded.\"id\", "
        "\"product_id\" = excluded.\"product_id\", \"unit_name\" = excluded.\"unit_name\", "
        "\"conversion_factor\" = excluded.\"conversion_factor\", \"barcode\" = excluded.\"barcode\", "
        "\"price\" = excluded.\"price\"";
    // Both statements are compiled once and reused in all rounds, so compiling stays outside the
    // timings. The tables must already exist, or preparing fails.
    return check(sqlite3_prepare_v2(raw.db, productSql, -1, &raw.product, nullptr), raw.db)
        && check(sqlite3_prepare_v2(raw.db, unitSql, -1, &raw.unit, nullptr), raw.db);
}

double runRaw(Raw& raw, const Data& data)
{
    QElapsedTimer timer;
    timer.start();
    // Without an explicit transaction each step would commit by itself, and the commits would
    // outweigh the work being compared.
    if (!check(sqlite3_exec(raw.db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr), raw.db))
        return -1;
    for (const ProductData& p : data.products) {
        sqlite3_stmt* s = raw.product;
        sqlite3_bind_int64(s, 1, p.id);
        sqlite3_bind_int64(s, 2, 1);
        bindText(s, 3, p.name);
        bindText(s, 4, p.sku);
        sqlite3_bind_double(s, 5, p.price);
        sqlite3_bind_int64(s, 6, p.categoryId);
        bindText(s, 7, p.description);
        sqlite3_bind_int64(s, 8, 1);
        if (!check(sqlite3_step(s), raw.db))
            return -1;
        // A stepped statement must be reset before it takes new values. The reset keeps the old
        // bindings, which does no harm as each pass binds every parameter again.
        sqlite3_reset(s);
    }
    for (const UnitData& u : data.units) {
        sqlite3_stmt* s = raw.unit;
        sqlite3_bind_int64(s, 1, u.id);
        sqlite3_bind_int64(s, 2, u.productId);
        bindText(s, 3, u.unitName);
        sqlite3_bind_double(s, 4, u.conversionFactor);
        bindText(s, 5, u.barcode);
        sqlite3_bind_double(s, 6, u.price);
        if (!check(sqlite3_step(s), raw.db))
            return -1;
        sqlite3_reset(s);
    }
    if (!check(sqlite3_exec(raw.db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr), raw.db))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

// A ratio above 1 means the layer is slower: 300,000 rows in 1.0 s raw and 1.5 s through the layer
// give 300,000 and 200,000 rows/s, and 1.50x.
void report(const char* what, size_t rows, double raw, double layer)
{
    std::printf("%-28s raw %9.0f rows/s (%.3f s)   layer %9.0f rows/s (%.3f s)   layer/raw time %.2fx\n", what,
                rows / raw, raw, rows / layer, layer, layer / raw);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    // Declared before the databases, so it is destroyed after them and the files are closed by the
    // time the directory is removed.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    AppDatabase db(dir.filePath(QStringLiteral("layer.sqlite")));
    if (!QCoro::waitFor(db.select(QStringLiteral("SELECT 1")))) // opening and schema creation are not timed
        return 1;
    const QString rawPath = dir.filePath(QStringLiteral("raw.sqlite"));
    {
        // The layer makes the app's schema in the raw side's file and closes it again.
        AppDatabase schema(rawPath);
        if (!QCoro::waitFor(schema.select(QStringLiteral("SELECT 1"))))
            return 1;
    }
    Raw raw;
    if (!openRaw(raw, rawPath))
        return 1;

    // One product and its two units make three rows, so 100,000 products are 300,000 rows.
    const size_t rows = size_t(count) * 3;
    std::printf("%d products, %zu rows per run (products and their units), one transaction each\n", count, rows);

    // Round 1 stores new rows, the later rounds change every stored row; the order of the two
    // contenders alternates so neither always meets a warmer cache.
    double bestRaw = 0;
    double bestLayer = 0;
    for (int round = 1; round <= 5; ++round) {
        // Built before either timer starts, so making the strings counts for neither side.
        const Data data = makeData(count, round);
        double rawTime;
        double layerTime;
        // Raw goes first in rounds 1, 3 and 5, the layer in rounds 2 and 4.
        if (round % 2) {
            rawTime = runRaw(raw, data);
            layerTime = runLayer(db, data);
        } else {
            layerTime = runLayer(db, data);
            rawTime = runRaw(raw, data);
        }
        if (rawTime < 0 || layerTime < 0)
            return 1;
        // Inserting and updating are different work, so the first round is reported alone and kept
        // out of the best times.
        if (round == 1) {
            report("new rows", rows, rawTime, layerTime);
        } else {
            // Zero stands for "no time yet"; without that test the minimum would stay at 0. Each
            // side keeps its own best, so the two may come from different rounds.
            bestRaw = bestRaw == 0 ? rawTime : std::min(bestRaw, rawTime);
            bestLayer = bestLayer == 0 ? layerTime : std::min(bestLayer, layerTime);
        }
    }
    report("existing rows (best of 4)", rows, bestRaw, bestLayer);
    return 0;
}
