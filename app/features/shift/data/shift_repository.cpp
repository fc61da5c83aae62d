#include "features/shift/data/shift_repository.h"

#include "core/network/http_client.h"
#include "core/network/network_providers.h"

const Provider<std::shared_ptr<ShiftRepository>> shiftRepositoryProvider("shiftRepositoryProvider", [](Ref& ref) {
    return std::make_shared<ShiftRepository>(ref.read(dioProvider));
});

ShiftRepository::ShiftRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<std::optional<QJsonObject>>> ShiftRepository::getCurrentShift(QString token,
                                                                                 std::optional<qint64> userId)
{
    (void)userId; // the offline look-up in the local shift rows arrives with the shift screen
    RequestOptions options;
    options.headers.set(QString::fromLatin1("Authorization"), QString::fromLatin1("Bearer ") + token);
    const QString path = QString::fromLatin1("/shifts/current");
    const QUrlQuery query;
    // The task is held in a local: g++ 12 can drop a result co_awaited straight from a temporary.
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to get current shift (Offline)")));
    if (answer->body.trimmed().isEmpty())
        co_return std::optional<QJsonObject>{};
    if (!answer->data.isObject())
        co_return Err(QString::fromLatin1("The current shift answer is not an object"));
    co_return std::optional<QJsonObject>(answer->data.toObject());
}
