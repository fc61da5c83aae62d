/*
 * Fetches the two choice lists through the shared HTTP client and turns each JSON answer into
 * typed records. Both methods check the transport result before they touch the body, and report
 * failures as text in the Result. They differ in how they read the entries: users go through the
 * shared record reader, while stores are parsed here, where the first bad entry fails the whole
 * list.
 */
#include "features/profile/data/security_filter_repository.h"

#include <QJsonArray>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/record_list.h"

const Provider<std::shared_ptr<SecurityFilterRepository>> securityFilterRepositoryProvider(
    QStringLiteral("securityFilterRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<SecurityFilterRepository>(ref.read(dioProvider)); });

SecurityFilterRepository::SecurityFilterRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<RecordList<User>>> SecurityFilterRepository::getUsers()
{
    const QString prefix = QString::fromLatin1("Failed to fetch users: ");
    const HttpResult answer = co_await m_client->get(QString::fromLatin1("/users"));
    if (!answer)
        co_return Err(prefixedHttpErrorText(prefix, answer.error()));
    // Dropping the last two characters turns "Failed to fetch users: " into "Failed to fetch
    // users", so the reader gets the label without its colon and space.
    Result<RecordList<User>> users = readRecordAnswer<User>(answer->data, prefix.chopped(2));
    if (!users)
        co_return Err(prefix + users.error());
    co_return users;
}

QCoro::Task<Result<QList<auth::Store>>> SecurityFilterRepository::getStores(int limit)
{
    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1("code"), QString::fromLatin1("super_admin"));
    query.addQueryItem(QString::fromLatin1("page"), QString::number(1));
    query.addQueryItem(QString::fromLatin1("limit"), QString::number(limit));
    const HttpResult answer = co_await m_client->get(QString::fromLatin1("/admin/stores"), query);
    if (!answer) {
        co_return Err(http_error_text::reason(answer.error()));
    }
    const QJsonObject body = answer->data.toObject();
    const QJsonValue data = body.value(QLatin1String("data"));
    // toObject() yields an empty object for any other kind of JSON, so a body of the wrong kind
    // and a missing "data" end in the same error.
    if (!answer->data.isObject() || !data.isArray())
        co_return Err(QString::fromLatin1("The store list answer holds no \"data\" list"));
    QList<auth::Store> stores;
    for (const QJsonValue& item : data.toArray()) {
        auto store = auth::Store::fromJson(item.toObject());
        // A non-object entry was parsed as an empty object above. If that parse failed, its own
        // error is returned; the isObject() test catches the case where it succeeded.
        if (!item.isObject() || !store)
            co_return Err(store ? QString::fromLatin1("A store is not an object") : store.error());
        stores.append(*store);
    }
    co_return stores;
}
