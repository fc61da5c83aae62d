#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

struct MembershipLevelFields {
    qint64 id = 0;
    QString name{};
    double minPoints = 0;
    double discountPercent = 0;  // percent of the sale subtotal (10 means 10 %)
    bool isDefault = false;
    QString hexColor = QStringLiteral("#6200EE");

    bool operator==(const MembershipLevelFields&) const = default;
};

// A membership level of the store. Immutable.
class MembershipLevel {
public:
    MembershipLevel() = default;
    explicit MembershipLevel(MembershipLevelFields fields) : f_(std::move(fields)) {}

    // Strict: id, name, min_points and discount_percent are required.
    static Result<MembershipLevel> fromJson(const QJsonObject& json);

    qint64 id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    double minPoints() const { return f_.minPoints; }
    double discountPercent() const { return f_.discountPercent; }
    bool isDefault() const { return f_.isDefault; }
    const QString& hexColor() const { return f_.hexColor; }

    bool operator==(const MembershipLevel&) const = default;

private:
    MembershipLevelFields f_;
};

struct CustomerFields {
    qint64 id = 0;
    QString name{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    double balance = 0;  // the deposit balance, rupiah
    std::optional<MembershipLevel> membershipLevel{};
    double membershipPoints = 0;
    QString membershipStatus = QStringLiteral("active");

    bool operator==(const CustomerFields&) const = default;
};

// A customer of the store (server records only). Immutable.
class Customer {
public:
    Customer() = default;
    explicit Customer(CustomerFields fields) : f_(std::move(fields)) {}

    // Strict: id, name, balance and created_at (an ISO-8601 date-time, not kept) are required; a
    // key of the wrong kind, or a nested level that does not read, fails the whole read.
    static Result<Customer> fromJson(const QJsonObject& json);

    qint64 id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const std::optional<QString>& phone() const { return f_.phone; }
    const std::optional<QString>& email() const { return f_.email; }
    const std::optional<QString>& address() const { return f_.address; }
    double balance() const { return f_.balance; }
    const std::optional<MembershipLevel>& membershipLevel() const { return f_.membershipLevel; }
    double membershipPoints() const { return f_.membershipPoints; }
    const QString& membershipStatus() const { return f_.membershipStatus; }

    bool operator==(const Customer&) const = default;

private:
    CustomerFields f_;
};
