#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include "core/utils/result.h"
#include "features/branch/data/branch.h"

namespace product {

class Category;

struct CategoryFields {
    qint64 id = 0;
    qint64 storeId = 0;
    std::optional<qint64> branchId{};
    std::optional<qint64> parentId{};
    std::optional<Branch> branch{};
    std::shared_ptr<const Category> parent{};
    QString name{};
    std::optional<QString> description{};
    // Why the server turned down the upload of this device's change (local rows only).
    std::optional<QString> uploadError{};
};

// A product category. Immutable; read from the server's JSON only (requests are built from plain
// values). A negative id marks a category created on this device and not yet uploaded.
class Category {
public:
    Category() = default;
    explicit Category(CategoryFields fields) : f_(std::move(fields)) {}

    // Fails when a key holds a value of the wrong kind (also inside "parent" or "children").
    static Result<Category> fromJson(const QJsonObject& json);

    qint64 id() const { return f_.id; }
    qint64 storeId() const { return f_.storeId; }
    const std::optional<qint64>& branchId() const { return f_.branchId; }
    const std::optional<qint64>& parentId() const { return f_.parentId; }
    const std::optional<Branch>& branch() const { return f_.branch; }
    // The parent's record when the server embedded it.
    const Category* parent() const { return f_.parent.get(); }
    const QString& name() const { return f_.name; }
    const std::optional<QString>& description() const { return f_.description; }
    // Set while the server refuses this device's change; the catalogue lists mark such a row.
    const std::optional<QString>& uploadError() const { return f_.uploadError; }
    const CategoryFields& fields() const { return f_; }

    bool operator==(const Category& other) const;

private:
    CategoryFields f_;
};

} // namespace product
