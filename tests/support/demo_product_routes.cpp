// Demo back office: the catalogue (/products, /categories, /inventory/tracking), with a few
// categories, products, units, tiers and serial numbers to sell from.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <QDateTime>

#include <algorithm>

#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/demo_catalogue.h"
#include "support/demo_stock.h"
#include "support/stand_in_server.h"

namespace {

// Key of the one JSON object that holds the catalogue's state: products, categories, tracking
// records, id counters and the test switches. The price-change routes open the same object as
// kProducts. Its lists come out as copies (value().toArray()), so code that changes a list must
// store it back under its key, or the change is lost.
const QString kArea = QStringLiteral("products");

// A read that fails as setReadFailure asks.
StandInAnswer readFailure(int failure)
{
    // The two special values must be tested first, since the last line uses whatever is left as
    // the HTTP status itself.
    if (failure == demo_catalogue::kReadNeverAnswers)
        return StandInAnswer::held(StandInAnswer::error(504, QStringLiteral("Gateway Timeout")));
    if (failure == demo_catalogue::kReadConnectionClosed)
        return StandInAnswer::closed();
    return StandInAnswer::error(failure, QStringLiteral("Service Unavailable"));
}
const QString kCreatedAt = QStringLiteral("2026-01-01T08:00:00Z");

// A null branch_id means the category belongs to no single branch; the list route lets such a row
// through whichever branch is asked for.
QJsonObject category(int id, const QString& name, const QString& description)
{
    return QJsonObject{{"id", id},           {"store_id", 1},       {"branch_id", QJsonValue::Null},
                       {"parent_id", QJsonValue::Null}, {"name", name}, {"description", description}};
}

// A row built here has no updated_at; the first change to it adds one. The stock_quantity of 50 is
// the catalogue's own figure, which the product reads replace in their answers with the figure
// from the stock list.
QJsonObject product(int id, const QString& name, const QString& sku, double price, int categoryId,
                    const QString& type = QStringLiteral("finished_good"))
{
    return QJsonObject{
        {"id", id},
        {"store_id", 1},
        {"branch_id", QJsonValue::Null},
        {"name", name},
        {"sku", sku},
        {"price", price},
        {"image_url", QJsonValue::Null},
        {"category_id", categoryId},
        {"description", QJsonValue::Null},
        {"track_stock", true},
        {"stock_quantity", 50.0},
        {"product_type", type},
        {"has_serial_number", false},
        {"has_batch_number", false},
        {"is_weighable", false},
        {"units", QJsonArray()},
        {"wholesale_prices", QJsonArray()},
    };
}

// Fills the state on first use. The presence of the "products" key is the mark, not its content,
// so a catalogue whose products have all been deleted stays empty instead of being filled again.
// Code that reads the lists or takes an id calls this first.
void seed(QJsonObject& s)
{
    if (s.contains("products"))
        return;
    s["categories"] = QJsonArray{category(1, "Makanan", "Makanan berat dan ringan"),
                                 category(2, "Minuman", "Minuman dingin dan panas")};
    QJsonObject tea = product(3, "Es Teh Manis", "MNM-001", 5000, 2);
    tea["wholesale_prices"] = QJsonArray{QJsonObject{{"id", 1}, {"min_quantity", 10.0}, {"price", 4500.0}}};
    // The box has a price of its own: 90000 against 24 × 4000 = 96000 for loose bottles, so it
    // can't be worked out from the bottle price and the conversion factor.
    QJsonObject water = product(4, "Air Mineral 600 ml", "MNM-002", 4000, 2);
    // Sold by the bottle and by the box.
    water["units"] = QJsonArray{
        QJsonObject{{"id", 1}, {"unit_name", "Dus (24)"}, {"conversion_factor", 24.0}, {"price", 90000.0}, {"barcode", "8990000000024"}},
        QJsonObject{{"id", 2}, {"unit_name", "Pcs"}, {"conversion_factor", 1.0}, {"price", 4000.0}, {"barcode", QJsonValue::Null}}};
    QJsonObject phone = product(6, "Power Bank 10.000 mAh", "ELK-001", 185000, 1);
    // Goes with the two tracking records below, which name product 6 and carry its serial numbers.
    phone["has_serial_number"] = true;
    // The recipe's materials and the delivery service are products too: production picks its
    // materials from the catalogue, purchasing receives them into stock.
    const auto material = [](int id, const QString& name, const QString& sku, const QString& type) {
        // The 0 passed as category is a filler that the next line turns into null, the value for
        // "no category". Left at 0 it would name a category that does not exist.
        QJsonObject p = product(id, name, sku, 0, 0, type);
        p["category_id"] = QJsonValue::Null;
        return p;
    };
    QJsonObject delivery = product(10, "Jasa Antar", "JSA-001", 10000, 0);
    delivery["category_id"] = QJsonValue::Null;
    // A service has nothing to count, so tracking is off and the default quantity of 50 is
    // cleared.
    delivery["track_stock"] = false;
    delivery["stock_quantity"] = 0.0;
    s["products"] = QJsonArray{product(1, "Nasi Goreng Spesial", "MKN-001", 25000, 1),
                               product(2, "Mie Ayam Bakso", "MKN-002", 20000, 1), tea, water,
                               product(5, "Kopi Susu Gula Aren", "MNM-003", 18000, 2), phone,
                               material(7, "Biji Kopi Arabika", "BHN-001", "raw_material"),
                               material(8, "Gula Aren Cair", "BHN-002", "raw_material"),
                               material(9, "Sirup Karamel", "SMI-001", "semi_finished"), delivery};
    // These records spell their key "ID" in capitals, unlike products and categories. indexById
    // looks for "id" and can't find them, so returnTracking and newTracking read "ID" themselves.
    s["tracking"] = QJsonArray{
        QJsonObject{{"ID", 1}, {"product_id", 6}, {"branch_id", 1}, {"serial_number", "PB-2026-0001"},
                    {"batch_number", QJsonValue::Null}, {"expiry_date", QJsonValue::Null}, {"quantity", 1.0}},
        QJsonObject{{"ID", 2}, {"product_id", 6}, {"branch_id", 1}, {"serial_number", "PB-2026-0002"},
                    {"batch_number", QJsonValue::Null}, {"expiry_date", QJsonValue::Null}, {"quantity", 1.0}},
    };
    // Each counter starts one past the highest id used above: products end at 10, categories at 2,
    // units at 2 and tiers at 1. A row added to the seed must move its counter too, or the next
    // create gets an id already in use.
    s["next_product"] = 11;
    s["next_category"] = 3;
    s["next_unit"] = 3;
    s["next_tier"] = 2;
}

// Hands out the counter's current value and moves it on by one, so a deleted row's id is not given
// out again. A counter that is missing reads as 0, which is why seed must have run before.
int take(QJsonObject& s, const char* counter)
{
    const int id = s.value(counter).toInt();
    s[counter] = id + 1;
    return id;
}

// Changes carry their time, so the synchronisation pull can answer "changed since".
QString nowStamp()
{
    // UTC with milliseconds gives stamps of one width and one zone, so they sort in time order
    // even as plain text.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Records a deletion as an id and a time, since the row itself disappears from its list. The list
// under `key` need not exist: a missing one reads as empty and the first deletion creates it.
void keepDeleted(QJsonObject& s, const char* key, const QJsonValue& id)
{
    QJsonArray gone = s.value(key).toArray();
    gone.append(QJsonObject{{"id", id}, {"deleted_at", nowStamp()}});
    s[key] = gone;
}

// The index holds for this copy of the list until a row is removed. A path id that is not a number
// reaches here as 0; seeded and counted ids start at 1, so the routes answer it with 404.
int indexById(const QJsonArray& list, int id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).toObject().value("id").toInteger() == id)
            return i;
    return -1;
}

// An empty object stands for "no such category", so callers test isEmpty(). A null category_id
// reads as 0 and ends up there too.
QJsonObject categoryById(const QJsonObject& s, qint64 id)
{
    const QJsonArray list = s.value("categories").toArray();
    const int i = indexById(list, int(id));
    return i < 0 ? QJsonObject() : list.at(i).toObject();
}

// A product as the server answers it: with its category and branch embedded.
QJsonObject answerOf(DemoBackOffice& demo, const QJsonObject& s, QJsonObject p)
{
    // p is a copy, so the embedded category and branch go into the answer and not into the stored
    // row. A product whose category has been deleted keeps its category_id but is answered with a
    // null category.
    const QJsonObject c = categoryById(s, p.value("category_id").toInteger());
    p["category"] = c.isEmpty() ? QJsonValue() : QJsonValue(c);
    // The null test is needed because toInteger() turns a null branch_id into 0, which would equal
    // the id of a branch that has none.
    const QJsonObject branch = demo.branch();
    p["branch"] = p.value("branch_id").toInteger() == branch.value("id").toInteger() && !p.value("branch_id").isNull()
                      ? QJsonValue(branch)
                      : QJsonValue();
    return p;
}

// Units and tiers from a request body, with fresh ids where the request has none.
QJsonArray withIds(QJsonObject& s, const QJsonValue& list, const char* counter, const QStringList& keys)
{
    // A row with a positive numeric id keeps it, others draw from the counter. With next_unit at
    // 3, a request holding id 2 and one row without an id gives ids 2 and 3 and leaves the counter
    // at 4. Fields not named in `keys` are not stored.
    QJsonArray out;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject in = v.toObject();
        QJsonObject o;
        o["id"] = in.value("id").isDouble() && in.value("id").toInteger() > 0 ? in.value("id").toInteger()
                                                                            : qint64(take(s, counter));
        for (const QString& k : keys)
            o[k] = in.value(k);
        out.append(o);
    }
    return out;
}

// Reads the product fields of a request body into p; an error text when the body is not usable.
QString applyBody(QJsonObject& s, QJsonObject& p, const QJsonObject& body, qint64 selfId)
{
    // The checks come before the first write, so when an error text is returned, p and the unit
    // and tier counters are as they were. An empty text means success.
    const QString name = body.value("name").toString().trimmed();
    if (name.isEmpty())
        return QStringLiteral("Product name is required");
    const QString sku = body.value("sku").toString();
    // Products without a SKU are not compared, so several may go without one.
    if (!sku.isEmpty()) {
        for (const QJsonValue& v : s.value("products").toArray()) {
            const QJsonObject other = v.toObject();
            // selfId lets an update keep its own SKU. On a create it is the freshly taken id,
            // which the stored rows do not have yet.
            if (other.value("sku").toString() == sku && other.value("id").toInteger() != selfId)
                return QStringLiteral("SKU already exists");
        }
    }
    // A product may go without a category; one it names must exist.
    const QJsonValue category = body.value("category_id");
    // Null and a missing field both mean "no category". With the seeded data the number 2 passes,
    // while 99 or the text "2" is refused.
    if (!(category.isNull() || category.isUndefined())
        && (!category.isDouble() || categoryById(s, category.toInteger()).isEmpty()))
        return QStringLiteral("Category not found");
    // These fields are overwritten even when the body lacks them, so an update has to send the
    // full record: a price left out does not keep its old value.
    for (const char* key : {"name", "sku", "price", "category_id", "branch_id", "image_url", "description",
                            "track_stock", "product_type", "has_serial_number", "has_batch_number", "is_weighable"})
        p[key] = body.value(key);
    // Replaces the raw name copied by the loop with the trimmed one that was checked.
    p["name"] = name;
    // Without an array in the body the stored units stay; an empty array clears them. The tiers
    // below follow the same rule.
    if (body.value("units").isArray())
        p["units"] = withIds(s, body.value("units"), "next_unit", {"unit_name", "conversion_factor", "price"});
    if (body.value("wholesale_prices").isArray())
        p["wholesale_prices"] = withIds(s, body.value("wholesale_prices"), "next_tier", {"min_quantity", "price"});
    // A stock_quantity in the body is not read. A new product starts at 0 and an existing one
    // keeps its figure.
    if (!p.contains("stock_quantity"))
        p["stock_quantity"] = 0.0;
    return {};
}

bool matchesQuery(const QJsonObject& p, const RecordedRequest& request)
{
    // The filters add up: a product must pass each one given, and an empty parameter filters
    // nothing. Search looks in name or SKU without regard to case. Products with a null branch
    // pass any branch_id. Both price limits are inclusive, so min_price=5000 still keeps a product
    // at 5000.
    const QString search = request.queryValue("search");
    if (!search.isEmpty() && !p.value("name").toString().contains(search, Qt::CaseInsensitive)
        && !p.value("sku").toString().contains(search, Qt::CaseInsensitive))
        return false;
    const QString branch = request.queryValue("branch_id");
    if (!branch.isEmpty() && !p.value("branch_id").isNull() && p.value("branch_id").toInteger() != branch.toLongLong())
        return false;
    const QString min = request.queryValue("min_price");
    if (!min.isEmpty() && p.value("price").toDouble() < min.toDouble())
        return false;
    const QString max = request.queryValue("max_price");
    if (!max.isEmpty() && p.value("price").toDouble() > max.toDouble())
        return false;
    return true;
}

const StandInAnswer kUnauthorized = StandInAnswer::error(401, QStringLiteral("Unauthorized"));

// A product with the stock its branch holds (the stock list's figure): the asked branch, else the
// user's, else the first.
qint64 stockBranch(DemoBackOffice& demo, const RecordedRequest& request)
{
    // A missing or non-numeric branch_id becomes 0, which leads to the fallback: the account's
    // branch, or 1 when there is no account or it has no branch.
    qint64 branch = request.queryValue("branch_id").toLongLong();
    if (branch <= 0)
        branch = demo.accountFor(request).value_or(DemoBackOffice::Account{}).branchId.value_or(1);
    return branch;
}

QJsonObject withStock(DemoBackOffice& demo, const RecordedRequest& request, QJsonObject p)
{
    // Looks up a single product, which suits the one-product route; the list route reads the
    // branch's rows once instead. The stored product keeps its own figure, because p is a copy.
    p["stock_quantity"] = demo_stock::quantity(demo, stockBranch(demo, request), p.value("id").toInteger());
    return p;
}

// The client id a create carries, when this back office keys creates by it ("" otherwise).
QString clientKey(const QJsonObject& s, const QJsonObject& body, const char* key)
{
    // While client ids are ignored the create routes see an empty text. They then look for no
    // earlier record and do not store the id either, so rows made in that time can't be matched
    // later.
    return s.value("ignore_client_ids").toBool() ? QString() : body.value(key).toString();
}

// The element of `list` created under this client id; -1 when none.
int indexByClientId(const QJsonArray& list, const char* key, const QString& clientId)
{
    // Rows without a client id read as an empty text. Without this test a create that sends no id
    // would match the first such row and be answered with a seeded product instead of making a new
    // one.
    if (clientId.isEmpty())
        return -1;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).toObject().value(key).toString() == clientId)
            return i;
    return -1;
}

// Counts the creates that were answered from an existing record; droppedRepeats reads it.
void bumpDropped(QJsonObject& s)
{
    s["dropped_repeats"] = s.value("dropped_repeats").toInt() + 1;
}

// In this mode the record is saved but the client hears 503, as when an answer is lost on the way.
// A retry with the same client id then finds the record and gets it back with 200.
bool failsAfterStoring(const QJsonObject& s)
{
    return s.value("create_failure").toString() == QLatin1String("stored_503");
}

const StandInAnswer kUnavailable = StandInAnswer::error(503, QStringLiteral("Service Unavailable"));

void installProductRoutes(DemoBackOffice& demo)
{
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;

    server->on("GET", "/api/products", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        // In the list route the failure strikes searches alone, so a plain list read goes on
        // working. The one-product route below fails on any read while the switch is set.
        if (const int failure = s.value("read_failure").toInt(); failure && !request.queryValue("search").isEmpty())
            return readFailure(failure);
        // Comes before the filtering, so a price that has just fallen due shows in the answer and
        // also decides the min_price and max_price match.
        demo_data::applyDuePriceChanges(*d);
        QJsonArray out;
        for (const QJsonValue& v : s.value("products").toArray())
            if (matchesQuery(v.toObject(), request))
                out.append(answerOf(*d, s, v.toObject()));
        // One read of the stock list for the whole answer: the catalogue may hold tens of thousands.
        const QHash<qint64, QJsonObject> stock = demo_stock::rowsByProduct(*d, stockBranch(*d, request));
        // A product with no row in the stock list gets an empty object here and so a quantity of
        // 0, whatever figure the catalogue row holds.
        for (qsizetype i = 0; i < out.size(); ++i) {
            QJsonObject p = out.at(i).toObject();
            p["stock_quantity"] = stock.value(p.value("id").toInteger()).value("quantity").toDouble();
            out.replace(i, p);
        }
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/products", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        const QString client = clientKey(s, request.jsonObject(), "client_product_id");
        // Looked up before the body is checked. A repeat gets the stored product with 200, even if
        // its other fields differ, and uses no id.
        if (const int known = indexByClientId(s.value("products").toArray(), "client_product_id", client); known >= 0) {
            bumpDropped(s);
            return StandInAnswer{200, answerOf(*d, s, s.value("products").toArray().at(known).toObject())};
        }
        QJsonObject p;
        // The id is needed before the check, because applyBody compares SKUs against it. When the
        // body is refused the counter is set back, so a failed create leaves no gap in the ids.
        const int id = take(s, "next_product");
        if (const QString error = applyBody(s, p, request.jsonObject(), id); !error.isEmpty()) {
            s["next_product"] = id;
            return StandInAnswer::error(422, error);
        }
        p["id"] = id;
        p["store_id"] = d->store().value("id");
        p["created_at"] = nowStamp();
        // Copies the stamp instead of asking for the time again, so a new product has exactly
        // equal created and updated times.
        p["updated_at"] = p.value("created_at");
        if (!client.isEmpty())
            p["client_product_id"] = client;
        QJsonArray list = s.value("products").toArray();
        list.append(p);
        s["products"] = list;
        // Has to follow the write to s: the switch stands for a create that was stored although
        // its answer says it failed.
        if (failsAfterStoring(s))
            return kUnavailable;
        return StandInAnswer{201, answerOf(*d, s, p)};
    });

    server->on("GET", "/api/products/{id}", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        if (const int failure = s.value("read_failure").toInt())
            return readFailure(failure);
        demo_data::applyDuePriceChanges(*d);
        const int i = indexById(s.value("products").toArray(), request.param("id").toInt());
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Product not found"));
        const QJsonObject p = answerOf(*d, s, s.value("products").toArray().at(i).toObject());
        return StandInAnswer{200, withStock(*d, request, p)};
    });

    server->on("PUT", "/api/products/{id}", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        QJsonArray list = s.value("products").toArray();
        const qint64 id = request.param("id").toLongLong();
        const int i = indexById(list, int(id));
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Product not found"));
        QJsonObject p = list.at(i).toObject();
        // p is a copy of the stored row, so returning on an error leaves the catalogue unchanged.
        if (const QString error = applyBody(s, p, request.jsonObject(), id); !error.isEmpty())
            return StandInAnswer::error(422, error);
        p["updated_at"] = nowStamp();
        list[i] = p;
        s["products"] = list;
        return StandInAnswer{200, answerOf(*d, s, p)};
    });

    server->on("DELETE", "/api/products/{id}", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        QJsonArray list = s.value("products").toArray();
        const int i = indexById(list, request.param("id").toInt());
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Product not found"));
        // The id is read from the row before removeAt; afterwards index i would name the next row
        // or lie past the end.
        keepDeleted(s, "deleted_products", list.at(i).toObject().value("id"));
        list.removeAt(i);
        s["products"] = list;
        return StandInAnswer{200, QJsonObject{{"message", "Product deleted"}}};
    });

    server->on("GET", "/api/inventory/tracking", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        QJsonArray out;
        // What the branch can sell: a sold serial or a used-up batch is no longer offered.
        for (const QJsonValue& v : s.value("tracking").toArray()) {
            const QJsonObject t = v.toObject();
            // A missing product_id or branch_id reads as 0 and matches none of the seeded records,
            // so the answer is then an empty list, not the whole stock.
            if (t.value("product_id").toInteger() == request.queryValue("product_id").toLongLong()
                && t.value("branch_id").toInteger() == request.queryValue("branch_id").toLongLong()
                && t.value("quantity").toDouble() > 0) {
                QJsonObject row = t;
                // The stamp that putTracking sets is left out of this answer; demo_data::trackings
                // passes it on.
                row.remove("updated_at");
                out.append(row);
            }
        }
        return StandInAnswer{200, out};
    });
}

void installCategoryRoutes(DemoBackOffice& demo)
{
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;

    server->on("GET", "/api/categories", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        const QString branch = request.queryValue("branch_id");
        QJsonArray out;
        for (const QJsonValue& v : s.value("categories").toArray()) {
            const QJsonObject c = v.toObject();
            if (branch.isEmpty() || c.value("branch_id").isNull() || c.value("branch_id").toInteger() == branch.toLongLong())
                out.append(c);
        }
        return StandInAnswer{200, out};
    });

    // Serves create (no id) and update (id given). Both handlers below hold their own copy of it,
    // since this local ends with the function; the copies share the demo through the pointer d.
    auto write = [d](const RecordedRequest& request, std::optional<qint64> id) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        const QJsonObject body = request.jsonObject();
        const QString name = body.value("name").toString().trimmed();
        if (name.isEmpty())
            return StandInAnswer::error(422, QStringLiteral("Category name is required"));
        QJsonArray list = s.value("categories").toArray();
        // An update gets an empty client id, so it is never taken for a repeated create.
        const QString client = id ? QString() : clientKey(s, body, "client_category_id");
        // Must come before the name check. A repeated create carries the name its first try
        // stored, so the loop below would refuse it with 422 instead of returning the record.
        if (const int known = indexByClientId(list, "client_category_id", client); known >= 0) {
            bumpDropped(s);
            return StandInAnswer{200, list.at(known).toObject()};
        }
        for (const QJsonValue& v : list) {
            const QJsonObject other = v.toObject();
            // Names are compared without regard to case: "makanan" clashes with "Makanan". An
            // update skips its own row, so it can be saved under an unchanged name.
            if (other.value("name").toString().compare(name, Qt::CaseInsensitive) == 0
                && (!id || other.value("id").toInteger() != *id))
                return StandInAnswer::error(422, QStringLiteral("Category name already exists"));
        }
        const int i = id ? indexById(list, int(*id)) : -1;
        if (id && i < 0)
            return StandInAnswer::error(404, QStringLiteral("Category not found"));
        // The id is taken after the last check, so a refused create leaves the counter alone.
        QJsonObject c = id ? list.at(i).toObject() : category(take(s, "next_category"), name, QString());
        c["name"] = name;
        c["description"] = body.value("description");
        c["branch_id"] = body.value("branch_id");
        c["parent_id"] = body.value("parent_id");
        c["updated_at"] = nowStamp();
        if (!client.isEmpty())
            c["client_category_id"] = client;
        if (id)
            list[i] = c;
        else
            list.append(c);
        s["categories"] = list;
        // The simulated failure applies to creates; an update is answered normally while the
        // switch is on.
        if (!id && failsAfterStoring(s))
            return kUnavailable;
        return StandInAnswer{id ? 200 : 201, c};
    };
    server->on("POST", "/api/categories", [write](const RecordedRequest& request) { return write(request, std::nullopt); });
    server->on("PUT", "/api/categories/{id}",
               [write](const RecordedRequest& request) { return write(request, request.param("id").toLongLong()); });

    server->on("DELETE", "/api/categories/{id}", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        seed(s);
        QJsonArray list = s.value("categories").toArray();
        const int i = indexById(list, request.param("id").toInt());
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Category not found"));
        // Products of this category are not touched. They keep the category_id, and answerOf gives
        // them a null category from now on.
        keepDeleted(s, "deleted_categories", list.at(i).toObject().value("id"));
        list.removeAt(i);
        s["categories"] = list;
        return StandInAnswer{200, QJsonObject{{"message", "Category deleted"}}};
    });
}

} // namespace

namespace demo_catalogue {

// Numbers, prices and categories follow from i. The first product is "TKO-00001" at 1000 + 1 × 500
// = 1500 in category 2; the 200th is back at 1000 in category 1. The numbering starts at 1 on each
// call while the ids run on. The leading :: picks the row builder above, not
// demo_catalogue::product.
void addProducts(DemoBackOffice& demo, int count)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("products").toArray();
    for (int i = 1; i <= count; ++i)
        list.append(::product(take(s, "next_product"), QStringLiteral("Produk Toko %1").arg(i),
                            QStringLiteral("TKO-%1").arg(i, 5, 10, QLatin1Char('0')), 1000.0 + (i % 200) * 500.0, 1 + i % 2));
    s["products"] = list;
}

void setClientIdsIgnored(DemoBackOffice& demo, bool ignored)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    s["ignore_client_ids"] = ignored;
}

// Takes an HTTP status or one of the two special values that readFailure knows; 0 makes reads work
// again.
void setReadFailure(DemoBackOffice& demo, int status)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    s["read_failure"] = status;
}

// "stored_503" is the one mode the create routes act on. Another text, or an empty one, lets
// creates answer normally.
void setCreateFailure(DemoBackOffice& demo, const QString& mode)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    s["create_failure"] = mode;
}

// A count, not a yes or no, so a create that was stored twice shows up as 2. The match is exact,
// including case.
int productsWithSku(DemoBackOffice& demo, const QString& sku)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    int n = 0;
    for (const QJsonValue& v : s.value("products").toArray())
        n += v.toObject().value("sku").toString() == sku ? 1 : 0;
    return n;
}

int categoriesNamed(DemoBackOffice& demo, const QString& name)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    int n = 0;
    for (const QJsonValue& v : s.value("categories").toArray())
        n += v.toObject().value("name").toString() == name ? 1 : 0;
    return n;
}

// The stored row as it is, without the embedded category and branch of the routes' answers; an
// empty object when the id is unknown.
QJsonObject product(DemoBackOffice& demo, qint64 id)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    for (const QJsonValue& v : s.value("products").toArray())
        if (v.toObject().value("id").toInteger() == id)
            return v.toObject();
    return {};
}

// Merges the given fields over the stored ones without the checks of the PUT route. The stamp is
// set after the merge, so an updated_at among the fields is overwritten. An unknown id changes
// nothing.
void changeProduct(DemoBackOffice& demo, qint64 id, const QJsonObject& fields)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("products").toArray();
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject p = list.at(i).toObject();
        if (p.value("id").toInteger() != id)
            continue;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            p[it.key()] = it.value();
        p["updated_at"] = nowStamp();
        list[i] = p;
    }
    s["products"] = list;
}

void putProduct(DemoBackOffice& demo, qint64 id, const QString& name, double price)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("products").toArray();
    const int i = indexById(list, int(id));
    // An unknown id gets a new row with a SKU made from it, such as TEST-42, in category 1 and
    // without stock tracking. A known product keeps its other fields and changes name, price and
    // stamp.
    QJsonObject p = i < 0 ? ::product(int(id), name, QStringLiteral("TEST-%1").arg(id), price, 1) : list.at(i).toObject();
    if (i < 0)
        p["track_stock"] = false;
    p["name"] = name;
    p["price"] = price;
    p["updated_at"] = nowStamp();
    if (i < 0)
        list.append(p);
    else
        list[i] = p;
    s["products"] = list;
}

int droppedRepeats(DemoBackOffice& demo)
{
    // Needs no seed: a counter that was never written reads as 0.
    return demo.state(kArea).value("dropped_repeats").toInt();
}

} // namespace demo_catalogue

namespace {

// Statics in one source file are initialised from top to bottom, so kArea and the constant answers
// exist before this registration does. Keep it below them.
const DemoBackOffice::Registration registration([](DemoBackOffice& demo) {
    installProductRoutes(demo);
    installCategoryRoutes(demo);
});

} // namespace

// ---- the catalogue for other areas (the synchronisation pull, the orders' lines) -----------------

QJsonArray demo_data::products(DemoBackOffice& demo)
{
    // Products carry their category and branch as in the routes' answers, but stock_quantity is
    // the catalogue's own figure, not the stock list's.
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray out;
    for (const QJsonValue& v : s.value("products").toArray())
        out.append(answerOf(demo, s, v.toObject()));
    return out;
}

QJsonArray demo_data::deletedProducts(DemoBackOffice& demo)
{
    // The seed holds no deletions, so an unseeded state correctly gives an empty list.
    return demo.state(kArea).value("deleted_products").toArray();
}

QJsonObject demo_data::product(DemoBackOffice& demo, qint64 id)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    const QJsonArray list = s.value("products").toArray();
    const int i = indexById(list, int(id));
    return i < 0 ? QJsonObject() : list.at(i).toObject();
}

QJsonArray demo_data::categories(DemoBackOffice& demo)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    return s.value("categories").toArray();
}

QJsonArray demo_data::deletedCategories(DemoBackOffice& demo)
{
    return demo.state(kArea).value("deleted_categories").toArray();
}

// A used-up record stays in the state with quantity 0 and is handed out as deleted at its last
// change. The mark is put on the copy, so a serial that comes back into stock is handed out as
// live again.
QJsonArray demo_data::trackings(DemoBackOffice& demo)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray out;
    for (const QJsonValue& v : s.value("tracking").toArray()) {
        QJsonObject t = v.toObject();
        if (t.value("quantity").toDouble() <= 0)
            t.insert("deleted_at", t.value("updated_at"));
        out.append(t);
    }
    return out;
}

namespace {

// The index of the branch's record of a product with this serial or batch number; -1 when none.
int trackingIndex(const QJsonArray& list, qint64 branchId, qint64 productId, const char* key, const QString& number)
{
    // A null number reads as an empty text, so an empty `number` would match a record of the other
    // kind, such as a serial's record when looking for a batch. takeTracking turns empty numbers
    // away.
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject t = list.at(i).toObject();
        if (t.value("branch_id").toInteger() == branchId && t.value("product_id").toInteger() == productId
            && t.value(QLatin1String(key)).toString() == number)
            return i;
    }
    return -1;
}

// Writes the row to the caller's list and to the state, so the two stay alike and a loop such as
// the one in takeUnits can go on with the same list. Replacing a row moves no other, so the
// indexes still hold.
void putTracking(QJsonObject& s, QJsonArray& list, int at, QJsonObject t)
{
    t["updated_at"] = nowStamp();
    if (at < 0)
        list.append(t);
    else
        list[at] = t;
    s["tracking"] = list;
}

// Takes the larger of the counter and the highest ID in use plus one. The seed sets no counter, so
// the first call starts from 0, finds IDs 1 and 2, gives 3 and leaves the counter at 4. The record
// is not stored until putTracking is called with it.
QJsonObject newTracking(QJsonObject& s, qint64 branchId, qint64 productId)
{
    int next = s.value("next_tracking").toInt();
    for (const QJsonValue& v : s.value("tracking").toArray())
        next = std::max(next, int(v.toObject().value("ID").toInteger()) + 1);
    s["next_tracking"] = next + 1;
    return QJsonObject{{"ID", next},
                       {"product_id", productId},
                       {"branch_id", branchId},
                       {"serial_number", QJsonValue::Null},
                       {"batch_number", QJsonValue::Null},
                       {"expiry_date", QJsonValue::Null},
                       {"quantity", 0.0}};
}

} // namespace

bool demo_data::serialInStock(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& serial)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    const QJsonArray list = s.value("tracking").toArray();
    const int at = trackingIndex(list, branchId, productId, "serial_number", serial);
    // Finding the record is not enough: a sold serial keeps its record with quantity 0.
    return at >= 0 && list.at(at).toObject().value("quantity").toDouble() > 0;
}

double demo_data::batchHeld(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& batch)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    const QJsonArray list = s.value("tracking").toArray();
    const int at = trackingIndex(list, branchId, productId, "batch_number", batch);
    return at < 0 ? 0.0 : std::max(0.0, list.at(at).toObject().value("quantity").toDouble());
}

void demo_data::addSerial(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& serial)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("tracking").toArray();
    // A serial sold and received again (a return to the supplier's stock) is the same record.
    const int at = trackingIndex(list, branchId, productId, "serial_number", serial);
    QJsonObject t = at < 0 ? newTracking(s, branchId, productId) : list.at(at).toObject();
    t["serial_number"] = serial;
    // Set to 1, not added to, so receiving the same serial twice still counts as one piece.
    t["quantity"] = 1.0;
    putTracking(s, list, at, t);
}

void demo_data::addBatch(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& batch,
                         const QJsonValue& expiry, double quantity)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("tracking").toArray();
    const int at = trackingIndex(list, branchId, productId, "batch_number", batch);
    QJsonObject t = at < 0 ? newTracking(s, branchId, productId) : list.at(at).toObject();
    t["batch_number"] = batch;
    // A delivery without an expiry date leaves the date already known for the batch in place.
    if (expiry.isString())
        t["expiry_date"] = expiry;
    // A quantity below zero counts as nothing held: at -2, receiving 10 gives 10 and not 8.
    t["quantity"] = std::max(0.0, t.value("quantity").toDouble()) + quantity;
    putTracking(s, list, at, t);
}

// Takes from one record, chosen by serial when one is given and by batch otherwise. The result
// names the record and the amount really taken, which returnTracking needs to put it back; it is
// empty when nothing could be taken.
demo_data::TrackingTaken demo_data::takeTracking(DemoBackOffice& demo, qint64 branchId, qint64 productId,
                                                 const QString& serial, const QString& batch, double quantity)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("tracking").toArray();
    const bool bySerial = !serial.isEmpty();
    const int at = bySerial ? trackingIndex(list, branchId, productId, "serial_number", serial)
                            : trackingIndex(list, branchId, productId, "batch_number", batch);
    if (at < 0 || (bySerial ? serial : batch).isEmpty())
        return {};
    QJsonObject t = list.at(at).toObject();
    const double held = t.value("quantity").toDouble();
    // Never more than the record holds: asking 5 of a batch with 3 takes 3, so callers must go by
    // the returned amount. A serial yields at most 1, whatever quantity was asked.
    const double taken = std::min(held, bySerial ? 1.0 : quantity);
    if (taken <= 0)
        return {};
    t["quantity"] = held - taken;
    putTracking(s, list, at, t);
    return TrackingTaken{t.value("ID").toInteger(), taken};
}

// Undoes takeTracking by the ID it returned, so serial or batch number is not needed. An unknown
// ID or an amount of zero or less changes nothing.
void demo_data::returnTracking(DemoBackOffice& demo, qint64 trackingId, double quantity)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("tracking").toArray();
    const int at = [&] {
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).toObject().value("ID").toInteger() == trackingId)
                return i;
        return -1;
    }();
    if (at < 0 || quantity <= 0)
        return;
    QJsonObject t = list.at(at).toObject();
    t["quantity"] = t.value("quantity").toDouble() + quantity;
    putTracking(s, list, at, t);
}

// Adds up serials and batches alike; with the seeded data branch 1 holds 2 of product 6. A record
// below zero counts as 0, so it does not eat into what the others hold.
double demo_data::trackedHeld(DemoBackOffice& demo, qint64 branchId, qint64 productId)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    double held = 0;
    for (const QJsonValue& v : s.value("tracking").toArray()) {
        const QJsonObject t = v.toObject();
        if (t.value("branch_id").toInteger() == branchId && t.value("product_id").toInteger() == productId)
            held += std::max(0.0, t.value("quantity").toDouble());
    }
    return held;
}

// Takes from the batch that expires first. Asking 5 with 3 expiring in March and 4 in October
// takes 3 and then 2, leaving 0 and 2. If the records hold too little, it takes what there is, so
// the parts may add up to less than was asked.
QJsonArray demo_data::takeUnits(DemoBackOffice& demo, qint64 branchId, qint64 productId, double quantity)
{
    QJsonObject& s = demo.state(kArea);
    seed(s);
    QJsonArray list = s.value("tracking").toArray();
    // Positions are sorted instead of the records, because putTracking needs each record's place
    // in the list.
    QList<int> order;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject t = list.at(i).toObject();
        if (t.value("branch_id").toInteger() == branchId && t.value("product_id").toInteger() == productId
            && t.value("quantity").toDouble() > 0)
            order.append(i);
    }
    // Batches without an expiry date go last.
    std::stable_sort(order.begin(), order.end(), [&list](int a, int b) {
        // Dates are compared as text, which is date order for ISO dates. Records with equal dates,
        // or with none, keep their order in the list, since the sort is stable.
        const QString ea = list.at(a).toObject().value("expiry_date").toString();
        const QString eb = list.at(b).toObject().value("expiry_date").toString();
        return !ea.isEmpty() && (eb.isEmpty() || ea < eb);
    });
    QJsonArray taken;
    for (const int i : std::as_const(order)) {
        // The small margin absorbs rounding: 0.8 taken as 0.7 and 0.1 leaves about 8e-17, which
        // would otherwise draw a speck from the next record.
        if (quantity <= 1e-9)
            break;
        QJsonObject t = list.at(i).toObject();
        const double part = std::min(quantity, t.value("quantity").toDouble());
        quantity -= part;
        t["quantity"] = t.value("quantity").toDouble() - part;
        putTracking(s, list, i, t);
        // A serial entry carries just its number, as giveUnits puts it back as one piece. A batch
        // entry needs its amount and expiry date so the record can be rebuilt elsewhere.
        if (!t.value("serial_number").toString().isEmpty())
            taken.append(QJsonObject{{"serial_number", t.value("serial_number")}});
        else
            taken.append(QJsonObject{{"batch_number", t.value("batch_number")}, {"expiry_date", t.value("expiry_date")},
                                     {"quantity", part}});
    }
    return taken;
}

// Takes the list that takeUnits returns and books it in. The branch may be a different one:
// records missing there are created with the same serial, or the same batch number and expiry
// date.
void demo_data::giveUnits(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QJsonArray& units)
{
    for (const QJsonValue& v : units) {
        const QJsonObject unit = v.toObject();
        if (!unit.value("serial_number").toString().isEmpty())
            addSerial(demo, branchId, productId, unit.value("serial_number").toString());
        else
            addBatch(demo, branchId, productId, unit.value("batch_number").toString(), unit.value("expiry_date"),
                     unit.value("quantity").toDouble());
    }
}
