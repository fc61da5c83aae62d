#include "features/reservation/data/reservation_repository.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QUrlQuery>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "features/sync/data/sync_json_reader.h"

using database::Transaction;

const Provider<std::shared_ptr<ReservationRepository>> reservationRepositoryProvider(
    QStringLiteral("reservationRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<ReservationRepository>(ref.read(dioProvider), ref.read(databaseProvider));
    });

namespace {

template <class T>
QJsonValue jsonOrNull(const database::Value<T>& v)
{
    if (!v.value())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*v.value());
}

RequestOptions withBearer(const QString& token)
{
    RequestOptions options;
    if (!token.isEmpty())
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

} // namespace

QJsonObject reservationRequestBody(const ReservationsCompanion& values, bool withBranch)
{
    QJsonObject body;
    if (withBranch)
        body.insert(QStringLiteral("branch_id"), jsonOrNull(values.branchId));
    body.insert(QStringLiteral("customer_name"), jsonOrNull(values.customerName));
    body.insert(QStringLiteral("contact"), jsonOrNull(values.contact));
    const auto& time = values.reservationTime.value();
    body.insert(QStringLiteral("reservation_time"),
                time && time->isValid() ? QJsonValue(syncjson::isoUtc(*time)) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("pax"), jsonOrNull(values.pax));
    body.insert(QStringLiteral("status"), QJsonValue(values.status.valueOr(QStringLiteral("pending"))));
    body.insert(QStringLiteral("note"), jsonOrNull(values.note));
    body.insert(QStringLiteral("table_id"), jsonOrNull(values.tableId));
    return body;
}

Result<ReservationsCompanion> reservationFromJson(const QJsonObject& json, const QString& where, const QDateTime& now)
{
    const syncjson::JsonReader r(json, where, now);
    auto id = r.integer(QStringLiteral("id"));
    auto branchId = r.integer(QStringLiteral("branch_id"));
    auto name = r.text(QStringLiteral("customer_name"), QString());
    auto contact = r.optionalText(QStringLiteral("contact"));
    auto pax = r.integer(QStringLiteral("pax"));
    auto tableId = r.optionalInteger(QStringLiteral("table_id"));
    auto status = r.text(QStringLiteral("status"), QStringLiteral("pending"));
    auto note = r.optionalText(QStringLiteral("note"));
    if (auto error = syncjson::firstError(id, branchId, name, contact, pax, tableId, status, note))
        return Err(*error);
    ReservationsCompanion c;
    c.id = *id;
    c.branchId = *branchId;
    c.customerName = *name;
    c.contact = *contact;
    c.reservationTime = r.date(QStringLiteral("reservation_time"));
    c.pax = *pax;
    c.tableId = *tableId;
    c.status = *status;
    c.note = *note;
    c.createdAt = r.date(QStringLiteral("created_at"));
    c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
    return c;
}

ReservationRepository::ReservationRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db)
    : m_client(std::move(client)), m_db(std::move(db))
{
}

QCoro::Task<VoidResult> ReservationRepository::createReservation(QString token, ReservationsCompanion values)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    const QJsonValue body(reservationRequestBody(values, true));
    // Every awaited call is made into a local task first: g++ 12 mishandles temporaries that
    // live across a co_await (lambdas with captures, strings built in place).
    const QString path = QString::fromLatin1("/reservations");
    QCoro::Task<HttpResult> request = client->post(path, body, withBearer(token));
    const HttpResult answer = co_await std::move(request);

    values.id = database::Value<qint64>();
    if (answer) {
        const QJsonValue id = answer->data.toObject().value(QString::fromLatin1("id"));
        if (id.isDouble()) {
            values.id = id.toInteger();
            values.isSynced = true;
            QCoro::Task<Result<qint64>> storing = db->insertOnConflictUpdate(db->reservations(), values);
            const auto stored = co_await std::move(storing);
            if (!stored)
                qDebug().noquote() << "Reservation store failed: " + stored.error();
            co_return VoidResult();
        }
    }
    // Not taken (or no id to file it under): kept here under an id no other row has, for the push.
    values.isSynced = false;
    std::function<Result<qint64>(Transaction&)> insertLocal = [values](Transaction& tx) -> Result<qint64> {
        auto rows = tx.select(QString::fromLatin1("SELECT MIN(id) AS low FROM reservations"));
        if (!rows)
            return Err(rows.error());
        const qint64 low = rows->isEmpty() ? 0 : rows->first().value(QString::fromLatin1("low")).toInt();
        ReservationsCompanion local = values;
        local.id = std::min<qint64>(low, 0) - 1;
        return tx.insert(database::detail::tableOf<database::ReservationsTable>(), local);
    };
    QCoro::Task<Result<qint64>> storing = db->run<qint64>(std::move(insertLocal), true);
    const auto stored = co_await std::move(storing);
    if (!stored)
        qDebug().noquote() << "Offline reservation store failed: " + stored.error();
    co_return VoidResult();
}

QCoro::Task<VoidResult> ReservationRepository::updateReservation(QString token, ReservationsCompanion values)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    const qint64 id = values.id.valueOr(0);
    const QJsonValue body(reservationRequestBody(values, false));
    const QString path = QString::fromLatin1("/reservations/") + QString::number(id);
    QCoro::Task<HttpResult> request = client->put(path, body, withBearer(token));
    const HttpResult answer = co_await std::move(request);
    values.isSynced = bool(answer);
    const auto& table = db->reservations();
    QCoro::Task<Result<qint64>> storing = db->update(table, values, table.id.eq(id));
    const auto stored = co_await std::move(storing);
    if (!stored)
        qDebug().noquote() << "Reservation update failed: " + stored.error();
    co_return VoidResult();
}

QCoro::Task<> ReservationRepository::fetchReservations(QString token, qint64 branchId, QDateTime date)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1("branch_id"), QString::number(branchId));
    query.addQueryItem(QString::fromLatin1("date"), date.toLocalTime().date().toString(Qt::ISODate));
    const QString path = QString::fromLatin1("/reservations");
    QCoro::Task<HttpResult> request = client->get(path, query, withBearer(token));
    const HttpResult answer = co_await std::move(request);
    if (!answer || !answer->data.isArray())
        co_return;
    const QJsonArray list = answer->data.toArray();
    const QDateTime now = appClock().now();
    QList<ReservationsCompanion> rows;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            co_return;
        auto row = reservationFromJson(list.at(i).toObject(), QString::fromLatin1("reservations[%1]").arg(i), now);
        if (!row)
            co_return;
        rows.append(*row);
    }
    std::function<VoidResult(Transaction&)> body = [rows](Transaction& tx) -> VoidResult {
        for (const auto& row : rows) {
            if (auto r = tx.insertOnConflictUpdate(database::detail::tableOf<database::ReservationsTable>(), row); !r)
                return Err(r.error());
        }
        return {};
    };
    QCoro::Task<VoidResult> storing = db->transaction(std::move(body));
    const auto stored = co_await std::move(storing);
    if (!stored)
        qDebug().noquote() << "Reservation fetch store failed: " + stored.error();
}
