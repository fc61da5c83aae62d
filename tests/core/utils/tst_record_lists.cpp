// Every list the app reads from the back office, fed the demo back office's own answer with one
// record that does not read put in: the others are all there and the bad one is named.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <QThread>

#include <atomic>
#include <functional>

#include "features/accounting/data/accounting_repository.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/providers/admin_providers.h"
#include "features/commission/data/payroll_repository.h"
#include "features/crm/data/customer_repository.h"
#include "features/employee/data/employee_repository.h"
#include "core/utils/record_list_async.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/production_repository.h"
#include "features/order/data/order_repository.h"
#include "features/payment/data/payment_repository.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "features/profile/data/security_filter_repository.h"
#include "features/purchasing/data/purchase_repository.h"
#include "features/purchasing/data/requisition_repository.h"
#include "features/purchasing/data/supplier_repository.h"
#include "features/table/data/table_repository.h"
#include "support/demo_client.h"
#include "support/sync_test_fixture.h"

namespace {

// What one read gave: how many records, which were named unreadable, or why it failed whole.
struct ListRead {
    // Stays 0 when the read failed whole; error then says why.
    qsizetype readable = 0;
    QStringList unreadable;
    QString error;
};

// Brings the repositories' different list types down to one ListRead, so a single test body can
// judge them. The list type needs only size(); where it has an unreadable member, the names are
// taken from it, and where it has none the branch is not compiled and the names stay empty.
template <class L>
ListRead outcome(const std::expected<L, QString>& result)
{
    ListRead read;
    if (!result) {
        read.error = result.error();
        return read;
    }
    read.readable = result->size();
    if constexpr (requires { result->unreadable; })
        read.unreadable = result->unreadable.named();
    return read;
}

using Reader = std::function<ListRead(ProviderContainer&, const QString& token)>;

// Binds a repository's provider and one call on it into a Reader with a common signature. The
// provider is held by reference and must outlive the Reader; the call is copied. Container and
// token come in at run time, because init() makes new ones for each row.
template <class Repository, class Call>
Reader reading(const Provider<std::shared_ptr<Repository>>& provider, Call call)
{
    return [&provider, call](ProviderContainer& c, const QString& token) {
        // Fetching, calling and awaiting stay in one expression, so a shared_ptr returned by
        // c.read() keeps the repository alive until the answer is in.
        return outcome(await(call(*c.read(provider), token)));
    };
}

// One list the app reads, with the way to spoil one of its records. cases() fills it by position,
// so the order of the fields matters; seeds and account come last with defaults, and rows that
// need neither stop at read.
struct Case {
    const char* name;
    QString route;    // the demo's GET route, with its query
    QString wrapper;  // the key of the list in the answer; empty: the answer is the list
    QString field;    // the field the bad record gets wrong ("a.b": b within the object a)
    QJsonValue bad;   // its value; Undefined: left out
    Reader read;
    QJsonArray seeds{};  // good records served beside the demo's, where it has too few
    QString account{};   // the demo account that reads the list; empty: the owner
};

// `o` with the field at `path` set to `value` (Undefined: removed).
QJsonObject withField(QJsonObject o, const QStringList& path, const QJsonValue& value)
{
    // JSON objects are values, so the inner object is changed as a copy and put back. For
    // employee_detail.join_date the outer call takes out employee_detail, the inner one sets
    // join_date, and insert() stores the result. A missing inner object reads as an empty one and
    // is created. The path must hold at least one key.
    if (path.size() > 1) {
        o.insert(path.first(), withField(o.value(path.first()).toObject(), path.mid(1), value));
        return o;
    }
    // Null is not Undefined: the payment methods case passes QJsonValue(), which keeps is_enabled
    // in the record with a null value.
    if (value.isUndefined())
        o.remove(path.first());
    else
        o.insert(path.first(), value);
    return o;
}

// The id also goes into the reference number, so two seeds are two distinct transfers: TRF-1 and
// TRF-2.
QJsonObject transferSeed(int id)
{
    return QJsonObject{{"id", id},           {"source_branch_id", 3}, {"destination_branch_id", 1},
                       {"reference_number", QStringLiteral("TRF-%1").arg(id)}, {"status", "pending"}, {"items", QJsonArray{}}};
}

QJsonObject requisitionSeed(int id)
{
    return QJsonObject{{"id", id}, {"branch_id", 1}, {"status", "requested"}, {"created_at", "2026-12-07T07:05:09Z"}, {"items", QJsonArray{}}};
}

QJsonObject priceChangeSeed(int id)
{
    return QJsonObject{{"id", id},       {"product_id", 1},  {"new_price", 25000}, {"effective_at", "2026-12-20T09:00:00Z"},
                       {"status", "pending"}, {"created_at", "2026-12-01T08:00:00Z"}};
}

// Carries transaction_id and no id of its own. The test still adds id 9901 to its broken copy and
// expects to find it in the name of the unreadable record.
QJsonObject transactionSeed(int n)
{
    return QJsonObject{{"transaction_id", QStringLiteral("TRX-%1").arg(n)}, {"created_at", "2026-12-01T08:00:00Z"}, {"status", "paid"},
                       {"order_type", "dine_in"}, {"total_amount", 1000.0 * n}, {"payments", QJsonArray{}}, {"sub_orders", QJsonArray{}}};
}

// Holds the whole path user, employee_detail, join_date with a good date, because that is the
// field the payroll case spoils; the rest of the record must stay readable so that the date alone
// is to blame.
QJsonObject payrollSeed(int id)
{
    return QJsonObject{{"id", id},         {"user_id", id},     {"month", "2026-12"},
                       {"base_salary", 4000000}, {"net_salary", 4000000}, {"status", "draft"},
                       {"user", QJsonObject{{"id", id},
                                            {"username", QStringLiteral("staf%1").arg(id)},
                                            {"role", "cashier"},
                                            {"employee_detail", QJsonObject{{"id", id}, {"join_date", "2024-01-15T00:00:00Z"}}}}}};
}

QJsonObject floorSeed(int id)
{
    return QJsonObject{{"id", id}, {"branch_id", 1}, {"name", QStringLiteral("Lantai %1").arg(id)}, {"level", id}};
}

// The table behind oneBadRecordHidesNoOther. It is built anew at each call, always in the same
// order, so an index taken in the data function still points to the same case in the test. The
// names serve as row tags, by which init() finds the account, and so must differ from each other.
// A bad value is either left out or of the wrong kind: capacity gets the text "4", so a number
// written as text has to be refused too.
QList<Case> cases()
{
    const QJsonValue gone(QJsonValue::Undefined);
    // Captured by copy in the two readers that pass it, since they run after cases() has returned.
    const QString all;
    return {
        {"staff", "/users", "", "employee_detail.join_date", "kemarin",
         reading(employeeRepositoryProvider, [](EmployeeRepository& r, const QString&) { return r.getUsers(); })},
        {"security-log users", "/users", "", "employee_detail.join_date", "45306",
         reading(securityFilterRepositoryProvider, [](SecurityFilterRepository& r, const QString&) { return r.getUsers(); })},
        {"customers", "/customers?page=1&limit=20&search=", "data", "balance", gone,
         reading(customerRepositoryProvider,
                 [](CustomerRepository& r, const QString&) { return r.getCustomers(20, std::nullopt, 1); })},
        {"payroll", "/hr/payroll/summary?month=2026-12&page=1&limit=20", "", "user.employee_detail.join_date", "kemarin",
         reading(payrollRepositoryProvider,
                 [](PayrollRepository& r, const QString&) { return r.getPayrollSummary(QStringLiteral("2026-12"), 1); }),
         {payrollSeed(1), payrollSeed(2)}},
        {"advances", "/hr/advances", "", "created_at", gone,
         reading(payrollRepositoryProvider, [all](PayrollRepository& r, const QString&) { return r.getAllAdvances(all); })},
        {"commission tiers", "/hr/commissions/tiers", "", "min_sales", "x",
         reading(payrollRepositoryProvider, [](PayrollRepository& r, const QString&) { return r.getCommissionTiers(); })},
        {"recipes", "/production/bom", "", "product_id", "kopi",
         reading(productionRepositoryProvider, [](ProductionRepository& r, const QString&) { return r.getBOMs(); })},
        {"production orders", "/production/orders?branch_id=1", "", "status", gone,
         reading(productionRepositoryProvider, [](ProductionRepository& r, const QString&) { return r.getProductionOrders(1); })},
        {"price changes", "/products/price-changes", "", "new_price", gone,
         reading(productRepositoryProvider, [](ProductRepository& r, const QString&) { return r.getPriceChanges(); }),
         {priceChangeSeed(1), priceChangeSeed(2)}},
        {"order history", "/orders?page=1&limit=20", "", "created_at", "kemarin",
         reading(orderRepositoryProvider,
                 [](OrderRepository& r, const QString& t) { return r.getOrders(t, std::nullopt, std::nullopt, GetOrdersOptions{}); }),
         {transactionSeed(1), transactionSeed(2)}},
        {"accounts", "/accounting/accounts", "", "code", gone,
         reading(accountingRepositoryProvider, [](accounting::AccountingRepository& r, const QString&) { return r.getCoA(); })},
        {"journal entries", "/accounting/journals", "", "date", "kemarin",
         reading(accountingRepositoryProvider, [](accounting::AccountingRepository& r, const QString&) {
             return r.getJournalEntries(std::nullopt, std::nullopt);
         })},
        {"suppliers", "/suppliers", "", "name", gone,
         reading(supplierRepositoryProvider, [all](SupplierRepository& r, const QString&) { return r.getSuppliers(all); })},
        {"transfers", "/transfers", "", "status", gone,
         reading(transferRepositoryProvider, [](TransferRepository& r, const QString&) { return r.getTransfers(); }),
         {transferSeed(1), transferSeed(2)}},
        {"requisitions", "/inventory/requisitions", "", "status", gone,
         reading(requisitionRepositoryProvider, [](RequisitionRepository& r, const QString&) { return r.getRequisitions(std::nullopt); }),
         {requisitionSeed(1), requisitionSeed(2)}},
        {"tables", "/branches/1/tables", "", "capacity", "4",
         reading(tableRepositoryProvider, [](TableRepository& r, const QString& t) { return r.getTables(t, 1); })},
        {"floors", "/branches/1/floors", "", "level", "atas",
         reading(floorRepositoryProvider, [](FloorRepository& r, const QString& t) { return r.getFloors(t, 1); }),
         {floorSeed(1), floorSeed(2)}},
        {"categories", "/categories", "", "children", QJsonArray{1},
         reading(categoryRepositoryProvider, [](CategoryRepository& r, const QString&) { return r.getCategories(); })},
        {"payment methods", "/payment-methods", "", "is_enabled", QJsonValue(),
         reading(paymentRepositoryProvider, [](PaymentRepository& r, const QString& t) { return r.getPaymentMethods(t); })},
        {"admin stores", "/admin/stores?code=super_admin&page=1&limit=20", "data", "tax_ppn", "11%",
         reading(adminRepositoryProvider,
                 [](AdminRepository& r, const QString&) -> QCoro::Task<Result<RecordList<auth::Store>>> {
                     // getStores() gives a page whose list sits in its data member. This coroutine
                     // takes the list out, so outcome() sees a RecordList as it does for the other
                     // cases, and passes a failure on unchanged.
                     auto page = r.getStores(1, 20);
                     Result<StoreResponse> read = co_await std::move(page);
                     if (!read)
                         co_return Err(read.error());
                     co_return read->data;
                 }),
         {}, "admin"},
    };
}

} // namespace

// Reads lists through the real repositories from a local server whose answers the tests replace.
// The first test runs once per Case: it reads the good list as a baseline, then the same list with
// two bad entries, and compares the two reads. The second checks on which thread a stock list is
// parsed, by its length.
class TestRecordLists : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    // Set by init() for the account of the current row; used both for the request to the demo and
    // for the repository calls that take a token.
    QString token;

private Q_SLOTS:
    // Runs before each data row, so the account is looked up by the row's tag. The tags of the
    // long-list test match no case, which leaves the account empty and signs in as the owner.
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QString account;
        for (const Case& c : cases())
            if (qstrcmp(c.name, QTest::currentDataTag()) == 0)
                account = c.account;
        token = account.isEmpty() ? f->startSignedInToDemo() : f->startSignedInToDemo(account, account + QStringLiteral("123"));
        QVERIFY(!token.isEmpty());
    }
    // Runs after a failed row too, so answers put on the server by one row do not reach the next.
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void oneBadRecordHidesNoOther_data()
    {
        // Only the index goes into the table; the test fetches the Case itself from cases().
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).name) << i;
    }
    void oneBadRecordHidesNoOther()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);

        // The demo's own answer (with good records of our own where it has too few), read whole first.
        const QUrl url(c.route);
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        // The route is split for the request: /orders?page=1&limit=20 is asked as the path /orders
        // with page and limit as its query.
        const DemoAnswer demo = demoRequest(client, QStringLiteral("GET"), url.path(), token, std::nullopt, QUrlQuery(url.query()));
        QCOMPARE(demo.status, 200);
        // With a wrapper the list is one key of an object, such as data for the customers; without
        // one the answer itself is the array.
        QJsonArray records = c.wrapper.isEmpty() ? demo.array() : demo.object().value(c.wrapper).toArray();
        for (const QJsonValue& seed : c.seeds)
            records.append(seed);
        // One of the demo's records again under another id, where it has a single one.
        if (records.size() == 1)
            records.append(withField(records.first().toObject(), {QStringLiteral("id")}, records.first()["id"].toInteger() + 100));
        // The broken record goes in at index 1, so with two good ones it has a good neighbour on
        // either side, and a reader that stops at the first bad record loses one.
        QVERIFY2(records.size() >= 2, qPrintable(QStringLiteral("only %1 records").arg(records.size())));
        // Puts the list on the server as the answer to the case's route. With a wrapper, only that
        // key of the demo's body is replaced and the other keys stay as the demo sent them. It is
        // called twice, first with the good list and then with the spoiled one.
        auto serve = [&](const QJsonArray& list) {
            QJsonValue answer = list;
            if (!c.wrapper.isEmpty()) {
                QJsonObject body = demo.object();
                body.insert(c.wrapper, list);
                answer = body;
            }
            // Registered under the path alone, without the query.
            f->server->on("GET", QStringLiteral("/api") + url.path(), StandInAnswer{200, answer});
        };
        serve(records);
        // The baseline: if a good record were refused here, the counts after the spoiling would
        // prove nothing.
        const ListRead whole = c.read(*f->container, token);
        QVERIFY2(whole.error.isEmpty(), qPrintable(whole.error));
        QCOMPARE(whole.readable, records.size());
        QVERIFY(whole.unreadable.isEmpty());

        // A copy of the first record with one field wrong, put second, and a record that is no
        // object at all, put last.
        QJsonObject broken = records.first().toObject();
        // This id marks the copy, so the report can be checked to name this record and not the one
        // it was copied from.
        broken.insert("id", 9901);
        broken.insert("name", "Dewi Rusak");
        const QStringList path = c.field.split(QLatin1Char('.'));
        // Must follow the two inserts above: the suppliers case removes name, and inserting the
        // name afterwards would make the record good again.
        broken = withField(broken, path, c.bad);
        // Index 1 counts from zero and is the "item 1" expected below.
        records.insert(1, broken);
        records.append(QStringLiteral("rusak"));
        serve(records);

        const ListRead partly = c.read(*f->container, token);
        QVERIFY2(partly.error.isEmpty(), qPrintable(partly.error));
        // The two added entries are both bad, so the readable count must equal that of the
        // baseline.
        QCOMPARE(partly.readable, whole.readable);
        QCOMPARE(partly.unreadable.size(), 2);
        const QString named = partly.unreadable.at(0);
        // The text is matched up to the id and then for the last key of the path, such as
        // join_date, which leaves the wording between them free.
        QVERIFY2(named.startsWith(QStringLiteral("item 1 (id 9901")) && named.contains(path.last()), qPrintable(named));
        // The last entry's index: two good records and two bad ones make four, so the text is item
        // 3.
        QCOMPARE(partly.unreadable.at(1), QStringLiteral("item %1: not an object").arg(records.size() - 1));
    }

    // A stock list longer than a screen is read on a worker, every record and the bad ones named
    // as on the UI thread; a short one is read at once on the UI thread.
    void aLongListIsReadOffTheUiThread_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("onTheUiThread");
        QTest::newRow("10 products") << 10 << true;
        QTest::newRow("3,000 products") << 3000 << false;
    }
    void aLongListIsReadOffTheUiThread()
    {
        QFETCH(int, records);
        QFETCH(bool, onTheUiThread);
        QJsonArray list;
        // Products are numbered from 1 while the list counts from 0, so Produk 10 sits at index 9.
        for (int i = 1; i <= records; ++i)
            list.append(QJsonObject{{"product_id", i}, {"product_name", QStringLiteral("Produk %1").arg(i)},
                                    {"sku", QStringLiteral("SKU-%1").arg(i)}, {"quantity", 12.5}});
        // Takes the place of the second product, so the number of objects stays the same; only the
        // text appended next makes the list one longer.
        list.replace(1, QJsonObject{{"product_id", 9901}, {"product_name", "Teh Rusak"}, {"quantity", "banyak"}});
        list.append(QStringLiteral("rusak"));

        // Atomic because the callback below may count on a worker while this thread waits.
        std::atomic<int> onUi = 0;
        std::atomic<int> onWorker = 0;
        // The callback counts where each object is parsed. It holds the counters by reference, so
        // the read has to be awaited before they go out of scope.
        auto reading = readRecordAnswerOffUi<InventoryItem>(list, QStringLiteral("Inventory"), [&](const QJsonObject& o) {
            // The conditional picks one of the two counters and the increment applies to it; the
            // application object's thread stands for the UI thread.
            ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? onUi : onWorker);
            return InventoryItem::fromJson(o);
        });
        const Result<RecordList<InventoryItem>> read = await(std::move(reading));
        QVERIFY(read.has_value());
        // The count is records, not records + 1: the appended text is no object and never reaches
        // the callback, while the broken product does.
        QCOMPARE(onUi.load(), onTheUiThread ? records : 0);
        QCOMPARE(onWorker.load(), onTheUiThread ? 0 : records);

        // The same through the stock list's own read.
        f->server->on("GET", "/api/inventory", StandInAnswer{200, list});
        const Result<RecordList<InventoryItem>> stock = await(f->container->read(inventoryRepositoryProvider)->getInventory(1));
        QVERIFY2(stock.has_value(), qPrintable(stock ? QString() : stock.error()));
        // Ten products with one replaced by a broken one leave nine.
        QCOMPARE(stock->size(), records - 1);
        // The last good product is still last, so the order and the end of the list survive the
        // worker.
        QCOMPARE(stock->last().productName(), QStringLiteral("Produk %1").arg(records));
        QCOMPARE(stock->unreadable.size(), 2);
        QCOMPARE(stock->unreadable.at(0), QStringLiteral("item 1: quantity is not a number"));
        // The products take indexes 0 to records - 1, so the appended text is item 10 in the short
        // list and item 3000 in the long one.
        QCOMPARE(stock->unreadable.at(1), QStringLiteral("item %1: not an object").arg(records));
    }
};

QTEST_MAIN(TestRecordLists)
#include "tst_record_lists.moc"
