/*
 * Builds the query for one page of the log, sends it, and unpacks the answer into rows, the rows
 * that did not read, and the raw "meta". Failures at the transport, the body or the list pass
 * through one helper, so they share a prefix. The total is not stored but worked out from "meta"
 * when asked for.
 */
#include "features/profile/data/security_repository.h"

#include <QJsonArray>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/record_list.h"

namespace {

QString failed(const QString& cause)
{
    return QString::fromLatin1("Failed to fetch security logs: ") + cause;
}

} // namespace

const Provider<std::shared_ptr<SecurityRepository>> securityRepositoryProvider(
    QStringLiteral("securityRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<SecurityRepository>(ref.read(dioProvider)); });

std::optional<qint64> SecurityLogPage::total() const
{
    const QJsonValue value = meta.value(QLatin1String("total"));
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() falls back to 0 for a number with a fraction, so comparing back exposes it: 41.0
    // gives 41 and is returned, 20.5 gives 0 and is refused.
    const double d = value.toDouble();
    const qint64 i = value.toInteger();
    if (double(i) != d)
        return std::nullopt;
    return i;
}

SecurityRepository::SecurityRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<SecurityLogPage>> SecurityRepository::getSecurityLogs(SecurityLogQuery query)
{
    QUrlQuery params;
    // The day is converted before its date is taken: 18:00 UTC on the 1st, seen in a UTC+7 zone,
    // asks for the 2nd.
    params.addQueryItem(QString::fromLatin1("date"), query.day.toLocalTime().date().toString(Qt::ISODate));
    params.addQueryItem(QString::fromLatin1("page"), QString::number(query.page));
    params.addQueryItem(QString::fromLatin1("limit"), QString::number(kPageSize));
    if (query.eventType && !query.eventType->isEmpty())
        params.addQueryItem(QString::fromLatin1("event_type"), *query.eventType);
    // Presence decides here, not the value, so an id of 0 would still be sent as a filter.
    if (query.storeId)
        params.addQueryItem(QString::fromLatin1("store_id"), QString::number(*query.storeId));
    if (query.userId)
        params.addQueryItem(QString::fromLatin1("user_id"), QString::number(*query.userId));
    if (!query.ipAddress.isEmpty())
        params.addQueryItem(QString::fromLatin1("ip_address"), query.ipAddress);

    const HttpResult answer = co_await m_client->get(QString::fromLatin1("/admin/security/logs"), params);
    if (!answer)
        co_return Err(failed(http_error_text::reason(answer.error())));
    if (!answer->data.isObject())
        co_return Err(failed(QString::fromLatin1("the answer is not a JSON object")));
    const QJsonObject body = answer->data.toObject();
    SecurityLogPage page;
    // One row that does not read is named, never the reason the page fails.
    Result<RecordList<SecurityEvent>> rows =
        readRecordAnswer<SecurityEvent>(body.value(QLatin1String("data")), QStringLiteral("Security log"), AbsentList::IsEmpty);
    if (!rows)
        co_return Err(failed(QString::fromLatin1("\"data\" is not a list")));
    page.data = *rows;
    // The plain list in the page has no room for the unreadable rows, so they are carried over
    // separately.
    page.unreadable = rows->unreadable;
    // A missing or malformed "meta" becomes an empty object; the page still succeeds and total()
    // gives nothing.
    page.meta = body.value(QLatin1String("meta")).toObject();
    co_return page;
}
