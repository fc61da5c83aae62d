#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

struct SupplierFields {
    qint64 id = 0;
    QString name;
    std::optional<QString> contactName;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    bool isActive = true;

    bool operator==(const SupplierFields&) const = default;
};

// A supplier of the store as the back office keeps it. Immutable: a change builds a new one.
class Supplier {
public:
    Supplier() = default;
    explicit Supplier(SupplierFields fields) : f_(std::move(fields)) {}

    // Fails, naming the key, when `id` or `name` is missing or a key holds the wrong JSON kind.
    static Result<Supplier> fromJson(const QJsonObject& json);
    // The six editable keys; the id travels in the request path, never in the body.
    QJsonObject toJson() const;

    qint64 id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const std::optional<QString>& contactName() const { return f_.contactName; }
    const std::optional<QString>& phone() const { return f_.phone; }
    const std::optional<QString>& email() const { return f_.email; }
    const std::optional<QString>& address() const { return f_.address; }
    bool isActive() const { return f_.isActive; }
    const SupplierFields& fields() const { return f_; }

    bool operator==(const Supplier&) const = default;

private:
    SupplierFields f_;
};
