#include "features/kitchen/providers/kitchen_providers.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <utility>

#include "core/database/app_database.h"
#include "core/services/web_socket_service.h"
#include "core/utils/clock.h"
#include "features/auth/providers/auth_providers.h"
#include "features/kitchen/services/notification_sound.h"
#include "features/order/data/order_repository.h"
#include "features/order/data/unsent_sales.h"

namespace {

constexpr int kKitchenFirstRetryMs = 5 * 1000;
constexpr int kKitchenMaxRetryMs = 60 * 1000;
// A back office that ignores paging would otherwise be asked for ever.
constexpr int kKitchenMaxPages = 200;

const QString kKitchenSocketPath = QStringLiteral("/ws/kitchen");

std::optional<qint64> branchOfUser(const User& user)
{
    if (user.branchId())
        return user.branchId();
    if (user.branch())
        return user.branch()->id();
    return std::nullopt;
}

// Who the feed was built for: another user, role or branch needs a new feed, and so does a
// store that becomes or stops being a food court (every tenant's orders, or the branch's only).
QString kitchenUserIdentity(const std::optional<User>& user)
{
    if (!user)
        return {};
    const auto branch = branchOfUser(*user);
    const bool foodCourt = user->store() && user->store()->isFoodcourt();
    return QString::number(user->id()) + QLatin1Char('/') + user->username() + QLatin1Char('/') + user->role()
           + QLatin1Char('/') + (branch ? QString::number(*branch) : QString())
           + (foodCourt ? QStringLiteral("/food_court") : QString());
}

struct KitchenDay {
    QList<OrderModel> orders;
    bool offline = false;  // the back office was not reached: this device's own copies only
};

// Every page of the day: the server's pages of 20 until a short one (offline, the local pages).
QCoro::Task<Result<KitchenDay>> fetchKitchenDay(std::shared_ptr<OrderRepository> repository, QString token,
                                                        QDateTime start, QDateTime end, std::optional<qint64> branchId)
{
    QList<OrderModel> all;
    QSet<qint64> seen;
    bool offline = false;
    for (int page = 1; page <= kKitchenMaxPages; ++page) {
        GetOrdersOptions options;
        options.page = page;
        options.branchId = branchId;
        auto task = repository->getOrders(token, start, end, options);
        Result<RecordList<TransactionModel>> answer = co_await std::move(task);
        if (!answer)
            co_return Err(answer.error());
        offline = offline || answer->offline;
        // An order left out unread still counts towards a full page.
        qsizetype fromServer = answer->unreadable.size();
        qsizetype local = 0;
        for (const TransactionModel& t : *answer)
            (t.fromLocalRows() ? local : fromServer) += 1;
        int added = 0;
        for (const OrderModel& order : kitchenOrdersFromTransactions(*answer)) {
            if (seen.contains(order.id()))
                continue;
            seen.insert(order.id());
            all.append(order);
            ++added;
        }
        const bool fullServerPage = fromServer >= OrderRepository::kPageSize;
        const bool fullLocalPage = fromServer == 0 && local >= OrderRepository::kPageSize;
        if ((!fullServerPage && !fullLocalPage) || added == 0)
            break;
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const OrderModel& a, const OrderModel& b) { return a.createdAt() > b.createdAt(); });
    co_return KitchenDay{std::move(all), offline};
}

// The shown list kept through an outage: the back office's orders as last read, with this
// device's own copies as they are now (a copy of a sale already listed under the back office's
// number is left out).
QList<OrderModel> keptThroughOutage(const QList<OrderModel>& shown, const QList<OrderModel>& ownCopies)
{
    QList<OrderModel> out;
    QSet<QString> listed;
    for (const OrderModel& o : shown)
        if (!isLocalKitchenOrder(o)) {
            out.append(o);
            if (!o.transactionId().isEmpty())
                listed.insert(o.transactionId());
        }
    for (const OrderModel& o : ownCopies)
        if (isLocalKitchenOrder(o) && !listed.contains(o.transactionId()))
            out.append(o);
    std::stable_sort(out.begin(), out.end(),
                     [](const OrderModel& a, const OrderModel& b) { return a.createdAt() > b.createdAt(); });
    return out;
}

Result<OrderModel> orderOfMessage(const QJsonObject& message)
{
    const QJsonValue order = message.value(QLatin1String("order"));
    if (!order.isObject())
        return Err(QStringLiteral("\"order\" is not an object"));
    return OrderModel::fromJson(order.toObject());
}

} // namespace

QString kitchenTransactionKey(const OrderModel& order)
{
    return order.transactionId().isEmpty() ? QString::number(order.id()) : order.transactionId();
}

QList<OrderModel> kitchenOrdersFromTransactions(const QList<TransactionModel>& transactions)
{
    QList<OrderModel> out;
    for (const TransactionModel& t : transactions) {
        for (const OrderModel& order : t.subOrders()) {
            if (!t.fromLocalRows()) {
                out.append(order);
                continue;
            }
            // A row number is no server order's id, also for a sale the back office took (listed
            // from the local rows when its list could not be had): it would name another order.
            OrderFields f = order.fields();
            const qint64 localId = f.id;
            f.id = -localId;
            if (t.isLocalCopy())
                f.transactionId = QStringLiteral("LOCAL-") + QString::number(localId);
            out.append(OrderModel(std::move(f)));
        }
    }
    return out;
}

int countOpenKitchenCheckouts(const QList<OrderModel>& orders, const std::optional<User>& user)
{
    std::optional<qint64> branchFilter;
    if (user && (user->isKitchen() || user->isManager()))
        branchFilter = branchOfUser(*user);
    QSet<QString> keys;
    for (const OrderModel& order : orders) {
        if (branchFilter && order.branchId() != *branchFilter)
            continue;
        const QString& kitchen = order.kitchenStatus();
        const bool open = kitchen == QLatin1String("pending") || kitchen == QLatin1String("cooking");
        // This till's sale waiting for its upload is paid all the same.
        const bool paid = order.status() == QLatin1String("paid")
                          || (isLocalKitchenOrder(order) && order.status() == QLatin1String("pending_sync"));
        if (open && paid)
            keys.insert(kitchenTransactionKey(order));
    }
    return int(keys.size());
}

// ---- KitchenOrdersModel

QVariant KitchenOrdersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_orders.size())
        return {};
    const OrderModel& order = m_orders.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TransactionKeyRole: return kitchenTransactionKey(order);
    case IdRole: return order.id();
    case KitchenStatusRole: return order.kitchenStatus();
    case BranchIdRole: return order.branchId();
    case StatusRole: return order.status();
    default: return {};
    }
}

QHash<int, QByteArray> KitchenOrdersModel::roleNames() const
{
    return {{IdRole, "orderId"}, {TransactionKeyRole, "transactionKey"}, {KitchenStatusRole, "kitchenStatus"},
            {BranchIdRole, "branchId"}, {StatusRole, "status"}};
}

void KitchenOrdersModel::resetTo(const QList<OrderModel>& orders)
{
    beginResetModel();
    m_orders = orders;
    endResetModel();
}

void KitchenOrdersModel::rowsPrepended(int count, const QList<OrderModel>& list)
{
    if (count <= 0)
        return;
    beginInsertRows({}, 0, count - 1);
    m_orders = list;
    endInsertRows();
}

void KitchenOrdersModel::rowReplaced(int row, const QList<OrderModel>& list)
{
    m_orders = list;
    if (row < 0 || row >= m_orders.size())
        return;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
}

// ---- KitchenNotifier

KitchenNotifier::KitchenNotifier(ProviderContainer& container, std::shared_ptr<NotificationSound> sound)
    : StateNotifier(KitchenFeedState::loading()), m_container(container), m_sound(std::move(sound)),
      m_model(std::make_unique<KitchenOrdersModel>())
{
}

KitchenNotifier::~KitchenNotifier()
{
    dispose();
}

void KitchenNotifier::start()
{
    if (m_started)
        return;
    m_started = true;
    _initialize();
}

void KitchenNotifier::startWith(QList<OrderModel> orders)
{
    m_started = true;
    m_model->resetTo(orders);
    setState(KitchenFeedState::data(std::move(orders)));
}

void KitchenNotifier::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    *m_alive = false;
    QObject::disconnect(m_messages);
    QObject::disconnect(m_reopened);
    QObject::disconnect(m_closed);
    if (m_retry)
        m_retry->cancel();
    m_retry.reset();
    m_sound.reset();
}

QCoro::Task<> KitchenNotifier::_initialize()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!user || !branchOfUser(*user)) {
        m_model->resetTo({});
        setState(KitchenFeedState::data({}));
        co_return;
    }
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        setState(KitchenFeedState::error(QStringLiteral("No Auth Token")));
        co_return;
    }
    m_token = *token;
    if (!(user->store() && user->store()->isFoodcourt()))
        m_branchFilter = branchOfUser(*user);
    // Listening starts with the load: what arrives meanwhile is applied once the list is in.
    _listenToWebSocket();
    // The push deletes uploaded sales; a listed local copy would otherwise stay beside the
    // server's own order of the same sale.
    // A sale this till stores unsent (offline, or its answer lost) is shown at once, as the day's
    // load would list it.
    m_container.read(databaseProvider)->watchTables({QStringLiteral("orders")}, this, [this] {
        checkLocalCopies();
        addOwnUnsentSales();
    });
    co_await load();
}

void KitchenNotifier::_listenToWebSocket()
{
    QObject::disconnect(m_messages);
    QObject::disconnect(m_reopened);
    QObject::disconnect(m_closed);
    m_socket = m_container.read(webSocketServiceProvider(kKitchenSocketPath));
    m_messages = connect(m_socket.get(), &WebSocketService::messageReceived, this,
                         [this](const QJsonObject& message) { handleMessage(message); });
    // Nothing sent while the socket was down comes again: every new connection reloads the day.
    m_reopened = connect(m_socket.get(), &WebSocketService::opened, this, [this] {
        Q_EMIT connectionChanged();
        reload();
    });
    m_closed = connect(m_socket.get(), &WebSocketService::closed, this, [this] { Q_EMIT connectionChanged(); });
}

bool KitchenNotifier::isLive() const
{
    return !m_offline && m_socket && m_socket->isOpen();
}

void KitchenNotifier::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    Q_EMIT connectionChanged();
}

void KitchenNotifier::reload()
{
    if (m_disposed || m_token.isEmpty())
        return;
    if (m_loading) {
        m_reloadPending = true;
        return;
    }
    load();
}

void KitchenNotifier::scheduleRetry()
{
    if (m_disposed)
        return;
    m_retryDelayMs = m_retryDelayMs == 0 ? kKitchenFirstRetryMs : std::min(m_retryDelayMs * 2, kKitchenMaxRetryMs);
    if (m_retry)
        m_retry->cancel();
    m_retry = appClock().singleShot(m_retryDelayMs, this, [this] {
        m_retry.reset();
        reload();
    });
}

QCoro::Task<> KitchenNotifier::load()
{
    if (m_disposed)
        co_return;
    if (m_loading) {
        m_reloadPending = true;
        co_return;
    }
    m_loading = true;
    m_reloadPending = false;
    m_arrivedDuringLoad.clear();
    // Only a list asked for after the change was answered can tell whether it happened.
    const QList<UnconfirmedChange> judging = std::exchange(m_unconfirmed, {});
    if (m_retry) {
        m_retry->cancel();
        m_retry.reset();
    }
    // A shown list stays while the day is loaded again; otherwise the feed is loading.
    if (!state().hasValue())
        setState(KitchenFeedState::loading());

    const QDate today = appClock().now().date();
    const QDateTime start(today, QTime(0, 0, 0));
    const QDateTime end(today, QTime(23, 59, 59));
    const LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    std::shared_ptr<OrderRepository> repository = m_container.read(orderRepositoryProvider);
    auto fetching = fetchKitchenDay(repository, m_token, start, end, m_branchFilter);
    Result<KitchenDay> day = co_await std::move(fetching);
    if (!*guard)
        co_return;
    m_loading = false;

    // This device's copies answer for an unreachable back office: they do not replace the list
    // shown (orders that wait would vanish), and nothing is judged by them.
    const bool shown = state().hasValue();
    if (!day || (day->offline && shown)) {
        m_arrivedDuringLoad.clear();
        if (!day && !shown)
            setState(KitchenFeedState::error(day.error()));
        if (day && shown) {
            QList<OrderModel> kept = keptThroughOutage(state().value(), day->orders);
            m_model->resetTo(kept);
            setState(KitchenFeedState::data(std::move(kept)));
        }
        setOffline(true);
        Q_EMIT loadFinished(false);
        const QString why = day ? QStringLiteral("the server could not be reached") : day.error();
        for (const UnconfirmedChange& change : judging)
            Q_EMIT statusChangeFailed(change.orderId, change.error.isEmpty() ? why : change.error, change.status);
        if (m_reloadPending)
            reload();
        else
            scheduleRetry();
        co_return;
    }
    if (day->offline) {
        // Nothing shown yet: this device's copies, said to be such, until the back office answers.
        setOffline(true);
        scheduleRetry();
    } else {
        m_retryDelayMs = 0;
        setOffline(false);
    }
    QList<OrderModel> list = std::move(day->orders);
    // What came over the socket during the load may be newer than the answer: applied again, in
    // arrival order (adding is skipped for listed ids, replacing is idempotent).
    const QList<QJsonObject> arrived = std::move(m_arrivedDuringLoad);
    m_arrivedDuringLoad.clear();
    for (const QJsonObject& message : arrived)
        applyMessage(list, message, nullptr, nullptr);
    QList<UnconfirmedChange> failed;
    for (const UnconfirmedChange& change : judging) {
        const auto held = std::find_if(list.cbegin(), list.cend(), [&](const OrderModel& o) { return o.id() == change.orderId; });
        if (held == list.cend())
            failed.append(change);
        else if (held->kitchenStatus() != change.status && (!change.before || held->kitchenStatus() == *change.before))
            failed.append(change);
    }
    m_model->resetTo(list);
    setState(KitchenFeedState::data(std::move(list)));
    Q_EMIT loadFinished(true);
    for (const UnconfirmedChange& change : std::as_const(failed))
        Q_EMIT statusChangeFailed(change.orderId, change.error, change.status);
    if (m_reloadPending)
        reload();
    else
        addOwnUnsentSales();  // one stored while the day was read
}

QCoro::Task<> KitchenNotifier::checkLocalCopies()
{
    if (m_checkingLocal) {
        m_recheckLocal = true;
        co_return;
    }
    if (m_disposed || !state().hasValue())
        co_return;
    QJsonArray shown;
    for (const OrderModel& order : state().value())
        if (isLocalKitchenOrder(order) && order.transactionId().startsWith(QLatin1String("LOCAL-")))
            shown.append(-order.id());
    if (shown.isEmpty())
        co_return;
    m_checkingLocal = true;
    const LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    std::shared_ptr<AppDatabase> db = m_container.read(databaseProvider);
    auto reading = db->select(QStringLiteral("SELECT COUNT(*) FROM orders WHERE synced_at IS NULL "
                                             "AND id IN (SELECT value FROM json_each(?))"),
                              {QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact))});
    const Result<QList<database::QueryRow>> rows = co_await std::move(reading);
    if (!*guard)
        co_return;
    m_checkingLocal = false;
    if (!rows)
        qDebug().noquote() << "Kitchen feed: checking the unsent sales failed:" << rows.error();
    if (rows && !rows->isEmpty() && rows->first().value(0).toInt() < shown.size()) {
        m_recheckLocal = false;
        reload();
    } else if (std::exchange(m_recheckLocal, false))
        checkLocalCopies();
}

QCoro::Task<> KitchenNotifier::addOwnUnsentSales()
{
    if (m_addingOwn) {
        m_readdOwn = true;
        co_return;
    }
    // A load lists them itself (and checks again when it ends).
    if (m_disposed || m_loading || !state().hasValue())
        co_return;
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!user)
        co_return;
    m_addingOwn = true;
    const LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    const QDate today = appClock().now().date();
    LocalOrdersQuery query;
    query.unsyncedOnly = true;
    query.start = QDateTime(today, QTime(0, 0, 0));
    query.end = QDateTime(today, QTime(23, 59, 59));
    query.storeId = user->storeId();
    auto reading = m_container.read(orderRepositoryProvider)->localTransactions(query);
    const Result<QList<TransactionModel>> sales = co_await std::move(reading);
    if (!*guard)
        co_return;
    m_addingOwn = false;
    if (!sales) {
        qDebug().noquote() << "Kitchen feed: reading this till's unsent sales failed:" << sales.error();
    } else if (!m_loading && state().hasValue()) {
        // A sale whose order request is still on its way is left to the back office's own message:
        // listed now, it would stand twice once that arrives.
        std::shared_ptr<UnsentSales> unsent = m_container.read(unsentSalesProvider);
        QList<OrderModel> own;
        for (const OrderModel& order : kitchenOrdersFromTransactions(*sales))
            if (!unsent->isHeld(-order.id()))
                own.append(order);
        QList<OrderModel> list = state().value();
        ListChange change;
        if (_addOrders(list, own, &change)) {
            m_model->rowsPrepended(change.prepended, list);
            setState(KitchenFeedState::data(std::move(list)));
            _playSound();
        }
    }
    if (std::exchange(m_readdOwn, false))
        addOwnUnsentSales();
}

void KitchenNotifier::handleMessage(const QJsonObject& message)
{
    if (m_disposed)
        return;
    bool chime = false;
    if (m_loading)
        m_arrivedDuringLoad.append(message);
    if (state().hasValue()) {
        QList<OrderModel> list = state().value();
        ListChange change;
        if (applyMessage(list, message, &change, &chime)) {
            // The model shares the new list: rows inserted at the top or replaced, never rebuilt.
            if (change.prepended > 0)
                m_model->rowsPrepended(change.prepended, list);
            for (int row : std::as_const(change.replacedRows))
                m_model->rowReplaced(row, list);
            setState(KitchenFeedState::data(std::move(list)));
        }
    } else if (m_loading) {
        // Applied after the load; the chime belongs to the arrival.
        QList<OrderModel> scratch;
        applyMessage(scratch, message, nullptr, &chime);
    }
    if (chime)
        _playSound();
}

bool KitchenNotifier::applyMessage(QList<OrderModel>& list, const QJsonObject& message, ListChange* change, bool* chime)
{
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("new_order")) {
        Result<OrderModel> order = orderOfMessage(message);
        if (!order) {
            qDebug().noquote() << "Kitchen feed: new_order dropped:" << order.error();
            return false;
        }
        if (chime)
            *chime = true;
        return _addOrder(list, *order, change);
    }
    if (type == QLatin1String("update_order")) {
        Result<OrderModel> order = orderOfMessage(message);
        if (!order) {
            qDebug().noquote() << "Kitchen feed: update_order dropped:" << order.error();
            return false;
        }
        return _updateOrder(list, *order, change);
    }
    if (type == QLatin1String("new_transaction")) {
        const QJsonValue transaction = message.value(QLatin1String("transaction"));
        Result<TransactionModel> parsed = transaction.isObject()
                                              ? TransactionModel::fromJson(transaction.toObject())
                                              : Result<TransactionModel>(Err(QStringLiteral("\"transaction\" is not an object")));
        if (!parsed) {
            qDebug().noquote() << "Kitchen feed: new_transaction dropped:" << parsed.error();
            return false;
        }
        if (parsed->subOrders().isEmpty())
            return false;
        if (chime)
            *chime = true;
        return _addOrders(list, parsed->subOrders(), change);
    }
    return false;
}

bool KitchenNotifier::_addOrder(QList<OrderModel>& list, const OrderModel& order, ListChange* change)
{
    for (const OrderModel& listed : std::as_const(list))
        if (listed.id() == order.id())
            return false;
    list.prepend(order);
    if (change)
        change->prepended += 1;
    return true;
}

bool KitchenNotifier::_addOrders(QList<OrderModel>& list, const QList<OrderModel>& orders, ListChange* change)
{
    QSet<qint64> listed;
    listed.reserve(list.size());
    for (const OrderModel& o : std::as_const(list))
        listed.insert(o.id());
    QList<OrderModel> kept;
    for (const OrderModel& o : orders)
        if (!listed.contains(o.id()))
            kept.append(o);
    if (kept.isEmpty())
        return false;
    list = kept + list;
    if (change)
        change->prepended += int(kept.size());
    return true;
}

bool KitchenNotifier::_updateOrder(QList<OrderModel>& list, const OrderModel& order, ListChange* change)
{
    for (qsizetype row = 0; row < list.size(); ++row) {
        if (list.at(row).id() != order.id())
            continue;
        list[row] = order;
        if (change)
            change->replacedRows.append(int(row));
    }
    // Set again even when nothing matched, so readers redraw (ages, colours).
    return true;
}

void KitchenNotifier::_playSound()
{
    if (m_sound)
        m_sound->play();
}

QCoro::Task<> KitchenNotifier::updateStatus(qint64 orderId, QString status)
{
    // A till's unsent sale has no server id: its local number may be another order's.
    if (orderId <= 0 || m_disposed)
        co_return;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    // A gateway's time-out can come long after the server made the change and the next one was
    // asked: only a sub-order still at this status tells that the change did not happen.
    std::optional<QString> before;
    if (state().hasValue())
        for (const OrderModel& listed : state().value())
            if (listed.id() == orderId) {
                before = listed.kitchenStatus();
                break;
            }
    const LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    std::shared_ptr<OrderRepository> repository = m_container.read(orderRepositoryProvider);
    auto sending = repository->updateKitchenStatus(*token, orderId, status);
    const Result<QString> answer = co_await std::move(sending);
    if (answer || !*guard)
        co_return;
    // A time-out, a gateway error or an empty answer may come after the server made the change:
    // what it holds decides, not the answer.
    qDebug().noquote() << "Kitchen status of order" << orderId << "not confirmed:" << answer.error();
    m_unconfirmed.append({orderId, status, answer.error(), before});
    reload();
}

const NotifierProvider<KitchenNotifier> kitchenProvider("kitchenProvider", [](Ref& ref) {
    auto notifier = std::make_shared<KitchenNotifier>(ref.container(), ref.read(notificationSoundFactoryProvider)());
    ProviderContainer* container = &ref.container();
    const QString identity = kitchenUserIdentity(ref.read(currentUserProvider));
    // A sign-out or another user drops the feed; the next reader builds it for the new user.
    ref.listen(currentUserProvider, [container, identity] {
        if (kitchenUserIdentity(container->read(currentUserProvider)) != identity)
            container->invalidate(kitchenProvider);
    });
    ref.onDispose([notifier] { notifier->dispose(); });
    notifier->start();
    return notifier;
});

const Provider<int> kitchenOrderCountProvider("kitchenOrderCountProvider", [](Ref& ref) {
    const KitchenFeedState& feed = ref.watch(kitchenProvider).state();
    const auto& user = ref.watch(currentUserProvider);
    if (!feed.hasValue())
        return 0;
    return countOpenKitchenCheckouts(feed.value(), user);
});

Override fixedKitchenFeed(QList<OrderModel> orders)
{
    return kitchenProvider.overrideWith([orders](Ref& ref) {
        auto notifier = std::make_shared<KitchenNotifier>(ref.container(), nullptr);
        notifier->startWith(orders);
        return notifier;
    });
}
