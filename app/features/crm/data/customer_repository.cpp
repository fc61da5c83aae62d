#include "features/crm/data/customer_repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "features/auth/providers/auth_providers.h"

const Provider<std::shared_ptr<CustomerRepository>> customerRepositoryProvider("customerRepositoryProvider",
                                                                               [](Ref& ref) {
    ProviderContainer* container = &ref.container();
    return std::make_shared<CustomerRepository>(ref.read(dioProvider), [container] {
        return container->read(authTokenProvider);
    });
});

CustomerRepository::CustomerRepository(std::shared_ptr<HttpClient> client, TokenSource token)
    : m_client(std::move(client)), m_token(std::move(token))
{
}

QCoro::Task<Result<QList<Customer>>> CustomerRepository::getCustomers(int limit, QString search, int page)
{
    const std::optional<QString> token = m_token ? m_token() : std::nullopt;
    if (!token)
        co_return Err(QStringLiteral("No token found"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("search"), search);
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    const QString path = QStringLiteral("/customers");
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QStringLiteral("Failed to fetch customers")));
    QList<Customer> out;
    const QJsonArray data = answer->data.toObject().value(QStringLiteral("data")).toArray();
    for (const QJsonValue& item : data) {
        auto customer = Customer::fromJson(item.toObject());
        if (!customer)
            co_return Err(QStringLiteral("Failed to fetch customers: ") + customer.error());
        out.append(*customer);
    }
    co_return out;
}
