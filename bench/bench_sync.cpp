// A first synchronisation of a large catalogue, as a new till runs it: the real pull through the
// app's HTTP client (authorisation interceptor and request log, as a release build has them)
// against a loopback server, on an empty file and again over the same rows, each next to the
// floor (one JSON parse plus prepared statements of the same rows in one transaction) measured in
// the same run. Also: how long a sale waits while the pull runs, and the push of many offline
// sales. Every measurement runs in a child process of its own, so its peak memory is its own.
//
// Run: build-bench/bench/bench_sync [products=100000] [orders=10000] [runs=5]

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/utils/background_pool.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/sync/data/sync_repository.h"
#include "startup/core_wiring.h"

#include "bench_support.h"
#include "proc_status.h"

using namespace database;

namespace {

// ---- The answer: products with two units and one wholesale tier each

QByteArray makeAnswer(int count)
{
    QByteArray out;
    out.reserve(qsizetype(count) * 560);
    out += "{\"categories\":[{\"id\":1,\"store_id\":1,\"name\":\"Umum\",\"created_at\":\"2025-01-01T00:00:00.000Z\"}],"
           "\"products\":[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        out += "{\"id\":" + n + ",\"store_id\":1,\"branch_id\":null,\"name\":\"Produk " + n + "\",\"sku\":\"SKU-" + n
            + "\",\"price\":" + QByteArray::number(1000 + i % 5000) + ",\"image_url\":null,\"category_id\":1,"
              "\"description\":\"Deskripsi produk nomor " + n + "\",\"track_stock\":true,\"product_type\":\"finished_good\","
              "\"has_serial_number\":false,\"has_batch_number\":false,\"stock_quantity\":12,"
              "\"created_at\":\"2025-01-02T03:04:05.000Z\",\"updated_at\":\"2025-06-01T08:00:00.000Z\",\"deleted_at\":null,"
              "\"units\":[{\"id\":" + QByteArray::number(qint64(i) * 2) + ",\"product_id\":" + n
            + ",\"unit_name\":\"Pak\",\"conversion_factor\":6,\"barcode\":\"899" + QByteArray::number(qint64(i) * 2)
            + "\",\"price\":5500},{\"id\":" + QByteArray::number(qint64(i) * 2 + 1) + ",\"product_id\":" + n
            + ",\"unit_name\":\"Dus\",\"conversion_factor\":24,\"barcode\":\"899" + QByteArray::number(qint64(i) * 2 + 1)
            + "\",\"price\":21000}],\"wholesale_prices\":[{\"id\":" + n + ",\"product_id\":" + n
            + ",\"min_quantity\":10,\"price\":" + QByteArray::number(900 + i % 5000) + "}]}";
    }
    out += "],\"inventory\":[],\"reservations\":[],\"serial_batch_trackings\":[]}";
    return out;
}

// ---- The loopback back office (in the parent process): GET /api/sync and POST /api/sync

QByteArray answerTo(const QByteArray& head, const QByteArray& pull)
{
    return head.startsWith("GET ") ? pull : QByteArray("{\"message\":\"ok\"}");
}

// ---- Child side

// CPU time of the whole process so far (every thread, user and system), in ms: a ratio of two
// of these holds on a loaded machine, where wall time follows the other load.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The request log is on in a release build; its lines are formatted, then dropped here.
qint64 g_logChars = 0;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "quorvel.http") == 0) {
        g_logChars += message.size();
        return;
    }
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

bool ok(int rc, sqlite3* db)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return false;
}

void bindText(sqlite3_stmt* s, int i, const QJsonValue& v)
{
    if (!v.isString()) {
        sqlite3_bind_null(s, i);
        return;
    }
    const QByteArray utf8 = v.toString().toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindNumber(sqlite3_stmt* s, int i, const QJsonValue& v)
{
    v.isDouble() ? sqlite3_bind_double(s, i, v.toDouble()) : sqlite3_bind_null(s, i);
}

void bindDate(sqlite3_stmt* s, int i, const QJsonValue& v)
{
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    t.isValid() ? sqlite3_bind_int64(s, i, t.toSecsSinceEpoch()) : sqlite3_bind_null(s, i);
}

// The floor: read the answer, one JSON parse, and prepared statements of the same rows in one
// transaction. withDeletes: also the pull's delete of each product's old units and tiers. Like the
// pull, a write of mostly new products leaves the search index's triggers out and fills the index
// once at the end (in a transaction of its own); over rows already stored the triggers stay.
int runFloor(const QString& answerFile, const QString& dbPath, bool withDeletes)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuAtStart = cpuMs();
    QFile file(answerFile);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray body = file.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    body = QByteArray();
    sqlite3* db = nullptr;
    if (!ok(sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db))
        return 1;
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* s = nullptr;
        ok(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), db);
        return s;
    };
    sqlite3_stmt* product = prepare(
        "INSERT INTO products (id, store_id, branch_id, name, sku, price, image_url, category_id, description, is_synced, "
        "track_stock, product_type, has_serial_number, has_batch_number, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET store_id = excluded.store_id, "
        "branch_id = excluded.branch_id, name = excluded.name, sku = excluded.sku, price = excluded.price, "
        "image_url = excluded.image_url, category_id = excluded.category_id, description = excluded.description, "
        "is_synced = 1, track_stock = excluded.track_stock, product_type = excluded.product_type, "
        "has_serial_number = excluded.has_serial_number, has_batch_number = excluded.has_batch_number, "
        "created_at = excluded.created_at, updated_at = excluded.updated_at");
    sqlite3_stmt* unit = prepare(
        "INSERT INTO product_units (id, product_id, unit_name, conversion_factor, barcode, price) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET product_id = excluded.product_id, unit_name = excluded.unit_name, "
        "conversion_factor = excluded.conversion_factor, barcode = excluded.barcode, price = excluded.price");
    sqlite3_stmt* tier = prepare(
        "INSERT INTO wholesale_prices (id, product_id, min_quantity, price) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET product_id = excluded.product_id, min_quantity = excluded.min_quantity, "
        "price = excluded.price");
    sqlite3_stmt* dropUnits = prepare("DELETE FROM product_units WHERE product_id = ?");
    sqlite3_stmt* dropTiers = prepare("DELETE FROM wholesale_prices WHERE product_id = ?");
    const QJsonArray products = doc.object().value(QStringLiteral("products")).toArray();
    // The pull's rule: at least 1,000 products, more than twice those already stored.
    QList<QByteArray> triggers;
    {
        sqlite3_stmt* stored = prepare("SELECT count(*) FROM products");
        const qint64 count = sqlite3_step(stored) == SQLITE_ROW ? sqlite3_column_int64(stored, 0) : 0;
        sqlite3_finalize(stored);
        if (products.size() >= 1000 && count * 2 < products.size()) {
            sqlite3_stmt* list = prepare("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'products' "
                                         "AND (name LIKE 'products\\_search\\_%' ESCAPE '\\' OR name LIKE 'products\\_text\\_%' ESCAPE '\\')");
            while (sqlite3_step(list) == SQLITE_ROW) {
                const QByteArray name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
                triggers << reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
                if (!ok(sqlite3_exec(db, ("DROP TRIGGER \"" + name + "\"").constData(), nullptr, nullptr, nullptr), db))
                    return 1;
            }
            sqlite3_finalize(list);
        }
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    auto step = [db](sqlite3_stmt* s) {
        const bool done = ok(sqlite3_step(s), db);
        sqlite3_reset(s);
        return done;
    };
    for (const QJsonValue& value : products) {
        const QJsonObject p = value.toObject();
        const qint64 id = p.value(QStringLiteral("id")).toInteger();
        sqlite3_bind_int64(product, 1, id);
        sqlite3_bind_int64(product, 2, p.value(QStringLiteral("store_id")).toInteger());
        sqlite3_bind_null(product, 3);
        bindText(product, 4, p.value(QStringLiteral("name")));
        bindText(product, 5, p.value(QStringLiteral("sku")));
        bindNumber(product, 6, p.value(QStringLiteral("price")));
        bindText(product, 7, p.value(QStringLiteral("image_url")));
        sqlite3_bind_int64(product, 8, p.value(QStringLiteral("category_id")).toInteger());
        bindText(product, 9, p.value(QStringLiteral("description")));
        sqlite3_bind_int(product, 10, p.value(QStringLiteral("track_stock")).toBool());
        bindText(product, 11, p.value(QStringLiteral("product_type")));
        sqlite3_bind_int(product, 12, p.value(QStringLiteral("has_serial_number")).toBool());
        sqlite3_bind_int(product, 13, p.value(QStringLiteral("has_batch_number")).toBool());
        bindDate(product, 14, p.value(QStringLiteral("created_at")));
        bindDate(product, 15, p.value(QStringLiteral("updated_at")));
        if (!step(product))
            return 1;
        if (withDeletes) {
            sqlite3_bind_int64(dropUnits, 1, id);
            sqlite3_bind_int64(dropTiers, 1, id);
            if (!step(dropUnits) || !step(dropTiers))
                return 1;
        }
        for (const QJsonValue& u : p.value(QStringLiteral("units")).toArray()) {
            const QJsonObject o = u.toObject();
            sqlite3_bind_int64(unit, 1, o.value(QStringLiteral("id")).toInteger());
            sqlite3_bind_int64(unit, 2, id);
            bindText(unit, 3, o.value(QStringLiteral("unit_name")));
            bindNumber(unit, 4, o.value(QStringLiteral("conversion_factor")));
            bindText(unit, 5, o.value(QStringLiteral("barcode")));
            bindNumber(unit, 6, o.value(QStringLiteral("price")));
            if (!step(unit))
                return 1;
        }
        for (const QJsonValue& t : p.value(QStringLiteral("wholesale_prices")).toArray()) {
            const QJsonObject o = t.toObject();
            sqlite3_bind_int64(tier, 1, o.value(QStringLiteral("id")).toInteger());
            sqlite3_bind_int64(tier, 2, id);
            bindNumber(tier, 3, o.value(QStringLiteral("min_quantity")));
            bindNumber(tier, 4, o.value(QStringLiteral("price")));
            if (!step(tier))
                return 1;
        }
    }
    if (!ok(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db))
        return 1;
    if (!triggers.isEmpty()) {
        // The index filled once, as the pull does after its write.
        QByteArray rebuild = "BEGIN; ";
        for (const QByteArray& sql : triggers)
            rebuild += sql + "; ";
        rebuild += "INSERT INTO products_search (products_search) VALUES ('rebuild'); DELETE FROM products_text; "
                   "INSERT INTO products_text (id, text) SELECT id, lower(coalesce(name, '')) || char(10) || "
                   "lower(coalesce(sku, '')) || char(10) || lower(coalesce(description, '')) FROM products; COMMIT";
        if (!ok(sqlite3_exec(db, rebuild.constData(), nullptr, nullptr, nullptr), db))
            return 1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    for (sqlite3_stmt* s : {product, unit, tier, dropUnits, dropTiers})
        sqlite3_finalize(s);
    sqlite3_close(db);
    std::printf("%.0f %lld %.0f\n", ms, peakKb(), cpuMs() - cpuAtStart);
    return 0;
}

std::unique_ptr<ProviderContainer> appContainer(const std::shared_ptr<AppDatabase>& db)
{
    auto container = std::make_unique<ProviderContainer>(std::vector<Override>{
        databaseProvider.overrideWithValue(db),
        preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
        secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
    });
    setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("bench-token")));
    setState(*container, currentUserProvider,
             std::optional<User>(User({.id = 5, .username = QStringLiteral("kasir"), .role = QStringLiteral("owner"),
                                       .branchId = 1})));
    return container;
}

// One sale as the till stores it offline: the order, two lines and a payment, in one transaction.
QCoro::Task<VoidResult> storeSale(std::shared_ptr<AppDatabase> db, qint64 productId)
{
    std::function<VoidResult(Transaction&)> body = [db, productId](Transaction& tx) -> VoidResult {
        auto order = tx.insert(db->orders(), OrdersCompanion{.branchId = 1, .totalAmount = 12000.0,
                                                             .status = QStringLiteral("pending_sync")});
        if (!order)
            return Err(order.error());
        for (int line = 0; line < 2; ++line) {
            auto item = tx.insert(db->orderItems(), OrderItemsCompanion{.orderId = *order, .productId = productId + line,
                                                                        .quantity = 1.0, .price = 6000.0});
            if (!item)
                return Err(item.error());
        }
        auto payment = tx.insert(db->orderPayments(), OrderPaymentsCompanion{.orderId = *order, .paymentMethodId = 1,
                                                                             .amount = 12000.0, .cashReceived = 20000.0,
                                                                             .change = 8000.0});
        if (!payment)
            return Err(payment.error());
        return {};
    };
    QCoro::Task<VoidResult> task = db->transaction(std::move(body));
    co_return co_await std::move(task);
}

struct SaleProbe {
    std::shared_ptr<AppDatabase> db;
    QElapsedTimer clock; // started with the pull
    qint64 worstMs = 0;
    int issued = 0;
    int sales = 0;
    int failures = 0;
    std::vector<std::pair<qint64, qint64>> waits; // issued at (ns since the pull began), wait in ms
};

QCoro::Task<> timedSale(std::shared_ptr<SaleProbe> probe)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 issuedAt = probe->clock.nsecsElapsed();
    ++probe->issued;
    QCoro::Task<VoidResult> sale = storeSale(probe->db, 1);
    const VoidResult stored = co_await std::move(sale);
    probe->worstMs = std::max(probe->worstMs, timer.elapsed());
    probe->waits.emplace_back(issuedAt, timer.elapsed());
    ++probe->sales;
    if (!stored)
        ++probe->failures;
}

// The real pull; a sale is issued every 100 ms while it runs.
int runPull(const QString& dbPath, bool withSales)
{
    auto db = std::make_shared<AppDatabase>(dbPath);
    auto container = appContainer(db);
    auto repository = container->read(syncRepositoryProvider);
    auto probe = std::make_shared<SaleProbe>();
    probe->db = db;
    QTimer sales;
    QObject::connect(&sales, &QTimer::timeout, [probe] { timedSale(probe); });

    QElapsedTimer timer;
    timer.start();
    const double cpuAtStart = cpuMs();
    probe->clock.start();
    // The first and last slices (staged, compared or written): after the last come the search
    // index's jobs on a first pull and the staging's drop.
    qint64 firstSliceNs = 0;
    qint64 stagedAtNs = 0;
    repository->setStagingHook([&](int slice) {
        stagedAtNs = timer.nsecsElapsed();
        if (slice == 0)
            firstSliceNs = stagedAtNs;
    });
    if (withSales)
        sales.start(100);
    (void)db->takeLongestJobCpuMs();
    const Result<QString> pulled = QCoro::waitFor(repository->pullData(QDateTime::currentDateTime().addDays(-1)));
    const double ms = timer.nsecsElapsed() / 1e6;
    const double cpu = cpuMs() - cpuAtStart;
    // A statement waits at most one job of the database's worker: the longest one's CPU time is
    // that wait on an idle machine.
    const double longestJobCpu = db->takeLongestJobCpuMs();
    sales.stop();
    // Sales queued behind the pull's writes finish after it: their waits count too.
    while (probe->sales < probe->issued)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!pulled) {
        std::fprintf(stderr, "pull failed: %s\n", qPrintable(pulled.error()));
        return 1;
    }
    const double lastWriteMs = stagedAtNs > 0 ? ms - stagedAtNs / 1e6 : ms;
    // The longest wait of a sale issued while the answer was read and planned, while it was
    // staged and written in slices, and after the last slice.
    qint64 worst[3] = {0, 0, 0};
    for (const auto& [at, wait] : probe->waits) {
        const int phase = at < firstSliceNs ? 0 : at < stagedAtNs ? 1 : 2;
        worst[phase] = std::max(worst[phase], wait);
    }
    // The pull's data is freed and the memory given back on a background thread: resident memory
    // is read once that is done, as a till would hold it a moment later.
    backgroundPool()->waitForDone(10000);
    std::printf("%.0f %lld %lld %d %lld %.0f %lld %lld %lld %.0f %lld %.0f\n", ms, peakKb(), probe->worstMs, probe->sales,
                g_logChars, lastWriteMs, worst[0], worst[1], worst[2], longestJobCpu, residentKb(), cpu);
    return 0;
}

// count offline sales of two lines and a payment each, then one push.
int runPush(const QString& dbPath, int count)
{
    auto db = std::make_shared<AppDatabase>(dbPath);
    const Result<qint64> filled = QCoro::waitFor(db->transaction([db, count](Transaction& tx) -> Result<qint64> {
        for (int i = 0; i < count; ++i) {
            auto order = tx.insert(db->orders(), OrdersCompanion{.branchId = 1, .totalAmount = 12000.0,
                                                                 .status = QStringLiteral("pending_sync")});
            if (!order)
                return order;
            for (int line = 0; line < 2; ++line) {
                auto item = tx.insert(db->orderItems(), OrderItemsCompanion{.orderId = *order, .productId = 1 + line,
                                                                            .quantity = 1.0, .price = 6000.0});
                if (!item)
                    return item;
            }
            auto payment = tx.insert(db->orderPayments(), OrderPaymentsCompanion{.orderId = *order, .paymentMethodId = 1,
                                                                                 .amount = 12000.0});
            if (!payment)
                return payment;
        }
        return qint64(count);
    }));
    if (!filled) {
        std::fprintf(stderr, "filling failed: %s\n", qPrintable(filled.error()));
        return 1;
    }
    auto container = appContainer(db);
    auto repository = container->read(syncRepositoryProvider);
    QElapsedTimer timer;
    timer.start();
    const Result<QString> pushed = QCoro::waitFor(repository->pushData());
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!pushed) {
        std::fprintf(stderr, "push failed: %s\n", qPrintable(pushed.error()));
        return 1;
    }
    std::printf("%.0f %lld\n", ms, peakKb());
    return 0;
}

int child(const QStringList& args)
{
    qInstallMessageHandler(quietHandler);
    const QString mode = args.value(1);
    if (mode == QLatin1String("floor"))
        return runFloor(args.value(2), args.value(3), args.value(4) == QLatin1String("deletes"));
    if (mode == QLatin1String("pull"))
        return runPull(args.value(2), args.value(3) == QLatin1String("sales"));
    if (mode == QLatin1String("push"))
        return runPush(args.value(2), args.value(3).toInt());
    if (mode == QLatin1String("schema")) {
        AppDatabase db(args.value(2));
        return QCoro::waitFor(db.select(QStringLiteral("SELECT 1"))) ? 0 : 1;
    }
    return 2;
}

// ---- Parent side

// Runs one child while the loopback server keeps answering; its printed numbers.
QList<double> measure(const QStringList& args, const QString& apiBase)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_API_BASE_URL"), apiBase);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server lives on this thread: its event loop turns while the child works, waiting for
    // events (processEvents with a time limit would poll, and take the child's core from it).
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop, &process] {
        if (process.state() == QProcess::NotRunning)
            loop.quit();
    });
    process.start(QCoreApplication::applicationFilePath(), args);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    QList<double> numbers;
    for (const QByteArray& part : process.readAllStandardOutput().simplified().split(' '))
        numbers << part.toDouble();
    if (process.exitCode() != 0)
        std::fprintf(stderr, "child %s failed (%d)\n", qPrintable(args.join(' ')), process.exitCode());
    return numbers;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Containers built here read the session as the running app does.
    quorvel::registerCoreInterfaces();
    const QStringList args = app.arguments();
    if (args.size() > 1 && !args.at(1).at(0).isDigit())
        return child(args);

    const int products = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int orders = args.size() > 2 ? args.at(2).toInt() : 10000;
    const int runs = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 5;
    QTemporaryDir dir;
    const QByteArray answer = makeAnswer(products);
    const QString answerFile = dir.filePath(QStringLiteral("answer.json"));
    {
        QFile file(answerFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(answer) != answer.size())
            return 1;
    }
    LoopbackServer server([answer](const QByteArray& head) { return answerTo(head, answer); });
    if (!server.listen())
        return 1;
    const QString api = QStringLiteral("http://127.0.0.1:%1/api").arg(server.port());
    std::printf("answer: %d products x 2 units x 1 tier, %.1f MB\n", products, answer.size() / 1e6);

    auto db = [&dir](const QString& name) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        measure({QStringLiteral("schema"), path}, QString());
        return path;
    };
    auto medianOf = [](const std::vector<QList<double>>& runs, int i) {
        std::vector<double> v;
        for (const QList<double>& r : runs)
            v.push_back(r.value(i));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worstOf = [](const std::vector<QList<double>>& runs, int i) {
        double worst = 0;
        for (const QList<double>& r : runs)
            worst = std::max(worst, r.value(i));
        return worst;
    };

    // Each run starts from empty files; its second round writes the same rows over them again.
    std::vector<QList<double>> floors[2], floorsDeletes[2], pulls[2], sales[2];
    for (int run = 0; run < runs; ++run) {
        const QString floorDb = db(QStringLiteral("floor-%1.sqlite").arg(run));
        const QString floorDeletesDb = db(QStringLiteral("floor-deletes-%1.sqlite").arg(run));
        const QString pullDb = db(QStringLiteral("pull-%1.sqlite").arg(run));
        const QString salesDb = db(QStringLiteral("pull-sales-%1.sqlite").arg(run));
        for (int round = 0; round < 2; ++round) {
            const auto floor = measure({QStringLiteral("floor"), answerFile, floorDb, QStringLiteral("upserts")}, api);
            const auto floorDeletes = measure({QStringLiteral("floor"), answerFile, floorDeletesDb, QStringLiteral("deletes")}, api);
            const auto pull = measure({QStringLiteral("pull"), pullDb}, api);
            // Once more with a sale stored every 100 ms, for the longest wait of one.
            const auto withSales = measure({QStringLiteral("pull"), salesDb, QStringLiteral("sales")}, api);
            if (floor.size() < 3 || floorDeletes.size() < 3 || pull.size() < 12 || withSales.size() < 12)
                return 1;
            floors[round].push_back(floor);
            floorsDeletes[round].push_back(floorDeletes);
            pulls[round].push_back(pull);
            sales[round].push_back(withSales);
        }
        // The files of a run are not needed again.
        for (const QString& path : {floorDb, floorDeletesDb, pullDb, salesDb})
            QFile::remove(path);
    }

    std::printf("medians of %d runs (worst sale: the worst of all runs)\n", runs);
    std::printf("%-34s %10s %10s %12s %14s\n", "", "time ms", "peak MB", "worst sale ms", "after slices ms");
    const char* rounds[] = {"empty file", "again over the same rows"};
    for (int round = 0; round < 2; ++round) {
        const auto& f = floors[round];
        const auto& fd = floorsDeletes[round];
        const auto& p = pulls[round];
        const auto& w = sales[round];
        std::printf("-- %s\n", rounds[round]);
        std::printf("%-34s %10.0f %10.0f\n", "floor (parse + upserts)", medianOf(f, 0), medianOf(f, 1) / 1024);
        std::printf("%-34s %10.0f %10.0f\n", "floor (parse + deletes + upserts)", medianOf(fd, 0), medianOf(fd, 1) / 1024);
        std::printf("%-34s %10.0f %10.0f %12s %14.0f\n", "pull (HTTP client, log, plan, write)", medianOf(p, 0),
                    medianOf(p, 1) / 1024, "", medianOf(p, 5));
        std::printf("%-34s %10s %10.0f   (resident once the pull is over, median)\n", "", "", medianOf(p, 10) / 1024);
        std::printf("%-34s %10.0f %10.0f %12.0f %14.0f   (%0.f sales during it; goal: each saved within 1000 ms)\n",
                    "pull with a sale every 100 ms", medianOf(w, 0), medianOf(w, 1) / 1024, worstOf(w, 2),
                    medianOf(w, 5), medianOf(w, 3));
        std::printf("%-34s %10s %10s %12.0f %14s   (median worst sale of a run)\n", "", "", "", medianOf(w, 2), "");
        std::printf("%-34s %10s %10s %12.0f %14s   (issued while the answer was read and planned)\n", "", "", "",
                    worstOf(w, 6), "");
        std::printf("%-34s %10s %10s %12.0f %14s   (issued while the rows were staged and written in slices)\n", "", "", "", worstOf(w, 7), "");
        std::printf("%-34s %10s %10s %12.0f %14s   (issued after the last slice: search index, staging dropped)\n", "", "", "", worstOf(w, 8), "");
        std::printf("%-34s %10s %10s %12s %14.0f   (CPU time of the longest database job: a sale's longest wait on an idle machine)\n", "",
                    "", "", "", worstOf(w, 9));
        std::vector<double> time, memory, cpu;
        for (size_t i = 0; i < p.size(); ++i) {
            time.push_back(p[i].value(0) / f[i].value(0));
            memory.push_back(p[i].value(1) / f[i].value(1));
            cpu.push_back(p[i].value(11) / f[i].value(2));
        }
        std::sort(time.begin(), time.end());
        std::sort(memory.begin(), memory.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf("%-34s %9.2fx %9.2fx   (median of the runs' ratios, range %.2f-%.2fx; goal: <= 1.5x time, <= 1.3x memory)\n",
                    "pull / floor (parse + upserts)", time[time.size() / 2], memory[memory.size() / 2], time.front(),
                    time.back());
        std::printf("%-34s %9.2fx %10s   (CPU time of every thread, median of the runs' ratios, range %.2f-%.2fx; pull %.0f ms, "
                    "floor %.0f ms at the median)\n",
                    "pull / floor, CPU time", cpu[cpu.size() / 2], "", cpu.front(), cpu.back(), medianOf(p, 11), medianOf(f, 2));
    }

    std::printf("-- push of offline sales (2 lines, 1 payment each)\n");
    for (const int count : {orders / 4, orders / 2, orders}) {
        const QString path = dir.filePath(QStringLiteral("push-%1.sqlite").arg(count));
        const auto push = measure({QStringLiteral("push"), path, QString::number(count)}, api);
        if (push.size() < 2)
            return 1;
        std::printf("%6d orders: %8.0f ms  (%.3f ms per order)\n", count, push[0], push[0] / count);
    }
    return 0;
}
