/*
 * Reads a category from the server's JSON, with its embedded branch and chain of parents, and
 * compares two categories by value. Reading goes on past a field of the wrong kind and keeps the
 * first message; the check at the end then refuses the whole record. A parent or child that cannot
 * be read ends the call at once with its own error, and since both go through the same function,
 * such a failure at any depth fails the outermost record.
 */
#include "features/product/models/category.h"

#include <QJsonArray>
#include <QJsonValue>

#include "features/product/models/json_values.h"

namespace product {

Result<Category> Category::fromJson(const QJsonObject& json)
{
    QString error;
    auto value = [&json](const char* key) { return json.value(QLatin1String(key)); };
    auto wrongKind = [&error](const char* key, const char* expected) {
        if (error.isEmpty())
            error = QStringLiteral("type error: \"%1\" must be %2").arg(QLatin1String(key), QLatin1String(expected));
    };

    // The ids are read loosely and record no error: the text "12" gives 12, a missing id or store
    // id gives 0, and a missing branch or parent id stays empty.
    CategoryFields f;
    f.id = json::looseInteger(value("id")).value_or(0);
    f.storeId = json::looseInteger(value("store_id")).value_or(0);
    f.branchId = json::looseInteger(value("branch_id"));
    f.parentId = json::looseInteger(value("parent_id"));

    const QJsonValue branch = value("branch");
    if (branch.isObject())
        f.branch = Branch::fromJson(branch.toObject());
    else if (!branch.isNull() && !branch.isUndefined())
        wrongKind("branch", "an object");

    const QJsonValue parent = value("parent");
    if (parent.isObject()) {
        auto read = Category::fromJson(parent.toObject());
        if (!read)
            return Err(read.error());
        // Copies of the category share this one const record instead of copying the chain of
        // parents.
        f.parent = std::make_shared<const Category>(std::move(*read));
    } else if (!parent.isNull() && !parent.isUndefined()) {
        wrongKind("parent", "an object");
    }

    // Read for their validity only; the model keeps no children.
    const QJsonValue children = value("children");
    if (children.isArray()) {
        for (const QJsonValue& child : children.toArray()) {
            if (!child.isObject()) {
                wrongKind("children", "a list of objects");
                break;
            }
            if (auto read = Category::fromJson(child.toObject()); !read)
                return Err(read.error());
        }
    } else if (!children.isNull() && !children.isUndefined()) {
        wrongKind("children", "a list");
    }

    f.name = json::textOrNull(value("name"), "name", error).value_or(QStringLiteral("Unknown"));
    f.description = json::textOrNull(value("description"), "description", error);

    if (!error.isEmpty())
        return Err(error);
    return Category(std::move(f));
}

bool Category::operator==(const Category& other) const
{
    // Parents are compared by content, not by pointer, so records read separately can be equal;
    // the recursion climbs until a side has no parent.
    const bool sameParent = (!f_.parent && !other.f_.parent)
                            || (f_.parent && other.f_.parent && *f_.parent == *other.f_.parent);
    return sameParent && f_.id == other.f_.id && f_.storeId == other.f_.storeId && f_.branchId == other.f_.branchId
           && f_.parentId == other.f_.parentId && f_.branch == other.f_.branch && f_.name == other.f_.name
           && f_.description == other.f_.description && f_.uploadError == other.f_.uploadError;
}

} // namespace product
