#include "features/payment/data/payment_repository.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"

const Provider<std::shared_ptr<PaymentRepository>> paymentRepositoryProvider("paymentRepositoryProvider",
                                                                             [](Ref& ref) {
    return std::make_shared<PaymentRepository>(ref.read(dioProvider), ref.read(preferencesProvider));
});

namespace {

RequestOptions paymentAuthOptions(const QString& token)
{
    RequestOptions options;
    options.headers.set(QString::fromLatin1("Authorization"), QString::fromLatin1("Bearer ") + token);
    return options;
}

Result<QList<PaymentMethod>> readList(const QJsonArray& array)
{
    QList<PaymentMethod> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        auto method = PaymentMethod::fromJson(item.toObject());
        if (!method)
            return Err(method.error());
        out.append(*method);
    }
    return out;
}

} // namespace

PaymentRepository::PaymentRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<Preferences> preferences)
    : m_client(std::move(client)), m_preferences(std::move(preferences))
{
}

QCoro::Task<Result<QList<PaymentMethod>>> PaymentRepository::getPaymentMethods(QString token)
{
    const QString cacheKey = QString::fromLatin1(kCachedPaymentMethodsKey);
    // Arguments and tasks as locals: g++ 12 mishandles temporaries inside a co_await expression.
    const QString path = QString::fromLatin1("/payment-methods");
    const QUrlQuery query;
    const RequestOptions options = paymentAuthOptions(token);
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        const QString cached = m_preferences->string(cacheKey);
        if (!cached.isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(cached.toUtf8());
            if (doc.isArray()) {
                auto list = readList(doc.array());
                if (list)
                    co_return list;
            }
        }
        const QString message = answer.error().message;
        co_return Err(message.isEmpty() ? QString::fromLatin1("Failed to fetch payment methods") : message);
    }
    if (!answer->data.isArray())
        co_return Err(QString::fromLatin1("The payment methods answer is not a list"));
    // Stored before the elements are read, as the server sent them.
    const QJsonArray array = answer->data.toArray();
    m_preferences->setValue(cacheKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    co_return readList(array);
}

QCoro::Task<Result<PaymentMethod>> PaymentRepository::createPaymentMethod(QString token, QString name, QString type)
{
    QJsonObject body;
    body.insert(QString::fromLatin1("name"), name);
    body.insert(QString::fromLatin1("type"), type);
    const QString path = QString::fromLatin1("/payment-methods");
    const QJsonValue data(body);
    const RequestOptions options = paymentAuthOptions(token);
    auto task = m_client->post(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to create payment method")));
    if (!answer->data.isObject())
        co_return Err(QString::fromLatin1("The payment method answer is not an object"));
    co_return PaymentMethod::fromJson(answer->data.toObject());
}
