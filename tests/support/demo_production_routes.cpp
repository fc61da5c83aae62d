// Demo back office: recipes (/production/bom) and production orders (/production/orders), kept in
// the "production" area. Completing an order takes its recipe's materials from the branch's stock
// (the "stock" area) and adds the made quantity of the product.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/demo_stock.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

// Every read or write of recipes, orders and id counters goes through this one state area, by way
// of area(), so what one request stores is what the next one sees.
const QString kArea = QStringLiteral("production");
const StandInAnswer kUnauthorized = StandInAnswer::error(401, QStringLiteral("Unauthorized"));

// Gives the live state object, seeded on first use. The missing "orders" key is the only sign that
// seeding is still due, so it happens once; later calls return the object as it stands. Because
// the result is a reference, handlers that assign into it change the stored state directly, with
// no separate save step.
QJsonObject& area(DemoBackOffice& demo)
{
    QJsonObject& s = demo.state(kArea);
    if (!s.contains("orders")) {
        // Kopi Susu Gula Aren (5) from coffee beans (7) and palm sugar syrup (8).
        // Recipes imported before this area was first read stay after the demo's own.
        QJsonArray boms = s.value("boms").toArray();
        // Prepending keeps recipes already in the area. It also matters for completion, where the
        // last recipe listed for a product wins: an imported recipe for product 5 is used ahead of
        // this one.
        boms.prepend(QJsonObject{
                {"id", 1},
                {"product_id", 5},
                {"product_name", "Kopi Susu Gula Aren"},
                {"quantity", 10.0},
                {"components",
                 QJsonArray{QJsonObject{{"id", 1}, {"component_product_id", 7},
                                        {"component_product", QJsonObject{{"id", 7}, {"name", "Biji Kopi Arabika"}}},
                                        {"quantity_needed", 0.25}},
                            QJsonObject{{"id", 2}, {"component_product_id", 8},
                                        {"component_product", QJsonObject{{"id", 8}, {"name", "Gula Aren Cair"}}},
                                        {"quantity_needed", 0.5}}}}});
        s["boms"] = boms;
        // The seeded order is already completed, so it shows up in lists but trying to complete it
        // answers 409 and no stock moves for it.
        s["orders"] = QJsonArray{QJsonObject{{"id", 1},
                                             {"branch_id", 1},
                                             {"product_id", 5},
                                             {"product", QJsonObject{{"id", 5}, {"name", "Kopi Susu Gula Aren"}}},
                                             {"quantity", 20.0},
                                             {"status", "completed"},
                                             {"reference_number", "PRD-0001"},
                                             {"note", QJsonValue::Null},
                                             {"created_at", "2026-01-10T09:30:00+07:00"}}};
        s["next_order"] = 2;
        // The counters are set only when absent, because recipes stored earlier may have moved
        // them on and resetting them would hand out ids twice. The starting values follow the
        // seed: recipe 1 gives 2, components 1 and 2 give 3.
        if (!s.contains("next_bom"))
            s["next_bom"] = 2;
        if (!s.contains("next_component"))
            s["next_component"] = 3;
    }
    return s;
}

// A product's name as the catalogue or the stock list gives it: the lists show it, as they do for
// the demo's own recipe and order.
QJsonValue nameOf(DemoBackOffice& demo, qint64 productId)
{
    // The catalogue is asked first and the stock list only when it has no name. If neither knows
    // the product the result is JSON null rather than an empty text.
    QString name = demo_data::product(demo, productId).value("name").toString();
    if (name.isEmpty())
        name = demo_stock::productName(demo, productId);
    return name.isEmpty() ? QJsonValue() : QJsonValue(name);
}

// Hooks up the five routes. An order is created as pending and moves no stock; only the complete
// route looks up a recipe, checks materials and posts the result. The handlers keep a plain
// pointer to the demo, so it must outlive the server's use of them.
void installProductionRoutes(DemoBackOffice& demo)
{
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;

    server->on("GET", "/api/production/bom", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        return StandInAnswer{200, area(*d).value("boms").toArray()};
    });

    server->on("POST", "/api/production/bom", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        const QJsonObject body = request.jsonObject();
        const QJsonArray lines = body.value("components").toArray();
        // A product id sent as text, such as "5", is refused, since isDouble() accepts JSON
        // numbers only. A components value that is missing or not an array reads as an empty array
        // and is refused here too.
        if (!body.value("product_id").isDouble() || lines.isEmpty())
            return StandInAnswer::error(400, QStringLiteral("product_id and components are required"));
        // A yield or a component quantity of 0 or below would make completing an order divide by
        // nothing or give the components back.
        if (body.contains("quantity") && !(body.value("quantity").isDouble() && body.value("quantity").toDouble() > 0))
            return StandInAnswer::error(422, QStringLiteral("quantity must be a positive number"));
        // All lines are checked before any id is taken or anything is stored, so a refused recipe
        // leaves the counters and the list as they were. A line without a quantity passes this
        // check.
        for (const QJsonValue& v : lines)
            if (v.toObject().contains("quantity") && !(v.toObject().value("quantity").isDouble() &&
                                                       v.toObject().value("quantity").toDouble() > 0))
                return StandInAnswer::error(422, QStringLiteral("components.quantity must be a positive number"));
        QJsonObject& s = area(*d);
        int nextComponent = s.value("next_component").toInt();
        QJsonArray components;
        // The request and the stored recipe use different keys: "product_id" and "quantity" in a
        // sent line become "component_product_id" and "quantity_needed", which is what completing
        // an order reads.
        for (const QJsonValue& v : lines) {
            const QJsonObject c = v.toObject();
            components.append(QJsonObject{{"id", nextComponent++},
                                          {"component_product_id", c.value("product_id")},
                                          {"component_product", QJsonObject{{"id", c.value("product_id")},
                                                                            {"name", c.value("name")}}},
                                          {"quantity_needed", c.value("quantity")}});
        }
        const int id = s.value("next_bom").toInt();
        // "quantity" is the yield of one run of the recipe. When the request leaves it out, 1 is
        // stored, so the component amounts then count per single unit made.
        const QJsonObject bom{{"id", id},
                              {"product_id", body.value("product_id")},
                              {"product_name", nameOf(*d, body.value("product_id").toInteger())},
                              {"quantity", body.value("quantity").toDouble(1)},
                              {"components", components}};
        // QJsonObject hands out arrays by value, so the changed copy has to be assigned back or
        // the new recipe would be lost. The same holds for the order list below.
        QJsonArray boms = s.value("boms").toArray();
        boms.append(bom);
        s["boms"] = boms;
        s["next_bom"] = id + 1;
        s["next_component"] = nextComponent;
        return StandInAnswer{201, bom};
    }));

    server->on("GET", "/api/production/orders", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        // A missing or unreadable branch_id becomes 0, so the answer then holds only orders whose
        // own branch_id reads as 0, and not the orders of all branches.
        const qint64 branch = request.queryValue("branch_id").toLongLong();
        QJsonArray out;
        for (const QJsonValue& v : area(*d).value("orders").toArray())
            if (v.toObject().value("branch_id").toInteger() == branch)
                out.append(v);
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/production/orders", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        const QJsonObject body = request.jsonObject();
        if (!body.value("product_id").isDouble() || !body.value("branch_id").isDouble() ||
            body.value("quantity").toDouble() <= 0)
            return StandInAnswer::error(400, QStringLiteral("branch_id, product_id and a quantity above 0 are required"));
        QJsonObject& s = area(*d);
        const int id = s.value("next_order").toInt();
        // The reference pads the id to four digits: order 2 becomes PRD-0002, while 12345 is kept
        // whole as PRD-12345. "pending" is the one status the complete route accepts.
        const QJsonObject order{{"id", id},
                                {"branch_id", body.value("branch_id")},
                                {"product_id", body.value("product_id")},
                                {"product", QJsonObject{{"id", body.value("product_id")},
                                                        {"name", nameOf(*d, body.value("product_id").toInteger())}}},
                                {"quantity", body.value("quantity")},
                                {"status", "pending"},
                                {"reference_number", QStringLiteral("PRD-%1").arg(id, 4, 10, QLatin1Char('0'))},
                                {"note", body.value("note")},
                                {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
        // New orders go to the front, so the list shows the newest first; recipes, in contrast,
        // are appended.
        QJsonArray orders = s.value("orders").toArray();
        orders.prepend(order);
        s["orders"] = orders;
        s["next_order"] = id + 1;
        return StandInAnswer{201, order};
    }));

    // Checks come first and changes last: each refusal returns before the first stock move, so a
    // failed completion leaves stock, postings and the order untouched and can be tried again.
    server->on("PUT", "/api/production/orders/{id}/complete", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = area(*d);
        QJsonArray orders = s.value("orders").toArray();
        for (qsizetype i = 0; i < orders.size(); ++i) {
            QJsonObject o = orders.at(i).toObject();
            // The ids are compared as text, so a path value that is not a number, or one written
            // as "01", matches no order and ends in the 404 below.
            if (QString::number(o.value("id").toInteger()) != request.param("id"))
                continue;
            // This keeps an order from taking its materials twice: a second call finds it
            // "completed" and stops here.
            if (o.value("status").toString() != QLatin1String("pending"))
                return StandInAnswer::error(409, QStringLiteral("Order is not pending"));
            QJsonObject recipe;
            // There is no break, so the last match wins. Recipes are appended when posted, which
            // makes a newer recipe for a product replace the older one in use.
            for (const QJsonValue& b : s.value("boms").toArray())
                if (b.toObject().value("product_id").toInteger() == o.value("product_id").toInteger())
                    recipe = b.toObject();
            if (recipe.isEmpty())
                return StandInAnswer::error(422, QStringLiteral("No BOM for this product"));
            // Guards the division below. Recipes can be in the area without having passed the
            // check of the posting route; one with no quantity at all counts as a yield of 1.
            if (!(recipe.value("quantity").toDouble(1) > 0))
                return StandInAnswer::error(422, QStringLiteral("The BOM's quantity must be a positive number"));
            // How many times the recipe is run, fractions included. The seeded recipe yields 10,
            // so an order for 20 needs 2 runs: 2 × 0.25 = 0.5 of coffee beans and 2 × 0.5 = 1 of
            // syrup.
            const double runs = o.value("quantity").toDouble() / recipe.value("quantity").toDouble(1);
            const qint64 branch = o.value("branch_id").toInteger();
            if (!DemoBackOffice::mayActOnBranch(*d->accountFor(request), branch))
                return StandInAnswer::error(403, QStringLiteral("Cabang ini bukan cabang Anda"));
            // Stock never goes below zero: every material must be there before any is taken.
            for (const QJsonValue& c : recipe.value("components").toArray()) {
                const qint64 material = c.toObject().value("component_product_id").toInteger();
                const double needed = runs * c.toObject().value("quantity_needed").toDouble();
                const double held = demo_stock::quantity(*d, branch, material);
                // The small margin absorbs floating-point rounding. Three runs at 0.1 come to
                // slightly more than 0.3, and without it a branch holding exactly 0.3 would be
                // refused.
                if (needed > held + 1e-9)
                    return StandInAnswer::error(422, QStringLiteral("Insufficient stock of %1: %2 needed, %3 available")
                                                         .arg(nameOf(*d, material).toString())
                                                         .arg(needed)
                                                         .arg(held));
            }
            // The made goods carry the cost of what went into them.
            double cost = 0;
            for (const QJsonValue& c : recipe.value("components").toArray()) {
                const qint64 material = c.toObject().value("component_product_id").toInteger();
                const double used = runs * c.toObject().value("quantity_needed").toDouble();
                // The average cost is read before the material leaves the stock, so the removal
                // cannot influence the cost it is charged at.
                cost += used * demo_stock::averageCost(*d, branch, material);
                demo_stock::move(*d, branch, material, -used);
            }
            const double made = o.value("quantity").toDouble();
            // The total cost is spread over the units made. With 0.5 of a material at 100 and 1 of
            // another at 40, the cost is 90, and 20 units enter stock at 4.5 each.
            demo_stock::move(*d, branch, o.value("product_id").toInteger(), made, made > 0 ? cost / made : 0);
            d->postStockEntries(DemoBackOffice::StockEvent::Produced, o.value("reference_number").toString(), branch, cost);
            o["status"] = "completed";
            // The order edited above is a copy, so it goes back into the array and the array back
            // into the state. Without both steps it would stay pending and could be completed
            // again.
            orders[i] = o;
            s["orders"] = orders;
            return StandInAnswer{200, QJsonObject{{"message", "Production completed"}}};
        }
        return StandInAnswer::error(404, QStringLiteral("Order not found"));
    }));
}

// Constructed during static initialisation. It stands last because objects in one source file are
// built in order, so the area name and the shared 401 answer exist before it.
const DemoBackOffice::Registration registration(installProductionRoutes);

} // namespace
