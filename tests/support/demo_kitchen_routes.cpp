// Demo back office: the kitchen's sub-orders and their announcements on /ws/kitchen.

#include "support/demo_kitchen.h"

#include <QJsonArray>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/stand_in_server.h"

namespace {

// Finds and updates sub-orders that live inside stored checkouts, using an index from sub-order id
// to transaction id kept in the demo's state. announceChanges fills that index, so a sub-order can
// be read or moved only after its checkout has passed through there. A status change rewrites the
// sub-order within its transaction and stores the whole transaction again.
const QString kKitchenArea = QStringLiteral("kitchen");
const QString kKitchenPath = QStringLiteral("/ws/kitchen");

// Sub-order id -> the transaction that holds it.
QJsonObject& kitchenIndex(DemoBackOffice& demo)
{
    // Handed out by reference, so an insert by the caller changes the held state and not a copy.
    return demo.state(kKitchenArea);
}

void announce(DemoBackOffice& demo, const char* type, const QJsonObject& order)
{
    const QString branch = QString::number(order.value("branch_id").toInteger());
    demo.server()->sendToSockets(kKitchenPath, QJsonObject{{"type", type}, {"order", order}}, branch);
}

QJsonObject subOrderOf(const QJsonObject& transaction, qint64 orderId)
{
    for (const QJsonValue& v : transaction.value("sub_orders").toArray())
        if (v.toObject().value("id").toInteger() == orderId)
            return v.toObject();
    return {};
}

} // namespace

namespace demo_kitchen {

void announceChanges(DemoBackOffice& demo, const QJsonObject& before, const QJsonObject& after)
{
    const QString id = after.value("transaction_id").toString();
    for (const QJsonValue& v : after.value("sub_orders").toArray()) {
        const QJsonObject order = v.toObject();
        const qint64 orderId = order.value("id").toInteger();
        // Indexed before the comparison, so unchanged sub-orders are registered too; a repeated id
        // ends up pointing to the latest transaction.
        kitchenIndex(demo).insert(QString::number(orderId), id);
        // With an empty `before` nothing matches, so each sub-order counts as new. One that is
        // only in `before` is neither announced nor dropped from the index.
        const QJsonObject was = subOrderOf(before, orderId);
        if (was.isEmpty())
            announce(demo, "new_order", order);
        else if (was != order)
            announce(demo, "update_order", order);
    }
}

void addCheckout(DemoBackOffice& demo, const QJsonObject& transaction)
{
    demo_checkout::addTransaction(demo, transaction);
}

bool isKitchenStatus(const QString& status)
{
    static const QStringList words{"pending", "cooking", "ready", "delivered"};
    return words.contains(status);
}

QJsonObject subOrder(DemoBackOffice& demo, qint64 orderId)
{
    const QString transactionId = kitchenIndex(demo).value(QString::number(orderId)).toString();
    if (transactionId.isEmpty())
        return {};
    return subOrderOf(demo_checkout::transaction(demo, transactionId), orderId);
}

bool setKitchenStatus(DemoBackOffice& demo, qint64 orderId, const QString& status)
{
    const QString transactionId = kitchenIndex(demo).value(QString::number(orderId)).toString();
    if (transactionId.isEmpty())
        return false;
    QJsonObject transaction = demo_checkout::transaction(demo, transactionId);
    QJsonArray orders = transaction.value("sub_orders").toArray();
    for (qsizetype i = 0; i < orders.size(); ++i) {
        QJsonObject order = orders.at(i).toObject();
        if (order.value("id").toInteger() != orderId)
            continue;
        // A sub-order without the field reads as an empty text, so a first "pending" is stored,
        // not merely echoed.
        if (order.value("kitchen_status").toString() == status) {
            announce(demo, "update_order", order);  // nothing to store, but the screen waits for the echo
            return true;
        }
        order.insert("kitchen_status", status);
        // Qt's JSON values are copies, so the edit must be written back into the array, then into
        // the transaction, before storing.
        orders.replace(i, order);
        transaction.insert("sub_orders", orders);
        demo_checkout::addTransaction(demo, transaction);
        return true;
    }
    return false;
}

} // namespace demo_kitchen
