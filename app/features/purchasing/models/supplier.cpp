/*
 * Converts a supplier between its JSON form and the immutable record. Reading collects the fields
 * in a plain struct, and the record is built only when no reader has failed.
 */
#include "features/purchasing/models/supplier.h"

#include <QJsonValue>

#include "features/purchasing/models/purchasing_json.h"

namespace {

// None becomes an explicit null, so the key stays in the body; a text that is set but empty is
// sent as an empty text.
QJsonValue supplierTextOrNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

Result<Supplier> Supplier::fromJson(const QJsonObject& json)
{
    using namespace purchasing::json;
    QString error;
    SupplierFields f;
    f.id = requiredInteger(json, "id", error);
    f.name = requiredText(json, "name", error);
    f.contactName = optionalText(json, "contact_name", error);
    f.phone = optionalText(json, "phone", error);
    f.email = optionalText(json, "email", error);
    f.address = optionalText(json, "address", error);
    // A supplier without the flag, or with null, counts as active; a value of another kind still
    // fails.
    f.isActive = optionalBool(json, "is_active", error).value_or(true);
    if (!error.isEmpty())
        return Err(QStringLiteral("Supplier: ") + error);
    return Supplier(std::move(f));
}

QJsonObject Supplier::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), f_.name},
        {QStringLiteral("contact_name"), supplierTextOrNull(f_.contactName)},
        {QStringLiteral("phone"), supplierTextOrNull(f_.phone)},
        {QStringLiteral("email"), supplierTextOrNull(f_.email)},
        {QStringLiteral("address"), supplierTextOrNull(f_.address)},
        {QStringLiteral("is_active"), f_.isActive},
    };
}
