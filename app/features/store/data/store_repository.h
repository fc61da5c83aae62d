#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/auth/models/store.h"

class HttpClient;

// The settings PUT /store writes. Every member is optional: only the given ones are sent (false
// and 0 are values and are sent), so the server keeps every setting left out.
struct StoreUpdate {
    std::optional<QString> name{};
    std::optional<QString> logoUrl{};
    std::optional<QString> systemType{}; // "retail", "food_court" or "laundry"
    std::optional<QString> address{};
    std::optional<QString> companyName{};
    std::optional<QString> npwp{};
    std::optional<double> taxPpn{};
    std::optional<bool> isPpnEnabled{};
    std::optional<double> taxPb1{};
    std::optional<bool> isPb1Enabled{};
    std::optional<double> serviceFee{};
    std::optional<bool> isServiceFeeEnabled{};
    std::optional<bool> isTableManagementEnabled{};
    std::optional<bool> isShiftEnabled{};
    std::optional<double> commissionRate{};
    std::optional<bool> isCommissionEnabled{};
    std::optional<double> lateDeductionAmount{};
    std::optional<double> absentDeductionAmount{};
    std::optional<bool> isMembershipEnabled{};
    std::optional<double> membershipPointRate{};
    std::optional<bool> isProRetail{};
    std::optional<QString> xenditPayoutBankCode{};
    std::optional<QString> xenditPayoutAccountNumber{};
    std::optional<QString> xenditPayoutAccountName{};
    std::optional<QString> payoutVerificationToken{};

    // One key per given member.
    QJsonObject toJson() const;

    bool operator==(const StoreUpdate&) const = default;
};

// The store record: settings writes and the logo upload. Texts of failures are English in both
// languages; the server's "error" text is used where an error answer carries one.
class StoreRepository {
public:
    StoreRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container);

    // PUT /store; the store as the server now holds it. Does not touch the signed-in user's copy.
    QCoro::Task<Result<auth::Store>> updateStore(StoreUpdate update);
    // POST /upload with the file as the form field "image"; the stored image's URL.
    QCoro::Task<Result<QString>> uploadStoreLogo(QString filePath);
    // POST /store/payment/xendit/invoices {amount, payer_email, description, external_id}: a
    // gateway invoice of the store's account; the answer object (its "invoice_url" is the page).
    QCoro::Task<Result<QJsonObject>> createInvoice(QString description, std::optional<QString> externalId,
                                                   double amount, std::optional<QString> payerEmail = std::nullopt);

    // The name an upload gives the server: the part after the last "/" or "\" (never a local
    // folder path).
    static QString uploadFileName(const QString& filePath);

private:
    std::optional<QString> token() const;

    std::shared_ptr<HttpClient> m_client;
    ProviderContainer& m_container;
};

// The one StoreRepository of the app (reads dioProvider; reads the token on every call).
extern const Provider<std::shared_ptr<StoreRepository>> storeRepositoryProvider;
