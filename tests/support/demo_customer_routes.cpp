// Demo routes of customers and membership: the paged customer search, creation one by one and in
// bulk, deposit top-ups with their history, point adjustments with their history, and the
// membership levels. State lives in the "customers" area.
#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// Returns the stored "customers" object by reference, so an insert made through it changes the
// demo's state directly. The first call fills in two levels and two customers. Handlers and the
// demo_data functions below reach the area through here, so whichever runs first does the seeding.
QJsonObject& customerArea(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(QStringLiteral("customers"));
    // The presence of "items" marks the area as seeded. An empty array still counts as present, so
    // the sample rows are put in only once per state object.
    if (!area.contains(QStringLiteral("items"))) {
        area.insert(QStringLiteral("levels"),
                    QJsonArray{QJsonObject{{"id", 1}, {"name", "Silver"}, {"min_points", 0}, {"discount_percent", 5},
                                           {"is_default", true}, {"hex_color", "#9E9E9E"}},
                               QJsonObject{{"id", 2}, {"name", "Gold"}, {"min_points", 500}, {"discount_percent", 10},
                                           {"is_default", false}, {"hex_color", "#FFC107"}}});
        area.insert(QStringLiteral("items"),
                    QJsonArray{QJsonObject{{"id", 1}, {"name", "Budi Santoso"}, {"phone", "081234567890"},
                                           {"email", "budi@contoh.com"}, {"address", "Jl. Merdeka No. 10, Jakarta"},
                                           {"balance", 50000}, {"membership_points", 620}, {"membership_level_id", 2},
                                           {"membership_status", "active"}, {"created_at", "2026-01-05T03:00:00Z"}},
                               QJsonObject{{"id", 2}, {"name", "Sari Dewi"}, {"phone", "081298765432"}, {"balance", 0},
                                           {"membership_points", 40}, {"membership_level_id", 1},
                                           {"membership_status", "active"}, {"created_at", "2026-02-11T03:00:00Z"}}});
        // The counters start just past the seeded ids 1 and 2. Adding another sample row means
        // raising its counter too, or the next created row would share an id.
        area.insert(QStringLiteral("next_id"), 3);
        area.insert(QStringLiteral("next_level_id"), 3);
        // One counter numbers both deposit rows and point rows, so ids within a single history can
        // have gaps.
        area.insert(QStringLiteral("next_log_id"), 1);
    }
    return area;
}

// Finds a level by number and gives an empty object when there is no match. A null id is ruled out
// explicitly, because toInteger() would turn it into 0 and compare it as a real id.
QJsonObject levelById(const QJsonObject& area, const QJsonValue& id)
{
    for (const QJsonValue& l : area.value(QStringLiteral("levels")).toArray())
        if (!id.isNull() && l.toObject().value("id").toInteger() == id.toInteger())
            return l.toObject();
    return {};
}

// The customer as the back office answers it: with its level object.
QJsonObject customerOut(const QJsonObject& area, QJsonObject customer)
{
    // The customer is a by-value copy, so the level object goes into the answer and not into the
    // stored row. A customer with no level, or whose level was deleted, gets an explicit null.
    const QJsonObject level = levelById(area, customer.value("membership_level_id"));
    customer.insert("membership_level", level.isEmpty() ? QJsonValue() : QJsonValue(level));
    return customer;
}

// Gives the index of the row whose "id" prints exactly as the given text, or -1. "01" therefore
// doesn't match id 1. It relies on nothing but "id", which is why the level routes use it on the
// levels array as well. The index is valid only for the array that was passed in.
int findCustomer(const QJsonArray& items, const QString& id)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (QString::number(items.at(i).toObject().value("id").toInteger()) == id)
            return int(i);
    return -1;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Hands out the counter's current value and stores the next one: with "next_id" at 3 it returns 3
// and leaves 4. The write goes straight into the area, so ids aren't reused after a row is
// removed.
int nextId(QJsonObject& area, const char* key)
{
    const int id = area.value(QLatin1String(key)).toInt();
    area.insert(QLatin1String(key), id + 1);
    return id;
}

// A new customer from a request row; empty when the row lacks a name or phone.
std::optional<QJsonObject> newCustomer(QJsonObject& area, const QJsonObject& row)
{
    // The check comes before nextId, so a refused row uses up no id. A phone sent as a JSON number
    // reads as an empty string here and is refused too.
    if (row.value("name").toString().trimmed().isEmpty() || row.value("phone").toString().isEmpty())
        return std::nullopt;
    QJsonObject c{{"id", nextId(area, "next_id")},
                  {"name", row.value("name").toString()},
                  {"phone", row.value("phone")},
                  {"email", row.value("email").toString().isEmpty() ? QJsonValue() : row.value("email")},
                  {"address", row.value("address").toString().isEmpty() ? QJsonValue() : row.value("address")},
                  {"balance", row.value("balance").toDouble()},
                  {"membership_points", row.value("membership_points").toDouble()},
                  {"membership_level_id", QJsonValue()},
                  {"membership_status", "active"},
                  {"created_at", nowText()}};
    // QJsonArray values are copies, so the row must be appended and the array inserted back. A
    // caller that read "items" before this call holds an outdated copy and would drop the new
    // customer by writing it back.
    QJsonArray items = area.value("items").toArray();
    items.append(c);
    area.insert("items", items);
    return c;
}

// Constructing this namespace-scope object hands over the function that adds the routes to a
// demo's server. The handlers keep the raw pointer d, so the demo must outlive their use.
const DemoBackOffice::Registration customerRoutesRegistration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;

    server->on("GET", "/api/customers", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = customerArea(*d);
        const QString search = request.queryValue(QStringLiteral("search")).trimmed();
        // A missing or non-numeric limit or page parses as 0 and is raised to 1, so a request
        // without them gets the first single row.
        const int limit = std::max(1, request.queryValue(QStringLiteral("limit")).toInt());
        const int page = std::max(1, request.queryValue(QStringLiteral("page")).toInt());
        QJsonArray found;
        for (const QJsonValue& c : area.value("items").toArray()) {
            const QJsonObject o = c.toObject();
            // Names match in part and without regard to case, phones match in part, and ids only
            // in full. "1298" finds Sari by phone, while "sari" finds her by name. A blank search
            // keeps everyone.
            if (search.isEmpty() || o.value("name").toString().contains(search, Qt::CaseInsensitive)
                || o.value("phone").toString().contains(search) || QString::number(o.value("id").toInteger()) == search)
                found.append(customerOut(area, o));
        }
        QJsonArray pageRows;
        // Page 2 with limit 10 starts at index 10. Widening to qsizetype before multiplying keeps
        // a large page number from overflowing int. A start past the end gives an empty page.
        for (qsizetype i = qsizetype(page - 1) * limit; i < found.size() && pageRows.size() < limit; ++i)
            pageRows.append(found.at(i));
        // The total counts the matches before paging, so a client can work out the number of pages
        // from it.
        return StandInAnswer{200, QJsonObject{{"data", pageRows}, {"total", found.size()}}};
    });

    server->on("POST", "/api/customers", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = customerArea(*d);
        // A repeat under the same Idempotency-Key makes no second customer: the first one.
        const QString key = request.header("Idempotency-Key");
        QJsonObject keys = area.value("customer_keys").toObject();
        if (!key.isEmpty() && keys.contains(key)) {
            // The key maps to the customer's id, not to a saved answer, so a repeat shows the
            // customer's present balance and points, again with status 201.
            const QJsonArray items = area.value("items").toArray();
            const int at = findCustomer(items, QString::number(keys.value(key).toInteger()));
            if (at >= 0)
                return StandInAnswer{201, customerOut(area, items.at(at).toObject())};
        }
        const std::optional<QJsonObject> created = newCustomer(area, request.jsonObject());
        if (!created)
            return StandInAnswer::error(400, "Name and phone are required");
        // The key is remembered only after creation succeeds, so a request refused for a missing
        // phone can be corrected and sent again under the same key. Writing "customer_keys" back
        // is unaffected by newCustomer, which touches only "items" and "next_id".
        if (!key.isEmpty()) {
            keys.insert(key, created->value("id"));
            area.insert("customer_keys", keys);
        }
        return StandInAnswer{201, customerOut(area, *created)};
    });

    server->on("POST", "/api/customers/bulk", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        if (!request.json.isArray())
            return StandInAnswer::error(400, "Expected an array of customers");
        QJsonObject& area = customerArea(*d);
        int ok = 0;
        QJsonArray errors;
        const QJsonArray rows = request.json.toArray();
        // Rows stand alone: a bad one is reported and the others are still created. A good row
        // followed by one without a phone gives success_count 1, error_count 1 and a message for
        // "Row 2", counted from 1. An entry that isn't an object reads as empty and is reported
        // the same way.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (newCustomer(area, rows.at(i).toObject()))
                ++ok;
            else
                errors.append(QStringLiteral("Row %1: name and phone are required").arg(i + 1));
        }
        return StandInAnswer{200, QJsonObject{{"success_count", ok}, {"error_count", int(errors.size())}, {"errors", errors}}};
    }));

    server->on("GET", "/api/customers/{id}/deposits", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = customerArea(*d);
        // Existence is checked against the customer rows, because a customer who has had no
        // deposit movement has no entry in "deposits".
        if (findCustomer(area.value("items").toArray(), request.param("id")) < 0)
            return StandInAnswer::error(404, "Customer not found");
        return StandInAnswer{200, QJsonObject{{"data", area.value("deposits").toObject().value(request.param("id"))}}};
    });

    server->on("POST", "/api/customers/{id}/topup", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = customerArea(*d);
        QJsonArray items = area.value("items").toArray();
        const int at = findCustomer(items, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, "Customer not found");
        const QJsonValue amount = request.jsonObject().value("amount");
        // The amount must be a JSON number; the string "5000" is refused. This runs before the key
        // is looked up or stored, so a refused top-up doesn't use up its key.
        if (!amount.isDouble() || amount.toDouble() <= 0)
            return StandInAnswer::error(400, "Amount must be greater than 0");
        QJsonObject c = items.at(at).toObject();
        // A repeat under the same Idempotency-Key credits nothing twice: the customer as it stands.
        const QString key = request.header("Idempotency-Key");
        QJsonObject keys = area.value("topup_keys").toObject();
        if (!key.isEmpty() && keys.contains(key))
            return StandInAnswer{200, customerOut(area, c)};
        if (!key.isEmpty()) {
            keys.insert(key, true);
            area.insert("topup_keys", keys);
        }
        const double balance = c.value("balance").toDouble() + amount.toDouble();
        c.insert("balance", balance);
        // Both c and items are copies, so the credit reaches the state only after c is put back
        // into items and items back into the area.
        items[at] = c;
        area.insert("items", items);
        QJsonObject deposits = area.value("deposits").toObject();
        QJsonArray mine = deposits.value(request.param("id")).toArray();
        // Newest rows go first, and each carries the balance after its own change. Topping up
        // Budi's 50000 by 25000 logs 75000 as balance_after.
        mine.prepend(QJsonObject{{"id", nextId(area, "next_log_id")}, {"type", "topup"}, {"amount", amount},
                                 {"balance_after", balance}, {"note", request.jsonObject().value("note")},
                                 {"created_at", nowText()}});
        // Histories are keyed by the id as text. findCustomer accepted this parameter only as an
        // exact match, so it is the same key that takeDeposit and refundDeposit build with
        // QString::number.
        deposits.insert(request.param("id"), mine);
        area.insert("deposits", deposits);
        return StandInAnswer{200, customerOut(area, c)};
    });

    server->on("GET", "/api/customers/{id}/points", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = customerArea(*d);
        if (findCustomer(area.value("items").toArray(), request.param("id")) < 0)
            return StandInAnswer::error(404, "Customer not found");
        // Answers a bare array, unlike the deposits route with its "data" wrapper. A customer
        // without point movements gets an empty array.
        return StandInAnswer{200, area.value("points").toObject().value(request.param("id")).toArray()};
    });

    server->on("POST", "/api/customers/{id}/adjust-points", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = customerArea(*d);
        QJsonArray items = area.value("items").toArray();
        const int at = findCustomer(items, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, "Customer not found");
        const QJsonObject body = request.jsonObject();
        const double points = body.value("points").toDouble();
        const QString type = body.value("type").toString();
        // The direction comes from the type alone, so points must be positive for a spend as well.
        // A missing or non-numeric value reads as 0 and is refused here.
        if (points <= 0 || (type != QLatin1String("earn") && type != QLatin1String("spend")))
            return StandInAnswer::error(400, "Invalid points adjustment");
        QJsonObject c = items.at(at).toObject();
        double now = c.value("membership_points").toDouble();
        // A spend beyond the balance is refused whole: 700 against 620 points changes nothing.
        // movePoints differs, as it takes what is there.
        if (type == QLatin1String("spend") && points > now)
            return StandInAnswer::error(400, "Insufficient points");
        now += type == QLatin1String("earn") ? points : -points;
        // Only the points change; membership_level_id stays as it was even if the new total
        // crosses a level's min_points.
        c.insert("membership_points", now);
        items[at] = c;
        area.insert("items", items);
        QJsonObject logs = area.value("points").toObject();
        QJsonArray mine = logs.value(request.param("id")).toArray();
        mine.prepend(QJsonObject{{"id", nextId(area, "next_log_id")}, {"type", type}, {"points", points},
                                 {"points_after", now}, {"note", body.value("note")}, {"reference_id", QJsonValue()},
                                 {"reference_table", QJsonValue()}, {"created_at", nowText()}});
        logs.insert(request.param("id"), mine);
        area.insert("points", logs);
        return StandInAnswer{200, QJsonObject{{"message", "Points adjusted"}}};
    }));

    server->on("GET", "/api/membership/levels", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, customerArea(*d).value("levels").toArray()};
    });

    // Shared by the create and update routes, it returns the message for the first failed check,
    // or an empty string when the body passes. Discounts of exactly 0 and 100 are accepted. The
    // handlers capture it by value because this local is gone once registration returns.
    auto levelBodyError = [](const QJsonObject& body) -> QString {
        if (body.value("name").toString().trimmed().isEmpty())
            return QStringLiteral("Level name is required");
        if (!body.value("min_points").isDouble() || !body.value("discount_percent").isDouble())
            return QStringLiteral("min_points and discount_percent must be numbers");
        const double discount = body.value("discount_percent").toDouble();
        if (discount < 0 || discount > 100)
            return QStringLiteral("discount_percent must be between 0 and 100");
        return {};
    };

    server->on("POST", "/api/membership/levels", d->once([d, levelBodyError](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonObject body = request.jsonObject();
        if (const QString error = levelBodyError(body); !error.isEmpty())
            return StandInAnswer::error(400, error);
        QJsonObject& area = customerArea(*d);
        QJsonObject level = body;
        // The body is stored as sent, extra fields included, but the id is set afterwards so that
        // a client-supplied one is overwritten.
        level.insert("id", nextId(area, "next_level_id"));
        QJsonArray levels = area.value("levels").toArray();
        levels.append(level);
        area.insert("levels", levels);
        return StandInAnswer{201, level};
    }));

    server->on("PUT", "/api/membership/levels/{id}", d->once([d, levelBodyError](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonObject body = request.jsonObject();
        if (const QString error = levelBodyError(body); !error.isEmpty())
            return StandInAnswer::error(400, error);
        QJsonObject& area = customerArea(*d);
        QJsonArray levels = area.value("levels").toArray();
        const int at = findCustomer(levels, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, "Level not found");
        // An update replaces the whole level: a field absent from the body, such as hex_color, is
        // gone afterwards. The stored id is put back on top, so customers pointing at the level
        // keep their link.
        QJsonObject level = body;
        level.insert("id", levels.at(at).toObject().value("id"));
        levels[at] = level;
        area.insert("levels", levels);
        return StandInAnswer{200, level};
    }));

    server->on("DELETE", "/api/membership/levels/{id}", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonObject& area = customerArea(*d);
        QJsonArray levels = area.value("levels").toArray();
        const int at = findCustomer(levels, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, "Level not found");
        // Customers of the deleted level keep its id. Since level ids aren't handed out again,
        // they are then answered with a null level and get a discount of 0.
        levels.removeAt(at);
        area.insert("levels", levels);
        return StandInAnswer{200, QJsonObject{{"message", "Level deleted"}}};
    }));
});

} // namespace

// Gives the stored rows as a copy, without the "membership_level" object that customerOut adds.
// Changing the result leaves the demo's state alone.
QJsonArray demo_data::customers(DemoBackOffice& demo)
{
    return customerArea(demo).value(QStringLiteral("items")).toArray();
}

double demo_data::membershipDiscountPercent(DemoBackOffice& demo, qint64 customerId)
{
    QJsonObject& area = customerArea(demo);
    const QJsonArray items = area.value(QStringLiteral("items")).toArray();
    const int at = findCustomer(items, QString::number(customerId));
    if (at < 0)
        return 0;
    // An unknown or null level yields an empty object, whose discount reads as 0. For seeded
    // customer 1, level 2 gives 10.
    const double percent = levelById(area, items.at(at).toObject().value("membership_level_id")).value("discount_percent").toDouble();
    return std::clamp(percent, 0.0, 100.0);
}

// Pays as much of the amount as the deposit holds and returns what was taken. Asking for 80000
// from a balance of 50000 takes 50000, leaves 0 and returns 50000, so the caller must deal with
// the other 30000. An unknown customer, a non-positive amount or an empty deposit returns 0 and
// logs nothing.
double demo_data::takeDeposit(DemoBackOffice& demo, qint64 customerId, double amount, const QString& transactionId)
{
    QJsonObject& area = customerArea(demo);
    QJsonArray items = area.value("items").toArray();
    const int at = findCustomer(items, QString::number(customerId));
    if (at < 0 || amount <= 0)
        return 0;
    QJsonObject c = items.at(at).toObject();
    // The inner max treats a negative balance as empty; without it, the amount taken could itself
    // turn negative.
    const double taken = std::min(amount, std::max(0.0, c.value("balance").toDouble()));
    if (taken <= 0)
        return 0;
    const double balance = c.value("balance").toDouble() - taken;
    c.insert("balance", balance);
    items[at] = c;
    area.insert("items", items);
    QJsonObject deposits = area.value("deposits").toObject();
    QJsonArray mine = deposits.value(QString::number(customerId)).toArray();
    // The logged amount is the part really taken, and it is positive although the balance fell;
    // the type "payment" tells the direction.
    mine.prepend(QJsonObject{{"id", nextId(area, "next_log_id")}, {"type", "payment"}, {"amount", taken},
                             {"balance_after", balance}, {"note", QStringLiteral("Pembayaran ") + transactionId},
                             {"created_at", nowText()}});
    deposits.insert(QString::number(customerId), mine);
    area.insert("deposits", deposits);
    return taken;
}

bool demo_data::depositCovers(DemoBackOffice& demo, qint64 customerId, double amount)
{
    const QJsonArray items = customerArea(demo).value("items").toArray();
    const int at = findCustomer(items, QString::number(customerId));
    // The margin of 0.005 absorbs floating-point rounding: a balance of 50000 covers 50000.004 but
    // not 50000.01. An unknown customer covers nothing. This only asks; takeDeposit does the
    // withdrawal.
    return at >= 0 && items.at(at).toObject().value("balance").toDouble() + 0.005 >= amount;
}

// Credits the amount and logs it as "refund". It isn't compared with earlier payment rows, so the
// figure that restores the balance is the one takeDeposit returned, not the amount first asked of
// it. An unknown customer or a non-positive amount changes nothing.
void demo_data::refundDeposit(DemoBackOffice& demo, qint64 customerId, double amount, const QString& transactionId)
{
    QJsonObject& area = customerArea(demo);
    QJsonArray items = area.value("items").toArray();
    const int at = findCustomer(items, QString::number(customerId));
    if (at < 0 || amount <= 0)
        return;
    QJsonObject c = items.at(at).toObject();
    const double balance = c.value("balance").toDouble() + amount;
    c.insert("balance", balance);
    items[at] = c;
    area.insert("items", items);
    QJsonObject deposits = area.value("deposits").toObject();
    QJsonArray mine = deposits.value(QString::number(customerId)).toArray();
    mine.prepend(QJsonObject{{"id", nextId(area, "next_log_id")}, {"type", "refund"}, {"amount", amount},
                             {"balance_after", balance}, {"note", QStringLiteral("Void ") + transactionId},
                             {"created_at", nowText()}});
    deposits.insert(QString::number(customerId), mine);
    area.insert("deposits", deposits);
}

// Adds or takes points for an order and returns how many really moved. Only "earn" adds; another
// type counts as a spend and is logged under the text given. Spending 700 from 620 moves 620,
// leaves 0 and returns 620. A return of 0 means that neither the balance nor the history changed.
double demo_data::movePoints(DemoBackOffice& demo, qint64 customerId, const QString& type, double points,
                             const QString& note, qint64 orderId)
{
    QJsonObject& area = customerArea(demo);
    QJsonArray items = area.value("items").toArray();
    const int at = findCustomer(items, QString::number(customerId));
    if (at < 0 || points <= 0)
        return 0;
    QJsonObject c = items.at(at).toObject();
    const double before = c.value("membership_points").toDouble();
    const double moved = type == QLatin1String("earn") ? points : std::min(points, std::max(0.0, before));
    if (moved <= 0)
        return 0;
    const double after = type == QLatin1String("earn") ? before + moved : before - moved;
    c.insert("membership_points", after);
    items[at] = c;
    area.insert("items", items);
    QJsonObject logs = area.value("points").toObject();
    QJsonArray mine = logs.value(QString::number(customerId)).toArray();
    // The log records the capped figure, so it agrees with points_after, and it refers to the
    // order by id, where the manual adjustment route leaves both reference fields null.
    mine.prepend(QJsonObject{{"id", nextId(area, "next_log_id")}, {"type", type}, {"points", moved},
                             {"points_after", after}, {"note", note}, {"reference_id", orderId},
                             {"reference_table", "orders"}, {"created_at", nowText()}});
    logs.insert(QString::number(customerId), mine);
    area.insert("points", logs);
    return moved;
}
