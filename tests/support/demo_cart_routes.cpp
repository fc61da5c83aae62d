// Demo routes of the payment-method editing: update and delete of the store's methods kept by the
// main screen's routes in the "payment_methods" area. The customers the till's quick search finds
// are served by the customer routes.
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// Exists for the side effect of its constructor, which queues the installer at load time. The
// handlers keep a reference to demo, so it must outlive their use.
const DemoBackOffice::Registration cartRoutesRegistration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();

    server->on("PUT", "/api/payment-methods/{id}", demo.once([&demo](const RecordedRequest& request) {
        if (!demo.accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonObject body = request.jsonObject();
        // is_enabled must be a JSON boolean; "true" as text or 1 is refused.
        if (body.value("name").toString().trimmed().isEmpty() || body.value("type").toString().isEmpty()
            || !body.value("is_enabled").isBool())
            return StandInAnswer::error(400, "Name, type and is_enabled are required");
        // If the area was never filled, this creates it empty and the search ends in the 404.
        QJsonObject& area = demo.state(QStringLiteral("payment_methods"));
        QJsonArray items = area.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject method = items[i].toObject();
            // Ids are compared as text, so "07" does not find method 7.
            if (QString::number(method.value("id").toInteger()) != request.param("id"))
                continue;
            method.insert("name", body.value("name"));
            method.insert("type", body.value("type"));
            method.insert("is_enabled", body.value("is_enabled"));
            // Qt's JSON values are copies, so the change must go back into the array and the array
            // into the area. Other fields of the method stay as they were.
            items[i] = method;
            area.insert(QStringLiteral("items"), items);
            return StandInAnswer{200, method};
        }
        return StandInAnswer::error(404, "Payment method not found");
    }));

    // Through once, a repeated delete with the same key gets the first success again instead of a
    // 404.
    server->on("DELETE", "/api/payment-methods/{id}", demo.once([&demo](const RecordedRequest& request) {
        if (!demo.accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = demo.state(QStringLiteral("payment_methods"));
        QJsonArray items = area.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (QString::number(items[i].toObject().value("id").toInteger()) != request.param("id"))
                continue;
            // Removing inside the loop is fine because the handler returns right after it.
            items.removeAt(i);
            area.insert(QStringLiteral("items"), items);
            return StandInAnswer{200, QJsonObject{{"message", "Payment method deleted"}}};
        }
        return StandInAnswer::error(404, "Payment method not found");
    }));
});

} // namespace
