#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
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
    // The members of the keys given (the reverse of toJson).
    static StoreUpdate fromJson(const QJsonObject& json);
    // Every setting the store settings screen sends, with the store's values (absent texts empty).
    static StoreUpdate ofStore(const auth::Store& store);

    bool operator==(const StoreUpdate&) const = default;
};

// The store record: settings writes and the logo upload. Texts of failures are English in both
// languages; the server's "error" text is used where an error answer carries one.
class StoreRepository {
public:
    StoreRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container);

    // The store as the back office holds it now (GET /auth/me, never the signed-in user's copy).
    QCoro::Task<Result<auth::Store>> getServerStore();
    // PUT /store; the store as the server now holds it. Does not touch the signed-in user's copy
    // (see showSavedStore).
    QCoro::Task<Result<auth::Store>> updateStore(StoreUpdate update);
    // POST /upload with the file as the form field "image"; the stored image's URL.
    QCoro::Task<Result<QString>> uploadStoreLogo(QString filePath);
    // POST /store/payment/xendit/invoices {amount, payer_email, description, external_id}: a
    // gateway invoice of the store's account; the answer object (its "invoice_url" is the page).
    QCoro::Task<Result<QJsonObject>> createInvoice(QString description, std::optional<QString> externalId,
                                                   double amount, std::optional<QString> payerEmail = std::nullopt);
    // POST /store/payment/xendit/invoices/{id}/expire: an invoice no longer to be paid (its page
    // takes no payment after). One already paid is refused ("Invoice already paid").
    QCoro::Task<VoidResult> expireInvoice(QString invoiceId);
    // Every invoice of an order still open (whoever asked for it: this panel, another, the kiosk)
    // expires before the order is paid another way. GET /store/payment/xendit/invoices?external_id=
    // lists them. Paid: one of them was paid meanwhile, so nothing more is to be taken.
    enum class InvoicesClosed { Closed, Paid };
    QCoro::Task<Result<InvoicesClosed>> closeOpenInvoicesOf(QString externalId);

    // ---- The store's payment-gateway account, run through the back office (see
    // store_gateway_calls.cpp). Failures are English texts: the server's "error" where it gives
    // one, else the call's fixed text; an answer of the wrong shape gives the fixed text, ": " and
    // what was wrong.

    // GET /store/payment/xendit/balance: the "balance" number.
    QCoro::Task<Result<double>> getXenditBalance();
    // GET /store/payment/xendit/payout-channels: the "data" array as sent.
    QCoro::Task<Result<QJsonArray>> getPayoutChannels();
    // POST /store/payment/xendit/enable {email, business_name}: the store record.
    QCoro::Task<Result<auth::Store>> enableXenditPayment(QString email, QString businessName);
    // PUT /store/payment/xendit/account {email, business_name}: the store record.
    QCoro::Task<Result<auth::Store>> updateXenditAccount(QString email, QString businessName);
    // PUT /store/payment/xendit/status {is_active}: the store record.
    QCoro::Task<Result<auth::Store>> toggleXenditPayment(bool active);
    // POST /store/payment/payout-security/request: the answer object ("email": where the code went).
    QCoro::Task<Result<QJsonObject>> requestPayoutVerification();
    // POST /store/payment/payout-security/verify {code}: the "payout_verification_token" text.
    QCoro::Task<Result<QString>> verifyPayoutCode(QString code);
    // POST /store/payment/xendit/payout {amount, bank_code, account_number, account_name}: the
    // "payout" object. `idempotencyKey` goes as the "Idempotency-Key" header: the caller sends the
    // same key when it repeats the same payout. A request that may have gone through without an
    // answer fails with kPayoutOutcomeUnknown.
    static constexpr const char* kPayoutOutcomeUnknown =
        "No answer to the payout request: it may have gone through. Check the balance and the payout list before "
        "sending it again.";
    QCoro::Task<Result<QJsonObject>> createPayout(QString accountName, QString accountNumber, QString bankCode,
                                                  double amount, QString idempotencyKey = {});
    // GET /store/payment/xendit/transactions?limit=10[&after_id=]: one page, newest first as sent.
    static constexpr int kXenditTransactionsPageSize = 10;
    QCoro::Task<Result<QList<QJsonObject>>> getXenditTransactions(std::optional<QString> afterId = std::nullopt);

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

// Makes `saved` the signed-in user's store. Done after a save, before the profile is read again:
// when that read fails, the till still follows what the back office now holds (a new store type,
// its tax rates, the address the setup wizard checks) instead of the profile from before the save.
void showSavedStore(ProviderContainer& container, const auth::Store& saved);
