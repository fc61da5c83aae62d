// Demo back office: suppliers (search by name, create, update, delete) and purchase receipts,
// which add to the branch's stock (the "purchasing" area); stock transfers that move from pending
// to shipped (out of the source's stock) to received (into the destination's), and goods
// requisitions that wait ("pending"), are approved or rejected, canceled, or fulfilled by a
// transfer shipped from another branch (the "transfers" area). The demo knows the branches of its branch list.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/demo_back_office.h"
#include "support/demo_stock.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

// Keeps suppliers, receipts, transfers and requisitions as JSON arrays in two state areas, and
// answers the routes that change them. Handlers take an array out, edit the copy and insert it
// back, so an edit without the insert is lost. A receipt is validated in full, booked into stock
// by bookReceipt and then stored and posted to the books. A transfer is created as pending, and
// demoTransferStep takes it through shipping and receiving, with moveTransferStock moving goods,
// units and value. Fulfilling an approved requisition creates such a transfer and ships it in the
// same request.
const QString kPurchasingArea = QStringLiteral("purchasing");

// Returns a reference into the demo's state, so inserts through it persist. The samples are
// written once, when "suppliers" is absent. The third is inactive and has no contact fields, which
// gives readers a sparse record to cope with, and new suppliers are numbered from 4.
QJsonObject& purchasingArea(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(kPurchasingArea);
    if (!area.contains(QStringLiteral("suppliers"))) {
        area.insert(QStringLiteral("suppliers"),
                    QJsonArray{QJsonObject{{"id", 1}, {"name", "PT Sumber Makmur"}, {"contact_name", "Budi"},
                                           {"phone", "0812-1111-2222"}, {"email", "sales@sumbermakmur.test"},
                                           {"address", "Jl. Industri 5, Bekasi"}, {"is_active", true}},
                               QJsonObject{{"id", 2}, {"name", "CV Kopi Nusantara"}, {"contact_name", "Sari"},
                                           {"phone", "0813-3333-4444"}, {"email", QJsonValue()},
                                           {"address", QJsonValue()}, {"is_active", true}},
                               QJsonObject{{"id", 3}, {"name", "UD Lama"}, {"is_active", false}}});
        area.insert(QStringLiteral("next_supplier_id"), 4);
        area.insert(QStringLiteral("receipts"), QJsonArray());
        area.insert(QStringLiteral("next_receipt_id"), 1);
    }
    return area;
}

// Compares ids as text, because the id arrives as a path parameter. "2" finds supplier 2, while
// "02" or "abc" finds nothing and gives -1, with no failed parse that could pass for id 0.
qsizetype supplierIndex(const QJsonArray& suppliers, const QString& id)
{
    for (qsizetype i = 0; i < suppliers.size(); ++i)
        if (QString::number(suppliers.at(i).toObject().value("id").toInteger()) == id)
            return i;
    return -1;
}

// Builds the whole record from the body alone, for create and update alike. A contact field that
// is missing or not a string is stored as null, and a missing is_active means active. The callers
// have already refused a blank name.
QJsonObject supplierFromBody(const QJsonObject& body, qint64 id)
{
    QJsonObject s{{"id", id}};
    for (const char* key : {"name", "contact_name", "phone", "email", "address"})
        s.insert(QLatin1String(key), body.value(QLatin1String(key)).isString() ? body.value(QLatin1String(key))
                                                                             : QJsonValue());
    s.insert("is_active", body.value("is_active").toBool(true));
    return s;
}

// Books what a receipt moves: the goods join the branch's stock at their cost, and the serials
// and batches of tracked products become sellable.
void bookReceipt(DemoBackOffice& demo, qint64 branchId, const QJsonArray& items)
{
    // Nothing is checked here: the receipt route must have validated every line first, as a
    // refusal halfway would leave the earlier lines booked.
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        const qint64 productId = item.value("product_id").toInteger();
        demo_stock::move(demo, branchId, productId, item.value("quantity").toDouble(), item.value("cost_price").toDouble());
        for (const QJsonValue& serial : item.value("serial_numbers").toArray())
            demo_data::addSerial(demo, branchId, productId, serial.toString());
        // A batch takes the full quantity of its line. A line without a batch number adds no
        // batch, whatever expiry date it carries.
        if (!item.value("batch_number").toString().isEmpty())
            demo_data::addBatch(demo, branchId, productId, item.value("batch_number").toString(), item.value("expiry_date"),
                                item.value("quantity").toDouble());
    }
}

} // namespace

static const DemoBackOffice::Registration purchasingRegistration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    // Each handler captures this pointer by value and uses it on later requests, so the back
    // office must live as long as the server can call them.
    DemoBackOffice* office = &demo;

    server->on("GET", "/api/suppliers", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QString search = request.queryValue(QStringLiteral("search"));
        QJsonArray out;
        // Inactive suppliers are listed too. The search looks for the text anywhere in the name,
        // ignoring case: "kopi" finds "CV Kopi Nusantara".
        for (const QJsonValue& s : purchasingArea(*office).value("suppliers").toArray())
            if (search.isEmpty() || s.toObject().value("name").toString().contains(search, Qt::CaseInsensitive))
                out.append(s);
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/suppliers", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonObject body = request.jsonObject();
        if (body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(422, QStringLiteral("Supplier name is required"));
        QJsonObject& area = purchasingArea(*office);
        // The number is taken after the name check, so a refused request uses up no id.
        const qint64 id = area.value("next_supplier_id").toInteger();
        area.insert("next_supplier_id", id + 1);
        const QJsonObject supplier = supplierFromBody(body, id);
        QJsonArray suppliers = area.value("suppliers").toArray();
        suppliers.append(supplier);
        area.insert("suppliers", suppliers);
        return StandInAnswer{201, supplier};
    }));

    server->on("PUT", "/api/suppliers/{id}", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject& area = purchasingArea(*office);
        QJsonArray suppliers = area.value("suppliers").toArray();
        const qsizetype at = supplierIndex(suppliers, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, QStringLiteral("Supplier not found"));
        const QJsonObject body = request.jsonObject();
        if (body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(422, QStringLiteral("Supplier name is required"));
        // The path text equalled a stored id digit for digit in supplierIndex, so converting it
        // gives that same id. An id in the body has no effect.
        const QJsonObject supplier = supplierFromBody(body, request.param("id").toLongLong());
        suppliers.replace(at, supplier);
        area.insert("suppliers", suppliers);
        return StandInAnswer{200, supplier};
    }));

    server->on("DELETE", "/api/suppliers/{id}", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject& area = purchasingArea(*office);
        QJsonArray suppliers = area.value("suppliers").toArray();
        const qsizetype at = supplierIndex(suppliers, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, QStringLiteral("Supplier not found"));
        // A supplier with receipts stays: its history needs it.
        for (const QJsonValue& r : area.value("receipts").toArray())
            if (QString::number(r.toObject().value("supplier_id").toInteger()) == request.param("id"))
                return StandInAnswer::error(409, QStringLiteral("Supplier has purchase receipts"));
        // next_supplier_id is left alone, so the number of a deleted supplier is not given out
        // again.
        suppliers.removeAt(at);
        area.insert("suppliers", suppliers);
        return StandInAnswer{200, QJsonObject{{"message", "Supplier deleted"}}};
    }));

    server->on("POST", "/api/purchase/receipts", [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (account->role != QLatin1String("owner") && account->role != QLatin1String("manager"))
            return StandInAnswer::error(403, QStringLiteral("Only owners and managers can receive goods"));
        const QJsonObject body = request.jsonObject();
        QJsonObject& area = purchasingArea(*office);
        // A repeat under the same Idempotency-Key gets the first receipt back and adds no stock.
        const QString key = request.header("Idempotency-Key");
        // Looked up before the validation on purpose. A repeat of a receipt with serials would
        // otherwise be refused, since its own first run put those serials in stock. Only a booked
        // receipt is kept under its key, so a refused request can be corrected and sent again with
        // the same one.
        QJsonObject byKey = area.value("receipts_by_key").toObject();
        if (!key.isEmpty() && byKey.contains(key))
            return StandInAnswer{200, byKey.value(key)};
        // A missing supplier_id reads as 0, which matches no supplier, as ids start at 1.
        if (supplierIndex(area.value("suppliers").toArray(), QString::number(body.value("supplier_id").toInteger())) < 0)
            return StandInAnswer::error(422, QStringLiteral("Supplier not found"));
        const QJsonArray items = body.value("items").toArray();
        if (items.isEmpty())
            return StandInAnswer::error(422, QStringLiteral("At least one item is required"));
        // All lines are checked before any is booked, so a refusal leaves the stock as it was. A
        // missing quantity reads as 0 and is refused as well.
        for (const QJsonValue& v : items) {
            if (v.toObject().value("quantity").toDouble() <= 0)
                return StandInAnswer::error(422, QStringLiteral("Quantity must be greater than 0"));
            // Goods the catalogue does not hold would be paid for and never reach the stock.
            if (demo_data::product(*office, v.toObject().value("product_id").toInteger()).isEmpty())
                return StandInAnswer::error(422, QStringLiteral("Product %1 not found").arg(v.toObject().value("product_id").toInteger()));
        }
        const qint64 branchId = body.value("branch_id").toInteger();
        // A serial names one unit: one the branch already holds, or named twice, is refused.
        QSet<QString> serials;
        for (const QJsonValue& v : items) {
            const QJsonObject item = v.toObject();
            for (const QJsonValue& serial : item.value("serial_numbers").toArray()) {
                const QString number = serial.toString();
                // The product is part of the key, so serial A1 of product 5 becomes "5/A1" and
                // does not clash with A1 of product 6. This name hides the outer key, which holds
                // the request's Idempotency-Key.
                const QString key = QString::number(item.value("product_id").toInteger()) + QLatin1Char('/') + number;
                if (number.trimmed().isEmpty())
                    return StandInAnswer::error(422, QStringLiteral("Serial numbers must not be empty"));
                // The set catches a serial repeated within this receipt, which the stock cannot
                // know of yet. The stock lookup catches one that arrived earlier.
                if (serials.contains(key)
                    || demo_data::serialInStock(*office, branchId, item.value("product_id").toInteger(), number))
                    return StandInAnswer::error(422, QStringLiteral("Serial number %1 already exists").arg(number));
                serials.insert(key);
            }
        }
        // The first change to the stock. Every refusal has to come before this line, as nothing
        // below undoes a booking.
        bookReceipt(*office, branchId, items);
        const qint64 id = area.value("next_receipt_id").toInteger();
        area.insert("next_receipt_id", id + 1);
        // The stored receipt is the request body plus its id, so fields that the route does not
        // read are kept and returned too.
        QJsonObject receipt = body;
        receipt.insert("id", id);
        QJsonArray receipts = area.value("receipts").toArray();
        receipts.append(receipt);
        area.insert("receipts", receipts);
        office->postPurchaseEntries(receipt);
        // Remembered last, with the complete receipt including its id, because a repeat is
        // answered with exactly this object.
        if (!key.isEmpty()) {
            byKey.insert(key, receipt);
            area.insert("receipts_by_key", byKey);
        }
        return StandInAnswer{201, receipt};
    });
});

namespace {

const QString kTransferArea = QStringLiteral("transfers");

// The names the demo's transfers and requisitions give their branches: those of its branch list.
QJsonObject demoBranchRef(DemoBackOffice& demo, qint64 id)
{
    // An empty result means that the branch is unknown. The transfer and fulfil routes use that as
    // their existence check, and the listing routes turn it into null.
    const QJsonObject branch = demo.branchById(id);
    if (branch.isEmpty())
        return {};
    return QJsonObject{{"id", id}, {"name", branch.value("name")}};
}

// The seeding is tied to "items". The line counter and the two maps of idempotency keys are not
// created here, so their readers must cope with absence: the counter falls back to 1, the maps to
// empty.
QJsonObject& transferArea(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(kTransferArea);
    if (!area.contains(QStringLiteral("items"))) {
        area.insert("items", QJsonArray());
        area.insert("next_id", 1);
        area.insert("requisitions", QJsonArray());
        area.insert("next_requisition_id", 1);
    }
    return area;
}

// Works on a copy, so the branch names go into the answer and not into the stored transfer. They
// are looked up on each read, and an unknown branch appears as null.
QJsonObject transferOut(DemoBackOffice& demo, QJsonObject t)
{
    const QJsonObject source = demoBranchRef(demo, t.value("source_branch_id").toInteger());
    const QJsonObject destination = demoBranchRef(demo, t.value("destination_branch_id").toInteger());
    t.insert("source_branch", source.isEmpty() ? QJsonValue() : QJsonValue(source));
    t.insert("destination_branch", destination.isEmpty() ? QJsonValue() : QJsonValue(destination));
    return t;
}

// Lines as stored: the product named when the request named it.
QJsonArray demoLines(const QJsonArray& items, const char* nameKey, qint64& nextLineId)
{
    // The counter is advanced through the reference, and the caller must save it under
    // "next_line_id". Starting at 1, two lines get ids 1 and 2 and leave it at 3. Transfers and
    // requisitions draw from the same counter.
    QJsonArray out;
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        QJsonObject line{{"id", nextLineId++},
                         {"product_id", item.value("product_id")},
                         {"quantity", item.value("quantity").toDouble()}};
        // The request's key for the name differs by route: "product_name" for transfers, "name"
        // for requisitions. Both are stored in the same shape, a product object with a name, or
        // null when none was sent.
        const QString name = item.value(QLatin1String(nameKey)).toString();
        line.insert("product", name.isEmpty() ? QJsonValue() : QJsonValue(QJsonObject{{"name", name}}));
        out.append(line);
    }
    return out;
}

// Appends a pending transfer and returns its id. No stock moves and nothing is validated, so the
// callers check branches and lines first.
qint64 createDemoTransfer(QJsonObject& area, qint64 source, qint64 destination, const QString& note, QJsonArray lines)
{
    const qint64 id = area.value("next_id").toInteger();
    area.insert("next_id", id + 1);
    QJsonArray items = area.value("items").toArray();
    // The reference number is padded to four digits: id 7 gives TRF-0007, and an id of five digits
    // is written in full. Both time stamps stay null until demoTransferStep sets them.
    items.append(QJsonObject{{"id", id},
                             {"source_branch_id", source},
                             {"destination_branch_id", destination},
                             {"reference_number", QStringLiteral("TRF-%1").arg(id, 4, 10, QLatin1Char('0'))},
                             {"status", "pending"},
                             {"note", note.isEmpty() ? QJsonValue() : QJsonValue(note)},
                             {"shipped_at", QJsonValue()},
                             {"received_at", QJsonValue()},
                             {"items", lines}});
    area.insert("items", items);
    return id;
}

// The id a create under this Idempotency-Key already made; 0 when none.
qint64 demoKeyedId(const QJsonObject& area, const char* map, const RecordedRequest& request)
{
    // 0 can stand for "none" because the ids of transfers and requisitions start at 1. Each kind
    // passes its own map name, so one key used for both does not mix them up.
    const QString key = request.header("Idempotency-Key");
    return key.isEmpty() ? 0 : area.value(QLatin1String(map)).toObject().value(key).toInteger();
}

void demoKeepKey(QJsonObject& area, const char* map, const RecordedRequest& request, qint64 id)
{
    const QString key = request.header("Idempotency-Key");
    // Without a key there is nothing to recognise a repeat by, so each such request creates a new
    // record.
    if (key.isEmpty())
        return;
    QJsonObject byKey = area.value(QLatin1String(map)).toObject();
    byKey.insert(key, id);
    area.insert(QLatin1String(map), byKey);
}

// Serves transfers and requisitions alike. As in supplierIndex, the ids are compared as text and
// -1 means not found.
qsizetype demoIndexOf(const QJsonArray& rows, const QString& id)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (QString::number(rows.at(i).toObject().value("id").toInteger()) == id)
            return i;
    return -1;
}

// Shipping takes the lines out of the source's stock, with the serials and batches that carry
// them; receiving adds them to the destination's at the source's average cost. The cost travels
// with the line, so the books move by what the stock list moves.
void moveTransferStock(DemoBackOffice& demo, QJsonObject& t)
{
    const qint64 source = t.value("source_branch_id").toInteger();
    const qint64 destination = t.value("destination_branch_id").toInteger();
    // The direction is read from the status, so the caller must set the new one before calling.
    // Anything other than "shipped" is handled as receiving.
    const bool shipped = t.value("status").toString() == QLatin1String("shipped");
    QJsonArray lines = t.value("items").toArray();
    double value = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject line = lines.at(i).toObject();
        const qint64 product = line.value("product_id").toInteger();
        const double quantity = line.value("quantity").toDouble();
        if (shipped) {
            // The average cost is read before the goods leave the source, and stored on the line.
            // Receiving reads it from there, so a later change of cost at the source does not
            // alter the value in transit.
            line.insert("unit_cost", demo_stock::averageCost(demo, source, product));
            demo_stock::move(demo, source, product, -quantity);
            // The line keeps the units that were taken, and receiving hands those same ones to the
            // destination.
            line.insert("units", demo_data::takeUnits(demo, source, product, quantity));
        } else {
            demo_stock::move(demo, destination, product, quantity, line.value("unit_cost").toDouble());
            demo_data::giveUnits(demo, destination, product, line.value("units").toArray());
        }
        // Sums quantity times cost over the lines: 3 at 5000 and 2 at 10000 make 35000. Receiving
        // uses the stored costs and so arrives at the same amount as shipping did.
        value += quantity * line.value("unit_cost").toDouble();
        lines.replace(i, line);
    }
    // Puts the costs and units into the caller's transfer. The caller still has to save it, or
    // receiving would find neither.
    t.insert("items", lines);
    demo.postStockEntries(shipped ? DemoBackOffice::StockEvent::Shipped : DemoBackOffice::StockEvent::Received,
                          t.value("reference_number").toString(), shipped ? source : destination, value);
}

// What a source cannot ship: more than it holds, or more than its serials and batches carry.
QString shortOf(DemoBackOffice& demo, const QJsonObject& t)
{
    const qint64 source = t.value("source_branch_id").toInteger();
    // Quantities are added up per product first. Two lines of 3 would each pass against a stock of
    // 5, but together they ask for 6 and are refused.
    QHash<qint64, double> wanted;
    for (const QJsonValue& v : t.value("items").toArray())
        wanted[v.toObject().value("product_id").toInteger()] += v.toObject().value("quantity").toDouble();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const QJsonObject product = demo_data::product(demo, it.key());
        const bool tracked = product.value("has_serial_number").toBool() || product.value("has_batch_number").toBool();
        // For tracked products the smaller of stock and units on record counts. Infinity takes the
        // second limit out for the others, leaving the plain stock quantity.
        const double held = std::min(demo_stock::quantity(demo, source, it.key()),
                                     tracked ? demo_data::trackedHeld(demo, source, it.key())
                                             : std::numeric_limits<double>::infinity());
        // A serial stands for one whole unit, so 1.5 of a product with serial numbers is refused
        // however much is held.
        const bool wholeSerials = !product.value("has_serial_number").toBool() || it.value() == std::floor(it.value());
        // The small tolerance absorbs rounding in the sums: 0.1 + 0.2 comes out slightly above 0.3
        // and must still be covered by a stock of 0.3.
        if (it.value() > held + 1e-9 || !wholeSerials) {
            QString name = product.value("name").toString();
            if (name.isEmpty())
                name = demo_stock::productName(demo, it.key());
            return QStringLiteral("Insufficient stock of %1: %2 requested, %3 available").arg(name).arg(it.value()).arg(held);
        }
    }
    // An empty text means that everything can be shipped. The callers test for that and otherwise
    // send the text as the error.
    return QString();
}

// Moves a transfer one step on when it stands at `from`: shipped by the source branch, received by
// the destination.
StandInAnswer demoTransferStep(DemoBackOffice& demo, const QString& id, const DemoBackOffice::Account& account,
                               const char* from, const char* to, const char* stampKey)
{
    QJsonObject& area = transferArea(demo);
    QJsonArray items = area.value("items").toArray();
    const qsizetype at = demoIndexOf(items, id);
    if (at < 0)
        return StandInAnswer::error(404, QStringLiteral("Transfer not found"));
    QJsonObject t = items.at(at).toObject();
    // This keeps the steps in order and stops a repeat from moving stock twice: shipping a
    // transfer that is already shipped gets a 409.
    if (t.value("status").toString() != QLatin1String(from))
        return StandInAnswer::error(409, QStringLiteral("Transfer is not %1").arg(QLatin1String(from)));
    const bool shipping = QLatin1String(to) == QLatin1String("shipped");
    // The acting branch changes with the step, so the sender cannot confirm the arrival on behalf
    // of the destination unless its account may act there too.
    const qint64 branch = t.value(shipping ? "source_branch_id" : "destination_branch_id").toInteger();
    if (!DemoBackOffice::mayActOnBranch(account, branch))
        return StandInAnswer::error(403, QStringLiteral("Cabang ini bukan cabang Anda"));
    // Checked when shipping only: receiving adds what shipping already took from the source. It
    // comes before any change, so a shortage leaves the transfer pending.
    if (shipping)
        if (const QString shortage = shortOf(demo, t); !shortage.isEmpty())
            return StandInAnswer::error(422, shortage);
    // Must come before moveTransferStock, which takes its direction from this status.
    t.insert("status", QLatin1String(to));
    t.insert(QLatin1String(stampKey), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    moveTransferStock(demo, t);
    // Read again: moving stock may have touched the area's list.
    items = transferArea(demo).value("items").toArray();
    // The index still fits the list read again, because transfers are appended or replaced in
    // place here, not removed. The record written back carries the status, the stamp, and the
    // costs and units from the move.
    items.replace(at, t);
    transferArea(demo).insert("items", items);
    return StandInAnswer{200, QJsonObject{{"message", QStringLiteral("Transfer %1").arg(QLatin1String(to))}}};
}

} // namespace

static const DemoBackOffice::Registration transferRegistration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    // Kept by the handlers below for later requests, as in the purchasing registration.
    DemoBackOffice* office = &demo;

    server->on("GET", "/api/transfers", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonArray out;
        for (const QJsonValue& t : transferArea(*office).value("items").toArray())
            out.append(transferOut(*office, t.toObject()));
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/transfers", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonObject body = request.jsonObject();
        const qint64 source = body.value("source_branch_id").toInteger();
        const qint64 destination = body.value("destination_branch_id").toInteger();
        // Two missing branch ids both read as 0 and are refused here as equal, before the branch
        // lookup.
        if (source == destination)
            return StandInAnswer::error(422, QStringLiteral("Source and destination must differ"));
        if (demoBranchRef(*office, source).isEmpty() || demoBranchRef(*office, destination).isEmpty())
            return StandInAnswer::error(422, QStringLiteral("Branch not found"));
        if (body.value("items").toArray().isEmpty())
            return StandInAnswer::error(422, QStringLiteral("At least one item is required"));
        // Creating a transfer takes the right to act on the source branch. The account can be
        // dereferenced because the handler has already returned when there was none.
        if (!DemoBackOffice::mayActOnBranch(*office->accountFor(request), source))
            return StandInAnswer::error(403, QStringLiteral("Cabang ini bukan cabang Anda"));
        for (const QJsonValue& v : body.value("items").toArray()) {
            // A missing or non-numeric quantity reads as 0 and is refused with the negative ones.
            if (!(v.toObject().value("quantity").toDouble() > 0))
                return StandInAnswer::error(422, QStringLiteral("Quantity must be greater than 0"));
            if (demo_data::product(*office, v.toObject().value("product_id").toInteger()).isEmpty())
                return StandInAnswer::error(422, QStringLiteral("Product %1 not found").arg(v.toObject().value("product_id").toInteger()));
        }
        QJsonObject& area = transferArea(*office);
        // A repeat under the same Idempotency-Key makes no second transfer.
        if (const qint64 made = demoKeyedId(area, "transfers_by_key", request))
            return StandInAnswer{200, QJsonObject{{"id", made}}};
        // The counter is absent until the first lines are made, hence the fallback to 1. It has to
        // be saved after demoLines, or the next request would hand out the same line ids.
        qint64 nextLine = area.value("next_line_id").toInteger(1);
        const QJsonArray lines = demoLines(body.value("items").toArray(), "product_name", nextLine);
        area.insert("next_line_id", nextLine);
        // Whether the source holds the goods is not asked at this point. The transfer waits as
        // pending, and shortOf decides when it is shipped.
        const qint64 id = createDemoTransfer(area, source, destination, body.value("note").toString(), lines);
        demoKeepKey(area, "transfers_by_key", request, id);
        return StandInAnswer{201, QJsonObject{{"id", id}}};
    });

    server->on("PUT", "/api/transfers/{id}/ship", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        // The first step, which takes goods out of the source. The status, branch and stock checks
        // are all made in demoTransferStep.
        return demoTransferStep(*office, request.param("id"), *office->accountFor(request), "pending", "shipped", "shipped_at");
    }));

    server->on("PUT", "/api/transfers/{id}/receive", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        // The second step starts from "shipped", so a transfer that is still pending cannot be
        // received. The costs and units it books were stored on the lines by the first step.
        return demoTransferStep(*office, request.param("id"), *office->accountFor(request), "shipped", "received", "received_at");
    }));

    server->on("GET", "/api/inventory/requisitions", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QString branch = request.queryValue("branch_id");
        const QString status = request.queryValue("status");
        QJsonArray out;
        for (const QJsonValue& v : transferArea(*office).value("requisitions").toArray()) {
            QJsonObject r = v.toObject();
            // No branch_id, or a branch_id of "0", lists the requisitions of all branches.
            if (!branch.isEmpty() && branch != QLatin1String("0")
                && QString::number(r.value("branch_id").toInteger()) != branch)
                continue;
            // Either word asks for the requisitions awaiting a decision.
            const bool awaiting = status == QLatin1String("pending") || status == QLatin1String("requested");
            // A row passes on an exact match. The second test lets "requested" find rows stored as
            // "pending", the status that new requisitions get.
            if (!status.isEmpty() && r.value("status").toString() != status
                && !(awaiting && r.value("status").toString() == QLatin1String("pending")))
                continue;
            // The name goes into the copy for the answer, so the stored requisition keeps just the
            // branch id.
            const QJsonObject ref = demoBranchRef(*office, r.value("branch_id").toInteger());
            r.insert("branch", ref.isEmpty() ? QJsonValue() : QJsonValue(ref));
            out.append(r);
        }
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/inventory/requisitions", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonObject body = request.jsonObject();
        if (body.value("items").toArray().isEmpty())
            return StandInAnswer::error(422, QStringLiteral("At least one item is required"));
        QJsonObject& area = transferArea(*office);
        // A repeat under the same Idempotency-Key makes no second requisition.
        if (const qint64 made = demoKeyedId(area, "requisitions_by_key", request))
            return StandInAnswer{200, QJsonObject{{"id", made}}};
        // Requisitions have a counter of their own, so requisition 1 and transfer 1 can exist side
        // by side. Only the line ids are shared.
        const qint64 id = area.value("next_requisition_id").toInteger();
        area.insert("next_requisition_id", id + 1);
        qint64 nextLine = area.value("next_line_id").toInteger(1);
        const QJsonArray lines = demoLines(body.value("items").toArray(), "name", nextLine);
        area.insert("next_line_id", nextLine);
        QJsonArray rows = area.value("requisitions").toArray();
        const QString note = body.value("note").toString();
        // A new requisition waits as "pending" and touches no stock. Its number is padded like a
        // transfer's: id 3 gives REQ-0003.
        rows.append(QJsonObject{{"id", id},
                                {"branch_id", body.value("branch_id").toInteger()},
                                {"reference_number", QStringLiteral("REQ-%1").arg(id, 4, 10, QLatin1Char('0'))},
                                {"status", "pending"},
                                {"note", note.isEmpty() ? QJsonValue() : QJsonValue(note)},
                                {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                {"items", lines}});
        area.insert("requisitions", rows);
        // Saved under a map separate from the transfers, after the record exists, so a later
        // repeat finds an id that is really there.
        demoKeepKey(area, "requisitions_by_key", request, id);
        return StandInAnswer{201, QJsonObject{{"id", id}}};
    });

    server->on("PUT", "/api/inventory/requisitions/{id}/status", office->once([office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (account->role != QLatin1String("owner"))
            return StandInAnswer::error(403, QStringLiteral("Only the owner decides requisitions"));
        QJsonObject& area = transferArea(*office);
        QJsonArray rows = area.value("requisitions").toArray();
        const qsizetype at = demoIndexOf(rows, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, QStringLiteral("Requisition not found"));
        QJsonObject r = rows.at(at).toObject();
        const QString now = r.value("status").toString();
        const QString next = request.jsonObject().value("status").toString();
        const bool fromWaiting = now == QLatin1String("pending") || now == QLatin1String("requested");
        // A waiting requisition can be approved or rejected, and an approved one can be canceled.
        // All else gets a 409, such as canceling while it waits or reopening a rejected one.
        // "fulfilled" cannot be set here either, as that status has to come with a shipment.
        const bool allowed = ((next == QLatin1String("approved") || next == QLatin1String("rejected")) && fromWaiting)
            || (next == QLatin1String("canceled") && now == QLatin1String("approved"));
        if (!allowed)
            return StandInAnswer::error(409, QStringLiteral("Cannot change a %1 requisition to %2").arg(now, next));
        r.insert("status", next);
        // A note is replaced only when the request sends a string. A decision without one keeps
        // the note of the asking branch.
        if (request.jsonObject().value("note").isString())
            r.insert("note", request.jsonObject().value("note"));
        rows.replace(at, r);
        area.insert("requisitions", rows);
        return StandInAnswer{200, QJsonObject{{"message", "Status updated"}}};
    }));

    server->on("POST", "/api/inventory/requisitions/{id}/fulfill", office->once([office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (account->role != QLatin1String("owner"))
            return StandInAnswer::error(403, QStringLiteral("Only the owner fulfils requisitions"));
        QJsonObject& area = transferArea(*office);
        QJsonArray rows = area.value("requisitions").toArray();
        const qsizetype at = demoIndexOf(rows, request.param("id"));
        if (at < 0)
            return StandInAnswer::error(404, QStringLiteral("Requisition not found"));
        QJsonObject r = rows.at(at).toObject();
        // This also stops a second fulfilment: after the first the status is "fulfilled", so a
        // repeat would ship nothing more.
        if (r.value("status").toString() != QLatin1String("approved"))
            return StandInAnswer::error(409, QStringLiteral("Only approved requisitions can be fulfilled"));
        const qint64 source = request.jsonObject().value("source_branch_id").toInteger();
        // The source must be a known branch other than the asking one, since the goods would
        // otherwise travel from a branch to itself.
        if (source == r.value("branch_id").toInteger() || demoBranchRef(*office, source).isEmpty())
            return StandInAnswer::error(422, QStringLiteral("Invalid source branch"));
        // The goods travel as a transfer from the source to the asking branch, shipped at once: they
        // leave the source's stock now and join the asking branch's when it receives them.
        QJsonArray lines;
        qint64 nextLine = area.value("next_line_id").toInteger(1);
        for (const QJsonValue& v : r.value("items").toArray()) {
            QJsonObject line = v.toObject();
            // The transfer's lines get new ids, so they do not share them with the requisition's
            // lines they are copied from. Product and quantity stay the same.
            line.insert("id", nextLine++);
            lines.append(line);
        }
        // The source gives what it holds, or the requisition waits.
        if (const QString shortage = shortOf(*office, QJsonObject{{"source_branch_id", source}, {"items", lines}});
            !shortage.isEmpty())
            return StandInAnswer::error(422, shortage);
        area.insert("next_line_id", nextLine);
        // The destination is the branch that asked, and the note carries the requisition's number,
        // such as REQ-0003, so the transfer can be traced back to it.
        const qint64 transfer = createDemoTransfer(area, source, r.value("branch_id").toInteger(),
                           QStringLiteral("Requisition %1").arg(r.value("reference_number").toString()), lines);
        // Goes through the same step as the ship route, so stock, units, costs and books move just
        // as for a transfer made by hand. The id is passed as text because the step looks it up
        // the way it looks up a path parameter.
        demoTransferStep(*office, QString::number(transfer), *account, "pending", "shipped", "shipped_at");
        r.insert("status", "fulfilled");
        rows.replace(at, r);
        // The rows were read before the transfer was created, which does no harm: only
        // "requisitions" is written back, while the new transfer sits under "items".
        area.insert("requisitions", rows);
        return StandInAnswer{200, QJsonObject{{"message", "Requisition fulfilled"}}};
    }));
});
