/*
 * Turns the JSON of goods requisitions into checked records. Both parsers hand one error text to
 * all their field readers, which keep only the first failure, and test it once the fields are
 * read. A requisition reads its own fields first, then its date, and then passes each entry of the
 * item list to the line parser. One bad line fails the whole requisition, so a caller gets either
 * a full record or an error text.
 */
#include "features/purchasing/models/goods_requisition.h"

#include <QJsonArray>

#include "core/utils/iso_dates.h"
#include "features/purchasing/models/purchasing_json.h"

Result<RequisitionItem> RequisitionItem::fromJson(const QJsonObject& json)
{
    using namespace purchasing::json;
    QString error;
    RequisitionItem item;
    item.id = requiredInteger(json, "id", error);
    item.productId = requiredInteger(json, "product_id", error);
    // The fallback name needs the product id, so the id has to be read first: id 12 without a
    // product name gives "Product #12".
    item.productName = nestedName(json, "product", error).value_or(QStringLiteral("Product #%1").arg(item.productId));
    // A missing or null quantity counts as 0, while a value of another kind still fails the line
    // through the error text.
    item.quantity = optionalNumber(json, "quantity", error).value_or(0);
    if (!error.isEmpty())
        return Err(QStringLiteral("Requisition line: ") + error);
    return item;
}

bool GoodsRequisition::isAwaitingStatus(const QString& status)
{
    // The match is exact, letter case included.
    return status == QLatin1String("pending") || status == QLatin1String("requested");
}

Result<GoodsRequisition> GoodsRequisition::fromJson(const QJsonObject& json)
{
    using namespace purchasing::json;
    QString error;
    GoodsRequisition r;
    r.id = requiredInteger(json, "id", error);
    r.branchId = requiredInteger(json, "branch_id", error);
    r.branchName = nestedName(json, "branch", error).value_or(QStringLiteral("Branch #%1").arg(r.branchId));
    r.referenceNumber = optionalText(json, "reference_number", error).value_or(QStringLiteral("#%1").arg(r.id));
    r.status = requiredText(json, "status", error);
    r.note = optionalText(json, "note", error);
    const QString created = requiredText(json, "created_at", error);
    if (!error.isEmpty())
        return Err(QStringLiteral("Requisition: ") + error);
    // A text with a zone is a point in UTC; one without is local time.
    r.createdAt = readIsoDateTime(created).value_or(QDateTime());
    // A text that cannot be read has become a null date through the fallback, so this one test
    // covers both unreadable and invalid dates.
    if (!r.createdAt.isValid())
        return Err(QStringLiteral("Requisition: \"created_at\" is not a date and time"));
    const QJsonValue items = json.value(QLatin1String("items"));
    // A missing or null list leaves the requisition without lines and is no failure.
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray())
            return Err(QStringLiteral("Requisition: \"items\" is not a list"));
        for (const QJsonValue& v : items.toArray()) {
            if (!v.isObject())
                return Err(QStringLiteral("Requisition line: not an object"));
            auto item = RequisitionItem::fromJson(v.toObject());
            if (!item)
                return Err(item.error());
            r.items.append(*item);
        }
    }
    return r;
}
