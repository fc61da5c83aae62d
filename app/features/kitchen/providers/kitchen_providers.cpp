#include "features/kitchen/providers/kitchen_providers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "features/auth/providers/auth_providers.h"

namespace {

KitchenOrderSummary readOrder(const QJsonObject& o)
{
    KitchenOrderSummary s;
    s.id = o.value(QLatin1String("id")).toInteger();
    s.branchId = o.value(QLatin1String("branch_id")).toInteger();
    s.transactionId = o.value(QLatin1String("transaction_id")).toString();
    s.status = o.value(QLatin1String("status")).toString(QStringLiteral("pending"));
    s.kitchenStatus = o.value(QLatin1String("kitchen_status")).toString(QStringLiteral("pending"));
    return s;
}

QCoro::Task<Result<QList<KitchenOrderSummary>>> loadKitchenOrders(std::shared_ptr<HttpClient> client, QString token,
                                                                  std::optional<qint64> branchId)
{
    // Local day bounds without a zone designator, as the back office expects them.
    const QDate today = appClock().now().date();
    const QString format = QString::fromLatin1("yyyy-MM-ddTHH:mm:ss.zzz");
    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1("page"), QString::fromLatin1("1"));
    query.addQueryItem(QString::fromLatin1("limit"), QString::fromLatin1("20"));
    query.addQueryItem(QString::fromLatin1("start_date"), QDateTime(today, QTime(0, 0, 0)).toString(format));
    query.addQueryItem(QString::fromLatin1("end_date"), QDateTime(today, QTime(23, 59, 59)).toString(format));
    if (branchId)
        query.addQueryItem(QString::fromLatin1("branch_id"), QString::number(*branchId));
    RequestOptions options;
    options.headers.set(QString::fromLatin1("Authorization"), QString::fromLatin1("Bearer ") + token);
    const QString path = QString::fromLatin1("/orders");
    auto task = client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to fetch orders")));
    co_return kitchenOrdersFromTransactions(answer->data.toArray());
}

} // namespace

QList<KitchenOrderSummary> kitchenOrdersFromTransactions(const QJsonArray& transactions)
{
    QList<KitchenOrderSummary> out;
    for (const QJsonValue& t : transactions) {
        const QJsonObject transaction = t.toObject();
        const QJsonValue subOrders = transaction.value(QLatin1String("sub_orders"));
        if (subOrders.isArray()) {
            for (const QJsonValue& o : subOrders.toArray())
                out.append(readOrder(o.toObject()));
        } else if (transaction.contains(QLatin1String("items"))) {
            out.append(readOrder(transaction));
        }
    }
    return out;
}

int countOpenKitchenCheckouts(const QList<KitchenOrderSummary>& orders, const std::optional<User>& user)
{
    std::optional<qint64> branchFilter;
    if (user && user->branch() && (user->isKitchen() || user->isManager()))
        branchFilter = user->branch()->id();
    QSet<QString> keys;
    for (const auto& order : orders) {
        if (branchFilter && order.branchId != *branchFilter)
            continue;
        const bool open = order.kitchenStatus == QLatin1String("pending") || order.kitchenStatus == QLatin1String("cooking");
        if (open && order.status == QLatin1String("paid"))
            keys.insert(order.transactionKey());
    }
    return int(keys.size());
}

const FutureProvider<QList<KitchenOrderSummary>> kitchenOrdersProvider(
    "kitchenOrdersProvider", [](Ref& ref) -> QCoro::Task<Result<QList<KitchenOrderSummary>>> {
        using R = Result<QList<KitchenOrderSummary>>;
        const auto user = ref.read(currentUserProvider);
        const auto token = ref.read(authTokenProvider);
        if (!user || !user->branch())
            return []() -> QCoro::Task<R> { co_return QList<KitchenOrderSummary>{}; }();
        if (!token)
            return []() -> QCoro::Task<R> { co_return Err(QString::fromLatin1("No Auth Token")); }();
        std::optional<qint64> branchId;
        if (!(user->store() && user->store()->isFoodcourt()))
            branchId = user->branch()->id();
        return loadKitchenOrders(ref.read(dioProvider), *token, branchId);
    });

const Provider<int> kitchenOrderCountProvider("kitchenOrderCountProvider", [](Ref& ref) {
    const auto& feed = ref.watch(kitchenOrdersProvider);
    const auto& user = ref.watch(currentUserProvider);
    if (!feed.hasValue())
        return 0;
    return countOpenKitchenCheckouts(feed.value(), user);
});
