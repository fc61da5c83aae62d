// Demo back office: the floor plan of each branch (tables, walls and doors) and its floors. The
// demo branch starts with a small plan so the picker and the map have something to show.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

// Tables, floors, the id counter and the records of repeated requests all live in this one state
// area.
const QString kTableArea = QStringLiteral("tables");

// Walls and doors get the same fields as tables, capacity and availability included, so readers
// handle one row shape. Without a section the field is present but null.
QJsonObject demoItem(int id, int branchId, const QString& name, const QString& type, double x, double y, double w,
                     double h, const QJsonValue& section = QJsonValue())
{
    return QJsonObject{{"id", id},         {"branch_id", branchId}, {"name", name},   {"section", section},
                       {"capacity", 4},    {"is_available", true},  {"pos_x", x},      {"pos_y", y},
                       {"width", w},       {"height", h},           {"shape", "rectangle"}, {"rotation", 0},
                       {"type", type},     {"floor_id", QJsonValue()}};
}

// The rows of one kind ("items" or "floors"), seeded on first use.
QJsonObject& tableState(DemoBackOffice& demo)
{
    // A reference, so what is inserted below stays in the office's state. It covers the whole
    // area, and callers pick "items" or "floors" themselves.
    QJsonObject& state = demo.state(kTableArea);
    // The presence of "items" marks the area as seeded. A plan whose rows were all deleted still
    // has the key, so the demo rows do not come back.
    if (!state.contains("items")) {
        const int branch = demo.branch().value("id").toInt();
        QJsonObject items;
        QList<QJsonObject> seed = {
            demoItem(1, branch, "Meja 1", "table", 100, 100, 80, 80, "Indoor"),
            demoItem(2, branch, "Meja 2", "table", 240, 100, 80, 80, "Indoor"),
            demoItem(3, branch, "Teras 1", "table", 100, 260, 120, 60, "Teras"),
            demoItem(4, branch, "Dinding", "wall", 0, 400, 400, 20),
            demoItem(5, branch, "Pintu", "door", 420, 400, 80, 20),
        };
        // The restaurant's dining room.
        const int resto = demo.restaurantBranch().value("id").toInt();
        // Three tables to a row, 140 apart across and 160 apart down, with ids 6 to 11. For i = 4
        // this gives id 10, "Meja R5", at x 240 and y 260, in "Outdoor".
        for (int i = 0; i < 6; ++i)
            seed.append(demoItem(6 + i, resto, QStringLiteral("Meja R%1").arg(i + 1), "table", 100 + (i % 3) * 140,
                                 100 + (i / 3) * 160, 80, 80, i < 3 ? QJsonValue("Indoor") : QJsonValue("Outdoor")));
        // JSON object keys are text, so rows are filed under the id as a string, the form in which
        // the update and delete routes receive it from the path.
        for (const QJsonObject& item : seed)
            items.insert(QString::number(item.value("id").toInt()), item);
        state.insert("items", items);
        state.insert("floors", QJsonObject());
        // Well above the seeded ids 1 to 11, so a created row cannot replace a seeded one.
        state.insert("next_id", 100);
    }
    return state;
}

// Tables and floors draw from the same counter: if a new table takes 100, a floor made next gets
// 101. The number is never lowered, so a deleted row's id is not handed out again.
int nextTableId(QJsonObject& state)
{
    const int id = state.value("next_id").toInt(100);
    state.insert("next_id", id + 1);
    return id;
}

// Rows come in the order of their keys as text, so id 10 precedes id 6. A branch without rows
// gives an empty list.
QJsonArray rowsOfBranch(const QJsonObject& rows, int branchId)
{
    QJsonArray list;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it.value().toObject().value("branch_id").toInt() == branchId)
            list.append(it.value());
    return list;
}

} // namespace

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    // The handlers keep this pointer and use it on each request, so the office has to outlive the
    // routes.
    DemoBackOffice* office = &demo;

    // Builds one handler per kind. The kind is captured by value because the handler runs long
    // after this setup function has returned.
    const auto listRoute = [office](const QString& kind) {
        return [office, kind](const RecordedRequest& request) {
            if (!office->accountFor(request))
                return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
            const QJsonObject rows = tableState(*office).value(kind).toObject();
            // The branch comes from the path, not from the account; an unknown one is answered
            // with 200 and an empty list.
            return StandInAnswer{200, rowsOfBranch(rows, request.param("id").toInt())};
        };
    };
    server->on("GET", "/api/branches/{id}/tables", listRoute(QStringLiteral("items")));
    server->on("GET", "/api/branches/{id}/floors", listRoute(QStringLiteral("floors")));

    // The checks come before an id is drawn, so a refused or repeated request leaves the counter
    // alone.
    const auto createRoute = [office](const QString& kind) {
        return [office, kind](const RecordedRequest& request) {
            if (!office->accountFor(request))
                return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
            QJsonObject& state = tableState(*office);
            // This is a copy: a change to it reaches the state only when it is inserted again
            // under its kind.
            QJsonObject rows = state.value(kind).toObject();
            QJsonObject row = request.jsonObject();
            // A missing name, or one that is not a string, reads as a null QString. This holds for
            // floors as well as tables.
            if (row.value("name").toString().isNull())
                return StandInAnswer::error(422, QStringLiteral("name is required"));
            // A repeat under the same Idempotency-Key gets the first one back and makes no second.
            const QString key = request.header(QStringLiteral("Idempotency-Key"));
            // Each kind has its own map ("items_by_key", "floors_by_key"), so one key used for a
            // table and for a floor does not mix them up.
            const QString keys = kind + QStringLiteral("_by_key");
            if (!key.isEmpty() && state.value(keys).toObject().contains(key)) {
                const QJsonValue made = rows.value(state.value(keys).toObject().value(key).toString());
                // The row is returned as it stands now, later updates included. If it has been
                // deleted, the lookup finds no object and the request goes on to make a new row,
                // which the key then points to.
                if (made.isObject())
                    return StandInAnswer{201, made.toObject()};
            }
            const int id = nextTableId(state);
            // Set after the body was read, so an id or branch_id sent by the client is
            // overwritten.
            row.insert("id", id);
            row.insert("branch_id", request.param("id").toInt());
            // Only a missing value is filled in; an explicit false stays. Floor rows do not get
            // this field.
            if (kind == QLatin1String("items") && !row.contains("is_available"))
                row.insert("is_available", true);
            rows.insert(QString::number(id), row);
            state.insert(kind, rows);
            if (!key.isEmpty()) {
                QJsonObject byKey = state.value(keys).toObject();
                byKey.insert(key, QString::number(id));
                state.insert(keys, byKey);
            }
            return StandInAnswer{201, row};
        };
    };
    server->on("POST", "/api/branches/{id}/tables", createRoute(QStringLiteral("items")));
    server->on("POST", "/api/branches/{id}/floors", createRoute(QStringLiteral("floors")));

    // The body is merged into the stored row: {"pos_x": 50} moves a table sideways and leaves its
    // other fields alone, while an explicit null replaces the old value.
    const auto updateRoute = [office](const QString& kind) {
        return [office, kind](const RecordedRequest& request) {
            if (!office->accountFor(request))
                return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
            QJsonObject& state = tableState(*office);
            QJsonObject rows = state.value(kind).toObject();
            const QString id = request.param("id");
            if (!rows.contains(id))
                return StandInAnswer::error(404, QStringLiteral("Not found"));
            QJsonObject row = rows.value(id).toObject();
            const QJsonObject changes = request.jsonObject();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                row.insert(it.key(), it.value());
            rows.insert(id, row);
            state.insert(kind, rows);
            return StandInAnswer{200, row};
        };
    };
    server->on("PUT", "/api/tables/{id}", updateRoute(QStringLiteral("items")));
    server->on("PUT", "/api/floors/{id}", updateRoute(QStringLiteral("floors")));

    // Deleting the same row twice gives 404 the second time.
    const auto deleteRoute = [office](const QString& kind) {
        return [office, kind](const RecordedRequest& request) {
            if (!office->accountFor(request))
                return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
            QJsonObject& state = tableState(*office);
            QJsonObject rows = state.value(kind).toObject();
            const QString id = request.param("id");
            if (!rows.contains(id))
                return StandInAnswer::error(404, QStringLiteral("Not found"));
            rows.remove(id);
            state.insert(kind, rows);
            return StandInAnswer{200, QJsonObject{{"message", "deleted"}}};
        };
    };
    server->on("DELETE", "/api/tables/{id}", deleteRoute(QStringLiteral("items")));
    server->on("DELETE", "/api/floors/{id}", deleteRoute(QStringLiteral("floors")));
});

// Returns the rows of all branches, walls and doors included; the sync pull narrows them to the
// user's branch. The first call may be what seeds the plan.
QJsonArray demo_data::tables(DemoBackOffice& demo)
{
    QJsonArray list;
    const QJsonObject rows = tableState(demo).value("items").toObject();
    for (auto it = rows.begin(); it != rows.end(); ++it)
        list.append(it.value());
    return list;
}
