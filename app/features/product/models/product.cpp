/*
 * Builds products from the server's JSON or from a local database row, writes them out as JSON,
 * and reads serial and batch records. Both ways into a product fill a ProductFields value that is
 * then moved into the immutable object. The JSON readers collect the first error while they go
 * through the keys and test it once, just before constructing the result. The JSON written is
 * narrower than what is read: after a round trip, stock quantity and the branch and category names
 * are empty and stock tracking is back at its default.
 */
#include "features/product/models/product.h"

#include <QJsonValue>

#include "core/utils/iso_dates.h"
#include "core/database/app_database.g.h"
#include "features/product/models/json_values.h"

namespace product {

Result<Product> Product::fromJson(const QJsonObject& json)
{
    QString error;
    auto value = [&json](const char* key) { return json.value(QLatin1String(key)); };

    ProductFields f;
    // A missing id, store id or category id becomes 0 without an error, while a missing branch id
    // stays empty, so a product without a branch can be told apart.
    f.id = json::looseInteger(value("id")).value_or(0);
    f.storeId = json::looseInteger(value("store_id")).value_or(0);
    f.branchId = json::looseInteger(value("branch_id"));
    // The fallback stands in for null or a missing key; an empty text is kept as it is. After a
    // value of the wrong kind it is filled in too, but the recorded error then refuses the record.
    f.name = json::textOrNull(value("name"), "name", error).value_or(QStringLiteral("Unknown"));
    f.sku = json::textOrNull(value("sku"), "sku", error).value_or(QString());
    const QJsonValue price = value("price");
    f.price = price.isDouble() ? price.toDouble() : 0.0;
    f.imageUrl = json::textOrNull(value("image_url"), "image_url", error);
    f.categoryId = json::looseInteger(value("category_id")).value_or(0);
    f.description = json::textOrNull(value("description"), "description", error);

    // The names of the nested branch and category, when the server embeds them.
    auto nestedName = [&](const char* key) -> std::optional<QString> {
        // An absent or null record leaves the name empty and is no error, as is an object without
        // a name.
        const QJsonValue nested = value(key);
        if (nested.isNull() || nested.isUndefined())
            return std::nullopt;
        if (!nested.isObject()) {
            if (error.isEmpty())
                error = QStringLiteral("type error: \"%1\" must be an object").arg(QLatin1String(key));
            return std::nullopt;
        }
        // A name of the wrong kind is reported under "name", not under the key of the record
        // around it.
        return json::textOrNull(nested.toObject().value(QLatin1String("name")), "name", error);
    };
    f.branchName = nestedName("branch");
    f.categoryName = nestedName("category");

    // Absent flags take the same defaults as ProductFields: tracked, no serial number, no batch
    // number, not weighable.
    f.trackStock = json::boolOrNull(value("track_stock"), "track_stock", error).value_or(true);
    // Stays empty when the server sends no stock, so that an unknown quantity is not taken for 0.
    f.stockQuantity = json::numberOrNull(value("stock_quantity"), "stock_quantity", error);
    f.productType =
        json::textOrNull(value("product_type"), "product_type", error).value_or(QStringLiteral("finished_good"));
    f.hasSerialNumber = json::boolOrNull(value("has_serial_number"), "has_serial_number", error).value_or(false);
    f.hasBatchNumber = json::boolOrNull(value("has_batch_number"), "has_batch_number", error).value_or(false);
    f.isWeighable = json::boolOrNull(value("is_weighable"), "is_weighable", error).value_or(false);

    // Must come after the last read: until here, a field that failed holds a placeholder that
    // looks like a real value.
    if (!error.isEmpty())
        return Err(error);
    return Product(std::move(f));
}

QJsonObject Product::toJson() const
{
    // Empty optionals are written as null, so the set of keys is the same for every product.
    return QJsonObject{
        {QStringLiteral("id"), f_.id},
        {QStringLiteral("store_id"), f_.storeId},
        {QStringLiteral("branch_id"), json::orNull(f_.branchId)},
        {QStringLiteral("name"), f_.name},
        {QStringLiteral("sku"), f_.sku},
        {QStringLiteral("price"), f_.price},
        {QStringLiteral("image_url"), json::orNull(f_.imageUrl)},
        {QStringLiteral("category_id"), f_.categoryId},
        {QStringLiteral("description"), json::orNull(f_.description)},
        {QStringLiteral("product_type"), f_.productType},
        {QStringLiteral("has_serial_number"), f_.hasSerialNumber},
        {QStringLiteral("has_batch_number"), f_.hasBatchNumber},
        {QStringLiteral("is_weighable"), f_.isWeighable},
    };
}

// Joined names come from the caller because the row holds only the ids. The upload error and
// client id are filled here and not by fromJson, so a product read from JSON has neither.
Product Product::fromRow(const database::Product& row, std::optional<QString> branchName,
                         std::optional<QString> categoryName)
{
    // Designated initialisers have to follow the order in which ProductFields declares its
    // members; a field added there belongs at the same place here. One left out would silently
    // keep its default.
    return Product(ProductFields{
        .id = row.id(),
        .storeId = row.storeId(),
        .branchId = row.branchId(),
        .name = row.name(),
        .sku = row.sku(),
        .price = row.price(),
        .imageUrl = row.imageUrl(),
        .categoryId = row.categoryId(),
        .description = row.description(),
        .branchName = std::move(branchName),
        .categoryName = std::move(categoryName),
        .trackStock = row.trackStock(),
        .stockQuantity = std::nullopt,
        .productType = row.productType(),
        .hasSerialNumber = row.hasSerialNumber(),
        .hasBatchNumber = row.hasBatchNumber(),
        .isWeighable = row.isWeighable(),
        .uploadError = row.uploadError(),
        .clientId = row.clientId(),
    });
}

// Accepts the id under "ID" or "id". The upper-case key wins when it holds a value: "ID" 7 with
// "id" 9 gives 7, and an "ID" of the wrong kind fails instead of falling back on "id". With
// neither, the id is 0.
Result<SerialBatchInfo> SerialBatchInfo::fromJson(const QJsonObject& json)
{
    QString error;
    SerialBatchInfoFields f;
    const QJsonValue upper = json.value(QLatin1String("ID"));
    if (!upper.isNull() && !upper.isUndefined())
        f.id = json::integerOrNull(upper, "ID", error).value_or(0);
    else
        f.id = json::integerOrNull(json.value(QLatin1String("id")), "id", error).value_or(0);
    // Checked for their kind, not kept.
    json::integerOrNull(json.value(QLatin1String("product_id")), "product_id", error);
    json::integerOrNull(json.value(QLatin1String("branch_id")), "branch_id", error);
    f.serialNumber = json::textOrNull(json.value(QLatin1String("serial_number")), "serial_number", error);
    f.batchNumber = json::textOrNull(json.value(QLatin1String("batch_number")), "batch_number", error);
    // A text that does not parse as a date records no error here, unlike the dates of a
    // PriceChange: the record is still accepted, without an expiry date.
    if (const auto expiry = json::textOrNull(json.value(QLatin1String("expiry_date")), "expiry_date", error))
        f.expiryDate = readIsoDateTime(*expiry);
    // A missing quantity counts as 0, unlike a product's stock, which stays empty.
    f.quantity = json::numberOrNull(json.value(QLatin1String("quantity")), "quantity", error).value_or(0.0);
    if (!error.isEmpty())
        return Err(error);
    return SerialBatchInfo(std::move(f));
}

} // namespace product
