// Demo routes the main screen needs: the store's payment methods, the cashier's shift and the
// kitchen's orders of the day (none in the demo).
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Answers payment-method, shift and order-list requests from JSON objects kept in the back
// office's named state areas. Each handler first resolves the caller with accountFor and answers
// 401 when there is none. Payment methods are seeded on first read. A shift is stored under its
// account's id on start and taken out again on end, so the presence of an entry is what marks a
// shift as open. Sales figures and transactions come from demo_checkout and are not kept here.
QJsonArray methods(DemoBackOffice& demo)
{
    // The area is held by reference, so what is inserted below stays in the demo's state for the
    // next request.
    QJsonObject& area = demo.state(QStringLiteral("payment_methods"));
    if (!area.contains(QStringLiteral("items"))) {
        const QJsonObject cash{{"id", 1}, {"store_id", 1}, {"name", "Cash"}, {"type", "cash"}, {"is_enabled", true}};
        // Paid through the demo's gateway invoices, so a QRIS sale works without setting up.
        const QJsonObject qris{{"id", 2}, {"store_id", 1}, {"name", "QRIS"}, {"type", "digital"}, {"is_enabled", true}};
        area.insert(QStringLiteral("items"), QJsonArray{cash, qris});
        // Ids 1 and 2 are taken by the seeded methods, so the first one added gets 3.
        area.insert(QStringLiteral("next_id"), 3);
    }
    return area.value(QStringLiteral("items")).toArray();
}

// Open shifts by account id.
QJsonObject& shifts(DemoBackOffice& demo)
{
    return demo.state(QStringLiteral("shifts"));
}

// The handlers capture the back office by reference, so it has to outlive every request its server
// still answers.
const DemoBackOffice::Registration registration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();

    server->on("GET", "/api/payment-methods", [&demo](const RecordedRequest& request) {
        if (!demo.accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, methods(demo)};
    });

    server->on("POST", "/api/payment-methods", demo.once([&demo](const RecordedRequest& request) {
        if (!demo.accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonObject body = request.jsonObject();
        // The name is trimmed for this check only; it is stored as it was sent.
        if (body.value("name").toString().trimmed().isEmpty() || body.value("type").toString().isEmpty())
            return StandInAnswer::error(400, "Name and type are required");
        // This call comes before next_id is read because it seeds the area. Without it, a POST
        // arriving first would read a missing counter as 0.
        QJsonArray items = methods(demo);
        QJsonObject& area = demo.state(QStringLiteral("payment_methods"));
        const int id = area.value(QStringLiteral("next_id")).toInt();
        const QJsonObject method{{"id", id},
                                 {"store_id", demo.store().value("id")},
                                 {"name", body.value("name")},
                                 {"type", body.value("type")},
                                 {"is_enabled", true}};
        items.append(method);
        // The array read from the area is a copy, so the longer list has to be put back to take
        // effect.
        area.insert(QStringLiteral("items"), items);
        area.insert(QStringLiteral("next_id"), id + 1);
        return StandInAnswer{201, method};
    }));

    server->on("GET", "/api/shifts/current", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonValue shift = shifts(demo).value(QString::number(account->id));
        // A missing entry reads as undefined, which a JSON object drops. Turning it into null
        // keeps the "shift" key in the answer when no shift is open.
        QJsonObject answer{{"shift", shift.isObject() ? shift : QJsonValue()}};
        const demo_checkout::ShiftFigures figures = demo_checkout::shiftFigures(demo, shift.toObject());
        answer.insert("current_sales", figures.sales);
        answer.insert("expected_cash", figures.expectedCash);
        return StandInAnswer{200, answer};
    });

    server->on("POST", "/api/shifts/start", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QString key = QString::number(account->id);
        // One account has at most one open shift, since a second start would overwrite the first
        // under the same key.
        if (shifts(demo).value(key).isObject())
            return StandInAnswer::error(400, "Shift already open");
        QJsonObject& area = demo.state(QStringLiteral("shift_ids"));
        // The counter has its own area, so the shifts area holds nothing but account keys. It
        // starts out missing, hence the default: the first shift gets 1 and leaves 2 behind.
        const int id = area.value(QStringLiteral("next_id")).toInt(1);
        area.insert(QStringLiteral("next_id"), id + 1);
        const QJsonObject shift{{"id", id},
                                {"branch_id", account->branchId ? QJsonValue(*account->branchId) : QJsonValue(0)},
                                {"user_id", account->id},
                                {"start_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                {"end_time", QJsonValue()},
                                {"start_cash", request.jsonObject().value("start_cash").toDouble()},
                                {"status", "open"},
                                {"note", request.jsonObject().value("note")}};
        shifts(demo).insert(key, shift);
        return StandInAnswer{200, shift};
    });

    server->on("POST", "/api/shifts/end", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QString key = QString::number(account->id);
        QJsonObject shift = shifts(demo).value(key).toObject();
        // A missing entry converts to an empty object, which stands for no open shift.
        if (shift.isEmpty())
            return StandInAnswer::error(400, "No open shift");
        const double counted = request.jsonObject().value("end_cash").toDouble();
        const demo_checkout::ShiftFigures figures = demo_checkout::shiftFigures(demo, shift);
        const double expected = figures.expectedCash;
        shift.insert("total_sales", figures.sales);
        shift.insert("end_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        shift.insert("end_cash", counted);
        shift.insert("expected_cash", expected);
        // Negative when cash is short: 480000 counted against 500000 expected gives -20000.
        shift.insert("difference", counted - expected);
        shift.insert("status", "closed");
        shift.insert("note", request.jsonObject().value("note"));
        // Removing the entry lets the account start its next shift. The closed shift goes back in
        // the answer, and this handler stores no copy of it.
        shifts(demo).remove(key);
        return StandInAnswer{200, shift};
    });

    // The transactions of the day: the sales taken at the till (none at first).
    server->on("GET", "/api/orders", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        // A branch-bound caller who names no branch gets his own branch's sales.
        if (!DemoBackOffice::storeWide(*account) && request.queryValue("branch_id").isEmpty()) {
            // The request is const, so the branch filter is added to a copy. An account without a
            // branch asks for branch 0.
            RecordedRequest own = request;
            own.query.addQueryItem(QStringLiteral("branch_id"), QString::number(account->branchId.value_or(0)));
            return StandInAnswer{200, demo_checkout::listTransactions(demo, own)};
        }
        return StandInAnswer{200, demo_checkout::listTransactions(demo, request)};
    });
});

} // namespace

// Gives other demo code the same list the routes serve, seeding it if no request has done so yet.
QJsonArray demo_data::paymentMethods(DemoBackOffice& demo)
{
    return methods(demo);
}
