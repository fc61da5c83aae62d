// Demo back office: stock per branch (/inventory), one change at a time (/inventory/update), the
// bulk stock import (/inventory/bulk) and the bulk recipe import (/inventory/bom/bulk). State lives
// in the "stock" area: one row per branch and product; recipes go to the "production" area, where
// the production routes read them.

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/demo_stock.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

// Answers the inventory routes and the demo_stock functions from one shared JSON state. Stock
// access starts at area(), which seeds the state once, then goes through rowsOf(), which brings a
// branch's rows in line with the product catalogue and returns them as a copy. A writer changes a
// row in that copy and hands the whole list back through storeRows(); without that last call the
// change is lost. The update and bulk routes also post the value of the change to the demo's
// books, while demo_stock::move() changes the stock alone.
const QString kArea = QStringLiteral("stock");
const StandInAnswer kUnauthorized = StandInAnswer::error(401, QStringLiteral("Unauthorized"));

// The defaults describe an ordinary sellable product that tracks stock, so the seeds spell out
// only materials, semi-finished goods and services.
QJsonObject item(int productId, const QString& name, const QString& sku, double quantity, double cost,
                 const QString& type = QStringLiteral("finished_good"), bool track = true)
{
    return QJsonObject{{"product_id", productId}, {"product_name", name}, {"sku", sku},       {"quantity", quantity},
                       {"track_stock", track},    {"average_cost", cost}, {"product_type", type}};
}

// The demo catalogue's products with their stock in branch 1, and a few materials.
QJsonArray seedRows()
{
    // rowsOf() matches these rows to the catalogue by product_id, so the ids here must agree with
    // the catalogue's. Quantities may be fractions (9.5), and the one row with track_stock false
    // is refused by /inventory/update.
    return QJsonArray{item(1, "Nasi Goreng Spesial", "MKN-001", 24, 12000),
                      item(2, "Mie Ayam Bakso", "MKN-002", 9.5, 9000),
                      item(3, "Es Teh Manis", "MNM-001", 60, 1500),
                      item(4, "Air Mineral 600 ml", "MNM-002", 120, 2500),
                      item(5, "Kopi Susu Gula Aren", "MNM-003", 35, 7000),
                      item(6, "Power Bank 10.000 mAh", "ELK-001", 4, 150000),
                      item(7, "Biji Kopi Arabika", "BHN-001", 12.5, 180000, "raw_material"),
                      item(8, "Gula Aren Cair", "BHN-002", 3, 45000, "raw_material"),
                      item(9, "Sirup Karamel", "SMI-001", 6, 30000, "semi_finished"),
                      item(10, "Jasa Antar", "JSA-001", 0, 0, "finished_good", false)};
}

// The restaurant's opening stock: what its kitchen sells. Bottled water and the shop's goods come
// from branch 1 by transfer; materials are the shop's.
QJsonArray restaurantSeedRows()
{
    QJsonArray rows = seedRows();
    // Product id to opening quantity. An id left out gets 0: product 3 goes from 60 in branch 1 to
    // 40 here, and product 4 from 120 to 0. Average costs stay as in branch 1.
    const QHash<qint64, double> opening{{1, 20}, {2, 15}, {3, 40}, {5, 25}};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // toObject() gives a copy, so the changed row has to be put back into the array.
        QJsonObject o = rows.at(i).toObject();
        o["quantity"] = opening.value(o.value("product_id").toInteger(), 0.0);
        rows[i] = o;
    }
    return rows;
}

// The reference points into the demo's own state, so what storeRows() and rowsOf() insert through
// it is kept between requests.
QJsonObject& area(DemoBackOffice& demo)
{
    QJsonObject& s = demo.state(kArea);
    // Seeds only while the key is missing, otherwise each request would reset the stock. Branch
    // ids are text here because they serve as JSON object keys; 2 stands in when the restaurant
    // branch has no numeric id.
    if (!s.contains("branches"))
        s["branches"] = QJsonObject{{"1", seedRows()},
                                    {QString::number(demo.restaurantBranch().value("id").toInteger(2)), restaurantSeedRows()}};
    return s;
}

// A branch's rows; a branch seen for the first time starts with the catalogue at 0. Products
// the catalogue gained since are listed at 0, those it lost are not, and its names and SKUs stand.
QJsonArray rowsOf(DemoBackOffice& demo, QJsonObject& s, const QString& branchId)
{
    // Both the object and the rows taken from it are copies; they reach the state only at the end
    // of the function.
    QJsonObject branches = s.value("branches").toObject();
    QJsonArray rows;
    if (branches.contains(branchId)) {
        rows = branches.value(branchId).toArray();
    } else {
        // A new branch takes over the seeds' average costs and types, with the quantity cleared.
        for (const QJsonValue& v : seedRows()) {
            QJsonObject o = v.toObject();
            o["quantity"] = 0.0;
            rows.append(o);
        }
    }
    // A product taken out of the catalogue leaves the stock list. Looked up by id: a catalogue of
    // tens of thousands of products is read on every sync.
    QSet<qint64> gone;
    for (const QJsonValue& v : demo_data::deletedProducts(demo))
        gone.insert(v.toObject().value("id").toInteger());
    // Walks from the end, because removeAt() shifts the rows after it and a forward walk would
    // skip the one that moves up.
    if (!gone.isEmpty())
        for (qsizetype i = rows.size() - 1; i >= 0; --i)
            if (gone.contains(rows.at(i).toObject().value("product_id").toInteger()))
                rows.removeAt(i);
    // Built only after the removals, since they change the positions this index records. It saves
    // a search through the rows for each catalogue product.
    QHash<qint64, qsizetype> indexOf;
    for (qsizetype i = 0; i < rows.size(); ++i)
        indexOf.insert(rows.at(i).toObject().value("product_id").toInteger(), i);
    for (const QJsonValue& v : demo_data::products(demo)) {
        const QJsonObject p = v.toObject();
        // -1 marks a catalogue product without a row. Such a product gets a new row at quantity 0
        // and cost 0, with its type and tracking flag from the catalogue or the usual defaults.
        const qsizetype at = indexOf.value(p.value("id").toInteger(), -1);
        QJsonObject o = at < 0 ? item(int(p.value("id").toInteger()), QString(), QString(), 0, 0,
                                      p.value("product_type").toString(QStringLiteral("finished_good")),
                                      p.value("track_stock").toBool(true))
                               : rows.at(at).toObject();
        // Name and SKU are refreshed on existing rows too, so a rename in the catalogue shows up
        // here. Quantity, cost, type, tracking flag and change time of an existing row stay as
        // stored.
        o["product_name"] = p.value("name").toString();
        o["sku"] = p.value("sku").toString();
        if (at < 0) {
            // The size before the append is the position the new row is about to take.
            indexOf.insert(p.value("id").toInteger(), rows.size());
            rows.append(o);
        } else
            rows[at] = o;
    }
    // Even a plain read saves the merged list. The change times are not touched here, so merging
    // the catalogue does not make a product look as if its stock had moved.
    branches[branchId] = rows;
    s["branches"] = branches;
    return rows;
}

// Replaces the branch's whole list, so pass the full array from rowsOf() with the row changed in
// it, never a filtered one.
void storeRows(QJsonObject& s, const QString& branchId, const QJsonArray& rows)
{
    QJsonObject branches = s.value("branches").toObject();
    branches[branchId] = rows;
    s["branches"] = branches;
}

// Callers check this before apply(), which treats a word it does not know as "set".
bool isAction(const QString& action)
{
    return action == QLatin1String("add") || action == QLatin1String("remove") || action == QLatin1String("set");
}

// From a stock of 24 and a value of 6, "add" gives 30, "remove" gives 18 and "set" gives 6. The
// result may be negative; refusing that is left to the caller.
double apply(const QString& action, double current, double value)
{
    if (action == QLatin1String("add"))
        return current + value;
    if (action == QLatin1String("remove"))
        return current - value;
    return value;
}

// A stock change carries its time, so the synchronisation pull can answer "changed since".
void touch(QJsonObject& row)
{
    row["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Goods coming in: received at a cost, they move the average cost.
void receive(QJsonObject& row, double value, double cost)
{
    // The old quantity is kept aside because the average below still needs it after the row has
    // been overwritten.
    const double before = row.value("quantity").toDouble();
    row["quantity"] = before + value;
    touch(row);
    // Weighted average of old and new goods: 24 held at 12000 plus 6 received at 15000 make
    // (288000 + 90000) / 30 = 12600. Without a cost, or when goods go out, the average stays. The
    // test on the sum also keeps the division away from zero.
    if (value > 0 && cost > 0 && before + value > 0)
        row["average_cost"] = (before * row.value("average_cost").toDouble() + value * cost) / (before + value);
}

// Turns the JSON number 1 into "1", the form in which area() stores its branch keys.
QString branchKey(const QJsonValue& v)
{
    return QString::number(v.toInteger());
}

// The handlers keep the address of the demo rather than a copy, so the demo must outlive them.
void installStockRoutes(DemoBackOffice& demo)
{
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;

    server->on("GET", "/api/inventory", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = area(*d);
        // The search text matches any part of the name or the SKU, ignoring case; without one the
        // whole list is answered.
        const QString search = request.queryValue("search");
        QJsonArray out;
        for (const QJsonValue& v : rowsOf(*d, s, request.queryValue("branch_id"))) {
            const QJsonObject o = v.toObject();
            if (search.isEmpty() || o.value("product_name").toString().contains(search, Qt::CaseInsensitive) ||
                o.value("sku").toString().contains(search, Qt::CaseInsensitive))
                out.append(o);
        }
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/inventory/update", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        const QJsonObject body = request.jsonObject();
        const QString action = body.value("action").toString();
        // The value is an amount without a sign, because the action gives the direction. 0 is
        // accepted, so "set" can empty a product's stock.
        if (!isAction(action) || !body.value("value").isDouble() || body.value("value").toDouble() < 0)
            return StandInAnswer::error(400, QStringLiteral("Invalid action or value"));
        QJsonObject& s = area(*d);
        const QString branch = branchKey(body.value("branch_id"));
        QJsonArray rows = rowsOf(*d, s, branch);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject o = rows.at(i).toObject();
            if (o.value("product_id").toInteger() != body.value("product_id").toInteger())
                continue;
            // A row without the flag counts as tracked.
            if (!o.value("track_stock").toBool(true))
                return StandInAnswer::error(400, QStringLiteral("Product does not track stock"));
            const double before = o.value("quantity").toDouble();
            const double after = apply(action, before, body.value("value").toDouble());
            // The small tolerance absorbs rounding in doubles: 0.3 less 0.1 three times ends near
            // -0.00000000000000003 rather than 0, and that last removal must still pass. The
            // refusal comes before the row is changed.
            if (after < -1e-9)
                return StandInAnswer::error(400, QStringLiteral("Insufficient stock: %1 available").arg(before));
            o["quantity"] = after;
            touch(o);
            rows[i] = o;
            storeRows(s, branch, rows);
            // The books get the change valued at the average cost, which this route does not
            // alter: product 1 set from 24 to 20 at 12000 posts -48000.
            d->postStockEntries(DemoBackOffice::StockEvent::Adjusted, o.value("sku").toString(), branch.toLongLong(),
                                (after - before) * o.value("average_cost").toDouble());
            return StandInAnswer{200, QJsonObject{{"message", "Stock updated"}, {"quantity", o.value("quantity")}}};
        }
        return StandInAnswer::error(404, QStringLiteral("Product not found"));
    }));

    server->on("POST", "/api/inventory/bulk", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        if (!request.json.isArray())
            return StandInAnswer::error(400, QStringLiteral("Invalid request body"));
        QJsonObject& s = area(*d);
        int ok = 0;
        QJsonArray errors;
        const QJsonArray body = request.json.toArray();
        // Each row stands alone: a refused row adds an error and the loop goes on, while rows
        // already applied stay applied. Messages count rows from 1, hence n + 1.
        for (qsizetype n = 0; n < body.size(); ++n) {
            const QJsonObject row = body.at(n).toObject();
            const QString branch = branchKey(row.value("branch_id"));
            const QString sku = row.value("sku").toString();
            const QString action = row.value("action").toString();
            if (!isAction(action)) {
                errors.append(QStringLiteral("Row %1: unknown action '%2'").arg(n + 1).arg(action));
                continue;
            }
            // Read again for each import row, so two rows on the same SKU build on each other:
            // adding 5 and then 3 to a stock of 24 gives 32.
            QJsonArray rows = rowsOf(*d, s, branch);
            bool found = false;
            bool shortage = false;
            double moved = 0;
            for (qsizetype i = 0; i < rows.size() && !found; ++i) {
                QJsonObject o = rows.at(i).toObject();
                if (o.value("sku").toString() != sku)
                    continue;
                found = true;
                const double before = o.value("quantity").toDouble();
                // Taken before the row changes, since receive() may move both the quantity and the
                // average cost.
                const double valueBefore = before * o.value("average_cost").toDouble();
                const double value = row.value("value").toDouble();
                if (apply(action, before, value) < -1e-9) {
                    shortage = true;
                    errors.append(QStringLiteral("Row %1: insufficient stock of %2 (%3 available)").arg(n + 1).arg(sku).arg(before));
                    // Leaves with the rows unchanged; the shortage flag then skips both the saving
                    // and the posting, and keeps this row from being counted as applied.
                    break;
                }
                // Only "add" can carry a cost_price. When it is missing it reads as 0, and
                // receive() then leaves the average cost alone.
                if (action == QLatin1String("add"))
                    receive(o, value, row.value("cost_price").toDouble());
                else
                    o["quantity"] = apply(action, before, value);
                touch(o);
                rows[i] = o;
                // Stock value after less stock value before. Adding 6 at 15000 to 24 at 12000
                // gives 378000 - 288000 = 90000; without a cost_price the same 6 count at the old
                // average, 72000.
                moved = o.value("quantity").toDouble() * o.value("average_cost").toDouble() - valueBefore;
            }
            if (shortage)
                continue;
            if (!found) {
                errors.append(QStringLiteral("Row %1: SKU %2 not found").arg(n + 1).arg(sku));
                continue;
            }
            storeRows(s, branch, rows);
            d->postStockEntries(DemoBackOffice::StockEvent::Adjusted, sku, branch.toLongLong(), moved);
            ++ok;
        }
        // The status is 200 even when rows were refused, so a caller has to read error_count and
        // errors.
        return StandInAnswer{200, QJsonObject{{"success_count", ok},
                                              {"error_count", int(errors.size())},
                                              {"errors", errors}}};
    }));

    // Recipes by exact product names; the rows of one finished product make one recipe.
    server->on("POST", "/api/inventory/bom/bulk", d->once([d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        if (!request.json.isArray())
            return StandInAnswer::error(400, QStringLiteral("Invalid request body"));
        QJsonObject& stock = area(*d);
        // An exact, case-sensitive match that returns an empty object for an unknown name. Branch
        // 1 serves for any recipe because rowsOf() merges the catalogue into every branch's list.
        auto productByName = [d, &stock](const QString& name) -> QJsonObject {
            for (const QJsonValue& v : rowsOf(*d, stock, QStringLiteral("1")))
                if (v.toObject().value("product_name").toString() == name)
                    return v.toObject();
            return {};
        };
        QJsonObject& production = d->state(QStringLiteral("production"));
        // Works on copies of the recipe list and the two id counters; all three are written back
        // together after the last row.
        QJsonArray boms = production.value("boms").toArray();
        int nextBom = production.value("next_bom").toInt(100);
        int nextComponent = production.value("next_component").toInt(1000);
        QHash<QString, int> bomIndex;  // finished product name -> index in boms made by this request
        int ok = 0;
        QJsonArray errors;
        const QJsonArray body = request.json.toArray();
        for (qsizetype n = 0; n < body.size(); ++n) {
            const QJsonObject row = body.at(n).toObject();
            const QString finishedName = row.value("finished_product").toString();
            const QJsonObject finished = productByName(finishedName);
            const QJsonObject component = productByName(row.value("component").toString());
            // The row checks come before the recipe is created, so a refused row neither leaves an
            // empty recipe behind nor uses up an id.
            if (finished.isEmpty() || component.isEmpty()) {
                errors.append(QStringLiteral("Row %1: product not found").arg(n + 1));
                continue;
            }
            if (!row.value("quantity_needed").isDouble() || row.value("quantity_needed").toDouble() <= 0) {
                errors.append(QStringLiteral("Row %1: quantity_needed must be a positive number").arg(n + 1));
                continue;
            }
            // A yield of 0 or below would divide a production order by nothing or give stock back.
            if (row.contains("yield_quantity") &&
                (!row.value("yield_quantity").isDouble() || row.value("yield_quantity").toDouble() <= 0)) {
                errors.append(QStringLiteral("Row %1: yield_quantity must be a positive number").arg(n + 1));
                continue;
            }
            // The first accepted row of a finished product creates the recipe and fixes its yield,
            // 1 when none is given. Later rows of that product only add components, and their own
            // yield is checked but not used. The index starts empty with each request, so a later
            // import appends a new recipe instead of extending an old one.
            if (!bomIndex.contains(finishedName)) {
                bomIndex.insert(finishedName, int(boms.size()));
                boms.append(QJsonObject{{"id", nextBom++},
                                        {"product_id", finished.value("product_id")},
                                        {"product_name", finishedName},
                                        {"quantity", row.value("yield_quantity").isDouble()
                                                         ? row.value("yield_quantity").toDouble()
                                                         : 1.0},
                                        {"components", QJsonArray()}});
            }
            // The recipe and its components are nested copies, so each level is put back in turn:
            // components into the recipe, recipe into the list.
            QJsonObject bom = boms.at(bomIndex.value(finishedName)).toObject();
            QJsonArray components = bom.value("components").toArray();
            components.append(QJsonObject{{"id", nextComponent++},
                                          {"component_product_id", component.value("product_id")},
                                          {"component_product", QJsonObject{{"id", component.value("product_id")},
                                                                            {"name", component.value("product_name")}}},
                                          {"quantity_needed", row.value("quantity_needed").toDouble()}});
            bom["components"] = components;
            boms[bomIndex.value(finishedName)] = bom;
            ++ok;
        }
        production["boms"] = boms;
        production["next_bom"] = nextBom;
        production["next_component"] = nextComponent;
        return StandInAnswer{200, QJsonObject{{"success_count", ok},
                                              {"error_count", int(errors.size())},
                                              {"errors", errors}}};
    }));
}

// Built during static initialisation. It stands below kArea and kUnauthorized because globals of
// one file are initialised in order and the handlers use both.
const DemoBackOffice::Registration registration(installStockRoutes);

// An empty object stands for a product the branch does not list; its missing fields read as 0 or
// empty text, which is what the lookups below return for it.
QJsonObject rowOf(DemoBackOffice& demo, qint64 branchId, qint64 productId)
{
    for (const QJsonValue& v : rowsOf(demo, area(demo), QString::number(branchId)))
        if (v.toObject().value("product_id").toInteger() == productId)
            return v.toObject();
    return {};
}

} // namespace

// Does not check for a shortage: a delta of -30 on a stock of 24 leaves -6. A route that must
// refuse this has to ask quantity() first. It also posts nothing to the books, so that is up to
// the caller.
void demo_stock::move(DemoBackOffice& demo, qint64 branchId, qint64 productId, double delta, double cost)
{
    QJsonObject& s = area(demo);
    const QString branch = QString::number(branchId);
    QJsonArray rows = rowsOf(demo, s, branch);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QJsonObject o = rows.at(i).toObject();
        if (o.value("product_id").toInteger() != productId)
            continue;
        receive(o, delta, delta > 0 ? cost : 0);
        rows[i] = o;
        storeRows(s, branch, rows);
        return;
    }
}

// Merges the catalogue once for the whole branch, where calling quantity() per product would
// repeat that merge every time.
QHash<qint64, QJsonObject> demo_stock::rowsByProduct(DemoBackOffice& demo, qint64 branchId)
{
    QHash<qint64, QJsonObject> out;
    for (const QJsonValue& v : rowsOf(demo, area(demo), QString::number(branchId)))
        out.insert(v.toObject().value("product_id").toInteger(), v.toObject());
    return out;
}

double demo_stock::quantity(DemoBackOffice& demo, qint64 branchId, qint64 productId)
{
    return rowOf(demo, branchId, productId).value("quantity").toDouble();
}

double demo_stock::averageCost(DemoBackOffice& demo, qint64 branchId, qint64 productId)
{
    return rowOf(demo, branchId, productId).value("average_cost").toDouble();
}

// Branch 1 is as good as any other, since rowsOf() gives each branch the catalogue's names.
QString demo_stock::productName(DemoBackOffice& demo, qint64 productId)
{
    return rowOf(demo, 1, productId).value("product_name").toString();
}

// Seeded rows carry no time, so the answer stays empty until receive() or one of the stock routes
// stamps the row.
QString demo_stock::changedAt(DemoBackOffice& demo, qint64 branchId, qint64 productId)
{
    return rowOf(demo, branchId, productId).value("updated_at").toString();
}
