#include "features/order/data/order_repository.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/utils/clock.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/sync/data/sync_repository.h"

const Provider<std::shared_ptr<OrderRepository>> orderRepositoryProvider(
    QStringLiteral("orderRepositoryProvider"), [](Ref& ref) {
        ProviderContainer* container = &ref.container();
        std::shared_ptr<const bool> alive = container->aliveFlag();
        return std::make_shared<OrderRepository>(
            ref.read(databaseProvider), ref.read(dioProvider), ref.read(preferencesProvider),
            [container, alive]() -> std::optional<qint64> {
                if (!*alive)
                    return std::nullopt;
                const std::optional<User>& user = container->read(currentUserProvider);
                return user ? user->branchId() : std::nullopt;
            });
    });

namespace {

template <class T>
QJsonValue orderJsonOrNull(const std::optional<T>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

RequestOptions orderBearer(const QString& token)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

QJsonObject orderLineJson(const CartItem& item)
{
    QJsonObject o;
    o.insert(QStringLiteral("product_id"), item.product().id());
    o.insert(QStringLiteral("quantity"), item.quantity());
    o.insert(QStringLiteral("product_unit_id"), orderJsonOrNull(item.unitId()));
    o.insert(QStringLiteral("serial_number"), orderJsonOrNull(item.serialNumber()));
    o.insert(QStringLiteral("batch_number"), orderJsonOrNull(item.batchNumber()));
    o.insert(QStringLiteral("note"), orderJsonOrNull(item.note()));
    if (item.product().isOpenPrice())
        o.insert(QStringLiteral("price"), item.unitPrice());
    return o;
}

// The sum of unit price × quantity, not floored line by line.
double orderSubtotalOf(const QList<CartItem>& items)
{
    double sum = 0.0;
    for (const CartItem& item : items)
        sum += item.unitPrice() * item.quantity();
    return sum;
}

QString orderAnswerError(const HttpError& error)
{
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
        if (text.isString())
            return text.toString();
    }
    return {};
}

// The status of an order the back office took: its own word when it gives one, else paid when
// the payments (and balance) were given, pending for an order posted without any (a kiosk order).
QString orderAcceptedStatus(const QJsonObject& answer, const CreateOrderOptions& options)
{
    const QJsonValue status = answer.value(QStringLiteral("status"));
    if (status.isString() && !status.toString().isEmpty())
        return status.toString();
    const bool paid = (options.payments && !options.payments->isEmpty()) || (options.useBalance && options.balanceAmount > 0);
    return paid ? QStringLiteral("paid") : QStringLiteral("pending");
}

} // namespace

OrderRepository::OrderRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client,
                                 std::shared_ptr<Preferences> preferences, BranchSource branchOfSale)
    : m_db(std::move(db)), m_client(std::move(client)), m_preferences(std::move(preferences)),
      m_branchOfSale(std::move(branchOfSale))
{
}

QJsonObject OrderRepository::orderBody(const QList<CartItem>& items, const QString& orderType,
                                       std::optional<qint64> tableId, const CreateOrderOptions& options)
{
    QJsonArray lines;
    for (const CartItem& item : items)
        lines.append(orderLineJson(item));
    QJsonValue payments(QJsonValue::Null);
    if (options.payments) {
        QJsonArray list;
        for (const order::OrderPayment& payment : *options.payments)
            list.append(payment.toJson());
        payments = list;
    }
    QJsonObject body;
    body.insert(QStringLiteral("items"), lines);
    body.insert(QStringLiteral("order_type"), orderType);
    body.insert(QStringLiteral("table_id"), orderJsonOrNull(tableId));
    body.insert(QStringLiteral("customer_id"), orderJsonOrNull(options.customerId));
    body.insert(QStringLiteral("payment_method_id"), QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("payments"), payments);
    body.insert(QStringLiteral("use_balance"), options.useBalance);
    body.insert(QStringLiteral("balance_amount"), options.balanceAmount);
    body.insert(QStringLiteral("promotion_id"), orderJsonOrNull(options.promotionId));
    body.insert(QStringLiteral("promotion_discount"), options.promotionDiscount);
    body.insert(QStringLiteral("rounding_adjustment"), options.roundingAdjustment);
    return body;
}

double OrderRepository::chargedTotal(double subtotal, const CreateOrderOptions& o)
{
    const double beforeRounding =
        std::max(0.0, subtotal - o.membershipDiscount - o.promotionDiscount + o.taxPpn + o.taxPb1 + o.serviceFee);
    return beforeRounding + o.roundingAdjustment;
}

QCoro::Task<Result<QJsonObject>> OrderRepository::createOrder(QString token, QList<CartItem> items, QString orderType,
                                                              std::optional<qint64> tableId, CreateOrderOptions options)
{
    QCoro::Task<Result<CreatedOrder>> placing =
        placeOrder(std::move(token), std::move(items), std::move(orderType), tableId, std::move(options));
    const Result<CreatedOrder> placed = co_await std::move(placing);
    if (!placed)
        co_return Err(placed.error());
    co_return placed->answer;
}

QCoro::Task<Result<CreatedOrder>> OrderRepository::placeOrder(QString token, QList<CartItem> items, QString orderType,
                                                              std::optional<qint64> tableId, CreateOrderOptions options)
{
    std::shared_ptr<HttpClient> client = m_client;
    const double subtotal = orderSubtotalOf(items);
    std::optional<qint64> branch = m_branchOfSale ? m_branchOfSale() : std::nullopt;
    if (!branch && !items.isEmpty())
        branch = items.first().product().branchId();
    const double total = chargedTotal(subtotal, options);

    // The sale is on disk before it leaves the till: whatever happens next (no answer, a crash),
    // the next synchronisation uploads it under the same client order id.
    CreatedOrder created;
    QCoro::Task<Result<LocalCopy>> saving = _saveLocalOrder(branch.value_or(0), items, orderType, tableId, options, total);
    const Result<LocalCopy> copy = co_await std::move(saving);
    if (copy) {
        created.localOrderId = copy->id;
        created.clientOrderId = SyncRepository::clientOrderId(SyncRepository::installationIdOf(m_preferences.get()),
                                                              copy->id, copy->createdAt.toSecsSinceEpoch());
    } else {
        // Still sold on the back office; only the local record is missing.
        qWarning().noquote() << "Local order copy failed: " + copy.error();
        created.clientOrderId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    QJsonObject body = orderBody(items, orderType, tableId, options);
    body.insert(QStringLiteral("client_order_id"), created.clientOrderId);
    const QJsonValue payload(body);
    QCoro::Task<HttpResult> request = client->post(QStringLiteral("/orders"), payload, orderBearer(token));
    const HttpResult answer = co_await std::move(request);

    if (answer) {
        if (created.localOrderId) {
            OrdersCompanion done;
            const QDateTime now = appClock().now();
            done.status = answer->data.isObject() ? orderAcceptedStatus(answer->data.toObject(), options) : QStringLiteral("paid");
            done.syncedAt = now;
            done.updatedAt = now;
            const auto& orders = m_db->orders();
            QCoro::Task<Result<qint64>> marking = m_db->update(orders, done, orders.id.eq(*created.localOrderId));
            const Result<qint64> marked = co_await std::move(marking);
            // Left unmarked, the copy is uploaded once more and dropped there by its client id.
            if (!marked)
                qWarning().noquote() << "Marking the local order copy failed: " + marked.error();
        }
        if (!answer->data.isObject())
            co_return Err(QStringLiteral("Invalid order answer: the body is not a JSON object"));
        created.answer = answer->data.toObject();
        co_return created;
    }

    const HttpError& error = answer.error();
    const int status = error.statusCode();
    if (error.response && status >= 400 && status <= 499) {
        if (created.localOrderId) {
            QCoro::Task<VoidResult> dropping = dropLocalOrder(*created.localOrderId);
            const VoidResult dropped = co_await std::move(dropping);
            if (!dropped)
                qWarning().noquote() << "Dropping the refused order's copy failed: " + dropped.error();
        }
        const QString text = orderAnswerError(error);
        co_return Err(text.isEmpty() ? QStringLiteral("Transaction failed (Validation Error)") : text);
    }

    // No answer, or a failure of the server: the order may or may not be stored there.
    if (!options.keepOfflineCopy) {
        if (created.localOrderId) {
            QCoro::Task<VoidResult> dropping = dropLocalOrder(*created.localOrderId);
            const VoidResult dropped = co_await std::move(dropping);
            if (!dropped)
                qWarning().noquote() << "Dropping the unsent order's copy failed: " + dropped.error();
        }
        co_return Err(QString::fromLatin1(kNotReachedText));
    }
    if (!copy) {
        const QString message = error.message.isEmpty() ? QStringLiteral("null") : error.message;
        co_return Err(QStringLiteral("Transaction failed: ") + message + QStringLiteral(". Local save failed: ") + copy.error());
    }
    created.offline = true;
    created.answer = QJsonObject{{QStringLiteral("message"), QString::fromLatin1(kOfflineNotice)}};
    co_return created;
}

QCoro::Task<Result<OrderRepository::LocalCopy>> OrderRepository::_saveLocalOrder(
    qint64 branchId, QList<CartItem> items, QString orderType, std::optional<qint64> tableId, CreateOrderOptions options,
    double totalAmount)
{
    const QDateTime now = appClock().now();
    std::function<Result<LocalCopy>(database::Transaction&)> body =
        [=](database::Transaction& tx) -> Result<LocalCopy> {
        OrdersCompanion order;
        order.branchId = branchId;
        order.totalAmount = totalAmount;
        order.status = QStringLiteral("pending_sync");
        order.createdAt = now;
        order.syncedAt = std::nullopt;
        order.updatedAt = now;
        order.orderType = orderType;
        order.tableId = tableId;
        order.customerId = options.customerId;
        order.membershipDiscount = options.membershipDiscount;
        order.taxPpn = options.taxPpn;
        order.taxPb1 = options.taxPb1;
        order.serviceFee = options.serviceFee;
        order.promotionId = options.promotionId;
        order.promotionDiscount = options.promotionDiscount;
        order.roundingAdjustment = options.roundingAdjustment;
        auto row = tx.insertReturning(database::detail::tableOf<database::OrdersTable>(), order);
        if (!row)
            return Err(row.error());
        const qint64 id = row->id();
        for (const CartItem& item : items) {
            OrderItemsCompanion line;
            line.orderId = id;
            line.productId = item.product().id();
            line.quantity = item.quantity();
            line.price = item.unitPrice();
            line.productUnitId = item.unitId();
            line.serialNumber = item.serialNumber();
            line.batchNumber = item.batchNumber();
            if (auto r = tx.insert(database::detail::tableOf<database::OrderItemsTable>(), line); !r)
                return Err(r.error());
        }
        if (options.payments) {
            for (const order::OrderPayment& payment : *options.payments) {
                OrderPaymentsCompanion p;
                p.orderId = id;
                p.paymentMethodId = payment.paymentMethodId();
                p.amount = payment.amount();
                p.cashReceived = payment.cashReceived();
                p.change = payment.change();
                if (auto r = tx.insert(database::detail::tableOf<database::OrderPaymentsTable>(), p); !r)
                    return Err(r.error());
            }
        }
        return LocalCopy{id, row->createdAt()};
    };
    QCoro::Task<Result<LocalCopy>> writing = m_db->transaction(std::move(body));
    co_return co_await std::move(writing);
}

QCoro::Task<VoidResult> OrderRepository::dropLocalOrder(qint64 id)
{
    std::function<Result<bool>(database::Transaction&)> body = [id](database::Transaction& tx) -> Result<bool> {
        const auto& items = database::detail::tableOf<database::OrderItemsTable>();
        const auto& payments = database::detail::tableOf<database::OrderPaymentsTable>();
        const auto& orders = database::detail::tableOf<database::OrdersTable>();
        if (auto r = tx.deleteWhere(items, items.orderId.eq(id)); !r)
            return Err(r.error());
        if (auto r = tx.deleteWhere(payments, payments.orderId.eq(id)); !r)
            return Err(r.error());
        if (auto r = tx.deleteWhere(orders, orders.id.eq(id)); !r)
            return Err(r.error());
        return true;
    };
    QCoro::Task<Result<bool>> removing = m_db->transaction(std::move(body));
    const Result<bool> removed = co_await std::move(removing);
    if (!removed)
        co_return Err(removed.error());
    co_return VoidResult{};
}

QCoro::Task<VoidResult> OrderRepository::markLocalOrderPaid(qint64 localOrderId, QList<order::OrderPayment> payments)
{
    const QDateTime now = appClock().now();
    std::function<Result<bool>(database::Transaction&)> body = [=](database::Transaction& tx) -> Result<bool> {
        const auto& orders = database::detail::tableOf<database::OrdersTable>();
        OrdersCompanion paid;
        paid.status = QStringLiteral("paid");
        paid.updatedAt = now;
        auto updated = tx.update(orders, paid, orders.id.eq(localOrderId));
        if (!updated)
            return Err(updated.error());
        if (*updated == 0)
            return false;  // already uploaded and removed by a synchronisation
        for (const order::OrderPayment& payment : payments) {
            OrderPaymentsCompanion p;
            p.orderId = localOrderId;
            p.paymentMethodId = payment.paymentMethodId();
            p.amount = payment.amount();
            p.cashReceived = payment.cashReceived();
            p.change = payment.change();
            if (auto r = tx.insert(database::detail::tableOf<database::OrderPaymentsTable>(), p); !r)
                return Err(r.error());
        }
        return true;
    };
    QCoro::Task<Result<bool>> writing = m_db->transaction(std::move(body));
    const Result<bool> written = co_await std::move(writing);
    if (!written)
        co_return Err(written.error());
    co_return VoidResult{};
}

QCoro::Task<Result<QString>> OrderRepository::payOrder(QString token, QString transactionId, qint64 paymentMethodId,
                                                       std::optional<double> cashReceived, std::optional<double> change,
                                                       double amount, bool useBalance, double balanceAmount,
                                                       std::optional<qint64> customerId)
{
    std::shared_ptr<HttpClient> client = m_client;
    QJsonObject body;
    body.insert(QStringLiteral("payment_method_id"), paymentMethodId);
    body.insert(QStringLiteral("amount"), amount);
    body.insert(QStringLiteral("cash_received"), orderJsonOrNull(cashReceived));
    body.insert(QStringLiteral("change"), orderJsonOrNull(change));
    body.insert(QStringLiteral("use_balance"), useBalance);
    body.insert(QStringLiteral("balance_amount"), balanceAmount);
    body.insert(QStringLiteral("customer_id"), orderJsonOrNull(customerId));
    const QJsonValue payload(body);
    // The id goes into the path as one escaped segment.
    const QString path = QStringLiteral("/orders/") + QString::fromLatin1(QUrl::toPercentEncoding(transactionId))
                         + QStringLiteral("/pay");
    RequestOptions options = orderBearer(token);
    QCoro::Task<HttpResult> request = client->post(path, payload, std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        const QString text = orderAnswerError(answer.error());
        co_return Err(text.isEmpty() ? QStringLiteral("Payment failed") : text);
    }
    if (!answer->data.isObject())
        co_return Err(QStringLiteral("An error occurred: the answer is not a JSON object"));
    const QJsonValue message = answer->data.toObject().value(QStringLiteral("message"));
    if (message.isUndefined() || message.isNull())
        co_return QStringLiteral("Payment successful");
    if (!message.isString())
        co_return Err(QStringLiteral("An error occurred: \"message\" is not a text"));
    co_return message.toString();
}

QCoro::Task<std::optional<QString>> OrderRepository::checkOrderStatus(QString token, QString transactionId)
{
    std::shared_ptr<HttpClient> client = m_client;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("search"), transactionId);
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
    RequestOptions options = orderBearer(token);
    QCoro::Task<HttpResult> request = client->get(QStringLiteral("/orders"), query, std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer || !answer->data.isArray())
        co_return std::nullopt;
    const QJsonArray list = answer->data.toArray();
    if (list.isEmpty() || !list.first().isObject())
        co_return std::nullopt;
    const Result<TransactionModel> transaction = TransactionModel::fromJson(list.first().toObject());
    if (!transaction || transaction->transactionId() != transactionId)
        co_return std::nullopt;
    co_return transaction->status();
}
