/*
 * Keeps the held carts in memory and ties them to one store. The provider builds the notifier,
 * gives it the session as it stands and then again at each session change, and sessionChanged
 * decides whether the carts stay. The methods that change the list build a new one and hand it to
 * setState, so the published list is not edited in place. Besides that list the notifier keeps
 * m_store, which tells the return of the same store's user from the arrival of another store's.
 */
#include "features/order/providers/pending_orders_provider.h"

#include <QUuid>

#include "core/session/session_access.h"

const NotifierProvider<PendingOrdersNotifier> pendingOrdersProvider("pendingOrdersProvider", [](Ref& ref) {
    // Held carts belong to the store on this till: they stay across its users' sign-outs and go
    // when a user of another store signs in.
    auto notifier = std::make_shared<PendingOrdersNotifier>();
    const std::shared_ptr<SessionAccess> session = ref.read(sessionAccessProvider);
    PendingOrdersNotifier* held = notifier.get();
    // The callback holds the session weakly: a strong pointer captured in a listener of that same
    // session could keep it alive for good.
    const std::weak_ptr<SessionAccess> watched = session;
    // The present session is applied before listening, since a user may already be signed in when
    // this provider is first read.
    held->sessionChanged(session->currentUserId(), session->currentStoreId());
    session->listen(held, [held, watched] {
        if (const std::shared_ptr<SessionAccess> s = watched.lock())
            held->sessionChanged(s->currentUserId(), s->currentStoreId());
    });
    return notifier;
});

void PendingOrdersNotifier::sessionChanged(std::optional<qint64> userId, std::optional<qint64> storeId)
{
    // Signed out (or the profile not known yet): the carts wait for the store's next user.
    if (!userId)
        return;
    // Two optionals are compared, so no store equals no store. Carts of store 3 stay for a user of
    // store 3 and go for one of store 5 or of none.
    if (m_store && *m_store == storeId)
        return;
    // The first signed-in user finds m_store unset and takes over whatever is held already.
    if (m_store)
        clear();
    m_store = storeId;
}

void PendingOrdersNotifier::clear()
{
    // An empty list is not published again, so listeners are not woken for nothing.
    if (!state().isEmpty())
        setState({});
}

PendingOrder::PendingOrder(QList<CartItem> items, std::optional<QString> orderType, std::optional<TableModel> table,
                           QDateTime createdAt, QString name, std::optional<QString> loadedTransactionId,
                           std::optional<qint64> branchId, QString branchName)
    : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_items(std::move(items)),
      m_orderType(std::move(orderType)),
      m_table(std::move(table)),
      m_createdAt(std::move(createdAt)),
      m_name(std::move(name)),
      m_loadedTransactionId(std::move(loadedTransactionId)),
      m_branchId(branchId),
      m_branchName(std::move(branchName))
{
}

double PendingOrder::total() const
{
    return cartTotalOf(m_items);
}

double PendingOrder::itemCount() const
{
    // Quantities are added, not lines: lines of 2 and 3 give 5.
    double sum = 0;
    for (const CartItem& line : m_items)
        sum += line.quantity();
    return sum;
}

QString PendingOrder::initial() const
{
    const QString trimmed = m_name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

void PendingOrdersNotifier::add(PendingOrder order)
{
    QList<PendingOrder> next = state();
    next.append(std::move(order));
    setState(std::move(next));
}

void PendingOrdersNotifier::remove(const QString& id)
{
    QList<PendingOrder> next;
    for (const PendingOrder& o : state())
        if (o.id() != id)
            next.append(o);
    setState(std::move(next));
}

int PendingOrdersNotifier::removeLoaded(const QString& transactionId)
{
    QList<PendingOrder> next;
    // An empty optional differs from any string, so carts that hold no self-order stay.
    for (const PendingOrder& o : state())
        if (o.loadedTransactionId() != transactionId)
            next.append(o);
    // Counted before setState, while state() is still the old list: 5 held and 3 kept gives 2.
    const int dropped = int(state().size() - next.size());
    if (dropped > 0)
        setState(std::move(next));
    return dropped;
}
