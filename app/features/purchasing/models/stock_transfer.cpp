/*
 * Turns the JSON of stock transfers into checked records. The transfer's own fields are read in
 * one run with a shared error text, and only when that is still empty are the lines parsed one by
 * one. The first line that fails ends the parse with its own message, so a transfer is returned
 * with all its lines or not at all.
 */
#include "features/purchasing/models/stock_transfer.h"

#include <QJsonArray>

#include "features/purchasing/models/purchasing_json.h"

Result<StockTransferItem> StockTransferItem::fromJson(const QJsonObject& json)
{
    using namespace purchasing::json;
    QString error;
    StockTransferItem item;
    item.id = requiredInteger(json, "id", error);
    item.productId = requiredInteger(json, "product_id", error);
    // The id is read before the name because the fallback is built from it: id 7 without a name
    // gives "Product #7".
    item.productName = nestedName(json, "product", error).value_or(QStringLiteral("Product #%1").arg(item.productId));
    item.quantity = optionalNumber(json, "quantity", error).value_or(0);
    if (!error.isEmpty())
        return Err(QStringLiteral("Transfer line: ") + error);
    return item;
}

Result<StockTransfer> StockTransfer::fromJson(const QJsonObject& json)
{
    using namespace purchasing::json;
    QString error;
    StockTransfer t;
    t.id = requiredInteger(json, "id", error);
    t.sourceBranchId = requiredInteger(json, "source_branch_id", error);
    t.sourceBranchName =
        nestedName(json, "source_branch", error).value_or(QStringLiteral("Branch #%1").arg(t.sourceBranchId));
    t.destinationBranchId = requiredInteger(json, "destination_branch_id", error);
    t.destinationBranchName =
        nestedName(json, "destination_branch", error).value_or(QStringLiteral("Branch #%1").arg(t.destinationBranchId));
    // No fallback is built from the id here: a missing reference number fails the transfer.
    t.referenceNumber = requiredText(json, "reference_number", error);
    t.status = requiredText(json, "status", error);
    t.note = optionalText(json, "note", error);
    // Kept by the server only; they must still be texts when given.
    optionalText(json, "shipped_at", error);
    // The returned text is dropped on purpose; the call matters only for the failure it may leave
    // in the error text.
    optionalText(json, "received_at", error);
    const QJsonValue items = json.value(QLatin1String("items"));
    // Tested before the lines, so a bad field of the transfer is reported ahead of a bad line.
    if (!error.isEmpty())
        return Err(QStringLiteral("Transfer: ") + error);
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray())
            return Err(QStringLiteral("Transfer: \"items\" is not a list"));
        for (const QJsonValue& v : items.toArray()) {
            if (!v.isObject())
                return Err(QStringLiteral("Transfer line: not an object"));
            auto item = StockTransferItem::fromJson(v.toObject());
            // The message already begins with "Transfer line: " or comes from the line parser in
            // that form, so it is passed on unchanged.
            if (!item)
                return Err(item.error());
            t.items.append(*item);
        }
    }
    return t;
}
