// Demo back office: voiding a transaction and the kitchen status of an order.

#include <QJsonArray>
#include <QJsonObject>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_kitchen.h"
#include "support/stand_in_server.h"

// Registers two handlers that change stored sales: one voids a whole transaction, the other moves
// a single sub-order to a new kitchen status. Both check the session first, then the target and
// the caller's branch, and write only once every check has passed. The void works on a local copy
// of the transaction and hands it to demo_checkout at the end, while the status change is left to
// demo_kitchen. A voided sub-order is refused any further kitchen status.
static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    server->on("POST", "/api/orders/{id}/void", [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (account->role != QLatin1String("owner") && account->role != QLatin1String("manager"))
            return StandInAnswer::error(403, QStringLiteral("Only owners and managers can void transactions"));
        // An empty object means the id is unknown, and the checks below need the stored sale to
        // know its branches.
        QJsonObject transaction = demo_checkout::transaction(*office, request.param("id"));
        if (transaction.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Transaction not found"));
        // A manager voids his own branch's sales only.
        QList<qint64> branches{transaction.value("branch_id").toInteger()};
        // The branches of the sub-orders count too. If the sale is booked on branch 1 but one
        // sub-order belongs to branch 2, a manager who may act only on branch 1 is refused the
        // whole void.
        for (const QJsonValue& v : transaction.value("sub_orders").toArray())
            branches.append(v.toObject().value("branch_id").toInteger());
        // A missing branch_id reads as 0, and 0 is taken as bound to no branch, so it does not
        // block the void.
        for (const qint64 branch : std::as_const(branches))
            if (branch != 0 && !DemoBackOffice::mayActOnBranch(*account, branch))
                return StandInAnswer::error(403, QStringLiteral("Transaksi ini milik cabang lain"));
        // Stops a repeated request here, before bookVoid could book the same void again.
        if (transaction.value("status").toString() == QLatin1String("void"))
            return StandInAnswer::error(400, QStringLiteral("Transaction already voided"));
        // The kitchen stops working on it: each sub-order is voided and cancelled, which the
        // kitchen sockets hear as "update_order".
        transaction.insert("status", "void");
        QJsonArray orders = transaction.value("sub_orders").toArray();
        for (qsizetype i = 0; i < orders.size(); ++i) {
            QJsonObject order = orders.at(i).toObject();
            order.insert("status", "void");
            order.insert("kitchen_status", "cancelled");
            // Both the array and its elements are copies, so each changed order goes back into the
            // array, and the array back into the transaction below.
            orders.replace(i, order);
        }
        transaction.insert("sub_orders", orders);
        demo_checkout::bookVoid(*office, transaction);
        // Until this call the new status exists only in the local copy.
        demo_checkout::addTransaction(*office, transaction);
        return StandInAnswer{200, QJsonObject{{"message", "Transaction voided successfully"}}};
    });

    server->on("PUT", "/api/orders/{id}/kitchen-status", [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QString status = request.jsonObject().value("status").toString();
        if (status.isEmpty())
            return StandInAnswer::error(400, QStringLiteral("status is required"));
        // Checked before the order is looked up, so an invalid status gets 400 even when the id is
        // unknown.
        if (!demo_kitchen::isKitchenStatus(status))
            return StandInAnswer::error(400, QStringLiteral("Invalid kitchen status"));
        // Stored and echoed on /ws/kitchen, or refused: never answered as done when it is not.
        const qint64 id = request.param("id").toLongLong();
        // An id that is not a number parses as 0 and is looked up as such.
        const QJsonObject order = demo_kitchen::subOrder(*office, id);
        if (order.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Order not found"));
        // An account without a branch may update any order, and an order with branch 0 is open to
        // every signed-in account. An account on branch 2 is refused an order of branch 1.
        if (account->branchId && order.value("branch_id").toInteger() != 0
            && order.value("branch_id").toInteger() != *account->branchId)
            return StandInAnswer::error(403, QStringLiteral("Order belongs to another branch"));
        if (order.value("status").toString() == QLatin1String("void"))
            return StandInAnswer::error(400, QStringLiteral("Order has been voided"));
        if (!demo_kitchen::setKitchenStatus(*office, id, status))
            return StandInAnswer::error(404, QStringLiteral("Order not found"));
        return StandInAnswer{200, QJsonObject{{"message", "Kitchen status updated"}}};
    });
});
