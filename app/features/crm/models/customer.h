#pragma once

#include <QDateTime>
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
    // name, min_points, discount_percent, is_default, hex_color; the id travels in the path.
    QJsonObject toJson() const;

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
    // When the request that brought the balance left (UnsentSales::mark); 0: not known, so every
    // sale of this till the back office booked still counts against it.
    qint64 copyMark = 0;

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
    // name, phone, email, address, balance, membership_points; never the id, level or status.
    QJsonObject toJson() const;

    qint64 id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const std::optional<QString>& phone() const { return f_.phone; }
    const std::optional<QString>& email() const { return f_.email; }
    const std::optional<QString>& address() const { return f_.address; }
    double balance() const { return f_.balance; }
    const std::optional<MembershipLevel>& membershipLevel() const { return f_.membershipLevel; }
    double membershipPoints() const { return f_.membershipPoints; }
    const QString& membershipStatus() const { return f_.membershipStatus; }
    qint64 copyMark() const { return f_.copyMark; }
    Customer withCopyMark(qint64 mark) const
    {
        CustomerFields f = f_;
        f.copyMark = mark;
        return Customer(std::move(f));
    }

    bool operator==(const Customer&) const = default;

private:
    CustomerFields f_;
};

// One movement of a customer's deposit balance. "topup" and "refund" add to it; any other type
// takes money from it.
struct CustomerDeposit {
    qint64 id = 0;
    QString type;
    double amount = 0;
    double balanceAfter = 0;
    QDateTime createdAt;

    bool isIncoming() const { return type == QLatin1String("topup") || type == QLatin1String("refund"); }
    static Result<CustomerDeposit> fromJson(const QJsonObject& json);
};

// One movement of a customer's membership points: "earn" adds, anything else takes.
struct MembershipPointLog {
    qint64 id = 0;
    QString type;
    double points = 0;
    std::optional<QString> note;
    QDateTime createdAt;

    bool isIncoming() const { return type == QLatin1String("earn"); }
    static Result<MembershipPointLog> fromJson(const QJsonObject& json);
};
