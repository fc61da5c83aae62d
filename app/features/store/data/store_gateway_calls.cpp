// StoreRepository's calls for the store's own payment-gateway account. The app never talks to the
// gateway itself: every call goes to the back office under /store/payment/.
#include "features/store/data/store_repository.h"

#include <QJsonValue>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/json_text.h"

namespace {

const QString kGwNoToken = QStringLiteral("No token found");

RequestOptions gwGatewayOptions(const QString& method, const QString& path, const QString& token)
{
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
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
        const QJsonValue text = data.toObject().value(QStringLiteral("error"));
        return text.isString() ? text.toString() : fixed;
    }
    if (data.isString())
        return data.toString().isEmpty() ? fixed : data.toString();
    if (data.isUndefined() || data.isNull())
        return error.response->body.isEmpty() ? fixed : QString::fromUtf8(error.response->body);
    return QString::fromUtf8(encodeJson(data));
}

// A payout request that may have reached the back office although no answer came: a time-out,
// a dropped connection, a gateway time-out. A refused or unresolved connection sent nothing.
bool payoutOutcomeUnknown(const HttpError& error)
{
    if (error.response)
        return error.response->statusCode == 504;
    if (error.kind == HttpError::Kind::ConnectionTimeout || error.kind == HttpError::Kind::ReceiveTimeout)
        return true;
    if (error.kind == HttpError::Kind::ConnectionError)
        return error.networkError != QNetworkReply::ConnectionRefusedError
               && error.networkError != QNetworkReply::HostNotFoundError;
    return false;
}

// Account, status and code calls: the server's "error" text, else the fixed text.
QString gwErrorMemberError(const HttpError& error, const QString& fixed)
{
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
        if (text.isString())
            return text.toString();
    }
    return fixed;
}

QString gwShapeError(const QString& fixed, const QString& what)
{
    return fixed + QStringLiteral(": ") + what;
}

Result<auth::Store> gwStoreFrom(const HttpResponse& answer, const QString& fixed)
{
    if (!answer.data.isObject())
        return Err(gwShapeError(fixed, QStringLiteral("the answer is not a JSON object")));
    Result<auth::Store> store = auth::Store::fromJson(answer.data.toObject());
    if (!store)
        return Err(gwShapeError(fixed, store.error()));
    return store;
}

} // namespace

QCoro::Task<Result<double>> StoreRepository::getXenditBalance()
{
    const QString fixed = QStringLiteral("Failed to get balance");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    RequestOptions options = gwGatewayOptions(QStringLiteral("GET"), QStringLiteral("/store/payment/xendit/balance"), *bearer);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwBodyAwareError(answer.error(), fixed));
    const QJsonValue balance = answer->data.toObject().value(QStringLiteral("balance"));
    if (!balance.isDouble())
        co_return Err(gwShapeError(fixed, QStringLiteral("the answer carries no \"balance\" number")));
    co_return balance.toDouble();
}

QCoro::Task<Result<QJsonArray>> StoreRepository::getPayoutChannels()
{
    const QString fixed = QStringLiteral("Failed to get payout channels");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    RequestOptions options =
        gwGatewayOptions(QStringLiteral("GET"), QStringLiteral("/store/payment/xendit/payout-channels"), *bearer);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwBodyAwareError(answer.error(), fixed));
    const QJsonValue data = answer->data.toObject().value(QStringLiteral("data"));
    if (!data.isArray())
        co_return Err(gwShapeError(fixed, QStringLiteral("the answer carries no \"data\" list")));
    co_return data.toArray();
}

QCoro::Task<Result<auth::Store>> StoreRepository::enableXenditPayment(QString email, QString businessName)
{
    const QString fixed = QStringLiteral("Xendit activation failed");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("business_name"), businessName);
    RequestOptions options = gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/xendit/enable"), *bearer);
    options.data = QJsonValue(body);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwErrorMemberError(answer.error(), fixed));
    co_return gwStoreFrom(*answer, fixed);
}

QCoro::Task<Result<auth::Store>> StoreRepository::updateXenditAccount(QString email, QString businessName)
{
    const QString fixed = QStringLiteral("Update failed");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("business_name"), businessName);
    RequestOptions options = gwGatewayOptions(QStringLiteral("PUT"), QStringLiteral("/store/payment/xendit/account"), *bearer);
    options.data = QJsonValue(body);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwErrorMemberError(answer.error(), fixed));
    co_return gwStoreFrom(*answer, fixed);
}

QCoro::Task<Result<auth::Store>> StoreRepository::toggleXenditPayment(bool active)
{
    const QString fixed = QStringLiteral("Update failed");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    QJsonObject body;
    body.insert(QStringLiteral("is_active"), active);
    RequestOptions options = gwGatewayOptions(QStringLiteral("PUT"), QStringLiteral("/store/payment/xendit/status"), *bearer);
    options.data = QJsonValue(body);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwErrorMemberError(answer.error(), fixed));
    co_return gwStoreFrom(*answer, fixed);
}

QCoro::Task<Result<QJsonObject>> StoreRepository::requestPayoutVerification()
{
    const QString fixed = QStringLiteral("Request failed");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    RequestOptions options =
        gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/payout-security/request"), *bearer);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwErrorMemberError(answer.error(), fixed));
    if (!answer->data.isObject())
        co_return Err(gwShapeError(fixed, QStringLiteral("the answer is not a JSON object")));
    co_return answer->data.toObject();
}

QCoro::Task<Result<QString>> StoreRepository::verifyPayoutCode(QString code)
{
    const QString fixed = QStringLiteral("Verification failed");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    QJsonObject body;
    body.insert(QStringLiteral("code"), code);
    RequestOptions options =
        gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/payout-security/verify"), *bearer);
    options.data = QJsonValue(body);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwErrorMemberError(answer.error(), fixed));
    const QJsonValue verified = answer->data.toObject().value(QStringLiteral("payout_verification_token"));
    if (!verified.isString())
        co_return Err(gwShapeError(fixed, QStringLiteral("the answer carries no \"payout_verification_token\" text")));
    co_return verified.toString();
}

QCoro::Task<Result<QJsonObject>> StoreRepository::createPayout(QString accountName, QString accountNumber,
                                                               QString bankCode, double amount, QString idempotencyKey)
{
    const QString fixed = QStringLiteral("Failed to create payout");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    QJsonObject body;
    body.insert(QStringLiteral("amount"), amount);
    body.insert(QStringLiteral("bank_code"), bankCode);
    body.insert(QStringLiteral("account_number"), accountNumber);
    body.insert(QStringLiteral("account_name"), accountName);
    RequestOptions options = gwGatewayOptions(QStringLiteral("POST"), QStringLiteral("/store/payment/xendit/payout"), *bearer);
    // The same key on a repeated request lets the back office drop the repeat.
    if (!idempotencyKey.isEmpty())
        options.headers.set(QStringLiteral("Idempotency-Key"), idempotencyKey);
    options.data = QJsonValue(body);
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer) {
        // Sent, but no word back: the money may have left. Saying "failed" would invite a second payout.
        if (payoutOutcomeUnknown(answer.error()))
            co_return Err(QString::fromLatin1(kPayoutOutcomeUnknown));
        co_return Err(gwBodyAwareError(answer.error(), fixed));
    }
    const QJsonValue payout = answer->data.toObject().value(QStringLiteral("payout"));
    if (!payout.isObject())
        co_return Err(gwShapeError(fixed, QStringLiteral("the answer carries no \"payout\" object")));
    co_return payout.toObject();
}

QCoro::Task<Result<QList<QJsonObject>>> StoreRepository::getXenditTransactions(std::optional<QString> afterId)
{
    const QString fixed = QStringLiteral("Failed to get transactions");
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kGwNoToken);
    RequestOptions options =
        gwGatewayOptions(QStringLiteral("GET"), QStringLiteral("/store/payment/xendit/transactions"), *bearer);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QString::number(kXenditTransactionsPageSize));
    if (afterId)
        query.addQueryItem(QStringLiteral("after_id"), *afterId);
    options.query = query;
    QCoro::Task<HttpResult> request = m_client->request(std::move(options));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(gwBodyAwareError(answer.error(), fixed));
    const QJsonValue data = answer->data.toObject().value(QStringLiteral("data"));
    if (!data.isArray())
        co_return Err(gwShapeError(fixed, QStringLiteral("the answer carries no \"data\" list")));
    QList<QJsonObject> page;
    const QJsonArray items = data.toArray();
    page.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            co_return Err(gwShapeError(fixed, QStringLiteral("entry %1 is not a JSON object").arg(i)));
        page.append(items.at(i).toObject());
    }
    co_return page;
}
