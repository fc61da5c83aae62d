// Demo back office: voiding a transaction and the kitchen status of an order.

#include <QJsonArray>
#include <QJsonObject>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_kitchen.h"
#include "support/stand_in_server.h"

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    server->on("POST", "/api/orders/{id}/void", [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (account->role != QLatin1String("owner") && account->role != QLatin1String("manager"))
            return StandInAnswer::error(403, QStringLiteral("Only owners and managers can void transactions"));
        QJsonObject transaction = demo_checkout::transaction(*office, request.param("id"));
        if (transaction.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Transaction not found"));
        if (transaction.value("status").toString() == QLatin1String("void"))
            return StandInAnswer::error(400, QStringLiteral("Transaction already voided"));
        transaction.insert("status", "void");
        demo_checkout::addTransaction(*office, transaction);
        return StandInAnswer{200, QJsonObject{{"message", "Transaction voided successfully"}}};
    });

    server->on("PUT", "/api/orders/{id}/kitchen-status", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QString status = request.jsonObject().value("status").toString();
        if (status.isEmpty())
            return StandInAnswer::error(400, QStringLiteral("status is required"));
        // A kitchen sub-order the demo holds changes and is echoed on /ws/kitchen.
        demo_kitchen::setKitchenStatus(*office, request.param("id").toLongLong(), status);
        return StandInAnswer{200, QJsonObject{{"message", "Kitchen status updated"}}};
    });
});
