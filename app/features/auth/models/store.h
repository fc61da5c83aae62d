#pragma once

#include "core/utils/result.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace auth {

// Every field of a store record; the defaults are those of an absent key.
struct StoreFields {
    qint64 id = 0;
    QString name{};
    std::optional<QString> logoUrl{};
    qint64 ownerId = 0;
    QString systemType = QStringLiteral("retail");
    std::optional<QString> address{};
    std::optional<QString> companyName{};
    std::optional<QString> npwp{};
    double taxPpn = 0;
    bool isPpnEnabled = false;
    double taxPb1 = 0;
    bool isPb1Enabled = false;
    double serviceFee = 0;
    bool isServiceFeeEnabled = false;
    bool isTableManagementEnabled = false;
    bool isShiftEnabled = false;
    double commissionRate = 0;
    bool isCommissionEnabled = false;
    double lateDeductionAmount = 0;
    double absentDeductionAmount = 0;
    bool isMembershipEnabled = false;
    double membershipPointRate = 0;
    bool isProRetail = false;
    bool isActive = true;
    std::optional<QString> xenditAccountId{};
    std::optional<QString> xenditAccountStatus{};
    bool isXenditActive = true;
    std::optional<QString> xenditPayoutBankCode{};
    std::optional<QString> xenditPayoutAccountNumber{};
    std::optional<QString> xenditPayoutAccountName{};

    bool operator==(const StoreFields&) const = default;
};

// The store record with its settings and its payment-gateway account. Immutable.
// (Unrelated to the local database's row class database::Store.)
class Store {
public:
    Store() = default;
    explicit Store(StoreFields fields) : f_(std::move(fields)) {}

    // Strict: a missing required key or a value of the wrong kind fails with the key's name.
    static Result<Store> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // "is_active" replaced when a value is given.
    Store copyWith(std::optional<bool> isActive = std::nullopt) const;

    const StoreFields& fields() const { return f_; }

    qint64 id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const std::optional<QString>& logoUrl() const { return f_.logoUrl; }
    qint64 ownerId() const { return f_.ownerId; }
    const QString& systemType() const { return f_.systemType; }
    const std::optional<QString>& address() const { return f_.address; }
    const std::optional<QString>& companyName() const { return f_.companyName; }
    const std::optional<QString>& npwp() const { return f_.npwp; }
    double taxPpn() const { return f_.taxPpn; }
    bool isPpnEnabled() const { return f_.isPpnEnabled; }
    double taxPb1() const { return f_.taxPb1; }
    bool isPb1Enabled() const { return f_.isPb1Enabled; }
    double serviceFee() const { return f_.serviceFee; }
    bool isServiceFeeEnabled() const { return f_.isServiceFeeEnabled; }
    bool isTableManagementEnabled() const { return f_.isTableManagementEnabled; }
    bool isShiftEnabled() const { return f_.isShiftEnabled; }
    double commissionRate() const { return f_.commissionRate; }
    bool isCommissionEnabled() const { return f_.isCommissionEnabled; }
    double lateDeductionAmount() const { return f_.lateDeductionAmount; }
    double absentDeductionAmount() const { return f_.absentDeductionAmount; }
    bool isMembershipEnabled() const { return f_.isMembershipEnabled; }
    double membershipPointRate() const { return f_.membershipPointRate; }
    bool isProRetail() const { return f_.isProRetail; }
    bool isActive() const { return f_.isActive; }
    const std::optional<QString>& xenditAccountId() const { return f_.xenditAccountId; }
    const std::optional<QString>& xenditAccountStatus() const { return f_.xenditAccountStatus; }
    bool isXenditActive() const { return f_.isXenditActive; }
    const std::optional<QString>& xenditPayoutBankCode() const { return f_.xenditPayoutBankCode; }
    const std::optional<QString>& xenditPayoutAccountNumber() const { return f_.xenditPayoutAccountNumber; }
    const std::optional<QString>& xenditPayoutAccountName() const { return f_.xenditPayoutAccountName; }

    bool isFoodcourt() const;
    bool isLaundry() const;
    // English words, used as they are in both languages.
    QString branchLabel() const;
    QString branchesLabel() const;
    // The same words as shown in the app's language ("Cabang" in Indonesian; "Tenant" stays).
    QString shownBranchLabel() const;
    QString shownBranchesLabel() const;
    // The shown words when no store is known.
    static QString shownBranchWord(bool plural);
    // Gateway payments are switched on and the gateway account is live (or live in test mode).
    bool isXenditLive() const;
    // The Indonesian label of the gateway account status, the same in both languages.
    QString xenditStatusMessage() const;

    bool operator==(const Store&) const = default;

private:
    StoreFields f_;
};

} // namespace auth
