#include "features/order/data/order_repository.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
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
#include "core/utils/record_list.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/unsent_sales.h"
#include "features/sync/data/sync_repository.h"

const Provider<std::shared_ptr<OrderRepository>> orderRepositoryProvider(
    QStringLiteral("orderRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<OrderRepository>(ref.read(databaseProvider), ref.read(dioProvider),
                                                 ref.read(preferencesProvider), sessionMakerSource(ref.container()),
                                                 ref.read(unsentSalesProvider));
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
                                 std::shared_ptr<Preferences> preferences, MakerSource makerOfSale,
                                 std::shared_ptr<UnsentSales> unsent)
    : m_db(std::move(db)), m_client(std::move(client)), m_preferences(std::move(preferences)),
      m_makerOfSale(std::move(makerOfSale)), m_unsent(unsent ? std::move(unsent) : std::make_shared<UnsentSales>(m_db))
{
}

QCoro::Task<Result<QJsonObject>> OrderRepository::createOrder(QString token, QList<CartItem> items, QString orderType,
                                                              std::optional<qint64> tableId, CreateOrderOptions options)
{
    QCoro::Task<Result<CreatedOrder>> placing =
        placeOrder(std::move(token), std::move(items), std::move(orderType), tableId, std::move(options));
    const Result<CreatedOrder> placed = co_await std::move(placing);
    if (!placed)
        co_return Err(placed.error());
    if (!placed->reached)
        co_return Err(QString::fromLatin1(kNotReachedText));
    co_return placed->answer;
}

QCoro::Task<Result<CreatedOrder>> OrderRepository::placeOrder(QString token, QList<CartItem> items, QString orderType,
                                                              std::optional<qint64> tableId, CreateOrderOptions options)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    const SettledSale sale =
        SettledSale::fromCheckout(items, orderType, tableId, options, m_makerOfSale ? m_makerOfSale() : SaleMaker{});

    CreatedOrder created;
    std::optional<QString> copyError;
    // The copy belongs to this request until it is answered: the upload leaves it alone till then.
    // An answer never read keeps its note: the next sign-in names the sale, as after a kill.
    struct Release {
        std::shared_ptr<UnsentSales> unsent;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<AppDatabase> db;
        std::optional<qint64> id;
        bool keepNote = false;
        bool keptUnsent = false;
        ~Release()
        {
            if (!id)
                return;
            unsent->release(*id);
            if (!keepNote)
                UnsentSales::clearInFlight(preferences.get(), *id);
            // No write marks the change from in flight to waiting for the upload: those who list
            // this till's unsent sales (its kitchen feed) are told here.
            if (keptUnsent)
                db->reportChanges({QStringLiteral("orders")});
        }
    } release{m_unsent, m_preferences, m_db, std::nullopt};
    if (options.retryOf) {
        // The same sale sent again: its local copy and client order id stay the same.
        created.localOrderId = options.retryOf->localOrderId;
        created.clientOrderId = options.retryOf->clientOrderId;
    } else {
        // The sale is on disk before it leaves the till: whatever happens next (no answer, a crash),
        // the next synchronisation uploads it under the same client order id.
        QCoro::Task<Result<LocalCopy>> saving = _saveLocalOrder(sale, options.keepOfflineCopy);
        const Result<LocalCopy> copy = co_await std::move(saving);
        if (copy) {
            release.id = copy->id;
            // Named after a restart if the till stops before the answer (the cashier never saw it).
            if (options.keepOfflineCopy)
                UnsentSales::noteInFlight(m_preferences.get(), copy->id, sale.maker.userId);
            created.localOrderId = copy->id;
            created.clientOrderId = SyncRepository::clientOrderId(
                SyncRepository::installationIdOf(m_preferences.get()), copy->id, copy->createdAt.toSecsSinceEpoch());
        } else {
            // Still sold on the back office; only the local record is missing.
            qWarning().noquote() << "Local order copy failed: " + copy.error();
            copyError = copy.error();
            created.clientOrderId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        }
    }

    QJsonObject body = sale.orderBody();
    body.insert(QStringLiteral("client_order_id"), created.clientOrderId);
    const QJsonValue payload(body);
    QCoro::Task<HttpResult> request = client->post(QStringLiteral("/orders"), payload, orderBearer(token));
    const HttpResult answer = co_await std::move(request);

    if (answer) {
        // Any 2xx means the back office took the sale, whatever its body says; the transaction id
        // follows with the next history read when the body does not carry it.
        created.answer = answer->data.isObject() ? answer->data.toObject() : QJsonObject();
        const QJsonValue serverId = created.answer.value(QStringLiteral("transaction_id"));
        if (serverId.isString() && !serverId.toString().isEmpty())
            created.serverTransactionId = serverId.toString();
        if (created.localOrderId) {
            OrdersCompanion done;
            const QDateTime now = appClock().now();
            // A sale whose rest goes through a gateway invoice is not paid until the invoice is,
            // whatever the answer says of the rows posted with it.
            done.status = options.keepOfflineCopy ? orderAcceptedStatus(created.answer, options)
                                                  : QString::fromLatin1(kAwaitingPayment);
            done.syncedAt = now;
            done.updatedAt = now;
            // Copies taken from here on include the sale; older ones still count it.
            done.bookedMark = UnsentSales::mark();
            if (created.serverTransactionId)
                done.serverTransactionId = *created.serverTransactionId;
            const auto& orders = db->orders();
            QCoro::Task<Result<qint64>> marking = db->update(orders, done, orders.id.eq(*created.localOrderId));
            const Result<qint64> marked = co_await std::move(marking);
            // Left unmarked, the copy is uploaded once more and dropped there by its client id.
            if (!marked)
                qWarning().noquote() << "Marking the local order copy failed: " + marked.error();
        }
        co_return created;
    }

    const HttpError& error = answer.error();
    const int status = error.statusCode();
    // Not the back office's judgement of the sale: a lost answer, the session ended under the
    // request (its renewal refused), a cancelled request. It may have been taken all the same.
    const bool unread = outcomeUnknown(error) || status == 401 || status == 408 || error.kind == HttpError::Kind::Cancel;
    if (error.response && status >= 400 && status <= 499 && !unread) {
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
        // Kept (never uploaded, see _saveLocalOrder) so that a retry sends the same client order id.
        created.offline = true;
        created.reached = false;
        co_return created;
    }
    if (copyError) {
        const QString message = error.message.isEmpty() ? QStringLiteral("null") : error.message;
        co_return Err(QStringLiteral("Transaction failed: ") + message + QStringLiteral(". Local save failed: ") + *copyError);
    }
    release.keptUnsent = true;
    created.offline = true;
    created.answer = QJsonObject{{QStringLiteral("message"), QString::fromLatin1(kOfflineNotice)}};
    if (unread) {
        // Settled through POST /orders with the same client order id, never uploaded: the upload
        // would book a sale the back office may have refused.
        created.outcomeUnknown = true;
        release.keepNote = true;
        co_return created;
    }
    if (created.localOrderId) {
        // Nothing was taken (no connection, a failure of the server): the offline road.
        OrdersCompanion offline;
        offline.status = QStringLiteral("pending_sync");
        const auto& orders = db->orders();
        QCoro::Task<Result<qint64>> marking = db->update(orders, offline, orders.id.eq(*created.localOrderId));
        const Result<qint64> marked = co_await std::move(marking);
        if (!marked)
            qWarning().noquote() << "Marking the offline sale for the upload failed: " + marked.error();
    }
    co_return created;
}

QCoro::Task<Result<OrderRepository::LocalCopy>> OrderRepository::_saveLocalOrder(SettledSale sale, bool keepOfflineCopy)
{
    const QDateTime now = appClock().now();
    auto heldId = std::make_shared<std::optional<qint64>>();
    std::function<Result<LocalCopy>(database::Transaction&)> body =
        [sale = std::move(sale), keepOfflineCopy, now, unsent = m_unsent, heldId](database::Transaction& tx) -> Result<LocalCopy> {
        OrdersCompanion order = sale.orderRow();
        // A sale waiting for a gateway invoice is never uploaded by the synchronisation (it is
        // not paid until the invoice is): it is kept as awaiting payment and marked as not for upload.
        // In flight, the outcome is unknown until the answer is read: a kill leaves it so.
        order.status = QString::fromLatin1(keepOfflineCopy ? kOutcomeUnknown : kAwaitingPayment);
        order.createdAt = now;
        order.syncedAt = keepOfflineCopy ? std::optional<QDateTime>() : std::optional<QDateTime>(now);
        order.updatedAt = now;
        auto row = tx.insertReturning(database::detail::tableOf<database::OrdersTable>(), order);
        if (!row)
            return Err(row.error());
        const qint64 id = row->id();
        // Held before the write commits: a push queued behind it never sees the copy unheld.
        unsent->hold(id);
        *heldId = id;
        for (const OrderItemsCompanion& line : sale.lineRows(id)) {
            if (auto r = tx.insert(database::detail::tableOf<database::OrderItemsTable>(), line); !r)
                return Err(r.error());
        }
        for (const order::OrderPayment& payment : sale.payments.value_or(QList<order::OrderPayment>{})) {
            if (auto r = tx.insert(database::detail::tableOf<database::OrderPaymentsTable>(),
                                   SettledSale::paymentRow(payment, id));
                !r)
                return Err(r.error());
        }
        // The stock shown drops with the sale, online or not.
        QList<qint64> products;
        for (const SettledSale::Line& line : sale.lines)
            products.append(line.productId);
        if (auto r = UnsentSales::refreshStock(tx, unsent->heldJson(), row->branchId(), products); !r)
            return Err(r.error());
        return LocalCopy{id, row->createdAt()};
    };
    QCoro::Task<Result<LocalCopy>> writing = m_db->transaction(std::move(body));
    Result<LocalCopy> written = co_await std::move(writing);
    // Rolled back: the id it held is free again and may be handed to the next sale.
    if (!written && *heldId)
        m_unsent->release(**heldId);
    co_return written;
}

QCoro::Task<VoidResult> OrderRepository::dropLocalOrder(qint64 id)
{
    const std::optional<qint64> tillBranch = stockBranch();
    std::function<Result<bool>(database::Transaction&)> body = [id, tillBranch, unsent = m_unsent](database::Transaction& tx) -> Result<bool> {
        // The stock its lines took comes back.
        auto taken = tx.select(QStringLiteral("SELECT i.product_id, o.branch_id FROM order_items AS i JOIN orders AS o "
                                              "ON o.id = i.order_id WHERE o.id = ?"),
                               {id});
        if (!taken)
            return Err(taken.error());
        const auto& items = database::detail::tableOf<database::OrderItemsTable>();
        const auto& payments = database::detail::tableOf<database::OrderPaymentsTable>();
        const auto& orders = database::detail::tableOf<database::OrdersTable>();
        if (auto r = tx.deleteWhere(items, items.orderId.eq(id)); !r)
            return Err(r.error());
        if (auto r = tx.deleteWhere(payments, payments.orderId.eq(id)); !r)
            return Err(r.error());
        if (auto r = tx.deleteWhere(orders, orders.id.eq(id)); !r)
            return Err(r.error());
        if (!taken->isEmpty()) {
            QList<qint64> products;
            for (const database::QueryRow& row : *taken)
                products.append(row.value(0).toInt());
            if (auto r = UnsentSales::refreshStock(tx, unsent->heldJson(), tillBranch.value_or(taken->first().value(1).toInt()),
                                                   products);
                !r)
                return Err(r.error());
        }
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
            if (auto r = tx.insert(database::detail::tableOf<database::OrderPaymentsTable>(),
                                   SettledSale::paymentRow(payment, localOrderId));
                !r)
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

QCoro::Task<Result<PaidOrder>> OrderRepository::payOrder(QString token, QString transactionId, qint64 paymentMethodId,
                                                         std::optional<double> cashReceived, std::optional<double> change,
                                                         double amount, bool useBalance, double balanceAmount,
                                                         std::optional<qint64> customerId, KeyedWrite write)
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
    setRepeatKey(options, write.key);
    QCoro::Task<HttpResult> request = client->post(path, payload, std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        write.noteFailure(answer.error());
        const QString text = orderAnswerError(answer.error());
        co_return Err(text.isEmpty() ? QStringLiteral("Payment failed") : text);
    }
    // A 2xx without a body (204, or 201 with nothing) is a payment made all the same.
    if (answer->body.trimmed().isEmpty())
        co_return PaidOrder{QStringLiteral("Payment successful")};
    if (!answer->data.isObject())
        co_return Err(QStringLiteral("An error occurred: the answer is not a JSON object"));
    const QJsonObject data = answer->data.toObject();
    const QJsonValue message = data.value(QStringLiteral("message"));
    if (!message.isUndefined() && !message.isNull() && !message.isString())
        co_return Err(QStringLiteral("An error occurred: \"message\" is not a text"));
    PaidOrder paid{message.isString() ? message.toString() : QStringLiteral("Payment successful")};
    if (const QJsonValue status = data.value(QStringLiteral("status")); status.isString() && !status.toString().isEmpty())
        paid.status = status.toString();
    co_return paid;
}

QCoro::Task<std::optional<QString>> OrderRepository::checkOrderStatus(QString token, QString transactionId)
{
    QCoro::Task<std::optional<TransactionModel>> finding = findOrder(std::move(token), transactionId);
    const std::optional<TransactionModel> found = co_await std::move(finding);
    if (!found)
        co_return std::nullopt;
    co_return found->status();
}

QCoro::Task<std::optional<TransactionModel>> OrderRepository::findOrder(QString token, QString transactionId)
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
    co_return *transaction;
}

// ---- Queries and changes

namespace {

// The columns of the three local statements, by position.
enum OrderCol {
    OId, OBranch, OTotal, OStatus, OCreated, OType, OTable, OMember, OPpn, OPb1, OFee, OPromo, OServerId, OUseBalance,
    OBalance, OStoreId, OTableName, OCustomer, OCustomerName, OUploadError
};
enum ItemCol {
    IId, IOrder, IQty, IPrice, PId, PStore, PBranch, PName, PSku, PPrice, PImage, PCategory, PDescription, PTrack,
    PStock, PType, PSerial, PBatch, INote
};
enum PaymentCol { YOrder, YMethod, YAmount, YCash, YChange, YMethodJson };

// The part of a sale paid from the customer's deposit, as a payment of the deposit kind.
order::OrderPayment depositPart(double amount, qint64 storeId)
{
    order::OrderPaymentOptions o;
    o.paymentMethod = PaymentMethod(0, storeId, QStringLiteral("Deposit"), QStringLiteral("deposit"), true);
    return order::OrderPayment(0, amount, o);
}

std::optional<QString> optionalText(const database::SqlValue& v)
{
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toText());
}
std::optional<double> optionalReal(const database::SqlValue& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// A LIKE pattern that matches the text literally anywhere (its % and _ escaped with \).
QString containsPattern(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('%'), QLatin1String("\\%"));
    text.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

bool hasSearch(const std::optional<QString>& search)
{
    return search && !search->isEmpty();
}

Result<QList<TransactionModel>> readLocalTransactions(database::Transaction& tx, const LocalOrdersQuery& query)
{
    auto orders = tx.select(OrderRepository::localOrdersSql(query), OrderRepository::localOrdersParams(query));
    if (!orders)
        return Err(orders.error());
    if (orders->isEmpty())
        return QList<TransactionModel>{};
    QStringList ids;
    ids.reserve(orders->size());
    for (const database::QueryRow& row : *orders)
        ids.append(QString::number(row.value(OId).toInt()));
    const QString idArray = QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');

    auto items = tx.select(OrderRepository::localItemsSql(), {idArray});
    if (!items)
        return Err(items.error());
    auto payments = tx.select(OrderRepository::localPaymentsSql(), {idArray});
    if (!payments)
        return Err(payments.error());

    QHash<qint64, QList<OrderItemModel>> linesOf;
    for (const database::QueryRow& row : *items) {
        std::optional<product::Product> product;
        if (!row.value(PId).isNull()) {
            product::ProductFields p;
            p.id = row.value(PId).toInt();
            p.storeId = row.value(PStore).toInt();
            p.branchId = row.value(PBranch).isNull() ? std::nullopt : std::optional<qint64>(row.value(PBranch).toInt());
            p.name = row.value(PName).toText();
            p.sku = row.value(PSku).toText();
            p.price = row.value(PPrice).toDouble();
            p.imageUrl = optionalText(row.value(PImage));
            p.categoryId = row.value(PCategory).toInt();
            p.description = optionalText(row.value(PDescription));
            p.trackStock = row.value(PTrack).toBool();
            p.stockQuantity = optionalReal(row.value(PStock));
            p.productType = row.value(PType).toText();
            p.hasSerialNumber = row.value(PSerial).toBool();
            p.hasBatchNumber = row.value(PBatch).toBool();
            product = product::Product(std::move(p));
        }
        linesOf[row.value(IOrder).toInt()].append(OrderItemModel(OrderItemFields{.id = row.value(IId).toInt(),
                                                                                 .product = std::move(product),
                                                                                 .quantity = row.value(IQty).toDouble(),
                                                                                 .price = row.value(IPrice).toDouble(),
                                                                                 .note = optionalText(row.value(INote))}));
    }
    QHash<qint64, QList<order::OrderPayment>> paymentsOf;
    for (const database::QueryRow& row : *payments) {
        paymentsOf[row.value(YOrder).toInt()].append(SettledSale::paymentOf(
            row.value(YMethod).toInt(), row.value(YAmount).toDouble(), optionalReal(row.value(YCash)),
            optionalReal(row.value(YChange)), optionalText(row.value(YMethodJson))));
    }

    QList<TransactionModel> out;
    out.reserve(orders->size());
    for (const database::QueryRow& row : *orders) {
        const qint64 id = row.value(OId).toInt();
        // A sale the back office took goes by the back office's transaction id.
        const bool known = !row.value(OServerId).isNull() && !row.value(OServerId).toText().isEmpty();
        const QString idText = known ? row.value(OServerId).toText() : QString::number(id);
        QList<OrderItemModel> lines = linesOf.take(id);
        QList<order::OrderPayment> paid = paymentsOf.take(id);
        // The deposit part of the sale shows as the deposit, before what was paid on top of it.
        if (row.value(OUseBalance).toBool() && row.value(OBalance).toDouble() > 0)
            paid.prepend(depositPart(row.value(OBalance).toDouble(), row.value(OStoreId).toInt()));
        double subtotal = 0;
        for (const OrderItemModel& line : lines)
            subtotal += line.price() * line.quantity();
        OrderFields o;
        o.id = id;
        o.branchId = row.value(OBranch).toInt();
        o.transactionId = idText;
        // The copy keeps what the sale charged: the lines, the discounts, taxes and fee, the total.
        o.subtotal = subtotal;
        o.taxPpn = row.value(OPpn).toDouble();
        o.taxPb1 = row.value(OPb1).toDouble();
        o.serviceFee = row.value(OFee).toDouble();
        o.membershipDiscount = row.value(OMember).toDouble();
        o.promotionDiscount = row.value(OPromo).toDouble();
        o.totalAmount = row.value(OTotal).toDouble();
        o.status = row.value(OStatus).toText();
        o.orderType = row.value(OType).toText();
        o.tableId = row.value(OTable).isNull() ? std::nullopt : std::optional<qint64>(row.value(OTable).toInt());
        // The table by its name, as the back office's history gives it, while this till knows it.
        if (o.tableId && !row.value(OTableName).isNull())
            o.table = TableModel(*o.tableId, row.value(OBranch).toInt(), row.value(OTableName).toText());
        o.payments = paid;
        o.items = std::move(lines);
        o.createdAt = row.value(OCreated).toDateTime();
        o.kitchenStatus = QStringLiteral("pending");
        TransactionFields t;
        t.transactionId = idText;
        t.createdAt = o.createdAt;
        t.status = o.status;
        t.orderType = o.orderType;
        t.totalAmount = o.totalAmount;
        t.payments = std::move(paid);
        // The customer by the name the sale was made with, as the back office's history gives it;
        // a copy from before names were kept goes by the customer's number.
        if (!row.value(OCustomer).isNull()) {
            const qint64 customerId = row.value(OCustomer).toInt();
            const QString name = row.value(OCustomerName).isNull() ? QStringLiteral("#") + QString::number(customerId)
                                                                   : row.value(OCustomerName).toText();
            t.customer = Customer(CustomerFields{.id = customerId, .name = name});
        }
        // Turned down at its upload and set aside: listed as refused, with the back office's reason.
        if (!row.value(OUploadError).isNull()) {
            t.status = QStringLiteral("refused");
            t.uploadRefusal = row.value(OUploadError).toText();
        }
        t.subOrders = {OrderModel(std::move(o))};
        t.isLocalCopy = !known;
        t.fromLocalRows = true;
        out.append(TransactionModel(std::move(t)));
    }
    return out;
}

// Every order that reads; one that does not is named in the list, never the reason it fails.
Result<RecordList<TransactionModel>> parseTransactionList(const QJsonValue& data)
{
    Result<RecordList<TransactionModel>> list = readRecordAnswer<TransactionModel>(data, QStringLiteral("Orders"));
    if (!list)
        return Err(QStringLiteral("The order list is not a JSON list"));
    return list;
}

// A local date-time as the order queries send it: ISO-8601 with milliseconds, no zone.
QString localIsoText(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString escapedSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A change answered with {"message": text}: the text, or `fallback` when the message is absent
// (an empty fallback makes a missing message a failure).
Result<QString> messageOf(const HttpResult& answer, const QString& failed, const QString& fallback)
{
    if (!answer) {
        const QString text = orderAnswerError(answer.error());
        return Err(text.isEmpty() ? failed : text);
    }
    // A 2xx without a body (204, or 201 with nothing) did the change: it takes the fallback.
    if (answer->body.trimmed().isEmpty() && !fallback.isEmpty())
        return fallback;
    if (!answer->data.isObject())
        return Err(QStringLiteral("An error occurred: the answer is not a JSON object"));
    const QJsonValue message = answer->data.toObject().value(QStringLiteral("message"));
    if ((message.isUndefined() || message.isNull()) && !fallback.isEmpty())
        return fallback;
    if (!message.isString())
        return Err(QStringLiteral("An error occurred: \"message\" is not a text"));
    return message.toString();
}

} // namespace

QString OrderRepository::localOrdersSql(const LocalOrdersQuery& query)
{
    // A sale the back office never answered and that was not taken here (a digital payment out of
    // reach, kept only for its retry) is no sale in the history.
    QStringList where{QStringLiteral("NOT ((status = 'awaiting_payment' OR (status = 'pending' AND synced_at IS NOT NULL)) "
                                      "AND server_transaction_id IS NULL)")};
    if (query.unsyncedOnly)
        where.append(QStringLiteral("synced_at IS NULL"));
    if (hasSearch(query.search))
        // The id the list shows: the back office's transaction id once known, else the row number.
        where.append(QStringLiteral("COALESCE(NULLIF(server_transaction_id, ''), CAST(id AS TEXT)) LIKE ? ESCAPE '\\'"));
    if (query.start && query.end)
        where.append(QStringLiteral("created_at >= ? AND created_at <= ?"));
    if (query.storeId)
        where.append(ofStoreSql());
    QString sql = QStringLiteral(
        "SELECT id, branch_id, total_amount, status, created_at, order_type, table_id, membership_discount, "
        "tax_ppn, tax_pb1, service_fee, promotion_discount, server_transaction_id, use_balance, balance_amount, "
        "store_id, (SELECT t.name FROM restaurant_tables AS t WHERE t.id = orders.table_id), customer_id, "
        "customer_name, upload_error FROM orders");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The id breaks ties between sales of the same second, so pages never overlap.
    sql += QStringLiteral(" ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?");
    return sql;
}

database::SqlParams OrderRepository::localOrdersParams(const LocalOrdersQuery& query)
{
    database::SqlParams params;
    if (hasSearch(query.search))
        params.append(containsPattern(*query.search));
    if (query.start && query.end) {
        params.append(query.start->toSecsSinceEpoch());
        params.append(query.end->toSecsSinceEpoch());
    }
    if (query.storeId)
        params.append(*query.storeId);
    params.append(qint64(query.limit));
    params.append(qint64(query.offset));
    return params;
}

QString OrderRepository::ofStoreSql()
{
    return QStringLiteral("(store_id IS NULL OR store_id = ?)");
}

QString OrderRepository::localItemsSql()
{
    return QStringLiteral(
        "SELECT i.id, i.order_id, i.quantity, i.price, p.id, p.store_id, p.branch_id, p.name, p.sku, p.price, "
        "p.image_url, p.category_id, p.description, p.track_stock, p.stock_quantity, p.product_type, "
        "p.has_serial_number, p.has_batch_number, i.note FROM order_items i LEFT JOIN products p ON p.id = i.product_id "
        "WHERE i.order_id IN (SELECT value FROM json_each(?)) ORDER BY i.order_id, i.id");
}

QString OrderRepository::localPaymentsSql()
{
    return QStringLiteral(
        "SELECT order_id, payment_method_id, amount, cash_received, change, payment_method FROM order_payments "
        "WHERE order_id IN (SELECT value FROM json_each(?)) ORDER BY order_id, id");
}

QCoro::Task<Result<QList<TransactionModel>>> OrderRepository::localTransactions(LocalOrdersQuery query)
{
    std::function<Result<QList<TransactionModel>>(database::Transaction&)> body =
        [query](database::Transaction& tx) { return readLocalTransactions(tx, query); };
    QCoro::Task<Result<QList<TransactionModel>>> reading = m_db->run(std::move(body));
    co_return co_await std::move(reading);
}

QCoro::Task<Result<RecordList<TransactionModel>>> OrderRepository::getOrders(QString token, std::optional<QDateTime> start,
                                                                        std::optional<QDateTime> end,
                                                                        GetOrdersOptions options)
{
    std::shared_ptr<HttpClient> client = m_client;
    const int page = std::max(1, options.page);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kPageSize));
    if (hasSearch(options.search))
        query.addQueryItem(QStringLiteral("search"), *options.search);
    const bool ranged = start && end;
    if (ranged) {
        query.addQueryItem(QStringLiteral("start_date"), localIsoText(*start));
        query.addQueryItem(QStringLiteral("end_date"), localIsoText(*end));
    }
    if (options.branchId)
        query.addQueryItem(QStringLiteral("branch_id"), QString::number(*options.branchId));
    QCoro::Task<HttpResult> request = client->get(QStringLiteral("/orders"), query, orderBearer(token));
    const HttpResult answer = co_await std::move(request);

    bool online = false;
    RecordList<TransactionModel> serverList;
    QString remembered;
    if (answer) {
        if (!answer->body.trimmed().isEmpty()) {
            Result<RecordList<TransactionModel>> parsed = parseTransactionList(answer->data);
            if (parsed) {
                online = true;
                serverList = std::move(*parsed);
            } else {
                remembered = parsed.error();
            }
        }
    } else {
        remembered = orderAnswerError(answer.error());
        if (remembered.isEmpty())
            remembered = QStringLiteral("Failed to fetch orders");
    }

    if (online) {
        QCoro::Task<VoidResult> reconciling = reconcileLocalCopies(serverList);
        const VoidResult reconciled = co_await std::move(reconciling);
        if (!reconciled)
            qWarning().noquote() << "Bringing local order copies up to date failed: " + reconciled.error();
    }

    // Online, the unsent sales stand in front of the first page only (later pages would repeat them).
    if (online && page > 1)
        co_return serverList;

    LocalOrdersQuery local;
    local.unsyncedOnly = online;
    local.storeId = (m_makerOfSale ? m_makerOfSale() : SaleMaker{}).storeId;
    local.search = options.search;
    if (ranged) {
        local.start = start;
        local.end = end;
    }
    if (!online) {
        local.limit = kPageSize;
        local.offset = (page - 1) * kPageSize;
    }
    QCoro::Task<Result<QList<TransactionModel>>> reading = localTransactions(local);
    Result<QList<TransactionModel>> rebuilt = co_await std::move(reading);
    if (!rebuilt) {
        if (online)
            co_return serverList;
        if (!remembered.isEmpty())
            co_return Err(remembered);
        co_return Err(QStringLiteral("Failed to fetch orders (Offline & Local Error: ") + rebuilt.error() + QLatin1Char(')'));
    }
    RecordList<TransactionModel> out(std::move(*rebuilt));
    out.append(serverList);
    out.unreadable = serverList.unreadable;
    out.offline = !online;
    co_return out;
}

QCoro::Task<Result<RecordList<TransactionModel>>> OrderRepository::fetchPendingKioskOrders(QString token, int hours,
                                                                                      std::optional<QString> search,
                                                                                      std::optional<qint64> branchId)
{
    std::shared_ptr<HttpClient> client = m_client;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QStringLiteral("pending"));
    query.addQueryItem(QStringLiteral("start_date"), localIsoText(appClock().now().addSecs(-qint64(hours) * 3600)));
    if (hasSearch(search))
        query.addQueryItem(QStringLiteral("search"), *search);
    // Another branch's kiosk orders are not this till's to take.
    if (branchId)
        query.addQueryItem(QStringLiteral("branch_id"), QString::number(*branchId));
    QCoro::Task<HttpResult> request = client->get(QStringLiteral("/orders"), query, orderBearer(token));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        const QString text = orderAnswerError(answer.error());
        co_return Err(text.isEmpty() ? QStringLiteral("Failed to fetch pending orders") : text);
    }
    if (answer->body.trimmed().isEmpty())
        co_return RecordList<TransactionModel>{};
    Result<RecordList<TransactionModel>> parsed = parseTransactionList(answer->data);
    if (!parsed)
        co_return Err(QStringLiteral("An error occurred: ") + parsed.error());
    co_return std::move(*parsed);
}

QCoro::Task<Result<QString>> OrderRepository::voidOrder(QString token, QString transactionId)
{
    std::shared_ptr<HttpClient> client = m_client;
    const QString path = QStringLiteral("/orders/") + escapedSegment(transactionId) + QStringLiteral("/void");
    QCoro::Task<HttpResult> request = client->post(path, std::nullopt, orderBearer(token));
    const HttpResult answer = co_await std::move(request);
    Result<QString> result = messageOf(answer, QStringLiteral("Failed to void transaction"),
                                       QStringLiteral("Transaction voided successfully"));
    bool voided = bool(answer);
    if (!answer && outcomeUnknown(answer.error())) {
        // The back office may have voided it before its answer was lost: what it lists decides.
        // Told "failed", the owner would press again and be refused over a sale already void.
        QCoro::Task<std::optional<QString>> reading = checkOrderStatus(token, transactionId);
        voided = co_await std::move(reading) == QStringLiteral("void");
        if (voided)
            result = QStringLiteral("Transaction voided successfully");
    }
    if (voided) {
        // Voided there: the local copy stops counting as revenue in the offline figures.
        QCoro::Task<VoidResult> marking = markLocalCopiesVoid({transactionId});
        const VoidResult marked = co_await std::move(marking);
        if (!marked)
            qWarning().noquote() << "Marking the local copy of a voided sale failed: " + marked.error();
    }
    co_return result;
}

QCoro::Task<Result<QString>> OrderRepository::cancelOrder(QString token, QString transactionId,
                                                         std::optional<qint64> localOrderId)
{
    std::shared_ptr<HttpClient> client = m_client;
    const QString path = QStringLiteral("/orders/") + escapedSegment(transactionId) + QStringLiteral("/cancel");
    QCoro::Task<HttpResult> request = client->post(path, std::nullopt, orderBearer(token));
    const HttpResult answer = co_await std::move(request);
    Result<QString> result =
        messageOf(answer, QStringLiteral("Failed to cancel order"), QStringLiteral("Order cancelled"));
    if (!answer && outcomeUnknown(answer.error())) {
        QCoro::Task<std::optional<QString>> reading = checkOrderStatus(token, transactionId);
        if (co_await std::move(reading) == QStringLiteral("cancelled"))
            result = QStringLiteral("Order cancelled");
    }
    if (result && localOrderId) {
        QCoro::Task<VoidResult> dropping = dropLocalOrder(*localOrderId);
        const VoidResult dropped = co_await std::move(dropping);
        if (!dropped)
            qWarning().noquote() << "Dropping the local copy of a cancelled order failed: " + dropped.error();
    }
    co_return result;
}

std::optional<qint64> OrderRepository::stockBranch() const
{
    return (m_makerOfSale ? m_makerOfSale() : SaleMaker{}).branchId;
}

QCoro::Task<VoidResult> OrderRepository::markLocalCopiesVoid(QStringList serverTransactionIds)
{
    if (serverTransactionIds.isEmpty())
        co_return VoidResult{};
    const QString ids = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(serverTransactionIds)).toJson(QJsonDocument::Compact));
    const qint64 now = appClock().now().toSecsSinceEpoch();
    const std::optional<qint64> tillBranch = stockBranch();
    std::function<Result<bool>(database::Transaction&)> body = [ids, now, tillBranch,
                                                                unsent = m_unsent](database::Transaction& tx) -> Result<bool> {
        // The goods of a sale voided now count no more: the stock shown gets them back.
        auto voiding = tx.select(QStringLiteral("SELECT DISTINCT i.product_id, o.branch_id FROM order_items AS i "
                                                "JOIN orders AS o ON o.id = i.order_id WHERE o.status <> 'void' "
                                                "AND o.server_transaction_id IN (SELECT value FROM json_each(?))"),
                                 {ids});
        if (!voiding)
            return Err(voiding.error());
        auto r = tx.execute(QStringLiteral("UPDATE orders SET status = 'void', updated_at = ? WHERE status <> 'void' "
                                           "AND server_transaction_id IN (SELECT value FROM json_each(?))"),
                            {now, ids});
        if (!r)
            return Err(r.error());
        QHash<qint64, QList<qint64>> products;
        for (const database::QueryRow& row : std::as_const(*voiding))
            products[tillBranch.value_or(row.value(1).toInt())].append(row.value(0).toInt());
        for (auto it = products.cbegin(); it != products.cend(); ++it) {
            if (auto refreshed = UnsentSales::refreshStock(tx, unsent->heldJson(), it.key(), it.value()); !refreshed)
                return Err(refreshed.error());
        }
        return true;
    };
    QCoro::Task<Result<bool>> writing = m_db->transaction(std::move(body));
    const Result<bool> written = co_await std::move(writing);
    if (!written)
        co_return Err(written.error());
    co_return VoidResult{};
}

QCoro::Task<VoidResult> OrderRepository::reconcileLocalCopies(QList<TransactionModel> serverList)
{
    // Copies the back office took without naming its transaction id learn it by their client
    // order id; a sale the back office lists as void is void here too.
    struct Taken {
        QString transactionId;
        QString status;
    };
    QHash<QString, Taken> byClient;
    QStringList voided;
    for (const TransactionModel& t : serverList) {
        if (t.transactionId().isEmpty())
            continue;
        if (t.clientOrderId())
            byClient.insert(*t.clientOrderId(), Taken{t.transactionId(), t.status()});
        if (t.status() == QLatin1String("void"))
            voided.append(t.transactionId());
    }
    if (!byClient.isEmpty()) {
        const QString installation = SyncRepository::installationIdOf(m_preferences.get());
        const QDateTime now = appClock().now();
        const qint64 booked = UnsentSales::mark();
        std::function<Result<bool>(database::Transaction&)> body =
            [byClient, installation, now, booked](database::Transaction& tx) -> Result<bool> {
            auto rows = tx.select(QStringLiteral("SELECT id, created_at, synced_at IS NULL FROM orders "
                                                 "WHERE server_transaction_id IS NULL ORDER BY id DESC LIMIT 500"),
                                  {});
            if (!rows)
                return Err(rows.error());
            for (const database::QueryRow& row : *rows) {
                const qint64 id = row.value(0).toInt();
                const QString client =
                    SyncRepository::clientOrderId(installation, id, row.value(1).toDateTime().toSecsSinceEpoch());
                const auto found = byClient.constFind(client);
                if (found == byClient.constEnd())
                    continue;
                if (row.value(2).toBool()) {
                    // Still waiting for its upload, yet the back office has it (its answer to the
                    // sale was lost): it is taken, as if that answer had come.
                    const QString status = found->status.isEmpty() ? QStringLiteral("paid") : found->status;
                    auto r = tx.execute(QStringLiteral("UPDATE orders SET server_transaction_id = ?, status = ?, "
                                                       "synced_at = ?, updated_at = ?, booked_mark = ? "
                                                       "WHERE id = ? AND synced_at IS NULL"),
                                        {found->transactionId, status, now.toSecsSinceEpoch(), now.toSecsSinceEpoch(),
                                         booked, id});
                    if (!r)
                        return Err(r.error());
                    continue;
                }
                auto r = tx.execute(QStringLiteral("UPDATE orders SET server_transaction_id = ? WHERE id = ?"),
                                    {found->transactionId, id});
                if (!r)
                    return Err(r.error());
            }
            return true;
        };
        QCoro::Task<Result<bool>> writing = m_db->transaction(std::move(body));
        const Result<bool> written = co_await std::move(writing);
        if (!written)
            co_return Err(written.error());
    }
    QCoro::Task<VoidResult> marking = markLocalCopiesVoid(voided);
    co_return co_await std::move(marking);
}

QCoro::Task<Result<QString>> OrderRepository::voidTransaction(QString token, TransactionModel transaction)
{
    if (transaction.isLocalCopy())
        co_return Err(QStringLiteral("This sale is only stored on this device and cannot be voided on the server"));
    QCoro::Task<Result<QString>> voiding = voidOrder(std::move(token), transaction.transactionId());
    co_return co_await std::move(voiding);
}

QCoro::Task<Result<QString>> OrderRepository::updateKitchenStatus(QString token, qint64 orderId, QString status)
{
    std::shared_ptr<HttpClient> client = m_client;
    const QString path = QStringLiteral("/orders/") + QString::number(orderId) + QStringLiteral("/kitchen-status");
    const QJsonValue payload(QJsonObject{{QStringLiteral("status"), status}});
    QCoro::Task<HttpResult> request = client->put(path, payload, orderBearer(token));
    const HttpResult answer = co_await std::move(request);
    co_return messageOf(answer, QStringLiteral("Failed to update kitchen status"), QString());
}

QCoro::Task<Result<int>> OrderRepository::countUnsentSales(SaleMaker maker)
{
    QCoro::Task<Result<QList<database::QueryRow>>> reading =
        m_db->select(QStringLiteral("SELECT count(*) FROM \"orders\" WHERE \"upload_error\" IS NULL AND ")
                         + SyncRepository::salesOfSql(),
                     SyncRepository::salesOfParams(maker));
    const Result<QList<database::QueryRow>> rows = co_await std::move(reading);
    if (!rows)
        co_return Err(rows.error());
    co_return rows->isEmpty() ? 0 : int(rows->first().value(0).toInt());
}
