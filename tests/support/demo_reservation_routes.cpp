// Demo back office: reservations. A POST that repeats a client_reservation_id already taken is
// not stored again: the answer is the reservation created the first time (a retry after a lost
// answer must not give a second booking). GET lists one branch's day (branch_id, date as the
// local yyyy-MM-dd); a reservation without a customer name is refused with 422.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

const QString kArea = QStringLiteral("reservations");

bool hasCustomerName(const QJsonObject& body)
{
    return !body.value("customer_name").toString().isEmpty();
}

} // namespace

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    server->on("POST", "/api/reservations", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject& state = office->state(kArea);
        QJsonObject byClientId = state.value("by_client_id").toObject();
        QJsonObject rows = state.value("rows").toObject();
        const QString clientId = request.jsonObject().value("client_reservation_id").toString();
        if (!clientId.isEmpty() && byClientId.contains(clientId))
            return StandInAnswer{200, rows.value(byClientId.value(clientId).toString()).toObject()};
        if (!hasCustomerName(request.jsonObject()))
            return StandInAnswer::error(422, QStringLiteral("customer_name is required"));
        const int id = state.value("next_id").toInt(100) ;
        QJsonObject row = request.jsonObject();
        row.remove("client_reservation_id");
        row.insert("id", id);
        rows.insert(QString::number(id), row);
        if (!clientId.isEmpty())
            byClientId.insert(clientId, QString::number(id));
        state.insert("rows", rows);
        state.insert("by_client_id", byClientId);
        state.insert("next_id", id + 1);
        return StandInAnswer{201, row};
    });

    server->on("PUT", "/api/reservations/{id}", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject& state = office->state(kArea);
        QJsonObject rows = state.value("rows").toObject();
        const QString id = request.param("id");
        if (!rows.contains(id))
            return StandInAnswer::error(404, QStringLiteral("Reservation not found"));
        QJsonObject row = rows.value(id).toObject();
        const QJsonObject changes = request.jsonObject();
        if (changes.contains("customer_name") && !hasCustomerName(changes))
            return StandInAnswer::error(422, QStringLiteral("customer_name is required"));
        for (auto it = changes.begin(); it != changes.end(); ++it)
            row.insert(it.key(), it.value());
        rows.insert(id, row);
        state.insert("rows", rows);
        return StandInAnswer{200, row};
    });

    server->on("GET", "/api/reservations", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonArray list;
        const QString branch = request.queryValue("branch_id");
        const QString day = request.queryValue("date");
        const QJsonObject rows = office->state(kArea).value("rows").toObject();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const QJsonObject row = it.value().toObject();
            if (!branch.isEmpty() && QString::number(row.value("branch_id").toInteger()) != branch)
                continue;
            const QDateTime at = QDateTime::fromString(row.value("reservation_time").toString(), Qt::ISODateWithMs);
            if (!day.isEmpty() && at.toLocalTime().date().toString(Qt::ISODate) != day)
                continue;
            list.append(row);
        }
        return StandInAnswer{200, list};
    });

    server->on("DELETE", "/api/reservations/{id}", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject& state = office->state(kArea);
        QJsonObject rows = state.value("rows").toObject();
        const QString id = request.param("id");
        if (!rows.contains(id))
            return StandInAnswer::error(404, QStringLiteral("Reservation not found"));
        rows.remove(id);
        state.insert("rows", rows);
        return StandInAnswer{200, QJsonObject{{"message", "Reservation deleted"}}};
    });
});

QJsonArray demo_data::reservations(DemoBackOffice& demo)
{
    QJsonArray list;
    const QJsonObject rows = demo.state(kArea).value("rows").toObject();
    for (auto it = rows.begin(); it != rows.end(); ++it)
        list.append(it.value());
    return list;
}
