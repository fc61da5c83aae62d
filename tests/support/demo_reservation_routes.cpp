// Demo back office: reservations. A POST that repeats a client_reservation_id already taken is
// not stored again: the answer is the reservation created the first time (a retry after a lost
// answer must not give a second booking). GET lists one branch's day (branch_id, date as the
// local yyyy-MM-dd); a reservation without a customer name is refused with 422. Ids are 64-bit
// ("next_id" in the state may start above 2^31). "failure" in the state makes POST and PUT fail:
// "503" without acting, "stored_503" after acting (the answer is lost); "hold_next" ("POST" or
// "PUT") holds that method's next answer, after acting, until the test releases it.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

// Names the state that the routes, heldWhenAsked and demo_data::reservations share: the rows by
// id, the client ids already taken, the next id and the test's switches. All of them must use this
// one key to see the same bookings.
const QString kArea = QStringLiteral("reservations");

bool hasCustomerName(const QJsonObject& body)
{
    // A name that is missing, null or not a string reads as empty and is refused alike. The text
    // is not trimmed, so a blank space counts as a name.
    return !body.value("customer_name").toString().isEmpty();
}

// The answer arrives already computed, so the booking has been stored or changed before it is
// held. An error answer is held just the same.
StandInAnswer heldWhenAsked(DemoBackOffice& office, const QString& method, StandInAnswer answer)
{
    QJsonObject& state = office.state(kArea);
    if (state.value("hold_next").toString() != method)
        return answer;
    // Cleared first, so one request is held per setting and the next one is answered at once.
    state.remove("hold_next");
    return StandInAnswer::held(std::move(answer));
}

} // namespace

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    // Kept apart from its route so that each of its returns, refusals included, passes through
    // heldWhenAsked. The same goes for update.
    const auto create = [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject& state = office->state(kArea);
        // Read but not cleared here, so the failure repeats for each request until the state is
        // changed.
        const QString failure = state.value("failure").toString();
        if (failure == QLatin1String("503"))
            return StandInAnswer::error(503, QStringLiteral("Service unavailable"));
        // These are copies; nothing is stored until they are put back below, so an early return
        // leaves the state as it was.
        QJsonObject byClientId = state.value("by_client_id").toObject();
        QJsonObject rows = state.value("rows").toObject();
        const QString clientId = request.jsonObject().value("client_reservation_id").toString();
        // Stands before the name check and before the "stored_503" answer. A POST whose answer was
        // lost has stored row 100; sent again with the same client id, it gets that row with 200,
        // even with the switch still on, and next_id stays 101. The row is returned as it is now,
        // later changes included.
        if (!clientId.isEmpty() && byClientId.contains(clientId))
            return StandInAnswer{200, rows.value(byClientId.value(clientId).toString()).toObject()};
        if (!hasCustomerName(request.jsonObject()))
            return StandInAnswer::error(422, QStringLiteral("customer_name is required"));
        // Numbering starts at 100 unless the state sets next_id.
        const qint64 id = state.value("next_id").toInteger(100);
        QJsonObject row = request.jsonObject();
        // The client's id lives only in by_client_id, so neither the stored row nor the answers
        // carry it.
        row.remove("client_reservation_id");
        // Set after the body is copied, so an id sent by the client is overwritten. The row holds
        // it as a number, while the key in rows is its decimal text.
        row.insert("id", id);
        rows.insert(QString::number(id), row);
        if (!clientId.isEmpty())
            byClientId.insert(clientId, QString::number(id));
        state.insert("rows", rows);
        state.insert("by_client_id", byClientId);
        state.insert("next_id", id + 1);
        // Must follow the writes above: the caller sees a failure although the booking exists.
        if (failure == QLatin1String("stored_503"))
            return StandInAnswer::error(503, QStringLiteral("Service unavailable"));
        return StandInAnswer{201, row};
    };
    server->on("POST", "/api/reservations", [office, create](const RecordedRequest& request) {
        return heldWhenAsked(*office, QStringLiteral("POST"), create(request));
    });

    const auto update = [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject& state = office->state(kArea);
        const QString failure = state.value("failure").toString();
        if (failure == QLatin1String("503"))
            return StandInAnswer::error(503, QStringLiteral("Service unavailable"));
        QJsonObject rows = state.value("rows").toObject();
        const QString id = request.param("id");
        if (!rows.contains(id))
            return StandInAnswer::error(404, QStringLiteral("Reservation not found"));
        QJsonObject row = rows.value(id).toObject();
        const QJsonObject changes = request.jsonObject();
        // The name is checked only if the body carries one, so a change of other fields alone goes
        // through, while blanking the name is refused.
        if (changes.contains("customer_name") && !hasCustomerName(changes))
            return StandInAnswer::error(422, QStringLiteral("customer_name is required"));
        // Merges field by field: what the body leaves out keeps its value, and a null in the body
        // is stored as null.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            row.insert(it.key(), it.value());
        rows.insert(id, row);
        state.insert("rows", rows);
        // As in create, the change is already stored when this failure is reported.
        if (failure == QLatin1String("stored_503"))
            return StandInAnswer::error(503, QStringLiteral("Service unavailable"));
        return StandInAnswer{200, row};
    };
    server->on("PUT", "/api/reservations/{id}", [office, update](const RecordedRequest& request) {
        return heldWhenAsked(*office, QStringLiteral("PUT"), update(request));
    });

    server->on("GET", "/api/reservations", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonArray list;
        const QString branch = request.queryValue("branch_id");
        const QString day = request.queryValue("date");
        // Read as a copy and never written back. The keys are text, so the list follows text
        // order, with "1000" before "999".
        const QJsonObject rows = office->state(kArea).value("rows").toObject();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const QJsonObject row = it.value().toObject();
            // Each filter counts only when given; without a branch_id, every branch's rows are
            // listed.
            if (!branch.isEmpty() && QString::number(row.value("branch_id").toInteger()) != branch)
                continue;
            // The day compared is the local one of the machine, so 20:00 UTC belongs to the next
            // day at UTC+7. A time that cannot be parsed gives an empty date, which leaves the row
            // out when a day is asked for.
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
        // Puts the shortened copy back. next_id is not touched, so a deleted reservation's number
        // is not given out again.
        state.insert("rows", rows);
        return StandInAnswer{200, QJsonObject{{"message", "Reservation deleted"}}};
    });
});

// Gives the stored rows straight from the state, with no account check and no filter, as a copy
// that does not follow later changes.
QJsonArray demo_data::reservations(DemoBackOffice& demo)
{
    QJsonArray list;
    const QJsonObject rows = demo.state(kArea).value("rows").toObject();
    for (auto it = rows.begin(); it != rows.end(); ++it)
        list.append(it.value());
    return list;
}
