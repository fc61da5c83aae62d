// Demo back office: suppliers (search by name, create, update, delete) and purchase receipts,
// which are kept with the stock they added per branch and product. State lives in the
// "purchasing" area.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

namespace {

const QString kPurchasingArea = QStringLiteral("purchasing");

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

qsizetype supplierIndex(const QJsonArray& suppliers, const QString& id)
{
    for (qsizetype i = 0; i < suppliers.size(); ++i)
        if (QString::number(suppliers.at(i).toObject().value("id").toInteger()) == id)
            return i;
    return -1;
}

QJsonObject supplierFromBody(const QJsonObject& body, qint64 id)
{
    QJsonObject s{{"id", id}};
    for (const char* key : {"name", "contact_name", "phone", "email", "address"})
        s.insert(QLatin1String(key), body.value(QLatin1String(key)).isString() ? body.value(QLatin1String(key))
                                                                             : QJsonValue());
    s.insert("is_active", body.value("is_active").toBool(true));
    return s;
}

} // namespace

static const DemoBackOffice::Registration purchasingRegistration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    server->on("GET", "/api/suppliers", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QString search = request.queryValue(QStringLiteral("search"));
        QJsonArray out;
        for (const QJsonValue& s : purchasingArea(*office).value("suppliers").toArray())
            if (search.isEmpty() || s.toObject().value("name").toString().contains(search, Qt::CaseInsensitive))
                out.append(s);
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/suppliers", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonObject body = request.jsonObject();
        if (body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(422, QStringLiteral("Supplier name is required"));
        QJsonObject& area = purchasingArea(*office);
        const qint64 id = area.value("next_supplier_id").toInteger();
        area.insert("next_supplier_id", id + 1);
        const QJsonObject supplier = supplierFromBody(body, id);
        QJsonArray suppliers = area.value("suppliers").toArray();
        suppliers.append(supplier);
        area.insert("suppliers", suppliers);
        return StandInAnswer{201, supplier};
    });

    server->on("PUT", "/api/suppliers/{id}", [office](const RecordedRequest& request) {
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
        const QJsonObject supplier = supplierFromBody(body, request.param("id").toLongLong());
        suppliers.replace(at, supplier);
        area.insert("suppliers", suppliers);
        return StandInAnswer{200, supplier};
    });

    server->on("DELETE", "/api/suppliers/{id}", [office](const RecordedRequest& request) {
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
        suppliers.removeAt(at);
        area.insert("suppliers", suppliers);
        return StandInAnswer{200, QJsonObject{{"message", "Supplier deleted"}}};
    });

    server->on("POST", "/api/purchase/receipts", [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (account->role != QLatin1String("owner") && account->role != QLatin1String("manager"))
            return StandInAnswer::error(403, QStringLiteral("Only owners and managers can receive goods"));
        const QJsonObject body = request.jsonObject();
        QJsonObject& area = purchasingArea(*office);
        if (supplierIndex(area.value("suppliers").toArray(), QString::number(body.value("supplier_id").toInteger())) < 0)
            return StandInAnswer::error(422, QStringLiteral("Supplier not found"));
        const QJsonArray items = body.value("items").toArray();
        if (items.isEmpty())
            return StandInAnswer::error(422, QStringLiteral("At least one item is required"));
        QJsonObject stock = area.value("stock").toObject();
        const QString branch = QString::number(body.value("branch_id").toInteger());
        QJsonObject branchStock = stock.value(branch).toObject();
        for (const QJsonValue& v : items) {
            const QJsonObject item = v.toObject();
            if (item.value("quantity").toDouble() <= 0)
                return StandInAnswer::error(422, QStringLiteral("Quantity must be greater than 0"));
            const QString product = QString::number(item.value("product_id").toInteger());
            branchStock.insert(product, branchStock.value(product).toDouble() + item.value("quantity").toDouble());
        }
        stock.insert(branch, branchStock);
        area.insert("stock", stock);
        const qint64 id = area.value("next_receipt_id").toInteger();
        area.insert("next_receipt_id", id + 1);
        QJsonObject receipt = body;
        receipt.insert("id", id);
        QJsonArray receipts = area.value("receipts").toArray();
        receipts.append(receipt);
        area.insert("receipts", receipts);
        return StandInAnswer{201, receipt};
    });
});
