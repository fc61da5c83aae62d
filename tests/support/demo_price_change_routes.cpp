// Demo back office: scheduled price changes (/products/price-changes). A change without an
// effective time applies at once; a scheduled one waits as "pending" until its time comes in the
// shop's zone (then it applies) or it is cancelled. Every applied change is announced to the tills
// as "price_update" on /ws/kitchen.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

#include <QTimer>

namespace {

const QString kArea = QStringLiteral("price_changes");
const QString kProducts = QStringLiteral("products");
const StandInAnswer kUnauthorized = StandInAnswer::error(401, QStringLiteral("Unauthorized"));

// The catalogue's own copy of a product, when the catalogue routes hold one.
int productIndex(const QJsonArray& products, qint64 id)
{
    for (int i = 0; i < products.size(); ++i)
        if (products.at(i).toObject().value("id").toInteger() == id)
            return i;
    return -1;
}

// Sets a product's price in the catalogue; false when the catalogue holds no such product.
bool setPrice(DemoBackOffice& demo, qint64 productId, double price)
{
    QJsonObject& catalogue = demo.state(kProducts);
    if (!catalogue.contains("products"))
        return false;
    QJsonArray products = catalogue.value("products").toArray();
    const int i = productIndex(products, productId);
    if (i < 0)
        return false;
    QJsonObject product = products.at(i).toObject();
    product["price"] = price;
    // A changed record: the tills' refresh and pull take it as newer than their copy.
    product["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    products[i] = product;
    catalogue["products"] = products;
    return true;
}

void announce(DemoBackOffice& demo)
{
    demo.server()->sendToSockets(QStringLiteral("/ws/kitchen"), QJsonObject{{"type", "price_update"}});
}

QJsonObject creatorOf(DemoBackOffice& demo, const RecordedRequest& request)
{
    const auto account = demo.accountFor(request);
    return account ? demo.userJson(*account) : QJsonObject();
}

void install(DemoBackOffice& demo)
{
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;
    // Changes fall due while nobody asks: the demo looks every few seconds.
    auto* due = new QTimer(d);
    due->setInterval(5000);
    QObject::connect(due, &QTimer::timeout, d, [d] { demo_data::applyDuePriceChanges(*d); });
    due->start();

    server->on("GET", "/api/products/price-changes", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        demo_data::applyDuePriceChanges(*d);
        return StandInAnswer{200, d->state(kArea).value("changes").toArray()};
    });

    server->on("POST", "/api/products/price-changes", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        const QJsonObject body = request.jsonObject();
        const QJsonArray ids = body.value("product_ids").toArray();
        if (ids.isEmpty())
            return StandInAnswer::error(422, QStringLiteral("product_ids is required"));
        if (!body.value("new_price").isDouble() || body.value("new_price").toDouble() <= 0)
            return StandInAnswer::error(422, QStringLiteral("new_price must be a positive number"));
        const QJsonValue effective = body.value("effective_at");
        // The back office reads a wall-clock time without a zone designator.
        static const QRegularExpression local(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,3})?$"));
        if (!effective.isNull() && !(effective.isString() && local.match(effective.toString()).hasMatch()))
            return StandInAnswer::error(422, QStringLiteral("effective_at must be a local date and time"));

        QJsonObject& s = d->state(kArea);
        // A repeat under the same Idempotency-Key schedules nothing again.
        const QString key = request.header(QStringLiteral("Idempotency-Key"));
        if (!key.isEmpty() && s.value("keys").toObject().contains(key))
            return StandInAnswer{201, QJsonObject{{"message", "Price change saved"}}};
        if (!key.isEmpty()) {
            QJsonObject keys = s.value("keys").toObject();
            keys.insert(key, true);
            s["keys"] = keys;
        }
        QJsonObject& catalogue = d->state(kProducts);
        QJsonArray products = catalogue.value("products").toArray();
        QJsonArray changes = s.value("changes").toArray();
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const double newPrice = body.value("new_price").toDouble();
        for (const QJsonValue& id : ids) {
            const int i = productIndex(products, id.toInteger());
            QJsonObject product = i < 0 ? QJsonObject() : products.at(i).toObject();
            QJsonObject change{
                {"id", s.value("next_id").toInt(1)},
                {"product_id", id.toInteger()},
                {"product", product.isEmpty() ? QJsonValue() : QJsonValue(product)},
                {"new_price", newPrice},
                {"old_price", product.isEmpty() ? QJsonValue() : product.value("price")},
                {"effective_at", effective.isNull() ? now : effective.toString()},
                {"status", effective.isNull() ? "applied" : "pending"},
                {"created_by", creatorOf(*d, request)},
                {"created_at", now},
            };
            s["next_id"] = s.value("next_id").toInt(1) + 1;
            changes.prepend(change);
        }
        s["changes"] = changes;
        if (effective.isNull()) {
            for (const QJsonValue& id : ids)
                setPrice(*d, id.toInteger(), newPrice);
            announce(*d);
        }
        // One scheduled for a time already past applies now.
        demo_data::applyDuePriceChanges(*d);
        return StandInAnswer{201, QJsonObject{{"message", "Price change saved"}}};
    });

    server->on("POST", "/api/products/price-changes/{id}/cancel", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return kUnauthorized;
        QJsonObject& s = d->state(kArea);
        QJsonArray changes = s.value("changes").toArray();
        const int i = productIndex(changes, request.param("id").toLongLong());
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Price change not found"));
        QJsonObject change = changes.at(i).toObject();
        if (change.value("status").toString() != QLatin1String("pending"))
            return StandInAnswer::error(422, QStringLiteral("Only pending price changes can be cancelled"));
        change["status"] = "cancelled";
        changes[i] = change;
        s["changes"] = changes;
        return StandInAnswer{200, QJsonObject{{"message", "Price change cancelled"}}};
    });
}

const DemoBackOffice::Registration registration(install);

} // namespace

void demo_data::applyDuePriceChanges(DemoBackOffice& demo)
{
    QJsonObject& s = demo.state(kArea);
    QJsonArray changes = s.value("changes").toArray();
    // The back office reads the effective time as the shop's wall clock.
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(DemoBackOffice::shopZone());
    bool applied = false;
    // Oldest first, so the latest change due is the price that stands.
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        QJsonObject change = changes.at(i).toObject();
        if (change.value("status").toString() != QLatin1String("pending"))
            continue;
        QDateTime at = QDateTime::fromString(change.value("effective_at").toString(), Qt::ISODateWithMs);
        if (!at.isValid())
            continue;
        if (at.timeSpec() == Qt::LocalTime)
            at = QDateTime(at.date(), at.time(), DemoBackOffice::shopZone());
        if (at > now)
            continue;
        setPrice(demo, change.value("product_id").toInteger(), change.value("new_price").toDouble());
        change["status"] = "applied";
        changes[i] = change;
        applied = true;
    }
    if (!applied)
        return;
    s["changes"] = changes;
    announce(demo);
}
