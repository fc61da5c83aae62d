#include "features/product/data/product_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "core/utils/background_pool.h"
#include "core/database/app_database.h"
#include "core/database/local_ids.h"
#include "core/network/http_client.h"
#include "core/network/json_text.h"
#include "core/utils/freed_memory.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "core/utils/record_list.h"
#include "features/product/data/catalogue_support.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_search.h"
#include "features/product/models/json_values.h"
#include "features/order/data/unsent_sales.h"

using product::ProductRows;
using product::Product;
using product::SerialBatchInfo;
using product::detail::isRefusal;
using product::detail::serverErrorText;

const Provider<std::shared_ptr<ProductRepository>> productRepositoryProvider(
    QStringLiteral("productRepositoryProvider"), [](Ref& ref) {
        auto repository = std::make_shared<ProductRepository>(ref.read(dioProvider), ref.read(databaseProvider),
                                                              ref.read(categoryRepositoryProvider));
        repository->setStoreScope(sessionStoreScope(ref.container()));
        return repository;
    });

// One upload at a time: a price change may start one while the synchronisation run has its own.
// Shared with the running upload, so a waiter never outlives it.
class ProductUploadGate : public QObject {
    Q_OBJECT
public:
    bool busy = false;
Q_SIGNALS:
    void released();
};

struct ProductRepository::Private {
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<CategoryRepository> categories;
    StoreScope storeScope;
    std::shared_ptr<ProductUploadGate> uploads = std::make_shared<ProductUploadGate>();
    // Client ids of products whose create is still under way: the synchronisation run leaves them
    // to it, or a run starting while the first post waits for its answer would post them again.
    std::shared_ptr<QSet<QString>> creating = std::make_shared<QSet<QString>>();
    // A slice of a refresh holds the database for a few milliseconds at most.
    int refreshSlice = 250;
    std::function<void(int)> refreshHook;
};

namespace {

const QString kProducts = QStringLiteral("/products");
// The key under which every create carries the product's client id.
const QString kClientProductId = QStringLiteral("client_product_id");

QString newProductClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject withProductClientId(QJsonObject body, const QString& clientId)
{
    body.insert(kClientProductId, clientId);
    return body;
}

// Holds the gate from construction to destruction (also when the upload throws).
class ProductGateHold {
public:
    explicit ProductGateHold(std::shared_ptr<ProductUploadGate> gate) : m_gate(std::move(gate)) { m_gate->busy = true; }
    ~ProductGateHold()
    {
        m_gate->busy = false;
        // Queued: a waiter resumes from the event loop, not inside this upload's unwinding.
        QMetaObject::invokeMethod(
            m_gate.get(), [gate = m_gate] { Q_EMIT gate->released(); }, Qt::QueuedConnection);
    }
    ProductGateHold(const ProductGateHold&) = delete;
    ProductGateHold& operator=(const ProductGateHold&) = delete;

private:
    std::shared_ptr<ProductUploadGate> m_gate;
};

// Every column that holds a product id: a temporary id must be free in all of them, or a new
// product would inherit units or tiers left under that id.
QStringList productIdColumns()
{
    return {QStringLiteral("products.id"), QStringLiteral("product_units.product_id"),
            QStringLiteral("wholesale_prices.product_id")};
}

QString productPath(qint64 id)
{
    return kProducts + QLatin1Char('/') + QString::number(id);
}

bool isNotFound(const HttpError& error)
{
    return error.kind == HttpError::Kind::BadResponse && error.statusCode() == 404;
}

// ---- Request bodies

// The plain values every product body is built from.
struct BodyValues {
    QString name;
    QString sku;
    double price = 0;
    qint64 categoryId = 0;
    std::optional<qint64> branchId;
    std::optional<QString> imageUrl;
    std::optional<QString> description;
    bool trackStock = true;
    QString productType;
    bool hasSerialNumber = false;
    bool hasBatchNumber = false;
    bool isWeighable = false;

    static BodyValues fromRow(const database::Product& row)
    {
        return {row.name(),        row.sku(),         row.price(),           row.categoryId(),
                row.branchId(),    row.imageUrl(),    row.description(),     row.trackStock(),
                row.productType(), row.hasSerialNumber(), row.hasBatchNumber(), row.isWeighable()};
    }
};

QJsonObject unitJson(std::optional<qint64> id, const QString& name, double factor, std::optional<double> price,
                     bool withId)
{
    QJsonObject o;
    if (withId && id && *id > 0)
        o.insert(QStringLiteral("id"), *id);
    o.insert(QStringLiteral("unit_name"), name);
    o.insert(QStringLiteral("conversion_factor"), factor);
    o.insert(QStringLiteral("price"), product::json::orNull(price));
    return o;
}

QJsonObject tierJson(std::optional<qint64> id, double minQuantity, double price, bool withId)
{
    QJsonObject o;
    if (withId && id && *id > 0)
        o.insert(QStringLiteral("id"), *id);
    o.insert(QStringLiteral("min_quantity"), minQuantity);
    o.insert(QStringLiteral("price"), price);
    return o;
}

QJsonValue unitsJson(const std::optional<QList<ProductUnitInput>>& units, bool withIds)
{
    if (!units)
        return QJsonValue(QJsonValue::Null);
    QJsonArray a;
    for (const auto& u : *units)
        a.append(unitJson(u.id, u.unitName, u.conversionFactor, u.price, withIds));
    return a;
}

QJsonValue tiersJson(const std::optional<QList<WholesalePriceInput>>& tiers, bool withIds)
{
    if (!tiers)
        return QJsonValue(QJsonValue::Null);
    QJsonArray a;
    for (const auto& t : *tiers)
        a.append(tierJson(t.id, t.minQuantity, t.price, withIds));
    return a;
}

QJsonObject productBody(const BodyValues& v, QJsonValue units, QJsonValue tiers)
{
    return QJsonObject{
        {QStringLiteral("name"), v.name},
        {QStringLiteral("sku"), v.sku},
        {QStringLiteral("price"), v.price},
        // 0 is no category: the back office knows no category 0.
        {QStringLiteral("category_id"), v.categoryId > 0 ? QJsonValue(v.categoryId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("branch_id"), product::json::orNull(v.branchId)},
        {QStringLiteral("image_url"), product::json::orNull(v.imageUrl)},
        {QStringLiteral("description"), product::json::orNull(v.description)},
        {QStringLiteral("track_stock"), v.trackStock},
        {QStringLiteral("product_type"), v.productType},
        {QStringLiteral("has_serial_number"), v.hasSerialNumber},
        {QStringLiteral("has_batch_number"), v.hasBatchNumber},
        {QStringLiteral("is_weighable"), v.isWeighable},
        {QStringLiteral("units"), units},
        {QStringLiteral("wholesale_prices"), tiers},
    };
}

// A body from stored rows: lists are always sent, empty when there are none.
QJsonObject bodyFromRows(const database::Product& row, const QList<ProductUnit>& units,
                         const QList<WholesalePrice>& tiers, bool withIds)
{
    QJsonArray u;
    for (const auto& unit : units)
        u.append(unitJson(unit.id(), unit.unitName(), unit.conversionFactor(), unit.price(), withIds));
    QJsonArray t;
    for (const auto& tier : tiers)
        t.append(tierJson(tier.id(), tier.minQuantity(), tier.price(), withIds));
    return productBody(BodyValues::fromRow(row), u, t);
}

Result<Product> productFromAnswer(const HttpResponse& response)
{
    if (!response.data.isObject())
        return Err(QStringLiteral("unexpected answer: not an object"));
    return Product::fromJson(response.data.toObject());
}

// A unit must hold base units: one of 0 or fewer (or not a number) would sell at Rp 0.
std::optional<QString> unitFault(const std::optional<QList<ProductUnitInput>>& units)
{
    for (const ProductUnitInput& u : units.value_or(QList<ProductUnitInput>()))
        if (!(u.conversionFactor > 0))
            return QStringLiteral("Unit %1: the conversion factor must be above 0").arg(u.unitName);
    return std::nullopt;
}

// ---- Creates that may have reached the server before

// A create is sent again when its first answer was lost (a time-out after the server acted, or
// the till stopped before it stored the answer). A back office that keys creates by the client
// id drops the repeat. Before a repeat the server is also asked for a record carrying this row's
// client id, which only this row's own earlier create can have made; that one is adopted (and
// given this device's values). Nothing else is ever adopted: a product of the same SKU made
// elsewhere is another product, and the back office's refusal of the repeated SKU stands.
struct ProductCreateSend {
    std::optional<HttpResult> answer;     // the POST's, or the adopting PUT's
    std::optional<Product> adopted;       // the server's product that was adopted
    bool lookupFailed = false;            // the server could not be asked: try again later
};

// sentBefore: the row's create may have reached the server already. A first send is a POST.
QCoro::Task<ProductCreateSend> sendProductCreate(std::shared_ptr<HttpClient> client, QString sku, QString clientId,
                                                 bool sentBefore, QJsonObject putBody, QJsonObject postBody)
{
    ProductCreateSend sent;
    if (sentBefore) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("search"), sku);
        auto found = co_await client->get(kProducts, query);
        // No answer at all: the server cannot be asked now, so nothing is sent. An answer that is
        // not a list (an error status among them) tells nothing: the client id is all there is.
        if (!found && found.error().kind != HttpError::Kind::BadResponse) {
            qCDebug(lcCatalogue).noquote() << "Product upload: looking the SKU up failed:" << found.error().toString();
            sent.lookupFailed = true;
            co_return sent;
        }
        const QJsonArray listed = found && found->data.isArray() ? found->data.toArray() : QJsonArray();
        for (const QJsonValue& item : listed) {
            const QJsonObject o = item.toObject();
            if (o.value(kClientProductId).toString() != clientId)
                continue;
            auto product = Product::fromJson(o);
            if (!product || product->id() <= 0)
                continue;
            sent.adopted = *product;
            break;
        }
    }
    if (sent.adopted) {
        const QString path = productPath(sent.adopted->id());
        auto put = co_await client->put(path, putBody);
        sent.answer = std::move(put);
        co_return sent;
    }
    const QJsonObject body = withProductClientId(postBody, clientId);
    auto post = co_await client->post(kProducts, body);
    sent.answer = std::move(post);
    co_return sent;
}

// The product to store under the server's id after a successful create: the server's answer; for
// an adopted product the PUT's answer, or else this device's values under the adopted id.
Result<Product> createdProduct(const ProductCreateSend& sent, const Product& local)
{
    auto answered = productFromAnswer(**sent.answer);
    if (!sent.adopted)
        return answered;
    if (answered && answered->id() == sent.adopted->id())
        return answered;
    product::ProductFields f = local.fields();
    f.id = sent.adopted->id();
    f.storeId = sent.adopted->storeId();
    f.uploadError.reset();
    return Product(std::move(f));
}

QCoro::Task<VoidResult> updateProductRow(std::shared_ptr<AppDatabase> db, qint64 id, ProductsCompanion change)
{
    const auto& products = db->products();
    auto stored = co_await db->update(products, change, products.id.eq(id));
    if (!stored)
        co_return Err(stored.error());
    co_return VoidResult();
}

// The row's client id; a row from before client ids gets one first, stored before it is used.
QCoro::Task<Result<QString>> ensureProductClientId(std::shared_ptr<AppDatabase> db, qint64 id, std::optional<QString> current)
{
    if (current && !current->isEmpty()) {
        const QString existing = *current;
        co_return existing;
    }
    const QString made = newProductClientId();
    auto storeTask = updateProductRow(db, id, ProductsCompanion{.clientId = made});
    if (const VoidResult stored = co_await std::move(storeTask); !stored)
        co_return Err(stored.error());
    co_return made;
}

// Before a create is sent: the row's client id (a row from before client ids, or one from the
// server that is created again after a 404, gets one) and the mark that a create of it may have
// reached the server, both stored before anything is sent. The result tells whether the mark was
// there already.
struct CreateTicket {
    QString clientId;
    bool sentBefore = false;
};

QCoro::Task<Result<CreateTicket>> prepareProductCreate(std::shared_ptr<AppDatabase> db, qint64 id)
{
    const auto& products = db->products();
    auto row = co_await db->select(products).where(products.id.eq(id)).getSingleOrNull();
    if (!row)
        co_return Err(row.error());
    auto ensureTask = ensureProductClientId(db, id, *row ? (*row)->clientId() : std::nullopt);
    auto clientId = co_await std::move(ensureTask);
    if (!clientId)
        co_return Err(clientId.error());
    CreateTicket ticket{*clientId, *row && (*row)->createSent()};
    if (ticket.sentBefore)
        co_return ticket;
    auto storeTask = updateProductRow(db, id, ProductsCompanion{.createSent = true});
    if (const VoidResult stored = co_await std::move(storeTask); !stored)
        co_return Err(stored.error());
    co_return ticket;
}

// ---- Local rows

// The server's copy of a product as its local row, marked synced; stock and creation time stay.
ProductsCompanion serverCopy(const Product& p, std::optional<QDateTime> updatedAt = std::nullopt)
{
    ProductsCompanion row{
        .id = p.id(),
        .storeId = p.storeId(),
        .branchId = p.branchId(),
        .name = p.name(),
        .sku = p.sku(),
        .price = p.price(),
        .imageUrl = p.imageUrl(),
        .categoryId = p.categoryId(),
        .description = p.description(),
        .isSynced = true,
        .trackStock = p.trackStock(),
        .productType = p.productType(),
        .hasSerialNumber = p.hasSerialNumber(),
        .hasBatchNumber = p.hasBatchNumber(),
        .isWeighable = p.isWeighable(),
    };
    if (updatedAt)
        row.updatedAt = *updatedAt;
    return row;
}

// Moves a local product to the id the server gave it: the server's copy is stored, the local units
// and tiers follow, the old row goes. One transaction.
VoidResult moveToServerId(database::Transaction& tx, const AppDatabase& db, qint64 oldId, const Product& server)
{
    // An answer without a usable id (missing, or outside the 64-bit range) must not turn the
    // product into id 0 or into another local-only id.
    if (server.id() <= 0)
        return Err(QStringLiteral("The server's answer holds no valid product id"));
    const auto& products = db.products();
    const auto& units = db.productUnits();
    const auto& tiers = db.wholesalePrices();
    // The client id stays with the product: a price change waiting for it finds it by that.
    auto old = tx.getSingleOrNull(tx.select(products).where(products.id.eq(oldId)));
    if (!old)
        return Err(old.error());
    ProductsCompanion copy = serverCopy(server);
    if (*old && (*old)->clientId())
        copy.clientId = (*old)->clientId();
    if (auto r = tx.insertOnConflictUpdate(products, copy); !r)
        return Err(r.error());
    if (oldId == server.id())
        return {};
    if (auto r = tx.update(units, ProductUnitsCompanion{.productId = server.id()}, units.productId.eq(oldId)); !r)
        return Err(r.error());
    if (auto r = tx.update(tiers, WholesalePricesCompanion{.productId = server.id()}, tiers.productId.eq(oldId)); !r)
        return Err(r.error());
    // Every other local reference follows too: sales (order lines), stock, tracking, promotions.
    if (auto r = database::repointReferences(tx, database::ProductsTable::tableInfo(), oldId, server.id()); !r)
        return r;
    if (auto r = tx.deleteWhere(products, products.id.eq(oldId)); !r)
        return Err(r.error());
    return {};
}

VoidResult deleteLocally(database::Transaction& tx, const AppDatabase& db, qint64 id)
{
    if (auto r = tx.deleteWhere(db.productUnits(), db.productUnits().productId.eq(id)); !r)
        return Err(r.error());
    if (auto r = tx.deleteWhere(db.wholesalePrices(), db.wholesalePrices().productId.eq(id)); !r)
        return Err(r.error());
    if (auto r = tx.deleteWhere(db.products(), db.products().id.eq(id)); !r)
        return Err(r.error());
    return {};
}

// The values an edit writes and sends.
struct EditValues {
    BodyValues values;
    std::optional<QList<ProductUnitInput>> units;
    std::optional<QList<WholesalePriceInput>> tiers;
};

// A product with its units and tiers as stored before an edit, to put back when the server refuses it.
struct Snapshot {
    database::Product row;
    QList<ProductUnit> units;
    QList<WholesalePrice> tiers;
    QByteArray written;  // the content the edit left (sentContent)
    std::optional<QString> base;  // the server's values the row's pending change started from
    EditValues edit;              // what the edit wrote: the user's changes over the row
};

// What an upload of the product sends, without ids and with its units and tiers in a fixed
// order: an answer marks the row sent only when it still holds this (an edit made while the
// request was under way goes with the next run).
// A product body without unit and tier ids, its units and tiers in a fixed order: two bodies of
// the same content compare equal key by key.
QJsonObject canonicalContent(QJsonObject body)
{
    for (const QString key : {QStringLiteral("units"), QStringLiteral("wholesale_prices")}) {
        QList<QByteArray> items;
        for (const QJsonValue& v : body.value(key).toArray()) {
            QJsonObject item = v.toObject();
            item.remove(QStringLiteral("id"));
            items.append(QJsonDocument(item).toJson(QJsonDocument::Compact));
        }
        std::sort(items.begin(), items.end());
        QJsonArray sorted;
        for (const QByteArray& item : items)
            sorted.append(QJsonDocument::fromJson(item).object());
        body.insert(key, sorted);
    }
    return body;
}

QByteArray sentContent(const database::Product& row, const QList<ProductUnit>& units, const QList<WholesalePrice>& tiers)
{
    return QJsonDocument(canonicalContent(bodyFromRows(row, units, tiers, false))).toJson(QJsonDocument::Compact);
}

QJsonObject contentOf(const EditValues& e)
{
    return canonicalContent(productBody(e.values, unitsJson(e.units.value_or(QList<ProductUnitInput>()), false),
                                        tiersJson(e.tiers.value_or(QList<WholesalePriceInput>()), false)));
}

// The user's changes over the row as it stands: a field still as the editor opened it takes the
// row's value, so a refresh that arrived while the editor was open is not undone.
EditValues userChangesOverRow(const QJsonObject& startedFrom, EditValues mine, const database::Product& row,
                              const QList<ProductUnit>& rowUnits, const QList<WholesalePrice>& rowTiers)
{
    const QJsonObject changed = contentOf(mine);
    const auto untouched = [&](const char* key) {
        return changed.value(QLatin1String(key)) == startedFrom.value(QLatin1String(key));
    };
    const BodyValues stored = BodyValues::fromRow(row);
    BodyValues& v = mine.values;
    if (untouched("name")) v.name = stored.name;
    if (untouched("sku")) v.sku = stored.sku;
    if (untouched("price")) v.price = stored.price;
    if (untouched("category_id")) v.categoryId = stored.categoryId;
    if (untouched("branch_id")) v.branchId = stored.branchId;
    if (untouched("image_url")) v.imageUrl = stored.imageUrl;
    if (untouched("description")) v.description = stored.description;
    if (untouched("track_stock")) v.trackStock = stored.trackStock;
    if (untouched("product_type")) v.productType = stored.productType;
    if (untouched("has_serial_number")) v.hasSerialNumber = stored.hasSerialNumber;
    if (untouched("has_batch_number")) v.hasBatchNumber = stored.hasBatchNumber;
    if (untouched("is_weighable")) v.isWeighable = stored.isWeighable;
    if (mine.units && untouched("units")) {
        QList<ProductUnitInput> kept;
        for (const ProductUnit& u : rowUnits)
            kept.append(ProductUnitInput{u.id(), u.unitName(), u.conversionFactor(), u.price()});
        mine.units = kept;
    }
    if (mine.tiers && untouched("wholesale_prices")) {
        QList<WholesalePriceInput> kept;
        for (const WholesalePrice& t : rowTiers)
            kept.append(WholesalePriceInput{t.id(), t.minQuantity(), t.price()});
        mine.tiers = kept;
    }
    return mine;
}

// The product's content as stored now; none when it is gone.
Result<std::optional<QByteArray>> storedContent(database::Transaction& tx, const AppDatabase& db, qint64 id)
{
    const auto& products = db.products();
    const auto& units = db.productUnits();
    const auto& tiers = db.wholesalePrices();
    auto row = tx.getSingleOrNull(tx.select(products).where(products.id.eq(id)));
    if (!row)
        return Err(row.error());
    if (!*row)
        return std::optional<QByteArray>();
    auto unitRows = tx.get(tx.select(units).where(units.productId.eq(id)));
    if (!unitRows)
        return Err(unitRows.error());
    auto tierRows = tx.get(tx.select(tiers).where(tiers.productId.eq(id)));
    if (!tierRows)
        return Err(tierRows.error());
    return std::optional<QByteArray>(sentContent(**row, *unitRows, *tierRows));
}

VoidResult restoreSnapshot(database::Transaction& tx, const AppDatabase& db, const Snapshot& s)
{
    const qint64 id = s.row.id();
    // An edit made while the refused one was under way stands: it goes out (or is refused) on its own.
    auto current = storedContent(tx, db, id);
    if (!current)
        return Err(current.error());
    if (current->value_or(QByteArray()) != s.written)
        return {};
    if (auto r = tx.replace(db.products(), ProductsCompanion::fromRow(s.row)); !r)
        return Err(r.error());
    if (auto r = tx.deleteWhere(db.productUnits(), db.productUnits().productId.eq(id)); !r)
        return Err(r.error());
    for (const auto& u : s.units)
        if (auto r = tx.insert(db.productUnits(), ProductUnitsCompanion::fromRow(u)); !r)
            return Err(r.error());
    if (auto r = tx.deleteWhere(db.wholesalePrices(), db.wholesalePrices().productId.eq(id)); !r)
        return Err(r.error());
    for (const auto& t : s.tiers)
        if (auto r = tx.insert(db.wholesalePrices(), WholesalePricesCompanion::fromRow(t)); !r)
            return Err(r.error());
    return {};
}

// ---- Catalogue answer (GET /products)

// One product of the catalogue answer, ready to store.
struct FetchedProduct {
    Product product;
    std::optional<CategoriesCompanion> category;
    std::optional<BranchesCompanion> branch;
    std::optional<QList<ProductUnitsCompanion>> units;
    std::optional<QList<WholesalePricesCompanion>> tiers;
};

class StrictObject {
public:
    StrictObject(const QJsonObject& o, const char* where, QString& error) : m_o(o), m_where(where), m_error(error) {}
    qint64 integer(const char* key)
    {
        auto v = product::json::integerOrNull(m_o.value(QLatin1String(key)), key, m_error);
        if (!v)
            missing(key, "an integer");
        return v.value_or(0);
    }
    double number(const char* key)
    {
        auto v = product::json::numberOrNull(m_o.value(QLatin1String(key)), key, m_error);
        if (!v)
            missing(key, "a number");
        return v.value_or(0);
    }
    QString text(const char* key)
    {
        auto v = product::json::textOrNull(m_o.value(QLatin1String(key)), key, m_error);
        if (!v)
            missing(key, "text");
        return v.value_or(QString());
    }
    std::optional<qint64> optionalInteger(const char* key)
    {
        return product::json::integerOrNull(m_o.value(QLatin1String(key)), key, m_error);
    }
    std::optional<double> optionalNumber(const char* key)
    {
        return product::json::numberOrNull(m_o.value(QLatin1String(key)), key, m_error);
    }
    std::optional<QString> optionalText(const char* key)
    {
        return product::json::textOrNull(m_o.value(QLatin1String(key)), key, m_error);
    }

private:
    void missing(const char* key, const char* expected)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("type error: %1 \"%2\" must be %3")
                          .arg(QLatin1String(m_where), QLatin1String(key), QLatin1String(expected));
    }
    const QJsonObject& m_o;
    const char* m_where;
    QString& m_error;
};

// Reads "key" as a nested object or list: none when absent or null; another kind is an error.
std::optional<QJsonValue> nested(const QJsonObject& o, const char* key, bool list, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (list ? !v.isArray() : !v.isObject()) {
        if (error.isEmpty())
            error = QStringLiteral("type error: \"%1\" must be %2").arg(QLatin1String(key), QLatin1String(list ? "a list" : "an object"));
        return std::nullopt;
    }
    return v;
}

Result<FetchedProduct> readFetched(const QJsonValue& item)
{
    if (!item.isObject())
        return Err(QStringLiteral("type error: a product must be an object"));
    const QJsonObject o = item.toObject();
    auto product = Product::fromJson(o);
    if (!product)
        return Err(product.error());
    FetchedProduct out{*product, {}, {}, {}, {}};
    QString error;

    if (auto c = nested(o, "category", false, error)) {
        const QJsonObject co = c->toObject();
        StrictObject r(co, "category", error);
        CategoriesCompanion row{
            .id = r.integer("id"),
            .storeId = r.integer("store_id"),
            .branchId = r.optionalInteger("branch_id"),
            .name = r.text("name"),
            .description = r.optionalText("description"),
            .isSynced = true,
        };
        // Left out, the parent is not known: the stored one stays.
        if (co.contains(QLatin1String("parent_id")))
            row.parentId = r.optionalInteger("parent_id");
        out.category = row;
    }
    if (auto b = nested(o, "branch", false, error)) {
        const QJsonObject bo = b->toObject();
        StrictObject r(bo, "branch", error);
        BranchesCompanion row{
            .id = r.integer("id"),
            .storeId = r.integer("store_id"),
            .name = r.text("name"),
            .address = r.optionalText("address"),
            .phone = r.optionalText("phone"),
            .taxPpn = r.optionalNumber("tax_ppn").value_or(0),
            .taxPb1 = r.optionalNumber("tax_pb1").value_or(0),
            .serviceFee = r.optionalNumber("service_fee").value_or(0),
        };
        out.branch = row;
    }
    if (auto units = nested(o, "units", true, error)) {
        QList<ProductUnitsCompanion> rows;
        for (const QJsonValue& u : units->toArray()) {
            if (!u.isObject()) {
                error = QStringLiteral("type error: a unit must be an object");
                break;
            }
            const QJsonObject uo = u.toObject();
            StrictObject r(uo, "unit", error);
            // A unit without its own price is stored without one (the column allows it).
            rows.append(ProductUnitsCompanion{
                .id = r.integer("id"),
                .productId = product->id(),
                .unitName = r.text("unit_name"),
                .conversionFactor = r.number("conversion_factor"),
                .barcode = r.optionalText("barcode"),
                .price = r.optionalNumber("price"),
            });
        }
        out.units = rows;
    }
    if (auto tiers = nested(o, "wholesale_prices", true, error)) {
        QList<WholesalePricesCompanion> rows;
        for (const QJsonValue& t : tiers->toArray()) {
            if (!t.isObject()) {
                error = QStringLiteral("type error: a wholesale price must be an object");
                break;
            }
            const QJsonObject to = t.toObject();
            StrictObject r(to, "wholesale price", error);
            rows.append(WholesalePricesCompanion{
                .id = r.integer("id"),
                .productId = product->id(),
                .minQuantity = r.number("min_quantity"),
                .price = r.number("price"),
            });
        }
        out.tiers = rows;
    }
    if (!error.isEmpty())
        return Err(error);
    return out;
}

// The refresh's answer, read on a pool thread: no answer or null is no product; anything but a
// list is refused, as is any product that does not read.
// Reads the list element by element, with no tree of the whole answer; none on anything but a
// clean read (an element that does not parse, is no object or does not read), for the whole
// parse to say what is wrong as it always has.
std::optional<QList<FetchedProduct>> readFetchedElements(const QByteArray& body)
{
    const auto elements = outlineArray(body, {0, body.size()});
    if (!elements)
        return std::nullopt;
    QList<FetchedProduct> fetched;
    fetched.reserve(elements->size());
    for (const JsonSpan& element : *elements) {
        const auto item = parseObjectIn(body, element);
        if (!item)
            return std::nullopt;
        auto read = readFetched(*item);
        if (!read)
            return std::nullopt;
        fetched.append(std::move(*read));
    }
    return fetched;
}

Result<QList<FetchedProduct>> readFetchedList(QByteArray body)
{
    QList<FetchedProduct> fetched;
    if (body.isEmpty())
        return fetched;
    if (auto read = readFetchedElements(body))
        return std::move(*read);
    std::optional<QJsonValue> data = parseJson(body);
    body = QByteArray();
    if (data && data->isNull())
        return fetched;
    if (!data || !data->isArray())
        return Err(QStringLiteral("type error: the answer must be a list"));
    const QJsonArray items = data->toArray();
    data.reset();
    fetched.reserve(items.size());
    for (const QJsonValue& item : items) {
        auto read = readFetched(item);
        if (!read)
            return Err(read.error());
        fetched.append(std::move(*read));
    }
    return fetched;
}

// Inserts a row under the server's id; a local row of another product that took that id before
// moves to a fresh id first, so neither is lost.
template <class Table>
VoidResult insertUnderServerId(database::Transaction& tx, const Table& table, const typename Table::Companion& row)
{
    const QString name = table.actualTableName();
    const QString moveAside = QStringLiteral("UPDATE \"%1\" SET \"id\" = (SELECT MAX(\"id\") FROM \"%1\") + 1 "
                                             "WHERE \"id\" = ? AND \"product_id\" <> ?")
                                  .arg(name);
    if (auto r = tx.execute(moveAside, {*row.id.value(), *row.productId.value()}); !r)
        return Err(r.error());
    if (auto r = tx.insert(table, row); !r)
        return Err(r.error());
    return {};
}

// The units and tiers of a server answer (POST or PUT), when it carries them: none when it
// leaves them out or cannot be read, so the local ones stay.
struct AnsweredRows {
    std::optional<QList<ProductUnitsCompanion>> units;
    std::optional<QList<WholesalePricesCompanion>> tiers;
};

AnsweredRows answeredRows(const QJsonValue& answer, qint64 productId)
{
    if (!answer.isObject())
        return {};
    QJsonObject o = answer.toObject();
    if (!o.contains(QLatin1String("units")) && !o.contains(QLatin1String("wholesale_prices")))
        return {};
    // Only the units and tiers are read here: the embedded records are not this step's.
    o.insert(QStringLiteral("id"), productId);
    o.remove(QStringLiteral("category"));
    o.remove(QStringLiteral("branch"));
    auto read = readFetched(o);
    if (!read) {
        qCDebug(lcCatalogue).noquote() << "Product answer: units or tiers unreadable, the local ones stay:" << read.error();
        return {};
    }
    return {read->units, read->tiers};
}

// Gives the product's units and tiers the server's ids: an edit then names each unit as the
// server knows it, and a unit added later (a negative id here) goes without one.
VoidResult storeAnsweredRows(database::Transaction& tx, const AppDatabase& db, qint64 productId, const AnsweredRows& rows)
{
    const auto& units = db.productUnits();
    const auto& tiers = db.wholesalePrices();
    if (rows.units) {
        if (auto r = tx.deleteWhere(units, units.productId.eq(productId)); !r)
            return Err(r.error());
        for (auto u : *rows.units) {
            u.productId = productId;
            if (auto r = insertUnderServerId(tx, units, u); !r)
                return r;
        }
    }
    if (rows.tiers) {
        if (auto r = tx.deleteWhere(tiers, tiers.productId.eq(productId)); !r)
            return Err(r.error());
        for (auto t : *rows.tiers) {
            t.productId = productId;
            if (auto r = insertUnderServerId(tx, tiers, t); !r)
                return r;
        }
    }
    return {};
}

// An id for a unit or tier the server has not seen: negative, so that it is never sent as the
// server's. Inside the transaction that inserts it.
Result<qint64> localRowId(database::Transaction& tx, const QString& table)
{
    return product::detail::unusedNegativeId(tx, -1, QStringList(table + QStringLiteral(".id")));
}

// After a successful create: moved to the server's id. A product edited meanwhile keeps its edit
// there, unsynced, so the next run sends it instead of the server's copy of the first values.
VoidResult moveCreated(database::Transaction& tx, const AppDatabase& db, qint64 oldId, const Product& server,
                       const QByteArray& sent, const AnsweredRows& answered)
{
    const auto& products = db.products();
    auto before = tx.getSingleOrNull(tx.select(products).where(products.id.eq(oldId)));
    if (!before)
        return Err(before.error());
    auto content = storedContent(tx, db, oldId);
    if (!content)
        return Err(content.error());
    const bool edited = *content && **content != sent;
    if (auto r = moveToServerId(tx, db, oldId, server); !r)
        return r;
    if (!edited)
        return storeAnsweredRows(tx, db, server.id(), answered);
    const database::Product& local = **before;
    ProductsCompanion kept{
        .branchId = local.branchId(),
        .name = local.name(),
        .sku = local.sku(),
        .price = local.price(),
        .imageUrl = local.imageUrl(),
        .categoryId = local.categoryId(),
        .description = local.description(),
        .isSynced = false,
        .trackStock = local.trackStock(),
        .productType = local.productType(),
        .hasSerialNumber = local.hasSerialNumber(),
        .hasBatchNumber = local.hasBatchNumber(),
        .isWeighable = local.isWeighable(),
        .updatedAt = local.updatedAt(),
    };
    if (auto r = tx.update(products, kept, products.id.eq(server.id())); !r)
        return Err(r.error());
    return {};
}

// ---- An edit of a product the server holds

// The keys of the product body, in its order: an edit is merged with the server's record key by key.
const QStringList& bodyKeys()
{
    static const QStringList keys{
        QStringLiteral("name"),        QStringLiteral("sku"),          QStringLiteral("price"),
        QStringLiteral("category_id"), QStringLiteral("branch_id"),    QStringLiteral("image_url"),
        QStringLiteral("description"), QStringLiteral("track_stock"),  QStringLiteral("product_type"),
        QStringLiteral("has_serial_number"), QStringLiteral("has_batch_number"), QStringLiteral("is_weighable"),
        QStringLiteral("units"),       QStringLiteral("wholesale_prices")};
    return keys;
}

// The server's record of a product as read before an edit is sent.
struct ServerRecord {
    Product product;
    QJsonObject putBody;   // its values as a PUT body, units and tiers with the server's ids
    QJsonObject content;   // the same without ids (canonicalContent)
    AnsweredRows rows;     // its units and tiers as local rows
};

std::optional<ServerRecord> serverRecordFrom(const QJsonValue& value, qint64 id)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto product = Product::fromJson(o);
    if (!product || product->id() != id)
        return std::nullopt;
    const product::ProductFields& f = product->fields();
    const BodyValues values{f.name,        f.sku,        f.price,         f.categoryId,
                            f.branchId,    f.imageUrl,   f.description,   f.trackStock,
                            f.productType, f.hasSerialNumber, f.hasBatchNumber, f.isWeighable};
    ServerRecord record{*product, {}, {}, answeredRows(o, id)};
    QJsonArray units;
    for (const auto& u : record.rows.units.value_or(QList<ProductUnitsCompanion>()))
        units.append(unitJson(u.id.value(), u.unitName.value().value_or(QString()),
                              u.conversionFactor.value().value_or(1), u.price.value(), true));
    QJsonArray tiers;
    for (const auto& t : record.rows.tiers.value_or(QList<WholesalePricesCompanion>()))
        tiers.append(tierJson(t.id.value(), t.minQuantity.value().value_or(0), t.price.value().value_or(0), true));
    record.putBody = productBody(values, units, tiers);
    record.content = canonicalContent(record.putBody);
    return record;
}

// What a read of the server's record found: the record, or that the server answered without
// it (gone there), or neither (no answer, a 5xx, an answer that does not read).
struct ServerRead {
    std::optional<ServerRecord> record;
    bool gone = false;
};

// GET /products/{id}; a back office without that path is asked by SKU (the SKUs the edit
// started from and ends with) and the record is picked by its id.
QCoro::Task<ServerRead> readServerRecord(std::shared_ptr<HttpClient> client, qint64 id, QStringList skus)
{
    auto direct = co_await client->get(productPath(id));
    if (direct) {
        if (auto record = serverRecordFrom(direct->data, id))
            co_return ServerRead{record, false};
    } else if (direct.error().kind != HttpError::Kind::BadResponse) {
        co_return ServerRead{};  // no answer at all: the PUT would not get one either
    }
    // Gone only when the id is unknown and every search answered with a list without it.
    bool gone = !direct && isNotFound(direct.error());
    skus.removeDuplicates();
    for (const QString& sku : skus) {
        if (sku.trimmed().isEmpty())
            continue;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("search"), sku);
        auto found = co_await client->get(kProducts, query);
        if (!found || !found->data.isArray()) {
            gone = false;
            continue;
        }
        for (const QJsonValue& item : found->data.toArray())
            if (item.toObject().value(QLatin1String("id")).toInteger() == id)
                if (auto record = serverRecordFrom(item, id))
                    co_return ServerRead{record, false};
    }
    co_return ServerRead{std::nullopt, gone};
}

// What an edit sends: its own changes over the server's record. A key the server changed after the
// edit began keeps the server's value; where the edit changed that key too, the edit's value is
// not sent and the owner is told.
struct EditUpload {
    QJsonObject putBody;
    std::optional<ServerRecord> server;
    QStringList fromServer;   // keys whose server value differs from the till's
    QStringList notSent;      // keys both sides changed: the till's value was not sent
};

EditUpload mergeEdit(const QJsonObject& base, const QJsonObject& local, const QJsonObject& localPut,
                     std::optional<ServerRecord> server)
{
    EditUpload out{localPut, std::move(server), {}, {}};
    if (!out.server)
        return out;
    for (const QString& key : bodyKeys()) {
        const QJsonValue before = base.value(key);
        const QJsonValue mine = local.value(key);
        // A record without units or tiers says nothing of them: they count as unchanged there.
        const bool told = out.server->content.contains(key)
                          && (key == QLatin1String("units") ? out.server->rows.units.has_value()
                              : key == QLatin1String("wholesale_prices") ? out.server->rows.tiers.has_value() : true);
        const QJsonValue theirs = told ? out.server->content.value(key) : before;
        if (theirs == before || theirs == mine)
            continue;
        out.putBody.insert(key, out.server->putBody.value(key));
        out.fromServer.append(key);
        if (mine != before)
            out.notSent.append(key);
    }
    return out;
}

// The product's row values the server's record holds for these keys.
ProductsCompanion serverFields(const Product& p, const QStringList& keys)
{
    ProductsCompanion c;
    for (const QString& key : keys) {
        if (key == QLatin1String("name")) c.name = p.name();
        else if (key == QLatin1String("sku")) c.sku = p.sku();
        else if (key == QLatin1String("price")) c.price = p.price();
        else if (key == QLatin1String("category_id")) c.categoryId = p.categoryId();
        else if (key == QLatin1String("branch_id")) c.branchId = p.branchId();
        else if (key == QLatin1String("image_url")) c.imageUrl = p.imageUrl();
        else if (key == QLatin1String("description")) c.description = p.description();
        else if (key == QLatin1String("track_stock")) c.trackStock = p.trackStock();
        else if (key == QLatin1String("product_type")) c.productType = p.productType();
        else if (key == QLatin1String("has_serial_number")) c.hasSerialNumber = p.hasSerialNumber();
        else if (key == QLatin1String("has_batch_number")) c.hasBatchNumber = p.hasBatchNumber();
        else if (key == QLatin1String("is_weighable")) c.isWeighable = p.isWeighable();
    }
    return c;
}

// After a successful PUT of a merged edit: the row takes the server's values where they were
// kept, is marked synced and forgets the edit's base, when it still holds what was read for the
// upload (an edit made meanwhile stays unsynced and goes next).
VoidResult markEditSent(database::Transaction& tx, const AppDatabase& db, qint64 id, const QByteArray& sent,
                        const EditUpload& upload, const AnsweredRows& answered)
{
    auto content = storedContent(tx, db, id);
    if (!content)
        return Err(content.error());
    if (!*content || **content != sent)
        return {};
    const auto& products = db.products();
    ProductsCompanion change = upload.server ? serverFields(upload.server->product, upload.fromServer) : ProductsCompanion();
    change.isSynced = true;
    change.baseValues = std::nullopt;
    if (upload.server && !upload.notSent.isEmpty()) {
        // Listed with the refused changes, naming each field with both values; the owner can
        // send the till's values again over what head office holds now, or drop them.
        const QJsonObject mine = QJsonDocument::fromJson(sent).object();
        QJsonObject lost;
        QJsonObject kept = canonicalContent(upload.putBody);
        for (const QString& key : upload.notSent) {
            lost.insert(key, QJsonObject{{QStringLiteral("theirs"), upload.server->content.value(key)},
                                         {QStringLiteral("mine"), mine.value(key)}});
            kept.insert(key, mine.value(key));
        }
        change.uploadError = kLostEditPrefix + QString::fromUtf8(QJsonDocument(lost).toJson(QJsonDocument::Compact));
        change.refusedValues = QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
    }
    if (auto r = tx.update(products, change, products.id.eq(id)); !r)
        return Err(r.error());
    AnsweredRows rows = answered;
    if (upload.server) {
        if (!rows.units && upload.fromServer.contains(QStringLiteral("units")))
            rows.units = upload.server->rows.units;
        if (!rows.tiers && upload.fromServer.contains(QStringLiteral("wholesale_prices")))
            rows.tiers = upload.server->rows.tiers;
    }
    return storeAnsweredRows(tx, db, id, rows);
}

// After the server refused an edit of a product it holds: the till's values are kept aside for
// the owner (refused_values) and the row takes the server's copy, so the till sells what the back
// office holds and later pulls update it. Without the server's copy the row keeps the edit,
// unsynced, as before. Nothing is changed when the row was edited meanwhile.
VoidResult keepRefusedEdit(database::Transaction& tx, const AppDatabase& db, qint64 id, const QByteArray& sent,
                           const QString& error, const std::optional<ServerRecord>& server)
{
    auto content = storedContent(tx, db, id);
    if (!content)
        return Err(content.error());
    if (!*content || **content != sent)
        return {};
    const auto& products = db.products();
    ProductsCompanion change{.uploadError = error, .refusedValues = QString::fromUtf8(sent)};
    if (server) {
        change = serverCopy(server->product);
        change.uploadError = error;
        change.refusedValues = QString::fromUtf8(sent);
        change.baseValues = std::nullopt;
    }
    if (auto r = tx.update(products, change, products.id.eq(id)); !r)
        return Err(r.error());
    if (server)
        return storeAnsweredRows(tx, db, id, server->rows);
    return {};
}

// Sends an edit of a product the server holds: with a base, the server's record is read first and
// the PUT carries the edit merged over it; without one, the till's values as they stand.
QCoro::Task<std::pair<HttpResult, EditUpload>> putEdit(std::shared_ptr<HttpClient> client, qint64 id,
                                                       std::optional<QString> base, QByteArray local,
                                                       QJsonObject localPut, QString sku)
{
    std::optional<ServerRecord> server;
    QJsonObject baseObject;
    if (base && !base->isEmpty()) {
        baseObject = QJsonDocument::fromJson(base->toUtf8()).object();
        auto readTask = readServerRecord(client, id, {baseObject.value(QLatin1String("sku")).toString(), sku});
        ServerRead read = co_await std::move(readTask);
        // Unread, the edit is held: sent whole it would put back what the back office changed
        // meanwhile. The row stays unsynced and the next upload tries again.
        if (!read.record && !read.gone) {
            HttpError held;
            held.message = QStringLiteral("the server's record could not be read; the change waits for the next upload");
            co_return std::make_pair(HttpResult(std::unexpected(std::move(held))), EditUpload{localPut, std::nullopt, {}, {}});
        }
        server = std::move(read.record);
    }
    EditUpload upload = mergeEdit(baseObject, QJsonDocument::fromJson(local).object(), localPut, std::move(server));
    auto answer = co_await client->put(productPath(id), upload.putBody);
    co_return std::make_pair(std::move(answer), std::move(upload));
}

} // namespace

// ================================================================================================

QJsonObject ProductRepository::editContent(const product::ProductFields& f, const QList<ProductUnitInput>& units,
                                           const QList<WholesalePriceInput>& tiers)
{
    const BodyValues values{f.name,        f.sku,        f.price,         f.categoryId,
                            f.branchId,    f.imageUrl,   f.description,   f.trackStock,
                            f.productType, f.hasSerialNumber, f.hasBatchNumber, f.isWeighable};
    return contentOf(EditValues{values, units, tiers});
}

QCoro::Task<Result<QList<EditConflict>>> ProductRepository::editConflicts(qint64 id, QJsonObject startedFrom,
                                                                          QJsonObject mine)
{
    auto db = d->db;
    auto client = d->client;
    AppDatabase* database = db.get();
    using Held = std::pair<std::optional<database::Product>, std::optional<QByteArray>>;
    auto readBody = [database, id](database::Transaction& tx) -> Result<Held> {
        const auto& products = database->products();
        auto row = tx.getSingleOrNull(tx.select(products).where(products.id.eq(id)));
        if (!row)
            return Err(row.error());
        auto content = storedContent(tx, *database, id);
        if (!content)
            return Err(content.error());
        return Held(*row, *content);
    };
    auto readTask = db->transaction(std::move(readBody));
    const Result<Held> held = co_await std::move(readTask);
    if (!held)
        co_return Err(held.error());
    const QJsonObject local = held->second ? QJsonDocument::fromJson(*held->second).object() : QJsonObject();
    // Head office's record is measured from what the till last had of it: the start of a change
    // still waiting here, else what the editor opened with.
    QJsonObject serverBase = startedFrom;
    if (held->first && !held->first->isSynced() && held->first->baseValues())
        serverBase = QJsonDocument::fromJson(held->first->baseValues()->toUtf8()).object();
    std::optional<ServerRecord> server;
    if (id > 0) {
        auto serverTask = readServerRecord(client, id,
                                           {startedFrom.value(QLatin1String("sku")).toString(),
                                            mine.value(QLatin1String("sku")).toString()});
        ServerRead read = co_await std::move(serverTask);
        server = std::move(read.record);
    }
    QList<EditConflict> out;
    for (const QString& key : bodyKeys()) {
        const QJsonValue before = startedFrom.value(key);
        const QJsonValue wanted = mine.value(key);
        if (wanted == before)
            continue;
        QJsonValue theirs;
        bool changed = false;
        const bool told = server && server->content.contains(key)
                          && (key == QLatin1String("units") ? server->rows.units.has_value()
                              : key == QLatin1String("wholesale_prices") ? server->rows.tiers.has_value() : true);
        if (told) {
            theirs = server->content.value(key);
            changed = theirs != serverBase.value(key);
        }
        if (!changed && local.contains(key)) {
            theirs = local.value(key);
            changed = theirs != before;
        }
        if (changed && theirs != wanted)
            out.append(EditConflict{key, theirs, wanted});
    }
    co_return out;
}

ProductRepository::ProductRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                                     std::shared_ptr<CategoryRepository> categories, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->client = std::move(client);
    d->db = std::move(db);
    d->categories = std::move(categories);
}

ProductRepository::~ProductRepository() = default;

// ---- Local reads ---------------------------------------------------------------------------------

void ProductRepository::setStoreScope(StoreScope scope)
{
    d->storeScope = std::move(scope);
}

QCoro::Task<Result<ProductRows>> ProductRepository::getProducts(ProductFilter filter)
{
    filter.storeId = scopedStore(d->storeScope);
    // Built outside the awaited expression: g++ 12 destroys temporaries of a co_await twice.
    std::function<Result<ProductRows>(database::Transaction&)> search =
        [query = product::detail::buildProductSearch(filter)](database::Transaction& tx) {
            return product::detail::runProductRows(tx, query);
        };
    auto task = d->db->run<ProductRows>(std::move(search));
    auto products = co_await std::move(task);
    co_return products;
}

QCoro::Task<Result<ProductPage>> ProductRepository::getProductsPage(ProductFilter filter, std::optional<qint64> afterId,
                                                                     int limit)
{
    filter.storeId = scopedStore(d->storeScope);
    limit = std::max(1, limit);
    std::function<Result<ProductPage>(database::Transaction&)> read =
        [query = product::detail::buildProductSearchPage(filter, afterId, limit), limit](database::Transaction& tx)
        -> Result<ProductPage> {
        auto products = product::detail::runProductSearch(tx, query);
        if (!products)
            return Err(products.error());
        ProductPage page;
        // The query asks for one product beyond the page to tell whether another page follows.
        page.complete = products->size() <= limit;
        if (!page.complete)
            products->resize(limit);
        page.products = std::move(*products);
        return page;
    };
    auto task = d->db->run<ProductPage>(std::move(read));
    auto page = co_await std::move(task);
    co_return page;
}

QCoro::Task<Result<QList<ProductUnit>>> ProductRepository::getProductUnits(qint64 productId)
{
    const auto& units = d->db->productUnits();
    auto select = d->db->select(units);
    select.where(units.productId.eq(productId));
    auto rows = co_await select.get();
    co_return rows;
}

QCoro::Task<Result<QList<WholesalePrice>>> ProductRepository::getWholesalePrices(qint64 productId)
{
    const auto& tiers = d->db->wholesalePrices();
    auto select = d->db->select(tiers);
    select.where(tiers.productId.eq(productId)).orderBy(tiers.minQuantity.asc()).orderBy(tiers.id.asc());
    auto rows = co_await select.get();
    co_return rows;
}

QCoro::Task<Result<QHash<qint64, QList<ProductUnit>>>> ProductRepository::getProductUnitsFor(QList<qint64> productIds)
{
    QHash<qint64, QList<ProductUnit>> out;
    if (productIds.isEmpty())
        co_return out;
    const auto& units = d->db->productUnits();
    auto select = d->db->select(units);
    // The ids are bound values; the index on product_id answers each of them.
    select.where(units.productId.isIn(productIds)).orderBy(units.productId.asc()).orderBy(units.id.asc());
    auto rows = co_await select.get();
    if (!rows)
        co_return Err(rows.error());
    for (const ProductUnit& u : *rows)
        out[u.productId()].append(u);
    co_return out;
}

QCoro::Task<Result<QHash<qint64, QList<WholesalePrice>>>> ProductRepository::getWholesalePricesFor(QList<qint64> productIds)
{
    QHash<qint64, QList<WholesalePrice>> out;
    if (productIds.isEmpty())
        co_return out;
    const auto& tiers = d->db->wholesalePrices();
    auto select = d->db->select(tiers);
    select.where(tiers.productId.isIn(productIds))
        .orderBy(tiers.productId.asc())
        .orderBy(tiers.minQuantity.asc())
        .orderBy(tiers.id.asc());
    auto rows = co_await select.get();
    if (!rows)
        co_return Err(rows.error());
    for (const WholesalePrice& t : *rows)
        out[t.productId()].append(t);
    co_return out;
}

QCoro::Task<std::optional<Product>> ProductRepository::getProductBySku(QString sku)
{
    const auto& products = d->db->products();
    auto select = d->db->select(products);
    if (const std::optional<qint64> store = scopedStore(d->storeScope))
        select.where(products.sku.eq(sku) && products.storeId.eq(*store));
    else
        select.where(products.sku.eq(sku));
    auto rows = co_await select.get();
    if (!rows)
        co_return std::nullopt;
    // A product made here whose upload the server refused (its SKU already taken there, say)
    // never hides the product the back office holds under that SKU.
    QList<database::Product> taken;
    // A row holding head office's copy beside a change kept aside is that product all the same.
    for (const database::Product& row : *rows)
        if (!row.uploadError() || (row.id() > 0 && row.isSynced()))
            taken.append(row);
    const QList<database::Product>& candidates = taken.isEmpty() ? *rows : taken;
    if (candidates.size() != 1)
        co_return std::nullopt;
    co_return Product::fromRow(candidates.first());
}

QCoro::Task<std::optional<Product>> ProductRepository::productHoldingCode(QString code, std::optional<qint64> exceptId,
                                                                         std::optional<QString> exceptClientId)
{
    code = code.trimmed();
    if (code.isEmpty())
        co_return std::nullopt;
    auto db = d->db;
    const auto& products = db->products();
    const std::optional<qint64> store = scopedStore(d->storeScope);
    auto select = db->select(products);
    if (store)
        select.where(products.sku.eq(code) && products.storeId.eq(*store));
    else
        select.where(products.sku.eq(code));
    auto rowsTask = select.get();
    auto rows = co_await std::move(rowsTask);
    if (rows)
        for (const database::Product& row : *rows) {
            const bool edited = (exceptId && row.id() == *exceptId)
                || (exceptClientId && !exceptClientId->isEmpty() && row.clientId() == exceptClientId);
            if (!edited)
                co_return Product::fromRow(row);
        }
    const auto& units = db->productUnits();
    auto unitsTask = db->select(units).where(units.barcode.eq(code)).get();
    auto unitRows = co_await std::move(unitsTask);
    if (!unitRows)
        co_return std::nullopt;
    for (const database::ProductUnit& unit : *unitRows) {
        if (exceptId && unit.productId() == *exceptId)
            continue;
        auto ownerTask = db->select(products).where(products.id.eq(unit.productId())).getSingleOrNull();
        auto owner = co_await std::move(ownerTask);
        if (!owner || !*owner || (store && (*owner)->storeId() != *store))
            continue;
        if (exceptClientId && !exceptClientId->isEmpty() && (*owner)->clientId() == exceptClientId)
            continue;
        co_return Product::fromRow(**owner);
    }
    co_return std::nullopt;
}

QCoro::Task<VoidResult> ProductRepository::discardRefusedChange(qint64 id)
{
    auto db = d->db;
    auto client = d->client;
    AppDatabase* database = db.get();
    const auto& products = db->products();
    auto rowTask = db->select(products).where(products.id.eq(id)).getSingleOrNull();
    auto row = co_await std::move(rowTask);
    if (!row)
        co_return Err(row.error());
    if (!*row)
        co_return VoidResult();
    // Made here and never taken: there is no server copy, the product goes.
    if (id < 0) {
        auto removedBody = [database, id](database::Transaction& tx) { return deleteLocally(tx, *database, id); };
        auto removedTask = db->transaction(std::move(removedBody));
        auto removed = co_await std::move(removedTask);
        co_return removed;
    }
    const database::Product held = **row;
    auto readTask = readServerRecord(client, id, {held.sku()});
    const ServerRead read = co_await std::move(readTask);
    const std::optional<ServerRecord> server = read.record;
    // The row already holds the server's copy when the refusal was kept aside; otherwise the
    // server must be asked for it.
    if (!server && !held.isSynced())
        co_return Err(QStringLiteral("The server's copy of %1 could not be read; try again when online").arg(held.name()));
    auto droppedBody = [database, id, server](database::Transaction& tx) -> VoidResult {
        const auto& products = database->products();
        ProductsCompanion change = server ? serverCopy(server->product, appClock().now()) : ProductsCompanion();
        change.isSynced = true;
        change.uploadError = std::nullopt;
        change.refusedValues = std::nullopt;
        change.baseValues = std::nullopt;
        if (auto r = tx.update(products, change, products.id.eq(id)); !r)
            return Err(r.error());
        if (server)
            return storeAnsweredRows(tx, *database, id, server->rows);
        return {};
    };
    auto droppedTask = db->transaction(std::move(droppedBody));
    auto dropped = co_await std::move(droppedTask);
    co_return dropped;
}

// ---- Writes --------------------------------------------------------------------------------------

QCoro::Task<Result<Product>> ProductRepository::createProduct(QString name, QString sku, qint64 categoryId,
                                                              std::optional<QString> imageUrl,
                                                              std::optional<QString> description, double price,
                                                              CreateProductOptions options)
{
    auto db = d->db;
    auto client = d->client;
    if (const std::optional<QString> fault = unitFault(options.units))
        co_return Err(*fault);
    const QDateTime now = appClock().now();
    const qint64 candidate = -(now.toMSecsSinceEpoch() & 0x7FFFFFFF);
    // Made once and kept with the row: every create of this product carries it.
    const QString clientId = newProductClientId();
    // Marked before the row exists, so no run can find the row unmarked.
    const std::shared_ptr<QSet<QString>> creating = d->creating;
    creating->insert(clientId);
    const auto unmark = qScopeGuard([creating, clientId] { creating->remove(clientId); });

    // Made for the signed-in store: it stays that store's until the server has it.
    const qint64 storeId = scopedStore(d->storeScope).value_or(1);
    // The product, its units and its tiers are stored together or not at all.
    AppDatabase* database = db.get();
    auto storedBody = [=](database::Transaction& tx) -> Result<std::pair<database::Product, QByteArray>> {
        auto id = product::detail::unusedNegativeId(tx, candidate, productIdColumns());
        if (!id)
            return Err(id.error());
        ProductsCompanion row{
            .id = *id,
            .storeId = storeId,
            .branchId = options.branchId,
            .name = name,
            .sku = sku,
            .price = price,
            .imageUrl = imageUrl,
            .categoryId = categoryId,
            .description = description,
            .isSynced = false,
            .trackStock = options.trackStock,
            .productType = options.productType,
            .hasSerialNumber = options.hasSerialNumber,
            .hasBatchNumber = options.hasBatchNumber,
            .isWeighable = options.isWeighable,
            .createdAt = now,
            .updatedAt = now,
            .clientId = clientId,
            .createSent = true,  // posted right after this: a later upload looks for that create first
        };
        auto inserted = tx.insertReturning(database->products(), row);
        if (!inserted)
            return Err(inserted.error());
        for (const auto& u : options.units.value_or(QList<ProductUnitInput>())) {
            auto unitId = localRowId(tx, QStringLiteral("product_units"));
            if (!unitId)
                return Err(unitId.error());
            ProductUnitsCompanion unit{.id = *unitId, .productId = *id, .unitName = u.unitName,
                                       .conversionFactor = u.conversionFactor, .price = u.price};
            if (auto r = tx.insert(database->productUnits(), unit); !r)
                return Err(r.error());
        }
        for (const auto& t : options.wholesalePrices.value_or(QList<WholesalePriceInput>())) {
            auto tierId = localRowId(tx, QStringLiteral("wholesale_prices"));
            if (!tierId)
                return Err(tierId.error());
            WholesalePricesCompanion tier{.id = *tierId, .productId = *id, .minQuantity = t.minQuantity, .price = t.price};
            if (auto r = tx.insert(database->wholesalePrices(), tier); !r)
                return Err(r.error());
        }
        auto content = storedContent(tx, *database, *id);
        if (!content)
            return Err(content.error());
        return std::make_pair(*inserted, content->value_or(QByteArray()));
    };
    auto storedTask = db->transaction(std::move(storedBody));
    auto stored = co_await std::move(storedTask);
    if (!stored)
        co_return Err(stored.error());
    const QByteArray sentBody = stored->second;
    const Product local = Product::fromRow(stored->first);
    const qint64 localId = local.id();

    BodyValues values{name,          sku,
                      price,         categoryId,
                      options.branchId, imageUrl,
                      description,   options.trackStock,
                      options.productType, options.hasSerialNumber,
                      options.hasBatchNumber, options.isWeighable};
    const QJsonObject body = withProductClientId(
        productBody(values, unitsJson(options.units, false), tiersJson(options.wholesalePrices, false)), clientId);
    auto answer = co_await client->post(kProducts, body);
    if (!answer) {
        if (isRefusal(answer.error())) {
            // Turned down: nothing of it stays, and the caller learns why.
            const QString text = serverErrorText(answer.error());
            auto removedBody = [database, localId](database::Transaction& tx) { return deleteLocally(tx, *database, localId); };
            auto removedTask = db->transaction(std::move(removedBody));
            auto removed = co_await std::move(removedTask);
            if (!removed)
                qCDebug(lcCatalogue).noquote() << "createProduct: removing the refused product failed:" << removed.error();
            co_return Err(text);
        }
        qCDebug(lcCatalogue).noquote() << "createProduct: kept for upload:" << answer.error().toString();
        co_return local;
    }
    auto server = productFromAnswer(*answer);
    if (!server) {
        qCDebug(lcCatalogue).noquote() << "createProduct: unreadable answer:" << server.error();
        co_return local;
    }
    const Product serverProduct = *server;
    const AnsweredRows answered = answeredRows(answer->data, serverProduct.id());
    auto movedBody = [database, localId, serverProduct, sentBody, answered](database::Transaction& tx) -> VoidResult {
        return moveCreated(tx, *database, localId, serverProduct, sentBody, answered);
    };
    auto movedTask = db->transaction(std::move(movedBody));
    auto moved = co_await std::move(movedTask);
    if (!moved) {
        qCDebug(lcCatalogue).noquote() << "createProduct: moving to the server's id failed:" << moved.error();
        co_return local;
    }
    co_return serverProduct;
}

QCoro::Task<Result<Product>> ProductRepository::updateProduct(qint64 id, QString name, QString sku, qint64 categoryId,
                                                              std::optional<QString> imageUrl, double price,
                                                              std::optional<QString> description,
                                                              std::optional<qint64> branchId, bool trackStock,
                                                              UpdateProductOptions options)
{
    auto db = d->db;
    auto client = d->client;
    AppDatabase* database = db.get();
    if (const std::optional<QString> fault = unitFault(options.units))
        co_return Err(*fault);
    const QDateTime now = appClock().now();
    // Made here and uploaded meanwhile (the synchronisation run while the editor was open): the
    // temporary id is gone, and a create under it would make the product a second time.
    if (id < 0 && options.clientId && !options.clientId->isEmpty()) {
        const auto& products = db->products();
        auto hereTask = db->select(products).where(products.id.eq(id)).getSingleOrNull();
        auto here = co_await std::move(hereTask);
        if (!here)
            co_return Err(here.error());
        if (!*here) {
            auto movedTask = db->select(products).where(products.clientId.eq(*options.clientId)).getSingleOrNull();
            auto moved = co_await std::move(movedTask);
            if (!moved)
                co_return Err(moved.error());
            if (*moved)
                id = (*moved)->id();
        }
    }

    const BodyValues given{name, sku, price, categoryId, branchId, imageUrl, description, trackStock,
                           options.productType, options.hasSerialNumber, options.hasBatchNumber, options.isWeighable};
    // 1-3: the local change, with what it replaced kept for a refusal.
    auto writtenBody = [=](database::Transaction& tx) -> Result<std::optional<Snapshot>> {
        const auto& products = database->products();
        const auto& units = database->productUnits();
        const auto& tiers = database->wholesalePrices();
        auto before = tx.getSingleOrNull(tx.select(products).where(products.id.eq(id)));
        if (!before)
            return Err(before.error());
        if (!*before)
            return std::optional<Snapshot>();  // nothing stored under this id: nothing to change here
        auto oldUnits = tx.get(tx.select(units).where(units.productId.eq(id)));
        if (!oldUnits)
            return Err(oldUnits.error());
        auto oldTiers = tx.get(tx.select(tiers).where(tiers.productId.eq(id)));
        if (!oldTiers)
            return Err(oldTiers.error());

        // The values this change starts from: the server's copy the row holds while it is synced;
        // a second edit before the upload keeps the first one's. A product the server does not
        // hold yet has none.
        std::optional<QString> base = (*before)->baseValues();
        if ((*before)->isSynced() && id > 0)
            base = QString::fromUtf8(sentContent(**before, *oldUnits, *oldTiers));
        if (base && !options.overwrites.isEmpty()) {
            QJsonObject seen = QJsonDocument::fromJson(base->toUtf8()).object();
            for (auto it = options.overwrites.begin(); it != options.overwrites.end(); ++it)
                seen.insert(it.key(), it.value());
            base = QString::fromUtf8(QJsonDocument(seen).toJson(QJsonDocument::Compact));
        }
        EditValues edit{given, options.units, options.wholesalePrices};
        if (options.startedFrom)
            edit = userChangesOverRow(*options.startedFrom, edit, **before, *oldUnits, *oldTiers);
        const BodyValues& v = edit.values;
        ProductsCompanion change{
            .branchId = v.branchId,
            .name = v.name,
            .sku = v.sku,
            .price = v.price,
            .imageUrl = v.imageUrl,
            .categoryId = v.categoryId,
            .description = v.description,
            .isSynced = false,
            .trackStock = v.trackStock,
            .productType = v.productType,
            .hasSerialNumber = v.hasSerialNumber,
            .hasBatchNumber = v.hasBatchNumber,
            .isWeighable = v.isWeighable,
            .updatedAt = now,
            .uploadError = std::nullopt,  // a new edit gets a new try
            .baseValues = base,
            .refusedValues = std::nullopt,
        };
        if (auto r = tx.update(products, change, products.id.eq(id)); !r)
            return Err(r.error());
        if (edit.units) {
            QHash<qint64, std::optional<QString>> barcodes;  // a unit that keeps its id keeps its barcode
            for (const auto& u : *oldUnits)
                barcodes.insert(u.id(), u.barcode());
            if (auto r = tx.deleteWhere(units, units.productId.eq(id)); !r)
                return Err(r.error());
            for (const auto& u : *edit.units) {
                ProductUnitsCompanion row{
                    .productId = id, .unitName = u.unitName, .conversionFactor = u.conversionFactor, .price = u.price};
                // The server's id (positive) or this product's own local one stays; a new unit
                // gets a local (negative) id.
                if (u.id && (*u.id > 0 || barcodes.contains(*u.id))) {
                    row.id = *u.id;
                    if (barcodes.contains(*u.id))
                        row.barcode = barcodes.value(*u.id);
                } else {
                    auto unitId = localRowId(tx, QStringLiteral("product_units"));
                    if (!unitId)
                        return Err(unitId.error());
                    row.id = *unitId;
                }
                if (auto r = tx.insert(units, row); !r)
                    return Err(r.error());
            }
        }
        if (edit.tiers) {
            if (auto r = tx.deleteWhere(tiers, tiers.productId.eq(id)); !r)
                return Err(r.error());
            QSet<qint64> ownTiers;
            for (const auto& t : *oldTiers)
                ownTiers.insert(t.id());
            for (const auto& t : *edit.tiers) {
                WholesalePricesCompanion row{.productId = id, .minQuantity = t.minQuantity, .price = t.price};
                if (t.id && (*t.id > 0 || ownTiers.contains(*t.id))) {
                    row.id = *t.id;
                } else {
                    auto tierId = localRowId(tx, QStringLiteral("wholesale_prices"));
                    if (!tierId)
                        return Err(tierId.error());
                    row.id = *tierId;
                }
                if (auto r = tx.insert(tiers, row); !r)
                    return Err(r.error());
            }
        }
        auto content = storedContent(tx, *database, id);
        if (!content)
            return Err(content.error());
        return std::optional<Snapshot>(
            Snapshot{**before, *oldUnits, *oldTiers, content->value_or(QByteArray()), base, std::move(edit)});
    };
    auto writtenTask = db->transaction(std::move(writtenBody));
    auto written = co_await std::move(writtenTask);
    if (!written)
        co_return Err(written.error());
    const std::optional<Snapshot> snapshot = *written;
    const QByteArray sentBody = snapshot ? snapshot->written : QByteArray();

    // 4-7: the server, with what was written.
    BodyValues values = given;
    if (snapshot) {
        values = snapshot->edit.values;
        options.units = snapshot->edit.units;
        options.wholesalePrices = snapshot->edit.tiers;
        name = values.name;
        sku = values.sku;
        price = values.price;
        categoryId = values.categoryId;
        branchId = values.branchId;
        imageUrl = values.imageUrl;
        description = values.description;
        trackStock = values.trackStock;
        options.productType = values.productType;
        options.hasSerialNumber = values.hasSerialNumber;
        options.hasBatchNumber = values.hasBatchNumber;
        options.isWeighable = values.isWeighable;
    }
    qint64 currentId = id;
    const QJsonObject putBody =
        productBody(values, unitsJson(options.units, true), tiersJson(options.wholesalePrices, true));
    QPointer<ProductRepository> self(this);
    auto putTask = putEdit(client, id, snapshot ? snapshot->base : std::nullopt, sentBody, putBody, sku);
    auto put = co_await std::move(putTask);
    const HttpResult answer = std::move(put.first);
    const EditUpload upload = std::move(put.second);
    if (answer) {
        const AnsweredRows answered = answeredRows(answer->data, id);
        auto markedBody = [database, id, sentBody, upload, answered](database::Transaction& tx) -> VoidResult {
            return markEditSent(tx, *database, id, sentBody, upload, answered);
        };
        auto markedTask = db->transaction(std::move(markedBody));
        auto marked = co_await std::move(markedTask);
        if (!marked)
            co_return Err(marked.error());
        if (self && !upload.notSent.isEmpty())
            Q_EMIT self->changesNotSent(id, name, upload.notSent);
    } else if (isNotFound(answer.error())) {
        // The server does not know the id (a product created here, or one deleted there): create
        // it, unless an earlier create of it arrived without its answer.
        const QJsonObject postBody =
            productBody(values, unitsJson(options.units, false), tiersJson(options.wholesalePrices, false));
        auto ticketTask = prepareProductCreate(db, id);
        const Result<CreateTicket> ticket = co_await std::move(ticketTask);
        if (!ticket)
            co_return Err(ticket.error());
        auto sendTask = sendProductCreate(client, sku, ticket->clientId, ticket->sentBefore, putBody, postBody);
        const ProductCreateSend sent = co_await std::move(sendTask);
        if (sent.lookupFailed) {
            // Not reached now: the row stays unsynced and the upload creates it.
            const auto& products = db->products();
            auto row = co_await db->select(products).where(products.id.eq(id)).getSingle();
            if (!row)
                co_return Err(row.error());
            co_return Product::fromRow(*row);
        }
        const HttpResult created = *sent.answer;
        if (!created) {
            if (isRefusal(created.error()) && snapshot) {
                const Snapshot s = *snapshot;
                auto restoreBody = [database, s](database::Transaction& tx) { return restoreSnapshot(tx, *database, s); };
                auto restoreTask = db->transaction(std::move(restoreBody));
                co_await std::move(restoreTask);
                co_return Err(serverErrorText(created.error()));
            }
            co_return Err(serverErrorText(created.error()));
        }
        product::ProductFields local{.id = id, .storeId = snapshot ? snapshot->row.storeId() : scopedStore(d->storeScope).value_or(1), .branchId = branchId,
                                     .name = name, .sku = sku, .price = price, .imageUrl = imageUrl,
                                     .categoryId = categoryId, .description = description};
        local.trackStock = trackStock;
        local.productType = options.productType;
        local.hasSerialNumber = options.hasSerialNumber;
        local.hasBatchNumber = options.hasBatchNumber;
        local.isWeighable = options.isWeighable;
        auto server = createdProduct(sent, Product(local));
        if (!server)
            co_return Err(server.error());
        const Product serverProduct = *server;
        const AnsweredRows answered = answeredRows(created->data, serverProduct.id());
        auto movedBody = [database, id, serverProduct, sentBody, answered](database::Transaction& tx) -> VoidResult {
            return moveCreated(tx, *database, id, serverProduct, sentBody, answered);
        };
        auto movedTask = db->transaction(std::move(movedBody));
        auto moved = co_await std::move(movedTask);
        if (!moved)
            co_return Err(moved.error());
        currentId = serverProduct.id();
    } else if (isRefusal(answer.error())) {
        // Turned down: the local copy goes back to what it was, and the caller learns why.
        if (snapshot) {
            const Snapshot s = *snapshot;
            auto restoredBody = [database, s](database::Transaction& tx) { return restoreSnapshot(tx, *database, s); };
            auto restoredTask = db->transaction(std::move(restoredBody));
            auto restored = co_await std::move(restoredTask);
            if (!restored)
                qCDebug(lcCatalogue).noquote() << "updateProduct: restoring the refused edit failed:" << restored.error();
        }
        co_return Err(serverErrorText(answer.error()));
    } else {
        qCDebug(lcCatalogue).noquote() << "updateProduct: kept for upload:" << answer.error().toString();
    }

    const auto& products = db->products();
    auto row = co_await db->select(products).where(products.id.eq(currentId)).getSingle();
    if (!row)
        co_return Err(row.error());
    co_return Product::fromRow(*row);
}

QCoro::Task<VoidResult> ProductRepository::deleteProduct(qint64 id)
{
    auto db = d->db;
    AppDatabase* database = db.get();
    // A product that exists only here has nothing to delete on the server.
    if (id >= 0) {
        auto answer = co_await d->client->del(productPath(id));
        // Not there (any more): a delete whose answer was lost, or one made elsewhere. The local
        // copy goes too, rather than staying on offer for a delete that can only fail.
        if (!answer && answer.error().statusCode() != 404)
            co_return Err(serverErrorText(answer.error()));
    }
    auto removedBody = [database, id](database::Transaction& tx) { return deleteLocally(tx, *database, id); };
    auto removedTask = db->transaction(std::move(removedBody));
    auto removed = co_await std::move(removedTask);
    if (!removed)
        co_return Err(removed.error());
    co_return VoidResult();
}

QCoro::Task<> ProductRepository::syncPendingProducts()
{
    auto db = d->db;
    auto client = d->client;
    AppDatabase* database = db.get();
    QPointer<ProductRepository> self(this);
    auto gate = d->uploads;
    while (gate->busy) {
        co_await qCoro(gate.get(), &ProductUploadGate::released);
        if (!self)
            co_return;
    }
    const ProductGateHold hold(gate);

    // Categories first, so that products created offline in a new category name its server id.
    if (d->categories) {
        auto categories = d->categories;
        auto uploaded = co_await categories->syncPendingCategories();
        if (!uploaded)
            throw std::runtime_error(uploaded.error().toStdString());
        if (!self)
            co_return;
    }

    const auto& products = db->products();
    // A change the server refused waits for the next edit: sending it again would only be refused again.
    // Another store's changes wait for a user of that store: sent now, they would land in this one.
    database::Expr waiting = products.isSynced.eq(false) && products.uploadError.isNull();
    if (const std::optional<qint64> store = scopedStore(d->storeScope))
        waiting = waiting && products.storeId.eq(*store);
    auto pending = co_await db->select(products).where(waiting).get();
    if (!pending)
        throw std::runtime_error(pending.error().toStdString());

    for (const database::Product& row : *pending) {
        if (!self)
            co_return;
        const qint64 oldId = row.id();
        const std::optional<QDateTime> version = row.updatedAt();
        if (row.clientId() && d->creating->contains(*row.clientId()))
            continue;  // its create is still waiting for the answer; a failed one is sent next run
        if (row.categoryId() < 0) {
            qCDebug(lcCatalogue).noquote() << "Product upload waits for its category:" << row.name();
            continue;
        }
        auto units = co_await getProductUnits(oldId);
        auto tiers = co_await getWholesalePrices(oldId);
        if (!self)
            co_return;
        if (!units || !tiers) {
            qCDebug(lcCatalogue).noquote() << "Product upload: reading units or tiers failed:" << row.name();
            continue;
        }

        const QByteArray sentBody = sentContent(row, *units, *tiers);
        bool create = oldId < 0;
        std::optional<HttpResult> answer;
        EditUpload upload;
        if (!create) {
            const QJsonObject body = bodyFromRows(row, *units, *tiers, true);
            auto putTask = putEdit(client, oldId, row.baseValues(), sentBody, body, row.sku());
            auto put = co_await std::move(putTask);
            if (!self)
                co_return;
            answer = std::move(put.first);
            upload = std::move(put.second);
            if (!*answer && isNotFound(answer->error()))
                create = true;
        }
        ProductCreateSend sent;
        if (create) {
            auto ticketTask = prepareProductCreate(db, oldId);
            const Result<CreateTicket> ticket = co_await std::move(ticketTask);
            if (!self)
                co_return;
            if (!ticket) {
                qCDebug(lcCatalogue).noquote() << "Product upload: storing the client id failed:" << ticket.error();
                continue;
            }
            const QJsonObject putBody = bodyFromRows(row, *units, *tiers, true);
            const QJsonObject postBody = bodyFromRows(row, *units, *tiers, false);
            auto sendTask = sendProductCreate(client, row.sku(), ticket->clientId, ticket->sentBefore, putBody, postBody);
            sent = co_await std::move(sendTask);
            if (!self)
                co_return;
            if (sent.lookupFailed)
                continue;
            answer = sent.answer;
        }
        if (!self)
            co_return;

        if (!*answer) {
            const HttpError& error = answer->error();
            if (isRefusal(error)) {
                const QString text = serverErrorText(error);
                qCDebug(lcCatalogue).noquote() << "Product upload refused:" << row.name() << "-" << text;
                // Kept with the row, unless it was edited meanwhile (that edit gets its own try).
                VoidResult kept;
                if (create) {
                    const ProductsCompanion refused{.uploadError = text};
                    auto sameVersion = version ? products.updatedAt.eq(*version) : products.updatedAt.isNull();
                    auto updated = co_await db->update(products, refused, products.id.eq(oldId) && sameVersion);
                    if (!updated)
                        kept = Err(updated.error());
                } else {
                    const std::optional<ServerRecord> server = upload.server;
                    auto keptBody = [database, oldId, sentBody, text, server](database::Transaction& tx) -> VoidResult {
                        return keepRefusedEdit(tx, *database, oldId, sentBody, text, server);
                    };
                    auto keptTask = db->transaction(std::move(keptBody));
                    kept = co_await std::move(keptTask);
                }
                if (!kept)
                    qCDebug(lcCatalogue).noquote() << "Product upload: keeping the refusal failed:" << kept.error();
                if (self)
                    Q_EMIT uploadRefused(oldId, row.name(), text);
            } else {
                qCDebug(lcCatalogue).noquote() << "Product upload failed:" << row.name() << "-" << error.toString();
            }
            continue;
        }
        if (!create) {
            const AnsweredRows answered = answeredRows((*answer)->data, oldId);
            auto markedBody = [database, oldId, sentBody, upload, answered](database::Transaction& tx) -> VoidResult {
                return markEditSent(tx, *database, oldId, sentBody, upload, answered);
            };
            auto markedTask = db->transaction(std::move(markedBody));
            auto marked = co_await std::move(markedTask);
            if (!marked)
                qCDebug(lcCatalogue).noquote() << "Product upload: marking synced failed:" << marked.error();
            else if (self && !upload.notSent.isEmpty())
                Q_EMIT changesNotSent(oldId, row.name(), upload.notSent);
            continue;
        }
        auto server = createdProduct(sent, Product::fromRow(row));
        if (!server) {
            qCDebug(lcCatalogue).noquote() << "Product upload: unreadable answer:" << server.error();
            continue;
        }
        const Product serverProduct = *server;
        const AnsweredRows answered = answeredRows((*answer)->data, serverProduct.id());
        auto movedBody = [database, oldId, serverProduct, sentBody, answered](database::Transaction& tx) -> VoidResult {
            return moveCreated(tx, *database, oldId, serverProduct, sentBody, answered);
        };
        auto movedTask = db->transaction(std::move(movedBody));
        auto moved = co_await std::move(movedTask);
        if (!moved)
            qCDebug(lcCatalogue).noquote() << "Product upload: moving to the server's id failed:" << moved.error();
    }
}

// ---- Catalogue refresh ---------------------------------------------------------------------------

QCoro::Task<> ProductRepository::fetchAndStoreProducts(std::optional<qint64> branchId, RefreshFilter filter)
{
    auto task = refreshProducts(branchId, std::move(filter));
    const VoidResult done = co_await std::move(task);
    if (!done)
        qCDebug(lcCatalogue).noquote() << QStringLiteral("fetchAndStoreProducts Error: ") + done.error();
}

QCoro::Task<VoidResult> ProductRepository::refreshProducts(std::optional<qint64> branchId, RefreshFilter filter)
{
    auto db = d->db;
    AppDatabase* database = db.get();
    QUrlQuery query;
    if (filter.search)
        query.addQueryItem(QStringLiteral("search"), *filter.search);
    if (branchId)
        query.addQueryItem(QStringLiteral("branch_id"), QString::number(*branchId));
    if (filter.minPrice)
        query.addQueryItem(QStringLiteral("min_price"), QString::number(*filter.minPrice, 'g', 17));
    if (filter.maxPrice)
        query.addQueryItem(QStringLiteral("max_price"), QString::number(*filter.maxPrice, 'g', 17));

    RequestOptions options;
    // A whole catalogue can be large: it is read off the UI thread below, not by the client.
    options.decodeAnswer = false;
    options.bounds = ExchangeBounds::Bulk;
    const QString path = kProducts;
    QCoro::Task<HttpResult> request = d->client->get(path, query, options);
    HttpResult answer = co_await std::move(request);
    if (!answer) {
        co_return Err(serverErrorText(answer.error()));
    }
    QByteArray body = std::move(answer->body);
    answer = HttpResult(std::unexpect);
    QFuture<Result<QList<FetchedProduct>>> reading = QtConcurrent::run(backgroundPool(), readFetchedList, std::move(body));
    Result<QList<FetchedProduct>> read = co_await std::move(reading);
    reading = {}; // else its copy of the list is the last, freed on this thread at the end
    if (!read)
        co_return Err(read.error());
    std::shared_ptr<const QList<FetchedProduct>> fetched = std::make_shared<const QList<FetchedProduct>>(std::move(*read));
    read = QList<FetchedProduct>();
    if (fetched->isEmpty())
        co_return VoidResult();

    const QDateTime now = appClock().now();
    const qsizetype slice = std::max(1, d->refreshSlice);
    const std::function<void(int)> hook = d->refreshHook;
    VoidResult stored;
    int slices = 0;
    // The grid and the cart's tiers learn of the refresh once, when it is written (or stops).
    auto changed = std::make_shared<QStringList>();
    for (qsizetype from = 0; stored && from < fetched->size(); from += slice) {
        std::function<VoidResult(database::Transaction&)> storedBody = [database, fetched, from, slice,
                                                                         now](database::Transaction& tx) -> VoidResult {
            const auto& products = database->products();
            const auto& categories = database->categories();
            const auto& units = database->productUnits();
            const auto& tiers = database->wholesalePrices();
            const qsizetype to = std::min(fetched->size(), from + slice);
            // Rows changed on this device and not uploaded yet keep their change until the upload
            // (read in each slice: an edit may be saved between two of them). Only this slice's
            // products are looked at: reading every product again for each slice of a large
            // catalogue made each slice several times longer.
            QList<qint64> ids;
            ids.reserve(to - from);
            for (qsizetype i = from; i < to; ++i)
                ids.append(fetched->at(i).product.id());
            QSet<qint64> pendingProducts;
            auto pp = tx.get(tx.select(products).where(products.isSynced.eq(false) && products.id.isIn(ids)));
            if (!pp)
                return Err(pp.error());
            for (const auto& row : *pp)
                pendingProducts.insert(row.id());
            QSet<qint64> pendingCategories;
            auto pc = tx.get(tx.select(categories).where(categories.isSynced.eq(false)));
            if (!pc)
                return Err(pc.error());
            for (const auto& row : *pc)
                pendingCategories.insert(row.id());

            for (qsizetype i = from; i < to; ++i) {
                const FetchedProduct& f = fetched->at(i);
                if (f.category && !pendingCategories.contains(*f.category->id.value()))
                    if (auto r = tx.insertOnConflictUpdate(categories, *f.category); !r)
                        return Err(r.error());
                if (f.branch)
                    if (auto r = tx.insertOnConflictUpdate(database->branches(), *f.branch); !r)
                        return Err(r.error());
                const qint64 id = f.product.id();
                if (pendingProducts.contains(id))
                    continue;
                if (auto r = tx.insertOnConflictUpdate(products, serverCopy(f.product, now)); !r)
                    return Err(r.error());
                if (f.units) {
                    if (auto r = tx.deleteWhere(units, units.productId.eq(id)); !r)
                        return Err(r.error());
                    for (const auto& u : *f.units)
                        if (auto r = insertUnderServerId(tx, units, u); !r)
                            return r;
                }
                if (f.tiers) {
                    if (auto r = tx.deleteWhere(tiers, tiers.productId.eq(id)); !r)
                        return Err(r.error());
                    for (const auto& t : *f.tiers)
                        if (auto r = insertUnderServerId(tx, tiers, t); !r)
                            return r;
                }
            }
            return {};
        };
        QCoro::Task<VoidResult> storedTask = db->sliceTransaction(std::move(storedBody), changed);
        stored = co_await std::move(storedTask);
        if (stored && hook)
            hook(slices);
        ++slices;
    }
    db->reportChanges(*changed);
    // A large answer's list is freed off the UI thread and its memory goes back to the system.
    const bool large = fetched->size() >= kLargeWork;
    releaseOffThread(std::move(fetched), large);
    co_return stored;
}

void ProductRepository::setRefreshSlice(int products)
{
    d->refreshSlice = products;
}

void ProductRepository::setRefreshHook(std::function<void(int slice)> hook)
{
    d->refreshHook = std::move(hook);
}

// ---- Serial numbers and batches ------------------------------------------------------------------

QCoro::Task<Result<QList<SerialBatchInfo>>> ProductRepository::getTrackingInfo(qint64 branchId, qint64 productId)
{
    auto db = d->db;
    AppDatabase* database = db.get();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("branch_id"), QString::number(branchId));
    query.addQueryItem(QStringLiteral("product_id"), QString::number(productId));

    QString firstError;
    QList<SerialBatchInfo> entries;
    // The entries are the back office's as of no earlier than this mark.
    const qint64 copyMark = UnsentSales::mark();
    auto answer = co_await d->client->get(QStringLiteral("/inventory/tracking"), query);
    if (!answer) {
        firstError = serverErrorText(answer.error());
    } else if (!answer->data.isNull() && !answer->data.isArray()) {
        firstError = QStringLiteral("type error: the answer must be a list");
    } else {
        for (const QJsonValue& item : answer->data.toArray()) {
            auto entry = item.isObject() ? SerialBatchInfo::fromJson(item.toObject())
                                         : Result<SerialBatchInfo>(Err(QStringLiteral("type error: an entry must be an object")));
            if (!entry) {
                firstError = entry.error();
                break;
            }
            entries.append(*entry);
        }
    }

    if (firstError.isEmpty()) {
        // The cache keeps the server's ids, as the synchronisation pull does, so the two writers
        // of the table address the same entry by the same id.
        auto cachedBody = [database, entries, branchId, productId, copyMark](database::Transaction& tx) -> VoidResult {
            const auto& t = database->serialBatchTracking();
            if (auto r = tx.deleteWhere(t, t.productId.eq(productId) && t.branchId.eq(branchId)); !r)
                return Err(r.error());
            for (const SerialBatchInfo& e : entries) {
                SerialBatchTrackingCompanion row{
                    .productId = productId,
                    .branchId = branchId,
                    .serialNumber = e.serialNumber(),
                    .batchNumber = e.batchNumber(),
                    .expiryDate = e.expiryDate(),
                    .quantity = e.quantity(),
                    .isSynced = true,
                    .copyMark = copyMark,
                };
                if (e.id() > 0) {
                    row.id = e.id();
                    if (auto r = tx.insertOnConflictUpdate(t, row); !r)
                        return Err(r.error());
                } else if (auto r = tx.insert(t, row); !r) {
                    return Err(r.error());
                }
            }
            return {};
        };
        auto cachedTask = db->transaction(std::move(cachedBody));
        auto cached = co_await std::move(cachedTask);
        if (cached)
            co_return entries;
        firstError = cached.error();
    }

    const auto& t = db->serialBatchTracking();
    auto rows = co_await db->select(t).where(t.productId.eq(productId) && t.branchId.eq(branchId)).get();
    if (!rows)
        co_return Err(QStringLiteral("Failed to fetch tracking info: ") + firstError);
    if (rows->isEmpty())
        co_return Err(QStringLiteral("Offline: No cached serials found (") + firstError + QLatin1Char(')'));
    QList<SerialBatchInfo> local;
    for (const auto& row : *rows) {
        local.append(SerialBatchInfo(product::SerialBatchInfoFields{
            .id = row.id(),
            .serialNumber = row.serialNumber(),
            .batchNumber = row.batchNumber(),
            .expiryDate = row.expiryDate(),
            .quantity = row.quantity(),
        }));
    }
    co_return local;
}

// ---- Price changes. Failures carry the client's text of the failure, not the server's "error".

QCoro::Task<Result<RecordList<product::PriceChange>>> ProductRepository::getPriceChanges()
{
    auto client = d->client;
    auto answer = co_await client->get(QStringLiteral("/products/price-changes"));
    if (!answer)
        co_return Err(answer.error().toString());
    Result<RecordList<product::PriceChange>> changes =
        readRecordAnswer<product::PriceChange>(answer->data, QStringLiteral("Price changes"), AbsentList::IsEmpty);
    if (!changes)
        co_return Err(QStringLiteral("type error: ") + changes.error());
    co_return changes;
}

QCoro::Task<Result<QList<qint64>>> ProductRepository::serverIdsFor(QList<Product> products)
{
    auto db = d->db;
    QPointer<ProductRepository> self(this);
    const auto& table = db->products();

    // Each product made here by its client id, which survives the move to the server's id.
    QStringList clientIds;
    for (qsizetype i = 0; i < products.size(); ++i) {
        const Product& p = products.at(i);
        if (p.id() >= 0)
            continue;
        std::optional<QString> clientId = p.clientId();
        if (!clientId) {
            auto rowTask = db->select(table).where(table.id.eq(p.id())).getSingleOrNull();
            auto row = co_await std::move(rowTask);
            if (!row)
                co_return Err(row.error());
            if (!*row)
                co_return Err(QStringLiteral("%1 is no longer stored on this device").arg(p.name()));
            auto ensureTask = ensureProductClientId(db, p.id(), (*row)->clientId());
            auto ensured = co_await std::move(ensureTask);
            if (!ensured)
                co_return Err(ensured.error());
            clientId = *ensured;
        }
        clientIds.append(*clientId);
    }
    if (!self)
        co_return Err(QStringLiteral("Cancelled"));

    // The ids the rows hold now, by client id.
    auto lookUp = [db, clientIds]() -> QCoro::Task<Result<QHash<QString, qint64>>> {
        const auto& t = db->products();
        QHash<QString, qint64> found;
        for (const QString& clientId : clientIds) {
            auto rowTask = db->select(t).where(t.clientId.eq(clientId)).getSingleOrNull();
            auto row = co_await std::move(rowTask);
            if (!row)
                co_return Err(row.error());
            if (*row)
                found.insert(clientId, (*row)->id());
        }
        co_return found;
    };
    auto firstTask = lookUp();
    Result<QHash<QString, qint64>> ids = co_await std::move(firstTask);
    if (!ids)
        co_return Err(ids.error());
    const auto allOnServer = [&clientIds](const QHash<QString, qint64>& found) {
        for (const QString& c : clientIds)
            if (found.value(c, -1) < 0)
                return false;
        return true;
    };
    if (!allOnServer(*ids)) {
        // The upload keeps its order (categories, then the products waiting before these).
        try {
            auto uploadTask = syncPendingProducts();
            co_await std::move(uploadTask);
        } catch (const std::exception& e) {
            qCDebug(lcCatalogue).noquote() << "serverIdsFor: the upload failed:" << e.what();
        }
        if (!self)
            co_return Err(QStringLiteral("Cancelled"));
        auto againTask = lookUp();
        ids = co_await std::move(againTask);
        if (!ids)
            co_return Err(ids.error());
    }

    QList<qint64> out;
    QStringList missing;
    qsizetype next = 0;
    for (const Product& p : products) {
        if (p.id() >= 0) {
            out.append(p.id());
            continue;
        }
        const qint64 id = ids->value(clientIds.at(next++), -1);
        if (id < 0)
            missing.append(p.name());
        out.append(id);
    }
    if (!missing.isEmpty())
        co_return Err(QStringLiteral("Not on the server yet: %1. The price can be changed once it has been uploaded.")
                          .arg(missing.join(QStringLiteral(", "))));
    co_return out;
}

QJsonObject ProductRepository::priceChangeBody(const QList<qint64>& productIds, std::optional<QDateTime> effectiveAt,
                                               double newPrice)
{
    QJsonArray ids;
    for (qint64 id : productIds)
        ids.append(id);
    QJsonObject body;
    body.insert(QStringLiteral("product_ids"), ids);
    body.insert(QStringLiteral("new_price"), newPrice);
    body.insert(QStringLiteral("effective_at"),
                effectiveAt ? QJsonValue(product::effectiveAtText(*effectiveAt)) : QJsonValue(QJsonValue::Null));
    return body;
}

QCoro::Task<VoidResult> ProductRepository::createPriceChange(QList<qint64> productIds,
                                                             std::optional<QDateTime> effectiveAt, double newPrice,
                                                             KeyedWrite write)
{
    auto client = d->client;
    for (qint64 id : productIds)
        if (id < 0)
            co_return Err(QStringLiteral("A product that is not on the server yet cannot have its price changed"));
    const QJsonObject body = priceChangeBody(productIds, effectiveAt, newPrice);
    auto answer = co_await client->post(QStringLiteral("/products/price-changes"), QJsonValue(body), write.options());
    if (!answer)
        co_return Err(answer.error().toString());
    co_return VoidResult();
}

QCoro::Task<VoidResult> ProductRepository::cancelPriceChange(qint64 id, KeyedWrite write)
{
    auto client = d->client;
    auto answer = co_await client->post(QStringLiteral("/products/price-changes/%1/cancel").arg(id));
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(answer.error().toString());
    }
    co_return VoidResult();
}

#include "product_repository.moc"
