// The orders this till opened and left without a known end: a sale whose answer was never read and
// a gateway order no panel holds any more (a sign-out, a kill, another panel). Both are ended
// through the order routes, which judge them, never through the upload.

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/repeat_key.h"
#include "core/platform/preferences.h"
#include "core/utils/clock.h"
#include "features/order/data/order_repository.h"
#include "features/order/data/unsent_sales.h"
#include "features/sync/data/sync_repository.h"
#include "l10n/app_localizations.h"

namespace {

// Each entry holds a key, the English text and the Indonesian text. In the two sale texts %1 is
// the local order id, while in the two QRIS texts it is the server's transaction id. Both
// languages must keep the same placeholders, since the same arg() calls fill either one.
const L10nTable openOrderTexts({
    {"openOrderTaken", "Sale #%1, whose answer did not arrive, is recorded by the server as %2 (%3).",
     "Penjualan #%1, yang jawabannya tidak sampai, tercatat di server sebagai %2 (%3)."},
    {"openOrderRefused",
     "Sale #%1, whose answer did not arrive, was refused by the server: %2. It is not recorded; settle it with the customer.",
     "Penjualan #%1, yang jawabannya tidak sampai, ditolak server: %2. Penjualan ini tidak tercatat; selesaikan dengan pelanggan."},
    {"openOrderCancelled", "The unpaid QRIS order #%1 left open was cancelled; its payment page no longer takes payment.",
     "Pesanan QRIS #%1 yang tertinggal belum dibayar telah dibatalkan; halaman pembayarannya tidak lagi menerima pembayaran."},
    {"openOrderPaid", "The QRIS order #%1 left open was paid by the customer meanwhile; do not take payment for it again.",
     "Pesanan QRIS #%1 yang tertinggal ternyata sudah dibayar pelanggan; jangan menagihnya lagi."},
});

QString openText(const char* key)
{
    return AppLocalizations::forMessages().text(key);
}

// An order together with its child rows, read out in one transaction so that the settlement can
// work through it across network waits without keeping the transaction open.
struct OpenCopy {
    database::Order order;
    QList<database::OrderItem> items;
    QList<database::OrderPayment> payments;
};

// Collects the orders to settle, lowest id first. An error in any of the queries gives up the
// whole list, so a sale is never posted with its items or payments left out.
Result<QList<OpenCopy>> readOpenCopies(database::Transaction& tx, const SaleMaker& maker, const QString& heldJson,
                                       const QString& panelsJson)
{
    const auto& orders = database::detail::tableOf<database::OrdersTable>();
    // The parameters bind by position, so their order must follow the SQL text: first those of the
    // maker condition that replaces %1, then the held ids, the store, the held ids again and the
    // panel ids. Moving a condition in the text means moving its parameter here.
    database::SqlParams params = SyncRepository::salesOfParams(maker);
    params.append(heldJson);
    // Without a store a null is bound. The SQL compares with IS rather than =, so that a null
    // still matches orders whose store_id is null; = would match none of them.
    params.append(maker.storeId ? database::SqlValue(*maker.storeId) : database::SqlValue());
    params.append(heldJson);
    params.append(panelsJson);
    // Unknown outcomes of the signed-in user's own sales (they go under that user); gateway orders
    // of the store, whoever opened them. Neither while a request of this run or a panel has it.
    const QString sql = QStringLiteral("(\"status\" = 'outcome_unknown' AND %1 AND \"id\" NOT IN (SELECT value FROM json_each(?))) "
                                       "OR (\"status\" = 'awaiting_payment' AND \"store_id\" IS ? "
                                       "AND \"id\" NOT IN (SELECT value FROM json_each(?)) "
                                       "AND \"id\" NOT IN (SELECT value FROM json_each(?)))")
                            .arg(SyncRepository::madeBySql());
    auto statement = tx.select(orders);
    statement.where(database::Expr::raw(sql, params)).orderBy(orders.id.asc());
    auto rows = tx.get(statement);
    if (!rows)
        return Err(rows.error());
    QList<OpenCopy> out;
    for (const database::Order& order : std::as_const(*rows)) {
        OpenCopy copy{order, {}, {}};
        const auto& items = database::detail::tableOf<database::OrderItemsTable>();
        auto itemQuery = tx.select(items);
        itemQuery.where(items.orderId.eq(order.id())).orderBy(items.id.asc());
        auto itemRows = tx.get(itemQuery);
        if (!itemRows)
            return Err(itemRows.error());
        copy.items = *itemRows;
        const auto& payments = database::detail::tableOf<database::OrderPaymentsTable>();
        auto paymentQuery = tx.select(payments);
        paymentQuery.where(payments.orderId.eq(order.id())).orderBy(payments.id.asc());
        auto paymentRows = tx.get(paymentQuery);
        if (!paymentRows)
            return Err(paymentRows.error());
        copy.payments = *paymentRows;
        out.append(copy);
    }
    return out;
}

// Turns the ids into a JSON array that json_each can unfold inside the query: 7 and 12 become
// [7,12], in no fixed order. An empty set becomes [], and NOT IN over no rows is true, so nothing
// is excluded.
QString idsJson(const QSet<qint64>& ids)
{
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(id);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

RequestOptions bearerOf(const QString& token)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

QString errorTextOf(const HttpError& error)
{
    // Takes the server's own wording when the body is an object with a string under "error". A
    // missing response, another kind of body or a non-string value falls through to the fixed text
    // below.
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
        if (text.isString())
            return text.toString();
    }
    return QStringLiteral("Transaction failed (Validation Error)");
}

// The back office's judgement of the sale, not an answer lost on the way.
bool isRefusal(const HttpError& error)
{
    // A 422 is a refusal, and the caller then drops the local copy. A 401 or 408, a 503 or no
    // response at all says nothing final about the sale, so the copy must stay for a later
    // attempt.
    const int status = error.statusCode();
    return error.response && status >= 400 && status <= 499 && status != 401 && status != 408;
}

} // namespace

void OrderRepository::holdGatewayOrder(qint64 localOrderId)
{
    // The ids form a set, so holding an order twice counts once and a single release frees it.
    // While held, the order is passed over by the settlement's query.
    m_heldGatewayOrders->insert(localOrderId);
}

void OrderRepository::releaseGatewayOrder(qint64 localOrderId)
{
    m_heldGatewayOrders->remove(localOrderId);
}

// Reads the open copies, then takes them one by one: sales of unknown outcome are posted again,
// gateway orders are cancelled or found paid. The caller gets the notices to show and whether a
// gateway order turned out paid. The arguments are taken by value because they must outlive the
// suspensions.
QCoro::Task<OrderRepository::Settlement> OrderRepository::settleOpenOrders(QString token, SaleMaker maker, bool unreadSales)
{
    Settlement settled;
    QStringList& notices = settled.notices;
    // One settlement at a time: two would send the same order twice and cancel it twice.
    std::shared_ptr<bool> settling = m_settling;
    // Nothing is awaited between this test and setting the flag, so a second call on the same
    // thread cannot slip in between. A call that is turned away returns an empty result.
    if (*settling || token.isEmpty() || !maker.userId)
        co_return settled;
    *settling = true;
    // Clears the flag on every way out, including the early returns. The guard holds its own share
    // of the flag, so the flag exists for as long as this coroutine does.
    auto done = qScopeGuard([settling] { *settling = false; });
    std::shared_ptr<AppDatabase> db = m_db;
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<Preferences> preferences = m_preferences;
    const QString held = m_unsent->heldJson();
    const QString panels = idsJson(*m_heldGatewayOrders);
    std::function<Result<QList<OpenCopy>>(database::Transaction&)> reading =
        [maker, held, panels](database::Transaction& tx) { return readOpenCopies(tx, maker, held, panels); };
    QCoro::Task<Result<QList<OpenCopy>>> readingTask = db->run<QList<OpenCopy>>(std::move(reading));
    const Result<QList<OpenCopy>> copies = co_await std::move(readingTask);
    if (!copies) {
        qWarning().noquote() << "Reading the open orders failed: " + copies.error();
        co_return settled;
    }
    const QString installation = SyncRepository::installationIdOf(preferences.get());
    for (const OpenCopy& copy : *copies) {
        const qint64 id = copy.order.id();
        const bool unknown = copy.order.status() == QLatin1String(kOutcomeUnknown);
        // Without unreadSales only the gateway orders are handled, and the unknown sales keep
        // their state.
        if (unknown && !unreadSales)
            continue;
        QString transactionId = copy.order.serverTransactionId().value_or(QString());
        // An unknown sale is posted even if it has a transaction id, since its outcome is what is
        // being asked. A gateway order is posted only when it has no id, because cancelling needs
        // one; with an id it goes straight to the cancel below.
        if (unknown || transactionId.isEmpty()) {
            // The order route with the sale's own client order id: a sale the back office holds is
            // named (its repeat dropped), one it never took is judged now.
            const SettledSale sale = SettledSale::fromLocalRows(copy.order, copy.items, copy.payments);
            QJsonObject body = sale.orderBody();
            // The id is built from the installation, the local order id and the creation time in
            // seconds. All three must stay as they were at the first attempt, or the server would
            // take the repeat for a new sale.
            body.insert(QStringLiteral("client_order_id"),
                        SyncRepository::clientOrderId(installation, id, copy.order.createdAt().toSecsSinceEpoch()));
            const QJsonValue payload(body);
            QCoro::Task<HttpResult> posting = client->post(QStringLiteral("/orders"), payload, bearerOf(token));
            const HttpResult answer = co_await std::move(posting);
            if (!answer) {
                if (!isRefusal(answer.error()))
                    continue;  // still unknown: the next chance asks again
                // The copy goes first and the in-flight mark only after that has worked. If
                // dropping fails, both remain and a later run asks again.
                QCoro::Task<VoidResult> dropping = dropLocalOrder(id);
                const VoidResult dropped = co_await std::move(dropping);
                if (!dropped) {
                    qWarning().noquote() << "Dropping a refused order's copy failed: " + dropped.error();
                    continue;
                }
                UnsentSales::clearInFlight(preferences.get(), id);
                if (unknown)
                    notices.append(openText("openOrderRefused").arg(id).arg(errorTextOf(answer.error())));
                continue;
            }
            // An answer that is not an object is read as an empty one, leaving the transaction id
            // and status empty for the fallbacks below.
            const QJsonObject taken = answer->data.isObject() ? answer->data.toObject() : QJsonObject();
            transactionId = taken.value(QStringLiteral("transaction_id")).toString();
            const QDateTime now = appClock().now();
            OrdersCompanion values;
            values.syncedAt = now;
            values.updatedAt = now;
            // Copies taken from here on include the sale; older ones still count it.
            values.bookedMark = UnsentSales::mark();
            // Set only when the answer names an id, so that an id already stored is not
            // overwritten with an empty one.
            if (!transactionId.isEmpty())
                values.serverTransactionId = transactionId;
            QString status = taken.value(QStringLiteral("status")).toString();
            // Only an unknown sale gets a new status. A gateway order stays awaiting_payment, so
            // if the cancel below does not go through, the next run finds it again.
            if (unknown) {
                // With no status in the answer, the copy decides: a sale with one payment row, or
                // one using balance, becomes paid; one with neither becomes pending.
                if (status.isEmpty())
                    status = (!copy.payments.isEmpty() || copy.order.useBalance()) ? QStringLiteral("paid")
                                                                                    : QStringLiteral("pending");
                values.status = status;
            }
            const auto& orders = db->orders();
            QCoro::Task<Result<qint64>> marking = db->update(orders, values, orders.id.eq(id));
            const Result<qint64> marked = co_await std::move(marking);
            // The server has the order but the copy does not show it yet. An unknown sale keeps
            // its status and in-flight mark, so a later run posts it under the same client order
            // id.
            if (!marked) {
                qWarning().noquote() << "Marking a settled order's copy failed: " + marked.error();
                continue;
            }
            if (unknown) {
                UnsentSales::clearInFlight(preferences.get(), id);
                // The transaction id and status go in through one arg() call, so a percent sign
                // with a digit inside the first is not taken for a placeholder.
                notices.append(openText("openOrderTaken")
                                   .arg(id)
                                   .arg(transactionId.isEmpty() ? QStringLiteral("-") : transactionId, status));
                continue;
            }
            if (transactionId.isEmpty())
                continue;
        }
        // A gateway order no panel holds: cancelled, so its invoice takes no payment, unless the
        // customer paid it meanwhile.
        QCoro::Task<Result<QString>> cancelling = cancelOrder(token, transactionId, id);
        const Result<QString> cancelled = co_await std::move(cancelling);
        if (cancelled) {
            notices.append(openText("openOrderCancelled").arg(transactionId));
            continue;
        }
        // A failed cancel does not tell why, so the order's status is asked. With no answer the
        // optional is empty and equals none of the values below: the copy is left alone and tried
        // again in a later run.
        QCoro::Task<std::optional<QString>> checking = checkOrderStatus(token, transactionId);
        const std::optional<QString> status = co_await std::move(checking);
        if (status == QStringLiteral("paid")) {
            QCoro::Task<VoidResult> marking = markLocalOrderPaid(id, {});
            const VoidResult marked = co_await std::move(marking);
            if (!marked)
                qWarning().noquote() << "Marking a paid gateway order's copy failed: " + marked.error();
            // The notice and the flag are given even if marking the copy failed, because the
            // customer has paid either way and must not be charged again.
            notices.append(openText("openOrderPaid").arg(transactionId));
            settled.paidMeanwhile = true;
        } else if (status == QStringLiteral("cancelled") || status == QStringLiteral("void")) {
            // The order had already ended on the server, so its copy is dropped without a notice.
            QCoro::Task<VoidResult> dropping = dropLocalOrder(id);
            const VoidResult dropped = co_await std::move(dropping);
            if (!dropped)
                qWarning().noquote() << "Dropping a cancelled order's copy failed: " + dropped.error();
        }
    }
    co_return settled;
}
