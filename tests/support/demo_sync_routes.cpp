// Demo back office: the synchronisation endpoint. The pull answers no changes; the push takes
// every offline sale (a repeated client_order_id is taken once) and keeps them in the "sync" area.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

namespace {

const QString kArea = QStringLiteral("sync");

} // namespace

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    server->on("GET", "/api/sync", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        return StandInAnswer{200, QJsonObject{{"categories", QJsonArray{}},
                                              {"products", QJsonArray{}},
                                              {"inventory", QJsonArray{}},
                                              {"reservations", QJsonArray{}},
                                              {"serial_batch_trackings", QJsonArray{}}}};
    });

    server->on("POST", "/api/sync", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonValue orders = request.jsonObject().value("orders");
        if (!orders.isArray())
            return StandInAnswer::error(400, QStringLiteral("orders must be a list"));
        QJsonObject& state = office->state(kArea);
        QJsonObject taken = state.value("orders").toObject();
        int accepted = 0;
        for (const QJsonValue& order : orders.toArray()) {
            const QString id = order.toObject().value("client_order_id").toString();
            const QString key = id.isEmpty() ? QStringLiteral("anonymous-%1").arg(taken.size()) : id;
            if (taken.contains(key))
                continue;
            taken.insert(key, order);
            ++accepted;
        }
        state.insert("orders", taken);
        return StandInAnswer{200, QJsonObject{{"message", "Sync successful"}, {"synced", accepted}}};
    });
});
