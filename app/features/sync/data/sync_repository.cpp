#include "features/sync/data/sync_repository.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QUrlQuery>
#include <QUuid>

#include <functional>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/utils/clock.h"
#include "features/reservation/data/reservation_repository.h"
#include "features/sync/data/sync_json_reader.h"

using database::Transaction;
using syncjson::firstError;

const Provider<std::shared_ptr<SyncRepository>> syncRepositoryProvider(
    QStringLiteral("syncRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<SyncRepository>(ref.read(dioProvider), ref.read(databaseProvider),
                                                ref.read(preferencesProvider));
    });

namespace {

using Step = std::function<VoidResult(Transaction&)>;

template <class T>
const T& tableOf()
{
    return database::detail::tableOf<T>();
}

VoidResult done(const Result<qint64>& r)
{
    if (!r)
        return Err(r.error());
    return {};
}

// ---- Pull: the answer becomes a list of statements, checked completely before any is run.

class PullPlan {
public:
    explicit PullPlan(QDateTime now) : m_now(std::move(now)) {}

    VoidResult read(const QJsonObject& body)
    {
        struct Entity {
            const char* key;
            VoidResult (PullPlan::*read)(const QJsonObject&, const QString&);
        };
        static const Entity entities[] = {
            {"categories", &PullPlan::category},
            {"products", &PullPlan::product},
            {"inventory", &PullPlan::inventory},
            {"reservations", &PullPlan::reservation},
            {"serial_batch_trackings", &PullPlan::tracking},
        };
        for (const Entity& entity : entities) {
            const QString key = QLatin1String(entity.key);
            const QJsonValue value = body.value(key);
            if (value.isNull() || value.isUndefined())
                continue;
            if (!value.isArray())
                return Err(QStringLiteral("Invalid sync data: %1 must be a list").arg(key));
            const QJsonArray list = value.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QString where = QStringLiteral("%1[%2]").arg(key).arg(i);
                if (!list.at(i).isObject())
                    return Err(QStringLiteral("Invalid sync data: %1 must be an object").arg(where));
                if (auto r = (this->*entity.read)(list.at(i).toObject(), where); !r)
                    return r;
            }
        }
        return {};
    }

    const std::vector<Step>& steps() const { return m_steps; }

private:
    template <class T>
    void remove(const database::Expr& where)
    {
        m_steps.push_back([where](Transaction& tx) { return done(tx.deleteWhere(tableOf<T>(), where)); });
    }
    template <class T>
    void upsert(typename T::Companion values)
    {
        m_steps.push_back([values = std::move(values)](Transaction& tx) {
            return done(tx.insertOnConflictUpdate(tableOf<T>(), values));
        });
    }

    VoidResult category(const QJsonObject& json, const QString& where)
    {
        using database::CategoriesTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<CategoriesTable>(tableOf<CategoriesTable>().id.eq(*id));
            return {};
        }
        const auto storeId = r.integer(QStringLiteral("store_id"));
        const auto branchId = r.optionalInteger(QStringLiteral("branch_id"));
        const auto name = r.text(QStringLiteral("name"), QString());
        const auto description = r.optionalText(QStringLiteral("description"));
        if (auto error = firstError(storeId, branchId, name, description))
            return Err(*error);
        database::CategoriesCompanion c;
        c.id = *id;
        c.storeId = *storeId;
        c.branchId = *branchId;
        c.name = *name;
        c.description = *description;
        c.isSynced = true;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        upsert<CategoriesTable>(std::move(c));
        return {};
    }

    VoidResult product(const QJsonObject& json, const QString& where)
    {
        using database::ProductsTable;
        using database::ProductUnitsTable;
        using database::WholesalePricesTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<ProductsTable>(tableOf<ProductsTable>().id.eq(*id));
            remove<ProductUnitsTable>(tableOf<ProductUnitsTable>().productId.eq(*id));
            remove<WholesalePricesTable>(tableOf<WholesalePricesTable>().productId.eq(*id));
            return {};
        }
        const auto storeId = r.integer(QStringLiteral("store_id"));
        const auto branchId = r.optionalInteger(QStringLiteral("branch_id"));
        const auto name = r.text(QStringLiteral("name"), QString());
        const auto sku = r.text(QStringLiteral("sku"), QString());
        const auto price = r.decimal(QStringLiteral("price"));
        const auto imageUrl = r.optionalText(QStringLiteral("image_url"));
        const auto categoryId = r.integer(QStringLiteral("category_id"));
        const auto description = r.optionalText(QStringLiteral("description"));
        const auto trackStock = r.boolean(QStringLiteral("track_stock"), true);
        const auto productType = r.text(QStringLiteral("product_type"), QStringLiteral("finished_good"));
        const auto hasSerial = r.boolean(QStringLiteral("has_serial_number"), false);
        const auto hasBatch = r.boolean(QStringLiteral("has_batch_number"), false);
        if (auto error = firstError(storeId, branchId, name, sku, price, imageUrl, categoryId, description,
                                    trackStock, productType, hasSerial, hasBatch))
            return Err(*error);
        // stock_quantity and is_weighable are not the pull's: a new row takes the defaults.
        database::ProductsCompanion c;
        c.id = *id;
        c.storeId = *storeId;
        c.branchId = *branchId;
        c.name = *name;
        c.sku = *sku;
        c.price = *price;
        c.imageUrl = *imageUrl;
        c.categoryId = *categoryId;
        c.description = *description;
        c.isSynced = true;
        c.trackStock = *trackStock;
        c.productType = *productType;
        c.hasSerialNumber = *hasSerial;
        c.hasBatchNumber = *hasBatch;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        upsert<ProductsTable>(std::move(c));

        const QJsonValue units = json.value(QStringLiteral("units"));
        if (!units.isNull() && !units.isUndefined()) {
            if (!units.isArray())
                return Err(QStringLiteral("Invalid sync data: %1.units must be a list").arg(where));
            remove<ProductUnitsTable>(tableOf<ProductUnitsTable>().productId.eq(*id));
            const QJsonArray list = units.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QString at = QStringLiteral("%1.units[%2]").arg(where).arg(i);
                if (!list.at(i).isObject())
                    return Err(QStringLiteral("Invalid sync data: %1 must be an object").arg(at));
                const syncjson::JsonReader u(list.at(i).toObject(), at, m_now);
                const auto unitId = u.integer(QStringLiteral("id"));
                const auto unitName = u.text(QStringLiteral("unit_name"), QString());
                const auto factor = u.decimal(QStringLiteral("conversion_factor"));
                const auto unitPrice = u.optionalDecimal(QStringLiteral("price"));
                const auto barcode = u.optionalText(QStringLiteral("barcode"));
                if (auto error = firstError(unitId, unitName, factor, unitPrice, barcode))
                    return Err(*error);
                database::ProductUnitsCompanion unit;
                unit.id = *unitId;
                unit.productId = *id;
                unit.unitName = *unitName;
                unit.conversionFactor = *factor;
                unit.barcode = *barcode;
                unit.price = *unitPrice;
                // By id: a unit the server moved from another product follows it here.
                upsert<ProductUnitsTable>(std::move(unit));
            }
        }

        const QJsonValue tiers = json.value(QStringLiteral("wholesale_prices"));
        if (!tiers.isNull() && !tiers.isUndefined()) {
            if (!tiers.isArray())
                return Err(QStringLiteral("Invalid sync data: %1.wholesale_prices must be a list").arg(where));
            remove<WholesalePricesTable>(tableOf<WholesalePricesTable>().productId.eq(*id));
            const QJsonArray list = tiers.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QString at = QStringLiteral("%1.wholesale_prices[%2]").arg(where).arg(i);
                if (!list.at(i).isObject())
                    return Err(QStringLiteral("Invalid sync data: %1 must be an object").arg(at));
                const syncjson::JsonReader t(list.at(i).toObject(), at, m_now);
                const auto tierId = t.integer(QStringLiteral("id"));
                const auto minQuantity = t.decimal(QStringLiteral("min_quantity"));
                const auto tierPrice = t.decimal(QStringLiteral("price"));
                if (auto error = firstError(tierId, minQuantity, tierPrice))
                    return Err(*error);
                database::WholesalePricesCompanion tier;
                tier.id = *tierId;
                tier.productId = *id;
                tier.minQuantity = *minQuantity;
                tier.price = *tierPrice;
                upsert<WholesalePricesTable>(std::move(tier));
            }
        }
        return {};
    }

    VoidResult inventory(const QJsonObject& json, const QString& where)
    {
        using database::InventoryTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<InventoryTable>(tableOf<InventoryTable>().id.eq(*id));
            return {};
        }
        const auto branchId = r.integer(QStringLiteral("branch_id"));
        const auto productId = r.integer(QStringLiteral("product_id"));
        const auto quantity = r.decimal(QStringLiteral("quantity"));
        if (auto error = firstError(branchId, productId, quantity))
            return Err(*error);
        database::InventoryCompanion c;
        c.id = *id;
        c.branchId = *branchId;
        c.productId = *productId;
        c.quantity = *quantity;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        upsert<InventoryTable>(std::move(c));
        return {};
    }

    VoidResult reservation(const QJsonObject& json, const QString& where)
    {
        // No deletion rule; is_synced is left as the local row has it.
        auto c = reservationFromJson(json, where, m_now);
        if (!c)
            return Err(c.error());
        upsert<database::ReservationsTable>(std::move(*c));
        return {};
    }

    VoidResult tracking(const QJsonObject& json, const QString& where)
    {
        using database::SerialBatchTrackingTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<SerialBatchTrackingTable>(tableOf<SerialBatchTrackingTable>().id.eq(*id));
            return {};
        }
        const auto productId = r.integer(QStringLiteral("product_id"));
        const auto branchId = r.integer(QStringLiteral("branch_id"));
        const auto serial = r.optionalText(QStringLiteral("serial_number"));
        const auto batch = r.optionalText(QStringLiteral("batch_number"));
        const auto quantity = r.decimal(QStringLiteral("quantity"));
        if (auto error = firstError(productId, branchId, serial, batch, quantity))
            return Err(*error);
        database::SerialBatchTrackingCompanion c;
        c.id = *id;
        c.productId = *productId;
        c.branchId = *branchId;
        c.serialNumber = *serial;
        c.batchNumber = *batch;
        c.expiryDate = r.optionalDate(QStringLiteral("expiry_date"));
        c.quantity = *quantity;
        c.isSynced = true;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        upsert<SerialBatchTrackingTable>(std::move(c));
        return {};
    }

    QDateTime m_now;
    std::vector<Step> m_steps;
};

// ---- Push

struct PendingSales {
    QList<database::Order> orders;
    QHash<qint64, QList<database::OrderItem>> items;
    QHash<qint64, QList<database::OrderPayment>> payments;
};

Result<PendingSales> readPendingSales(Transaction& tx)
{
    const auto& orders = tableOf<database::OrdersTable>();
    auto statement = tx.select(orders);
    statement.where(orders.syncedAt.isNull()).orderBy(orders.id.asc());
    auto rows = tx.get(statement);
    if (!rows)
        return Err(rows.error());
    PendingSales out;
    out.orders = *rows;
    const auto& items = tableOf<database::OrderItemsTable>();
    const auto& payments = tableOf<database::OrderPaymentsTable>();
    for (const auto& order : std::as_const(out.orders)) {
        auto itemQuery = tx.select(items);
        itemQuery.where(items.orderId.eq(order.id())).orderBy(items.id.asc());
        auto itemRows = tx.get(itemQuery);
        if (!itemRows)
            return Err(itemRows.error());
        out.items.insert(order.id(), *itemRows);
        auto paymentQuery = tx.select(payments);
        paymentQuery.where(payments.orderId.eq(order.id())).orderBy(payments.id.asc());
        auto paymentRows = tx.get(paymentQuery);
        if (!paymentRows)
            return Err(paymentRows.error());
        out.payments.insert(order.id(), *paymentRows);
    }
    return out;
}

template <class T>
QJsonValue orNull(const std::optional<T>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject orderJson(const database::Order& order, const QList<database::OrderItem>& items,
                      const QList<database::OrderPayment>& payments, const QString& clientOrderId)
{
    QJsonArray itemList;
    for (const auto& item : items) {
        QJsonObject o;
        o.insert(QStringLiteral("product_id"), item.productId());
        o.insert(QStringLiteral("quantity"), item.quantity());
        o.insert(QStringLiteral("serial_number"), orNull(item.serialNumber()));
        o.insert(QStringLiteral("batch_number"), orNull(item.batchNumber()));
        // What the line carries beyond the four keys above, so the server can book it as sold.
        o.insert(QStringLiteral("price"), item.price());
        o.insert(QStringLiteral("product_unit_id"), orNull(item.productUnitId()));
        o.insert(QStringLiteral("note"), orNull(item.note()));
        itemList.append(o);
    }
    QJsonArray paymentList;
    for (const auto& payment : payments) {
        QJsonObject o;
        o.insert(QStringLiteral("payment_method_id"), payment.paymentMethodId());
        o.insert(QStringLiteral("amount"), payment.amount());
        o.insert(QStringLiteral("cash_received"), payment.cashReceived().value_or(0.0));
        o.insert(QStringLiteral("change"), payment.change().value_or(0.0));
        paymentList.append(o);
    }
    QJsonObject o;
    o.insert(QStringLiteral("created_at"), syncjson::isoUtc(order.createdAt()));
    o.insert(QStringLiteral("order_type"), order.orderType());
    o.insert(QStringLiteral("table_id"), orNull(order.tableId()));
    o.insert(QStringLiteral("items"), itemList);
    o.insert(QStringLiteral("payments"), paymentList);
    // The whole sale and a stable id, so nothing of it is lost and a repeated upload is known.
    o.insert(QStringLiteral("client_order_id"), clientOrderId);
    o.insert(QStringLiteral("branch_id"), order.branchId());
    o.insert(QStringLiteral("total_amount"), order.totalAmount());
    o.insert(QStringLiteral("customer_id"), orNull(order.customerId()));
    o.insert(QStringLiteral("membership_discount"), order.membershipDiscount());
    o.insert(QStringLiteral("promotion_id"), orNull(order.promotionId()));
    o.insert(QStringLiteral("promotion_discount"), order.promotionDiscount());
    o.insert(QStringLiteral("tax_ppn"), order.taxPpn());
    o.insert(QStringLiteral("tax_pb1"), order.taxPb1());
    o.insert(QStringLiteral("service_fee"), order.serviceFee());
    o.insert(QStringLiteral("rounding_adjustment"), order.roundingAdjustment());
    return o;
}

// Namespace of the sale ids (a fixed random UUID of this app).
const QUuid kClientOrderNamespace(QStringLiteral("{6b0f3c2e-8f44-4d7a-9a51-2d6e0c9b7f13}"));

} // namespace

SyncRepository::SyncRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                               std::shared_ptr<Preferences> preferences)
    : m_client(std::move(client)), m_db(std::move(db)), m_preferences(std::move(preferences))
{
}

QString SyncRepository::clientOrderId(const QString& installationId, qint64 orderId, qint64 createdAtSecs)
{
    const QString name = QStringLiteral("%1:%2:%3").arg(installationId).arg(orderId).arg(createdAtSecs);
    return QUuid::createUuidV5(kClientOrderNamespace, name).toString(QUuid::WithoutBraces);
}

QString SyncRepository::installationId()
{
    const QString key = QLatin1String(kClientIdKey);
    QString id = m_preferences ? m_preferences->string(key) : QString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (m_preferences)
            m_preferences->setValue(key, id);
    }
    return id;
}

QCoro::Task<Result<QString>> SyncRepository::pullData(QDateTime since)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1("last_sync_time"), syncjson::isoUtc(since));
    // Every awaited call is made into a local task first: g++ 12 mishandles temporaries that
    // live across a co_await (lambdas with captures, strings built in place).
    const QString path = QString::fromLatin1("/sync");
    QCoro::Task<HttpResult> request = client->get(path, query);
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(answer.error().toString());
    if (!answer->data.isObject())
        co_return Err(QString::fromLatin1("Invalid sync data: the answer is not a JSON object"));

    PullPlan plan(appClock().now());
    if (auto read = plan.read(answer->data.toObject()); !read)
        co_return Err(read.error());

    std::function<VoidResult(Transaction&)> body = [steps = plan.steps()](Transaction& tx) -> VoidResult {
        for (const Step& step : steps) {
            if (auto r = step(tx); !r)
                return r;
        }
        return {};
    };
    QCoro::Task<VoidResult> writing = db->transaction(std::move(body));
    const VoidResult written = co_await std::move(writing);
    if (!written)
        co_return Err(written.error());
    co_return QString::fromLatin1("Sync Pull Successful");
}

QCoro::Task<Result<QString>> SyncRepository::pushData()
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;

    // Every awaited call is made into a local task first (see pullData).
    QCoro::Task<Result<PendingSales>> reading = db->run<PendingSales>(readPendingSales);
    const Result<PendingSales> pending = co_await std::move(reading);
    if (!pending)
        co_return Err(pending.error());
    const qsizetype pushed = pending->orders.size();

    if (pushed > 0) {
        const QString installation = installationId();
        QJsonArray orders;
        QList<qint64> ids;
        for (const auto& order : pending->orders) {
            orders.append(orderJson(order, pending->items.value(order.id()), pending->payments.value(order.id()),
                                    clientOrderId(installation, order.id(), order.createdAt().toSecsSinceEpoch())));
            ids.append(order.id());
        }
        QJsonObject body;
        body.insert(QString::fromLatin1("orders"), orders);
        const QJsonValue payload(body);
        const QString path = QString::fromLatin1("/sync");
        QCoro::Task<HttpResult> request = client->post(path, payload);
        const HttpResult answer = co_await std::move(request);
        if (!answer)
            co_return Err(answer.error().toString());

        std::function<VoidResult(Transaction&)> removal = [ids](Transaction& tx) -> VoidResult {
            const auto& items = tableOf<database::OrderItemsTable>();
            const auto& payments = tableOf<database::OrderPaymentsTable>();
            const auto& orderTable = tableOf<database::OrdersTable>();
            for (const qint64 id : ids) {
                if (auto r = tx.deleteWhere(items, items.orderId.eq(id)); !r)
                    return Err(r.error());
                if (auto r = tx.deleteWhere(payments, payments.orderId.eq(id)); !r)
                    return Err(r.error());
                if (auto r = tx.deleteWhere(orderTable, orderTable.id.eq(id)); !r)
                    return Err(r.error());
            }
            return {};
        };
        QCoro::Task<VoidResult> removing = db->transaction(std::move(removal));
        const VoidResult deleted = co_await std::move(removing);
        if (!deleted)
            co_return Err(deleted.error());
    }

    const auto& reservations = db->reservations();
    auto unsyncedQuery = db->select(reservations);
    unsyncedQuery.where(reservations.isSynced.eq(false)).orderBy(reservations.id.asc());
    QCoro::Task<Result<QList<Reservation>>> unsyncedRead = unsyncedQuery.get();
    const auto unsynced = co_await std::move(unsyncedRead);
    if (!unsynced)
        co_return Err(unsynced.error());

    for (const auto& row : *unsynced) {
        const ReservationsCompanion values = ReservationsCompanion::fromRow(row);
        const qint64 id = row.id();
        if (id < 0) {
            const QJsonValue payload(reservationRequestBody(values, true));
            const QString path = QString::fromLatin1("/reservations");
            QCoro::Task<HttpResult> request = client->post(path, payload);
            const HttpResult answer = co_await std::move(request);
            if (!answer)
                continue;
            const QJsonValue newId = answer->data.toObject().value(QString::fromLatin1("id"));
            if (!newId.isDouble())
                continue;
            const qint64 serverId = newId.toInteger();
            // The server's row may already be here (fetched meanwhile): ours replaces it.
            std::function<VoidResult(Transaction&)> relocate = [id, serverId](Transaction& tx) -> VoidResult {
                const auto& table = tableOf<database::ReservationsTable>();
                if (auto r = tx.deleteWhere(table, table.id.eq(serverId)); !r)
                    return Err(r.error());
                ReservationsCompanion change;
                change.id = serverId;
                change.isSynced = true;
                if (auto r = tx.update(table, change, table.id.eq(id)); !r)
                    return Err(r.error());
                return {};
            };
            QCoro::Task<VoidResult> moving = db->transaction(std::move(relocate));
            const VoidResult moved = co_await std::move(moving);
            if (!moved)
                qDebug().noquote() << "Reservation move failed: " + moved.error();
        } else {
            const QJsonValue payload(reservationRequestBody(values, false));
            const QString path = QString::fromLatin1("/reservations/") + QString::number(id);
            QCoro::Task<HttpResult> request = client->put(path, payload);
            const HttpResult answer = co_await std::move(request);
            if (!answer)
                continue;
            ReservationsCompanion change;
            change.isSynced = true;
            QCoro::Task<Result<qint64>> marking = db->update(reservations, change, reservations.id.eq(id));
            const auto marked = co_await std::move(marking);
            if (!marked)
                qDebug().noquote() << "Reservation mark failed: " + marked.error();
        }
    }

    if (pushed == 0)
        co_return QString::fromLatin1("Nothing to push");
    co_return QString::fromLatin1("Synced and cleaned up %1 orders").arg(pushed);
}
