// StoreRepository's calls for the store's own payment-gateway account. The app never talks to the
// gateway itself: every call goes to the back office under /store/payment/.
#include "features/store/data/store_repository.h"

#include <QJsonValue>
#include <QUrlQuery>

#include "core/network/api_request.h"
#include "core/network/http_client.h"
#include "core/network/json_text.h"
#include "core/network/repeat_key.h"

namespace {

const QString kGwNoToken = QStringLiteral("No token found");

// Without a token the call never leaves.
Result<RequestOptions> gwGatewayOptions(const QString& method, const QString& path, const std::optional<QString>& token,
                                        std::optional<QJsonValue> body = std::nullopt)
{
    if (!token)
        return Err(kGwNoToken);
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    options.data = std::move(body);
    return options;
}

// Balance, channels and payouts: the server's "error", else a text body as it is, else the
// body's JSON text; no answer (or an empty one) gives the fixed text.
QString gwBodyAwareError(const HttpError& error, const QString& fixed)
{
    if (!error.response)
        return fixed;
    const QJsonValue& data = error.response->data;
    if (data.isObject()) {
        // An object without a text "error" ends in the fixed text, so only lists, numbers and
        // booleans reach the JSON text at the end. {"error":"Limit reached"} gives "Limit
        // reached", {"message":"x"} gives the fixed text, and [1,2] gives its JSON.
        const QJsonValue text = data.toObject().value(QStringLiteral("error"));
        return text.isString() ? text.toString() : fixed;
    }
    if (data.isString())
        return data.toString().isEmpty() ? fixed : data.toString();
    // With no parsed data the raw bytes may still say something, so they are shown unless there
    // are none.
    if (data.isUndefined() || data.isNull())
        return error.response->body.isEmpty() ? fixed : QString::fromUtf8(error.response->body);
    return QString::fromUtf8(encodeJson(data));
}

// Account, status and code calls: the server's "error" text, else the fixed text.
QString gwErrorMemberError(const HttpError& error, const QString& fixed)
{
    // Stricter than gwBodyAwareError: a plain text or list body is never shown here, the fixed
    // text stands in for it.
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
        if (text.isString())
            return text.toString();
    }
    return fixed;
}

// Keeps the call's fixed text in front so the user sees which action failed, for example "Update
// failed: the answer is not a JSON object".
QString gwShapeError(const QString& fixed, const QString& what)
{
    return fixed + QStringLiteral(": ") + what;
}

// An answer that arrived but cannot be read as a store is still an error, with the parser's reason
// after the fixed text.
Result<auth::Store> gwStoreFrom(const HttpResponse& answer, const QString& fixed)
{
    if (!answer.data.isObject())
        return Err(gwShapeError(fixed, QStringLiteral("the answer is not a JSON object")));
    Result<auth::Store> store = auth::Store::fromJson(answer.data.toObject());
    if (!store)
        return Err(gwShapeError(fixed, store.error()));
    return store;
}

// The answer's member `key` when it is of the kind asked; else the fixed text and `missing`.
Result<QJsonValue> gwMember(const HttpResponse& answer, const QString& fixed, const char* key,
                            bool (QJsonValue::*isKind)() const, const char* missing)
{
    // An answer that is not an object turns into an empty one here, so its member is undefined and
    // is reported as missing like any other. The kind test does not convert: a number sent as text
    // fails isDouble.
    const QJsonValue value = answer.data.toObject().value(QLatin1String(key));
    if (!(value.*isKind)())
        return Err(gwShapeError(fixed, QString::fromUtf8(missing)));
    return value;
}

// Shared by enabling and updating the account, so both send the same two members.
QJsonValue gwAccountBody(const QString& email, const QString& businessName)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("business_name"), businessName);
    return body;
}

// The returned function runs when the request has failed, long after this call has ended, so it
// holds its own copy of the text instead of the reference.
HttpErrorText gwBodyAware(const QString& fixed)
{
    return [fixed](const HttpError& error) { return gwBodyAwareError(error, fixed); };
}

HttpErrorText gwErrorMember(const QString& fixed)
{
    return [fixed](const HttpError& error) { return gwErrorMemberError(error, fixed); };
}

// Copies the text for the same reason as the error functions above; the three store calls share
// this reader.
AnswerReader<auth::Store> gwStoreReader(const QString& fixed)
{
    return [fixed](const HttpResponse& answer) { return gwStoreFrom(answer, fixed); };
}

} // namespace

// Like the other calls here this is no coroutine itself: it prepares options, error text and
// reader, then hands back the task of requestAs. Its locals are gone by the time the answer comes,
// which is why the reader captures the text by value. {"balance": 250000} gives 250000, while
// {"balance": "250000"} gives "Failed to get balance: the answer carries no "balance" number".
QCoro::Task<Result<double>> StoreRepository::getXenditBalance()
{
    const QString fixed = QStringLiteral("Failed to get balance");
    const AnswerReader<double> read = [fixed](const HttpResponse& answer) {
        return mapResult(gwMember(answer, fixed, "balance", &QJsonValue::isDouble, "the answer carries no \"balance\" number"),
                         [](const QJsonValue& balance) { return balance.toDouble(); });
    };
    return requestAs<double>(m_client, gwGatewayOptions(QStringLiteral("GET"), QStringLiteral("/store/payment/xendit/balance"), token()),
                             gwBodyAware(fixed), read);
}

// Only the list itself is checked. Its entries are passed on as they came, so the caller must cope
// with any JSON value in them; an empty list is a valid result.
QCoro::Task<Result<QJsonArray>> StoreRepository::getPayoutChannels()
{
    const QString fixed = QStringLiteral("Failed to get payout channels");
    const AnswerReader<QJsonArray> read = [fixed](const HttpResponse& answer) {
        return mapResult(gwMember(answer, fixed, "data", &QJsonValue::isArray, "the answer carries no \"data\" list"),
                         [](const QJsonValue& data) { return data.toArray(); });
    };
    return requestAs<QJsonArray>(
        m_client, gwGatewayOptions(QStringLiteral("GET"), QStringLiteral("/store/payment/xendit/payout-channels"), token()),
        gwBodyAware(fixed), read);
}

// Success has to carry a complete store, so the caller receives the store from the same answer and
// needs no second read for it.
QCoro::Task<Result<auth::Store>> StoreRepository::enableXenditPayment(QString email, QString businessName)
{
    const QString fixed = QStringLiteral("Xendit activation failed");
    return requestAs<auth::Store>(m_client,
                                  gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/xendit/enable"), token(),
                                                   gwAccountBody(email, businessName)),
                                  gwErrorMember(fixed), gwStoreReader(fixed));
}

// Differs from enabling only in verb, path and fixed text; body and reader are the same.
QCoro::Task<Result<auth::Store>> StoreRepository::updateXenditAccount(QString email, QString businessName)
{
    const QString fixed = QStringLiteral("Update failed");
    return requestAs<auth::Store>(m_client,
                                  gwGatewayOptions(QStringLiteral("PUT"), QStringLiteral("/store/payment/xendit/account"), token(),
                                                   gwAccountBody(email, businessName)),
                                  gwErrorMember(fixed), gwStoreReader(fixed));
}

// Sends the wanted state and does not flip the current one, so the caller decides between true and
// false.
QCoro::Task<Result<auth::Store>> StoreRepository::toggleXenditPayment(bool active)
{
    const QString fixed = QStringLiteral("Update failed");
    QJsonObject body;
    body.insert(QStringLiteral("is_active"), active);
    return requestAs<auth::Store>(
        m_client, gwGatewayOptions(QStringLiteral("PUT"), QStringLiteral("/store/payment/xendit/status"), token(), QJsonValue(body)),
        gwErrorMember(fixed), gwStoreReader(fixed));
}

// Any JSON object counts as success, even an empty one, and is passed on whole; a caller that
// needs a certain member has to check for it.
QCoro::Task<Result<QJsonObject>> StoreRepository::requestPayoutVerification()
{
    const QString fixed = QStringLiteral("Request failed");
    const AnswerReader<QJsonObject> read = [fixed](const HttpResponse& answer) -> Result<QJsonObject> {
        if (!answer.data.isObject())
            return Err(gwShapeError(fixed, QStringLiteral("the answer is not a JSON object")));
        return answer.data.toObject();
    };
    return requestAs<QJsonObject>(
        m_client, gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/payout-security/request"), token()),
        gwErrorMember(fixed), read);
}

QCoro::Task<Result<QString>> StoreRepository::verifyPayoutCode(QString code)
{
    const QString fixed = QStringLiteral("Verification failed");
    QJsonObject body;
    body.insert(QStringLiteral("code"), code);
    Result<RequestOptions> sending =
        gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/payout-security/verify"), token(), QJsonValue(body));
    // The result is the token's text alone. A successful answer without it, or with another type
    // in its place, becomes an error, so the caller never takes a missing token for a passed
    // verification.
    const AnswerReader<QString> read = [fixed](const HttpResponse& answer) {
        return mapResult(gwMember(answer, fixed, "payout_verification_token", &QJsonValue::isString,
                                  "the answer carries no \"payout_verification_token\" text"),
                         [](const QJsonValue& verified) { return verified.toString(); });
    };
    return requestAs<QString>(m_client, std::move(sending), gwErrorMember(fixed), read);
}

// The key comes from the caller and is neither made nor kept here. A retry of the same payout has
// to pass the same key again, and a new payout needs a different one.
QCoro::Task<Result<QJsonObject>> StoreRepository::createPayout(QString accountName, QString accountNumber,
                                                               QString bankCode, double amount, QString idempotencyKey)
{
    const QString fixed = QStringLiteral("Failed to create payout");
    QJsonObject body;
    body.insert(QStringLiteral("amount"), amount);
    body.insert(QStringLiteral("bank_code"), bankCode);
    body.insert(QStringLiteral("account_number"), accountNumber);
    body.insert(QStringLiteral("account_name"), accountName);
    // Without a token this holds an error instead of options, so it must be tested before it is
    // dereferenced for the key below.
    Result<RequestOptions> sending =
        gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/xendit/payout"), token(), QJsonValue(body));
    // The same key on a repeated request lets the back office drop the repeat.
    if (sending)
        setRepeatKey(*sending, idempotencyKey);
    // The order matters: an error without a response would make gwBodyAwareError return "Failed to
    // create payout", so the unknown outcome has to be caught before it.
    const HttpErrorText errorText = [fixed](const HttpError& error) {
        // Sent, but no word back: the money may have left. Saying "failed" would invite a second payout.
        if (outcomeUnknown(error))
            return QString::fromLatin1(kPayoutOutcomeUnknown);
        return gwBodyAwareError(error, fixed);
    };
    // A 2xx means the payout was made; calling it a failure for want of the record invites a second one.
    const AnswerReader<QJsonObject> read = [](const HttpResponse& answer) {
        // Each step falls back to an empty value, so an answer that is no object, or has no
        // "payout" object, gives an empty object and no error. Callers must accept an empty record
        // as a payout that was made.
        return answer.data.toObject().value(QStringLiteral("payout")).toObject();
    };
    return requestAs<QJsonObject>(m_client, std::move(sending), errorText, read);
}

// Fetches a single page per call. Without afterId only the limit is sent; to go on, the caller
// passes an id, which is added as "after_id".
QCoro::Task<Result<QList<QJsonObject>>> StoreRepository::getXenditTransactions(std::optional<QString> afterId)
{
    const QString fixed = QStringLiteral("Failed to get transactions");
    Result<RequestOptions> sending =
        gwGatewayOptions(QStringLiteral("GET"), QStringLiteral("/store/payment/xendit/transactions"), token());
    if (sending) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("limit"), QString::number(kXenditTransactionsPageSize));
        if (afterId)
            query.addQueryItem(QStringLiteral("after_id"), *afterId);
        // The options receive a copy of the query, so both items have to be added before this
        // line.
        sending->query = query;
    }
    const AnswerReader<QList<QJsonObject>> read = [fixed](const HttpResponse& answer) -> Result<QList<QJsonObject>> {
        const Result<QJsonValue> data =
            gwMember(answer, fixed, "data", &QJsonValue::isArray, "the answer carries no \"data\" list");
        if (!data)
            return Err(data.error());
        QList<QJsonObject> page;
        const QJsonArray items = data->toArray();
        page.reserve(items.size());
        // One entry of the wrong kind rejects the whole page instead of being skipped, so the
        // caller never gets a list with silent gaps. The index counts from zero: a bad third entry
        // gives "Failed to get transactions: entry 2 is not a JSON object". An empty list passes
        // and gives an empty page.
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items.at(i).isObject())
                return Err(gwShapeError(fixed, QStringLiteral("entry %1 is not a JSON object").arg(i)));
            page.append(items.at(i).toObject());
        }
        return page;
    };
    return requestAs<QList<QJsonObject>>(m_client, std::move(sending), gwBodyAware(fixed), read);
}
