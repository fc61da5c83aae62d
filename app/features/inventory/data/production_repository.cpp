/*
 * Reads recipes and production orders from the back office and sends the requests that create or
 * complete them. Answers pass through small typed readers that keep three cases apart: a key that
 * is absent or null, one of the wrong kind, and a usable value. The fromJson methods build on
 * those readers and choose the defaults, and the repository calls wrap them with the token check,
 * the request and the error text. Writes report a failed request to their KeyedWrite before they
 * return the text.
 */
#include "features/inventory/data/production_repository.h"

#include <QJsonValue>
#include <QUrlQuery>

#include <cmath>

#include "core/utils/iso_dates.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "features/auth/providers/auth_providers.h"

const Provider<std::shared_ptr<ProductionRepository>> productionRepositoryProvider(
    QStringLiteral("productionRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<ProductionRepository>(ref.read(dioProvider), ref.container()); });

namespace {

const QString kProductionNoToken = QStringLiteral("No token found");

bool isInteger(const QJsonValue& v)
{
    // No separate check for odd doubles is needed: NaN fails the comparison with itself, and
    // infinity fails the bound. The bound is 2^53, below which every integer fits a double
    // exactly, so the cast to qint64 in intOr loses nothing.
    return v.isDouble() && std::trunc(v.toDouble()) == v.toDouble() && std::abs(v.toDouble()) < 9.007199254740992e15;
}

// Absent or null: the fallback; another kind than an integer: an error naming the key.
Result<qint64> intOr(const QJsonObject& json, const char* key, std::optional<qint64> fallback)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        // Passing nullopt as the fallback is what makes a key required; a null value then counts
        // as missing as well.
        if (fallback)
            return *fallback;
        return Err(QStringLiteral("%1 is required").arg(QLatin1String(key)));
    }
    if (!isInteger(v))
        return Err(QStringLiteral("%1 is not an integer").arg(QLatin1String(key)));
    return qint64(v.toDouble());
}

// The outer Result says whether the value was of the right kind, the inner optional whether there
// was one. Callers need both: they fail on the first and put their own default in place of the
// second.
Result<std::optional<double>> optNumber(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::optional<double>();
    if (!v.isDouble())
        return Err(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
    return std::optional<double>(v.toDouble());
}

Result<std::optional<QString>> optText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::optional<QString>();
    // An empty string is a value like any other and comes back as present, so a caller's value_or
    // default does not replace it.
    if (!v.isString())
        return Err(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return std::optional<QString>(v.toString());
}

// Unlike the readers above this one cannot fail: a missing object, a missing name or a name of
// another kind all give nullopt. With key "product", {"product": {"name": "Roti"}} gives "Roti".
std::optional<QString> nestedName(const QJsonObject& json, const char* key)
{
    const QJsonValue nested = json.value(QLatin1String(key));
    if (!nested.isObject())
        return std::nullopt;
    const QJsonValue name = nested.toObject().value(QStringLiteral("name"));
    return name.isString() ? std::optional<QString>(name.toString()) : std::nullopt;
}

RequestOptions productionRequest(const QString& method, const QString& path, const QString& token)
{
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

QString productionErrorText(const HttpError& error, const QString& fixed)
{
    // The server's own text wins only when the body is an object with a string under "error"; a
    // failure without a response takes the fixed text.
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
        if (text.isString())
            return text.toString();
    }
    return fixed;
}

// A record that does not read is named in the list; only an answer that is no list fails.
template <class T>
Result<RecordList<T>> listOf(const QJsonValue& data, const QString& what)
{
    Result<RecordList<T>> list = readRecordAnswer<T>(data, what, AbsentList::IsEmpty);
    // The prefix tells an answer that arrived but was no list from a failed request, whose text
    // productionErrorText makes without it.
    if (!list)
        return Err(QStringLiteral("Error: ") + list.error());
    return list;
}

// The recipe as the create request sent it (id 0), for a 2xx answer that does not read as one.
BillOfMaterials sentRecipe(const QJsonArray& components, qint64 productId, double quantity)
{
    BillOfMaterials b;
    b.productId = productId;
    b.quantity = quantity;
    for (const QJsonValue& v : components) {
        // The entries use the request's keys, "product_id" and "quantity", not the
        // "component_product_id" and "quantity_needed" of an answer, so BOMComponent::fromJson
        // cannot read them. Conversions here do not fail: an entry or number of the wrong kind
        // becomes 0.
        const QJsonObject entry = v.toObject();
        BOMComponent c;
        c.componentProductId = entry.value(QStringLiteral("product_id")).toInteger();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        if (name.isString())
            c.name = name.toString();
        c.quantityNeeded = entry.value(QStringLiteral("quantity")).toDouble();
        b.components.append(c);
    }
    return b;
}

} // namespace

Result<BOMComponent> BOMComponent::fromJson(const QJsonObject& json)
{
    BOMComponent c;
    const auto id = intOr(json, "id", 0);
    const auto product = intOr(json, "component_product_id", 0);
    const auto quantity = optNumber(json, "quantity_needed");
    // All three are read before any is checked, and the error returned is the first bad one in the
    // order id, product, quantity. The dereferences below rely on this check.
    if (!id || !product || !quantity)
        return Err(!id ? id.error() : !product ? product.error() : quantity.error());
    c.id = *id;
    c.componentProductId = *product;
    c.name = nestedName(json, "component_product");
    c.quantityNeeded = quantity->value_or(0);
    return c;
}

Result<BillOfMaterials> BillOfMaterials::fromJson(const QJsonObject& json)
{
    BillOfMaterials b;
    const auto id = intOr(json, "id", 0);
    if (!id)
        return Err(id.error());
    b.id = *id;
    // The product may come under either of two keys, and null counts as absent in the choice:
    // {"product_id": null, "finished_product_id": 7} gives 7. Once product_id holds a value it
    // decides alone, so one of the wrong kind fails the recipe even beside a good
    // finished_product_id.
    const bool hasProduct = !json.value("product_id").isUndefined() && !json.value("product_id").isNull();
    const auto product = intOr(json, hasProduct ? "product_id" : "finished_product_id", 0);
    if (!product)
        return Err(product.error());
    b.productId = *product;
    const auto name = optText(json, "product_name");
    if (!name)
        return Err(name.error());
    b.productName = *name;
    const bool hasQuantity = !json.value("quantity").isUndefined() && !json.value("quantity").isNull();
    const auto quantity = optNumber(json, hasQuantity ? "quantity" : "yield_quantity");
    if (!quantity)
        return Err(quantity.error());
    // The default of 1 applies only when the chosen key is absent or null. A quantity sent as 0
    // stays 0, so code that divides by it must check first.
    b.quantity = quantity->value_or(1);
    const QJsonValue components = json.value("components");
    // A recipe without this key, or with null, is read as one with no components; any other kind
    // than a list is an error.
    if (!components.isUndefined() && !components.isNull()) {
        if (!components.isArray())
            return Err(QStringLiteral("components is not a list"));
        for (const QJsonValue& v : components.toArray()) {
            if (!v.isObject())
                return Err(QStringLiteral("a component is not an object"));
            Result<BOMComponent> c = BOMComponent::fromJson(v.toObject());
            // One unreadable component fails the whole recipe, so a recipe is not returned with
            // part of its ingredients silently gone.
            if (!c)
                return Err(c.error());
            b.components.append(*c);
        }
    }
    return b;
}

Result<ProductionOrder> ProductionOrder::fromJson(const QJsonObject& json)
{
    ProductionOrder o;
    // These three ids have no fallback, unlike the ids of a recipe: an order without its id,
    // branch or product is refused.
    const auto id = intOr(json, "id", std::nullopt);
    const auto branch = intOr(json, "branch_id", std::nullopt);
    const auto product = intOr(json, "product_id", std::nullopt);
    if (!id || !branch || !product)
        return Err(!id ? id.error() : !branch ? branch.error() : product.error());
    const QJsonValue status = json.value("status");
    // The status must be present as a string, but its wording is not checked: a word unknown to
    // the app is kept as sent.
    if (!status.isString())
        return Err(QStringLiteral("status is required"));
    const auto quantity = optNumber(json, "quantity");
    const auto reference = optText(json, "reference_number");
    const auto note = optText(json, "note");
    if (!quantity || !reference || !note)
        return Err(!quantity ? quantity.error() : !reference ? reference.error() : note.error());
    o.id = *id;
    o.branchId = *branch;
    o.productId = *product;
    o.status = status.toString();
    o.quantity = quantity->value_or(0);
    // Order 42 without a reference becomes "PRD-42". This needs o.id, which is why the id is
    // assigned first.
    o.referenceNumber = reference->value_or(QStringLiteral("PRD-") + QString::number(o.id));
    o.note = *note;
    const QJsonValue created = json.value("created_at");
    // The raw value is handed over without a kind check, so created_at does not add an error of
    // its own here.
    o.createdAt = readIsoDateTime(created);
    o.productName = nestedName(json, "product");
    return o;
}

// The container is held by reference and asked for the token in each call, so it must outlive the
// repository.
ProductionRepository::ProductionRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container)
    : m_client(std::move(client)), m_container(container)
{
}

QCoro::Task<Result<RecordList<BillOfMaterials>>> ProductionRepository::getBOMs()
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    // Without a token the call ends here and no request is made; the other calls below keep the
    // same order.
    if (!token)
        co_return Err(kProductionNoToken);
    auto request = m_client->request(productionRequest(QStringLiteral("GET"), QStringLiteral("/production/bom"), *token));
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(productionErrorText(answer.error(), QStringLiteral("Failed to fetch BOMs")));
    co_return listOf<BillOfMaterials>(answer->data, QStringLiteral("BOMs"));
}

// The arguments are held by value in the coroutine's frame, so they survive the wait for the
// answer. The fallback at the end needs them again to rebuild the recipe.
QCoro::Task<Result<BillOfMaterials>> ProductionRepository::createBOM(QJsonArray components, qint64 productId,
                                                                     double quantity, KeyedWrite write)
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return Err(kProductionNoToken);
    RequestOptions options = productionRequest(QStringLiteral("POST"), QStringLiteral("/production/bom"), *token);
    options.data = QJsonObject{{QStringLiteral("product_id"), productId},
                               {QStringLiteral("quantity"), quantity},
                               {QStringLiteral("components"), components}};
    // This has to happen before the options are moved into the client.
    setRepeatKey(options, write.key);
    auto request = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        // The KeyedWrite gets the HttpError itself, since only a text is left of it for the
        // caller.
        write.noteFailure(answer.error());
        co_return Err(productionErrorText(answer.error(), QStringLiteral("Failed to create BOM")));
    }
    // A 2xx means the recipe is stored whatever the body holds: calling an empty or unreadable
    // answer a failure would invite a second save and a second recipe.
    if (answer->data.isObject()) {
        // A reading error is dropped here, not returned: the recipe made from the request takes
        // its place.
        Result<BillOfMaterials> bom = BillOfMaterials::fromJson(answer->data.toObject());
        if (bom)
            co_return *bom;
    }
    co_return sentRecipe(components, productId, quantity);
}

QCoro::Task<Result<RecordList<ProductionOrder>>> ProductionRepository::getProductionOrders(qint64 branchId)
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return Err(kProductionNoToken);
    RequestOptions options = productionRequest(QStringLiteral("GET"), QStringLiteral("/production/orders"), *token);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("branch_id"), QString::number(branchId));
    options.query = query;
    auto request = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(productionErrorText(answer.error(), QStringLiteral("Failed to fetch production orders")));
    co_return listOf<ProductionOrder>(answer->data, QStringLiteral("Production orders"));
}

QCoro::Task<Result<bool>> ProductionRepository::createProductionOrder(qint64 branchId, std::optional<QString> note,
                                                                     qint64 productId, double quantity, KeyedWrite write)
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return Err(kProductionNoToken);
    RequestOptions options = productionRequest(QStringLiteral("POST"), QStringLiteral("/production/orders"), *token);
    // The note key is part of the body even without a note, then as an explicit null;
    // InventoryRepository::updateStock leaves its note out instead.
    options.data = QJsonObject{{QStringLiteral("branch_id"), branchId},
                               {QStringLiteral("product_id"), productId},
                               {QStringLiteral("quantity"), quantity},
                               {QStringLiteral("note"), note ? QJsonValue(*note) : QJsonValue(QJsonValue::Null)}};
    setRepeatKey(options, write.key);
    auto request = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(productionErrorText(answer.error(), QStringLiteral("Failed to create production order")));
    }
    // Success says only that the server took the order. Its id is not read from the answer, so a
    // caller finds the new order by fetching the list again.
    co_return true;
}

QCoro::Task<Result<bool>> ProductionRepository::completeProductionOrder(qint64 orderId, KeyedWrite write)
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return Err(kProductionNoToken);
    // The order is named by the path alone and no body is sent: order 42 goes to
    // /production/orders/42/complete.
    auto request = m_client->request(productionRequest(
        QStringLiteral("PUT"), QStringLiteral("/production/orders/%1/complete").arg(orderId), *token));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(productionErrorText(answer.error(), QStringLiteral("Failed to complete production order")));
    }
    // What the answer holds is not looked at; the order's new status is seen only when the orders
    // are fetched again.
    co_return true;
}
