#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Every field of a branch; the defaults are those of a branch made in code.
struct BranchFields {
    qint64 id = 0;
    qint64 storeId = 0;
    QString name{};
    std::optional<QString> address{};
    std::optional<QString> phone{};
    double taxPpn = 0;
    bool isPpnEnabled = false;
    double taxPb1 = 0;
    bool isPb1Enabled = false;
    double serviceFee = 0;
    bool isServiceFeeEnabled = false;
    bool isTableManagementEnabled = false;
    bool isShiftEnabled = false;
    bool isKitchenDisplayEnabled = false;
    bool isCommissionOverride = false;
    double commissionRate = 0;
    std::optional<QString> email{};
    bool isEmailVerified = false;
    double mapAreaSize = 2000;
    double mapGridSize = 20;
    double latitude = 0;
    double longitude = 0;
    double attendanceRadius = 0;

    bool operator==(const BranchFields&) const = default;
};

// One branch of a store (a tenant in food courts). Immutable: a changed branch is a new record.
// Build one in code with designated initialisers: Branch({.id = 1, .storeId = 2, .name = "Pusat"}).
class Branch {
public:
    Branch() = default;
    explicit Branch(BranchFields fields) : f_(std::move(fields)) {}

    // Never fails: every key has its fallback (id 0, name "Unknown", map 2000 by 20, switches off).
    static Branch fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const BranchFields& fields() const { return f_; }

    qint64 id() const { return f_.id; }
    qint64 storeId() const { return f_.storeId; }
    const QString& name() const { return f_.name; }
    const std::optional<QString>& address() const { return f_.address; }
    const std::optional<QString>& phone() const { return f_.phone; }
    double taxPpn() const { return f_.taxPpn; }
    bool isPpnEnabled() const { return f_.isPpnEnabled; }
    double taxPb1() const { return f_.taxPb1; }
    bool isPb1Enabled() const { return f_.isPb1Enabled; }
    double serviceFee() const { return f_.serviceFee; }
    bool isServiceFeeEnabled() const { return f_.isServiceFeeEnabled; }
    bool isTableManagementEnabled() const { return f_.isTableManagementEnabled; }
    bool isShiftEnabled() const { return f_.isShiftEnabled; }
    bool isKitchenDisplayEnabled() const { return f_.isKitchenDisplayEnabled; }
    bool isCommissionOverride() const { return f_.isCommissionOverride; }
    double commissionRate() const { return f_.commissionRate; }
    const std::optional<QString>& email() const { return f_.email; }
    bool isEmailVerified() const { return f_.isEmailVerified; }
    double mapAreaSize() const { return f_.mapAreaSize; }
    double mapGridSize() const { return f_.mapGridSize; }
    double latitude() const { return f_.latitude; }
    double longitude() const { return f_.longitude; }
    double attendanceRadius() const { return f_.attendanceRadius; }

    bool operator==(const Branch&) const = default;

private:
    BranchFields f_;
};
