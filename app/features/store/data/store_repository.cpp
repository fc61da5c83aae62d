/*
 * Reads and changes the store record over HTTP, uploads its logo, and creates, expires and closes
 * payment-gateway invoices. Each request method is a coroutine on one path: take the bearer token,
 * stop with an error when there is none, await the client, then turn the answer or the failure
 * into a Result. StoreUpdate carries settings between a store, JSON and the PUT body. Saving and
 * showing are separate steps: updateStore only returns the saved store, and showSavedStore puts it
 * into the signed-in user's state. closeOpenInvoicesOf builds on expireInvoice and on the exact
 * error text that one passes on.
 */
#include "features/store/data/store_repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <QJsonValue>
#include <QUrl>

#include <type_traits>

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "features/auth/providers/auth_providers.h"

// The repository keeps a reference to the container, not a copy, so the container has to outlive
// it. The token and the signed-in user are read through that reference at call time.
const Provider<std::shared_ptr<StoreRepository>> storeRepositoryProvider(
    QStringLiteral("storeRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<StoreRepository>(ref.read(dioProvider), ref.container()); });

namespace {

// Returned before any request is built, so a call that ends with this text has sent nothing.
const QString kNoToken = QStringLiteral("No token found");
const QString kStoreUpdateFailed = QStringLiteral("Update failed");
const QString kUploadFailed = QStringLiteral("Upload failed");

// Tests whether the optional holds something, not what it holds: an empty text is written as "",
// while an unset member leaves no key at all.
template <class T>
void put(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object.insert(QLatin1String(key), QJsonValue(*value));
}

// Sets the member only when the JSON type matches. "tax_ppn": 11 gives 11.0, but "tax_ppn": "11",
// a null or a missing key leaves the member as it was, which means unset for the fresh StoreUpdate
// in fromJson.
template <class T>
void take(const QJsonObject& object, const char* key, std::optional<T>& value)
{
    const QJsonValue v = object.value(QLatin1String(key));
    // Chosen at compile time, since assigning a text to an optional<double> would not compile. The
    // last branch takes every type that is neither QString nor bool and reads it as a double.
    if constexpr (std::is_same_v<T, QString>) {
        if (v.isString())
            value = v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.isBool())
            value = v.toBool();
    } else {
        if (v.isDouble())
            value = v.toDouble();
    }
}

RequestOptions storeAuthOptions(const QString& token)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

} // namespace

// The keys have to stay the same as in fromJson, or a setting is lost on the way back. They also
// have to match the keys of auth::Store's JSON, because updateStore may lay this object over it. A
// new setting needs a line here, in fromJson and in ofStore.
QJsonObject StoreUpdate::toJson() const
{
    QJsonObject o;
    put(o, "name", name);
    put(o, "logo_url", logoUrl);
    put(o, "system_type", systemType);
    put(o, "address", address);
    put(o, "company_name", companyName);
    put(o, "npwp", npwp);
    put(o, "tax_ppn", taxPpn);
    put(o, "is_ppn_enabled", isPpnEnabled);
    put(o, "tax_pb1", taxPb1);
    put(o, "is_pb1_enabled", isPb1Enabled);
    put(o, "service_fee", serviceFee);
    put(o, "is_service_fee_enabled", isServiceFeeEnabled);
    put(o, "is_table_management_enabled", isTableManagementEnabled);
    put(o, "is_shift_enabled", isShiftEnabled);
    put(o, "commission_rate", commissionRate);
    put(o, "is_commission_enabled", isCommissionEnabled);
    put(o, "late_deduction_amount", lateDeductionAmount);
    put(o, "absent_deduction_amount", absentDeductionAmount);
    put(o, "is_membership_enabled", isMembershipEnabled);
    put(o, "membership_point_rate", membershipPointRate);
    put(o, "is_pro_retail", isProRetail);
    put(o, "xendit_payout_bank_code", xenditPayoutBankCode);
    put(o, "xendit_payout_account_number", xenditPayoutAccountNumber);
    put(o, "xendit_payout_account_name", xenditPayoutAccountName);
    // Goes with the request but is no part of the store: ofStore leaves it unset, and updateStore
    // skips it when it rebuilds the store locally.
    put(o, "payout_verification_token", payoutVerificationToken);
    return o;
}

// Keys that are not listed here are ignored, and a value of the wrong type counts as not given, so
// this conversion reports no failure.
StoreUpdate StoreUpdate::fromJson(const QJsonObject& o)
{
    StoreUpdate u;
    take(o, "name", u.name);
    take(o, "logo_url", u.logoUrl);
    take(o, "system_type", u.systemType);
    take(o, "address", u.address);
    take(o, "company_name", u.companyName);
    take(o, "npwp", u.npwp);
    take(o, "tax_ppn", u.taxPpn);
    take(o, "is_ppn_enabled", u.isPpnEnabled);
    take(o, "tax_pb1", u.taxPb1);
    take(o, "is_pb1_enabled", u.isPb1Enabled);
    take(o, "service_fee", u.serviceFee);
    take(o, "is_service_fee_enabled", u.isServiceFeeEnabled);
    take(o, "is_table_management_enabled", u.isTableManagementEnabled);
    take(o, "is_shift_enabled", u.isShiftEnabled);
    take(o, "commission_rate", u.commissionRate);
    take(o, "is_commission_enabled", u.isCommissionEnabled);
    take(o, "late_deduction_amount", u.lateDeductionAmount);
    take(o, "absent_deduction_amount", u.absentDeductionAmount);
    take(o, "is_membership_enabled", u.isMembershipEnabled);
    take(o, "membership_point_rate", u.membershipPointRate);
    take(o, "is_pro_retail", u.isProRetail);
    take(o, "xendit_payout_bank_code", u.xenditPayoutBankCode);
    take(o, "xendit_payout_account_number", u.xenditPayoutAccountNumber);
    take(o, "xendit_payout_account_name", u.xenditPayoutAccountName);
    take(o, "payout_verification_token", u.payoutVerificationToken);
    return u;
}

// The result has every member set except payoutVerificationToken, so sending it writes all the
// other settings, not just changed ones. To change a single setting, fill only that member of an
// empty StoreUpdate.
StoreUpdate StoreUpdate::ofStore(const auth::Store& s)
{
    StoreUpdate u;
    u.name = s.name();
    // An absent text becomes a set, empty one, so toJson sends "" for it instead of leaving the
    // key out.
    u.logoUrl = s.logoUrl().value_or(QString());
    u.systemType = s.systemType();
    // Address, company name and npwp lose their outer spaces, so " Main St 1 " becomes "Main St
    // 1". The other texts are taken as they are.
    u.address = s.address().value_or(QString()).trimmed();
    u.companyName = s.companyName().value_or(QString()).trimmed();
    u.npwp = s.npwp().value_or(QString()).trimmed();
    u.taxPpn = s.taxPpn();
    u.isPpnEnabled = s.isPpnEnabled();
    u.taxPb1 = s.taxPb1();
    u.isPb1Enabled = s.isPb1Enabled();
    u.serviceFee = s.serviceFee();
    u.isServiceFeeEnabled = s.isServiceFeeEnabled();
    u.isTableManagementEnabled = s.isTableManagementEnabled();
    u.isShiftEnabled = s.isShiftEnabled();
    u.commissionRate = s.commissionRate();
    u.isCommissionEnabled = s.isCommissionEnabled();
    u.lateDeductionAmount = s.lateDeductionAmount();
    u.absentDeductionAmount = s.absentDeductionAmount();
    u.isMembershipEnabled = s.isMembershipEnabled();
    u.membershipPointRate = s.membershipPointRate();
    u.isProRetail = s.isProRetail();
    u.xenditPayoutBankCode = s.xenditPayoutBankCode().value_or(QString());
    u.xenditPayoutAccountNumber = s.xenditPayoutAccountNumber().value_or(QString());
    u.xenditPayoutAccountName = s.xenditPayoutAccountName().value_or(QString());
    return u;
}

StoreRepository::StoreRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container)
    : m_client(std::move(client)), m_container(container)
{
}

std::optional<QString> StoreRepository::token() const
{
    return m_container.read(authTokenProvider);
}

QString StoreRepository::uploadFileName(const QString& filePath)
{
    // lastIndexOf gives -1 when a separator is missing, so a plain "logo.png" has cut -1 and
    // mid(0) keeps it whole. In "C:\pics/logo.png" the separators are at 2 and 7; the larger wins
    // and mid(8) gives "logo.png". A path that ends in a separator gives an empty name.
    const qsizetype cut = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    return filePath.mid(cut + 1);
}

QCoro::Task<Result<auth::Store>> StoreRepository::getServerStore()
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    RequestOptions options = storeAuthOptions(*bearer);
    QCoro::Task<HttpResult> request = m_client->get(QString::fromLatin1("/auth/me"), {}, std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QStringLiteral("Failed to read the store")));
    // toObject() gives an empty object for any other kind of answer, so it is left to
    // User::fromJson to accept or refuse what came.
    Result<User> user = User::fromJson(answer->data.toObject());
    if (!user)
        co_return Err(user.error());
    // The result type has no place for "no store", so a profile without one is reported as a
    // failure.
    if (!user->store())
        co_return Err(QStringLiteral("the profile names no store"));
    co_return *user->store();
}

QCoro::Task<Result<auth::Store>> StoreRepository::updateStore(StoreUpdate update)
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    // Kept after sending, because the same body is needed again below when the answer brings no
    // store.
    const QJsonValue body(update.toJson());
    RequestOptions options = storeAuthOptions(*bearer);
    QCoro::Task<HttpResult> request = m_client->put(QString::fromLatin1("/store"), body, std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(errorTextOf(answer.error(), kStoreUpdateFailed));
    // Stored, but not sent back (no body, or a bare message): calling that a failure would invite
    // the change again. The store as this till has it, with the change applied.
    const QJsonObject answered = answer->data.toObject();
    // True for an empty answer or an object with neither "id" nor "name", such as {"message":
    // "ok"}. An object with just one of the two is treated as a store and parsed below; an array
    // or a plain text is refused there.
    const bool withoutStore = answer->data.isNull() || answer->data.isUndefined()
        || (answer->data.isObject() && !answered.contains(QStringLiteral("id")) && !answered.contains(QStringLiteral("name")));
    if (withoutStore) {
        // Read after the await, so the change is laid over the user as it is now, not as it was
        // when the request left.
        const std::optional<User> user = m_container.read(currentUserProvider);
        if (user && user->store()) {
            // Starts from the local store and overwrites only the keys that were sent. If just
            // "tax_ppn": 11 was sent, the rate becomes 11 and everything else keeps its local
            // value.
            QJsonObject changed = user->store()->toJson();
            const QJsonObject sent = body.toObject();
            for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
                if (it.key() != QLatin1String("payout_verification_token"))
                    changed.insert(it.key(), it.value());
            // With no signed-in store, or when the merged object does not parse, control falls
            // through to the checks below: a missing body ends as "not a JSON object", while a
            // bare message goes through Store::fromJson.
            if (Result<auth::Store> store = auth::Store::fromJson(changed))
                co_return store;
        }
    }
    if (!answer->data.isObject())
        co_return Err(kStoreUpdateFailed + QStringLiteral(": the answer is not a JSON object"));
    Result<auth::Store> store = auth::Store::fromJson(answer->data.toObject());
    if (!store)
        co_return Err(kStoreUpdateFailed + QStringLiteral(": ") + store.error());
    co_return store;
}

void showSavedStore(ProviderContainer& container, const auth::Store& saved)
{
    const std::optional<User> user = container.read(currentUserProvider);
    // A user without a store differs from any saved one and so gets it. With nobody signed in, or
    // the same store already there, no state is written.
    if (!user || user->store() == saved)
        return;
    // Works on a copy of the user's fields and replaces only the store, so the rest of the profile
    // stays as it was.
    UserFields fields = user->fields();
    fields.store = saved;
    setState(container, currentUserProvider, std::optional<User>(User(std::move(fields))));
}

QCoro::Task<Result<QString>> StoreRepository::uploadStoreLogo(QString filePath)
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    MultipartFile file;
    file.field = QStringLiteral("image");
    file.filePath = filePath;
    // Only the bare name is given as the file name; the full path stays in filePath, which says
    // where the file is.
    file.fileName = uploadFileName(filePath);
    MultipartForm form;
    form.files.append(file);
    RequestOptions options = storeAuthOptions(*bearer);
    QCoro::Task<HttpResult> request = m_client->upload(QString::fromLatin1("/upload"), std::move(form), std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(errorTextOf(answer.error(), kUploadFailed));
    // On an answer that is no object this lookup gives an undefined value and does not fail, so
    // both cases end in the one error below.
    const QJsonValue url = answer->data.toObject().value(QStringLiteral("url"));
    if (!answer->data.isObject() || !url.isString())
        co_return Err(kUploadFailed + QStringLiteral(": the answer carries no \"url\" text"));
    co_return url.toString();
}

QCoro::Task<Result<QJsonObject>> StoreRepository::createInvoice(QString description, std::optional<QString> externalId,
                                                                 double amount, std::optional<QString> payerEmail)
{
    const QString failed = QStringLiteral("Failed to create invoice");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    QJsonObject body;
    body.insert(QStringLiteral("amount"), amount);
    // Unlike the settings in StoreUpdate, a missing e-mail or external id is sent as an explicit
    // null; the key is always there.
    body.insert(QStringLiteral("payer_email"), payerEmail ? QJsonValue(*payerEmail) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("description"), description);
    body.insert(QStringLiteral("external_id"), externalId ? QJsonValue(*externalId) : QJsonValue(QJsonValue::Null));
    const QJsonValue payload(body);
    RequestOptions options = storeAuthOptions(*bearer);
    QCoro::Task<HttpResult> request =
        m_client->post(QString::fromLatin1("/store/payment/xendit/invoices"), payload, std::move(options));
    const HttpResult answer = co_await request;
    // The error text comes from the best source at hand: without a response, the fixed text and
    // the reason; with a JSON object, its "error" text or else the fixed text; with any other
    // body, the raw text. A plain "Bad gateway" body is returned as those words, a blank one as
    // the fixed text.
    if (!answer) {
        const HttpError& error = answer.error();
        if (!error.response)
            co_return Err(failed + QStringLiteral(": ") + http_error_text::reason(error));
        const HttpResponse& response = *error.response;
        if (response.data.isObject()) {
            const QJsonValue text = response.data.toObject().value(QStringLiteral("error"));
            co_return Err(text.isString() ? text.toString() : failed);
        }
        const QString raw = QString::fromUtf8(response.body).trimmed();
        co_return Err(raw.isEmpty() ? failed : raw);
    }
    if (!answer->data.isObject())
        co_return Err(failed + QStringLiteral(": the answer is not a JSON object"));
    co_return answer->data.toObject();
}

QCoro::Task<VoidResult> StoreRepository::expireInvoice(QString invoiceId)
{
    const QString failed = QStringLiteral("Failed to expire invoice");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    // The id is percent-encoded so that it stays one path segment: "a/b" becomes "a%2Fb" and
    // cannot change the route.
    const QString path = QStringLiteral("/store/payment/xendit/invoices/")
                         + QString::fromLatin1(QUrl::toPercentEncoding(invoiceId)) + QStringLiteral("/expire");
    QCoro::Task<HttpResult> request = m_client->post(path, std::nullopt, storeAuthOptions(*bearer));
    const HttpResult answer = co_await std::move(request);
    // Any successful answer counts as expired; its body is not looked at.
    if (answer)
        co_return VoidResult{};
    const HttpError& error = answer.error();
    if (!error.response)
        co_return Err(failed + QStringLiteral(": ") + http_error_text::reason(error));
    // The server's text is passed on without a prefix, because closeOpenInvoicesOf compares it
    // word for word. A body that is no object has no "error" and gives the fixed text.
    const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
    co_return Err(text.isString() ? text.toString() : failed);
}

QCoro::Task<Result<StoreRepository::InvoicesClosed>> StoreRepository::closeOpenInvoicesOf(QString externalId)
{
    const QString failed = QStringLiteral("Failed to read the order's invoices");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("external_id"), externalId);
    QCoro::Task<HttpResult> request =
        m_client->get(QStringLiteral("/store/payment/xendit/invoices"), query, storeAuthOptions(*bearer));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        const HttpError& error = answer.error();
        if (!error.response)
            co_return Err(failed + QStringLiteral(": ") + http_error_text::reason(error));
        // No invoice was ever asked for this order.
        if (error.statusCode() == 404)
            co_return InvoicesClosed::Closed;
        const QJsonValue text = error.response->data.isObject() ? error.response->data.toObject().value(QStringLiteral("error"))
                                                                : QJsonValue();
        co_return Err(text.isString() ? text.toString() : failed);
    }
    // Unread, an open invoice could still take the customer's money: nothing is assumed.
    if (!answer->data.isArray())
        co_return Err(failed + QStringLiteral(": the answer is not a list"));
    const QJsonArray invoices = answer->data.toArray();
    // A full pass for paid invoices comes before anything is expired. With a list of PENDING then
    // PAID the result is Paid and no expiry is sent; a single combined pass would have expired the
    // first one already.
    for (const QJsonValue& v : invoices) {
        const QJsonObject invoice = v.toObject();
        // Invoices of other orders are skipped even if the server lists them. The match is exact,
        // and an external_id that is not a text reads as empty.
        if (invoice.value(QStringLiteral("external_id")).toString() != externalId)
            continue;
        const QString status = invoice.value(QStringLiteral("status")).toString().toUpper();
        if (status == QLatin1String("PAID") || status == QLatin1String("SETTLED"))
            co_return InvoicesClosed::Paid;
    }
    // Only PENDING invoices, in upper or lower case, are expired; entries with another status are
    // passed over.
    for (const QJsonValue& v : invoices) {
        const QJsonObject invoice = v.toObject();
        if (invoice.value(QStringLiteral("external_id")).toString() != externalId
            || invoice.value(QStringLiteral("status")).toString().toUpper() != QLatin1String("PENDING"))
            continue;
        // One at a time, each awaited before the next. The first failure ends the loop, so of
        // three open invoices the third is not tried when the second fails; calling again reads a
        // fresh list.
        QCoro::Task<VoidResult> expiring = expireInvoice(invoice.value(QStringLiteral("id")).toString());
        const VoidResult expired = co_await std::move(expiring);
        if (!expired) {
            // Paid between the list and the expiry.
            if (expired.error() == QLatin1String("Invoice already paid"))
                co_return InvoicesClosed::Paid;
            co_return Err(expired.error());
        }
    }
    // Reached when each matching open invoice was expired, and also when the list held none.
    co_return InvoicesClosed::Closed;
}
