// Demo back office: the synchronisation endpoint. The pull answers the store's data as it stands
// (changed since the till's last_sync_time; deletions as rows with deleted_at); the push takes
// every offline sale once per client_order_id and files it with the online sales, so the history,
// the dashboard, the reports and the shift count it. A sale it cannot book is named in the
// answer's "rejected" list ({"client_order_id", "error"}) and the others are booked.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QHash>
#include <QSet>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_stock.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

const QString kArea = QStringLiteral("sync");

// Rows without a time stamp are as old as the demo's data.
bool changedSince(const QJsonObject& row, const QDateTime& since, const QString& startedAt)
{
    if (!since.isValid())
        return true;
    QString stamp = row.value("deleted_at").toString();
    if (stamp.isEmpty())
        stamp = row.value("updated_at").toString();
    if (stamp.isEmpty())
        stamp = startedAt;
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    return !at.isValid() || at >= since;
}

// The rows of the user's branch (and those of every branch).
bool ofBranch(const QJsonObject& row, const std::optional<int>& branchId)
{
    const QJsonValue branch = row.value("branch_id");
    return !branchId || branch.isNull() || branch.isUndefined() || branch.toInteger() == *branchId;
}

QJsonArray changedRows(const QJsonArray& rows, const QDateTime& since, const QString& startedAt,
                  const std::optional<int>& branchId)
{
    QJsonArray out;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        if (changedSince(row, since, startedAt) && ofBranch(row, branchId))
            out.append(row);
    }
    return out;
}

QJsonArray withTombstones(QJsonArray rows, const QJsonArray& deleted)
{
    for (const QJsonValue& v : deleted)
        rows.append(v);
    return rows;
}

} // namespace

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    server->on("GET", "/api/sync", [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        demo_data::applyDuePriceChanges(*office);
        const QString sinceText = request.queryValue("last_sync_time");
        const QDateTime since = QDateTime::fromString(sinceText, Qt::ISODateWithMs);
        if (!sinceText.isEmpty() && !since.isValid())
            return StandInAnswer::error(400, QStringLiteral("last_sync_time is not an ISO-8601 time"));
        const QString started = office->seededAt();
        const std::optional<int> branch = account->branchId;

        QJsonArray products;
        for (const QJsonValue& v : changedRows(withTombstones(demo_data::products(*office), demo_data::deletedProducts(*office)),
                                          since, started, branch)) {
            QJsonObject p = v.toObject();
            p.remove("category");
            p.remove("branch");
            products.append(p);
        }
        // The stock of each product in the user's branch, as the stock list has it: a row whose
        // product or stock changed since the till's time.
        QJsonArray inventory;
        QHash<qint64, double> stockOf;
        const QHash<qint64, QJsonObject> stockRows = branch ? demo_stock::rowsByProduct(*office, *branch) : QHash<qint64, QJsonObject>();
        for (const QJsonValue& v : demo_data::products(*office)) {
            const QJsonObject p = v.toObject();
            if (!branch || !ofBranch(p, branch))
                continue;
            const qint64 id = p.value("id").toInteger();
            const QJsonObject stock = stockRows.value(id);
            const double quantity = stock.value("quantity").toDouble();
            stockOf.insert(id, quantity);
            const QString moved = stock.value("updated_at").toString();
            QString changed = p.value("updated_at").toString(started);
            if (!moved.isEmpty()
                && QDateTime::fromString(moved, Qt::ISODateWithMs) > QDateTime::fromString(changed, Qt::ISODateWithMs))
                changed = moved;
            if (!changedSince(QJsonObject{{"updated_at", changed}}, since, started))
                continue;
            inventory.append(QJsonObject{{"id", id * 1000 + *branch},
                                         {"branch_id", *branch},
                                         {"product_id", id},
                                         {"quantity", quantity},
                                         {"updated_at", changed}});
        }
        for (qsizetype i = 0; i < products.size(); ++i) {
            QJsonObject p = products.at(i).toObject();
            if (stockOf.contains(p.value("id").toInteger())) {
                p.insert("stock_quantity", stockOf.value(p.value("id").toInteger()));
                products.replace(i, p);
            }
        }
        QJsonArray trackings;
        for (const QJsonValue& v : changedRows(demo_data::trackings(*office), since, started, branch)) {
            QJsonObject t = v.toObject();
            if (!t.contains("id"))
                t.insert("id", t.value("ID"));
            trackings.append(t);
        }
        return StandInAnswer{
            200, QJsonObject{
                     {"categories", changedRows(withTombstones(demo_data::categories(*office), demo_data::deletedCategories(*office)),
                                           since, started, branch)},
                     {"products", products},
                     {"inventory", inventory},
                     {"reservations", changedRows(demo_data::reservations(*office), since, started, branch)},
                     {"serial_batch_trackings", trackings},
                     {"payment_methods", demo_data::paymentMethods(*office)},
                     {"tables", changedRows(demo_data::tables(*office), QDateTime(), started, branch)},
                     {"customers", demo_data::customers(*office)},
                     {"server_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}}};
    });

    server->on("POST", "/api/sync", [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonValue orders = request.jsonObject().value("orders");
        if (!orders.isArray())
            return StandInAnswer::error(400, QStringLiteral("orders must be a list"));
        QJsonObject& state = office->state(kArea);
        QJsonObject taken = state.value("orders").toObject();
        const int branchId = account->branchId.value_or(0);
        // Each sale on its own: one that cannot be booked is named in "rejected" with the reason,
        // and the others are booked all the same.
        QJsonArray rejected;
        int accepted = 0;
        for (const QJsonValue& order : orders.toArray()) {
            const QString id = order.toObject().value("client_order_id").toString();
            const QString key = id.isEmpty() ? QStringLiteral("anonymous-%1").arg(taken.size()) : id;
            if (taken.contains(key))
                continue;
            if (const QString problem = demo_checkout::saleProblem(*office, order.toObject(), branchId); !problem.isEmpty()) {
                rejected.append(QJsonObject{{"client_order_id", id}, {"error", problem}});
                continue;
            }
            QJsonObject kept = order.toObject();
            kept.insert("transaction_id",
                        demo_checkout::storeSyncedSale(*office, order.toObject(), account->id, branchId));
            taken.insert(key, kept);
            ++accepted;
        }
        // Read again: storing the sales may have touched this area.
        office->state(kArea).insert("orders", taken);
        return StandInAnswer{200, QJsonObject{{"message", "Sync successful"}, {"synced", accepted}, {"rejected", rejected}}};
    });
});
