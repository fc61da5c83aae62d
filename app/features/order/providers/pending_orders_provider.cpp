#include "features/order/providers/pending_orders_provider.h"

#include <QUuid>

#include "core/session/user_choices.h"

const NotifierProvider<PendingOrdersNotifier> pendingOrdersProvider("pendingOrdersProvider", [](Ref& ref) {
    // Held carts belong to the user and store that held them: signing out or changing store drops them.
    (void)ref.read(userChoicesProvider);
    return std::make_shared<PendingOrdersNotifier>();
});

static const UserChoice heldCartsChoice(pendingOrdersProvider,
                                        [](ProviderContainer& c) { c.read(pendingOrdersProvider).clear(); });

void PendingOrdersNotifier::clear()
{
    if (!state().isEmpty())
        setState({});
}

PendingOrder::PendingOrder(QList<CartItem> items, std::optional<QString> orderType, std::optional<TableModel> table,
                           QDateTime createdAt, QString name, std::optional<QString> loadedTransactionId)
    : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_items(std::move(items)),
      m_orderType(std::move(orderType)),
      m_table(std::move(table)),
      m_createdAt(std::move(createdAt)),
      m_name(std::move(name)),
      m_loadedTransactionId(std::move(loadedTransactionId))
{
}

double PendingOrder::total() const
{
    return cartTotalOf(m_items);
}

double PendingOrder::itemCount() const
{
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
    for (const PendingOrder& o : state())
        if (o.loadedTransactionId() != transactionId)
            next.append(o);
    const int dropped = int(state().size() - next.size());
    if (dropped > 0)
        setState(std::move(next));
    return dropped;
}
