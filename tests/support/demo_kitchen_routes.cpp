// Demo back office: the kitchen's sub-orders and their echo on /ws/kitchen.

#include "support/demo_kitchen.h"

#include <QJsonArray>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/stand_in_server.h"

namespace {

const QString kKitchenArea = QStringLiteral("kitchen");
const QString kKitchenPath = QStringLiteral("/ws/kitchen");

// Sub-order id -> the transaction that holds it.
QJsonObject& kitchenIndex(DemoBackOffice& demo)
{
    return demo.state(kKitchenArea);
}

void announce(DemoBackOffice& demo, const char* type, const QJsonObject& order)
{
    const QString branch = QString::number(order.value("branch_id").toInteger());
    demo.server()->sendToSockets(kKitchenPath, QJsonObject{{"type", type}, {"order", order}}, branch);
}

} // namespace

namespace demo_kitchen {

void addCheckout(DemoBackOffice& demo, const QJsonObject& transaction)
{
    const QString id = transaction.value("transaction_id").toString();
    demo_checkout::addTransaction(demo, transaction);
    for (const QJsonValue& v : transaction.value("sub_orders").toArray()) {
        const QJsonObject order = v.toObject();
        const QString key = QString::number(order.value("id").toInteger());
        const bool known = kitchenIndex(demo).contains(key);
        kitchenIndex(demo).insert(key, id);
        if (!known)
            announce(demo, "new_order", order);
    }
}

QJsonObject subOrder(DemoBackOffice& demo, qint64 orderId)
{
    const QString transactionId = kitchenIndex(demo).value(QString::number(orderId)).toString();
    if (transactionId.isEmpty())
        return {};
    for (const QJsonValue& v : demo_checkout::transaction(demo, transactionId).value("sub_orders").toArray())
        if (v.toObject().value("id").toInteger() == orderId)
            return v.toObject();
    return {};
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
        order.insert("kitchen_status", status);
        orders.replace(i, order);
        transaction.insert("sub_orders", orders);
        demo_checkout::addTransaction(demo, transaction);
        announce(demo, "update_order", order);
        return true;
    }
    return false;
}

} // namespace demo_kitchen
