#include "features/reservation/data/reservation_repository.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <QTime>
#include <QUuid>
#include <QUrlQuery>

#include <cmath>
#include <functional>

#include "core/database/app_database.h"
#include "core/database/local_ids.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "features/sync/data/sync_repository.h"
#include "features/sync/data/sync_json_reader.h"

using database::Transaction;

const Provider<std::shared_ptr<ReservationRepository>> reservationRepositoryProvider(
    QStringLiteral("reservationRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<ReservationRepository>(ref.read(dioProvider), ref.read(databaseProvider),
                                                       ref.read(preferencesProvider), sessionMakerSource(ref.container()));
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

QJsonObject reservationChangeBody(const ReservationsCompanion& values)
{
    QJsonObject body = reservationRequestBody(values, false);
    const std::optional<QString> base = values.baseValues.value();
    if (!base)
        return body;
    const QJsonObject held = QJsonDocument::fromJson(base->toUtf8()).object();
    for (const QString& key : body.keys())
        if (held.contains(key) && held.value(key) == body.value(key))
            body.remove(key);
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

bool isReservationRefusal(const HttpError& error)
{
    if (error.kind != HttpError::Kind::BadResponse)
        return false;
    const int status = error.statusCode();
    if (status < 400 || status >= 500)
        return false;
    // A store switched off for now turns every request down; its reservations wait for it.
    return status != 401 && status != 408 && status != 429 && !isStoreInactive(error);
}

std::optional<qint64> reservationIdFromAnswer(const QJsonValue& data)
{
    const QJsonValue id = data.toObject().value(QString::fromLatin1("id"));
    if (!id.isDouble())
        return std::nullopt;
    const double d = id.toDouble();
    if (!(d >= 1.0 && d < 9223372036854775808.0) || std::trunc(d) != d)
        return std::nullopt;
    return id.toInteger(qint64(d));
}

QString newClientReservationId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<VoidResult> moveReservationToServerId(std::shared_ptr<AppDatabase> db, qint64 localId, QString clientId,
                                                  qint64 serverId)
{
    std::function<VoidResult(Transaction&)> relocate = [localId, clientId, serverId](Transaction& tx) -> VoidResult {
        const auto& table = database::detail::tableOf<database::ReservationsTable>();
        // Found by its client id: a local id is handed out again once its row has moved, and the
        // row under it now may be another reservation.
        auto found = clientId.isEmpty()
                         ? tx.select(QString::fromLatin1("SELECT \"id\", \"change_count\" FROM \"reservations\" "
                                                         "WHERE \"id\" = ? AND \"client_id\" IS NULL"), {localId})
                         : tx.select(QString::fromLatin1("SELECT \"id\", \"change_count\" FROM \"reservations\" "
                                                         "WHERE \"client_id\" = ?"), {clientId});
        if (!found)
            return Err(found.error());
        // Deleted here meanwhile, or already moved (the creation's answer and a push both brought
        // the id): nothing to do.
        if (found->isEmpty())
            return {};
        const qint64 current = found->first().value(0).toInt();
        if (current >= 0)
            return {};
        // A copy of the server's row fetched meanwhile gives way to this one.
        if (auto r = tx.deleteWhere(table, table.id.eq(serverId)); !r)
            return Err(r.error());
        // Changed since it was created: the server may hold the first values (a repeat it drops is
        // answered with the reservation it booked first), so it stays unsynced and the change goes
        // with a PUT.
        const bool unchanged = found->first().value(1).toInt() == 0;
        ReservationsCompanion change;
        change.id = serverId;
        change.isSynced = unchanged;
        if (auto r = tx.update(table, change, table.id.eq(current)); !r)
            return Err(r.error());
        return {};
    };
    QCoro::Task<VoidResult> moving = db->transaction(std::move(relocate));
    co_return co_await std::move(moving);
}

QCoro::Task<Result<qint64>> markReservationSynced(std::shared_ptr<AppDatabase> db, qint64 id, qint64 sentChanges)
{
    const QString sql = QString::fromLatin1(
        "UPDATE \"reservations\" SET \"is_synced\" = 1, \"base_values\" = NULL WHERE \"id\" = ? AND \"change_count\" = ?");
    QCoro::Task<Result<qint64>> marking = db->execute(sql, {id, sentChanges});
    co_return co_await std::move(marking);
}

ReservationRepository::ReservationRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                                             std::shared_ptr<Preferences> preferences,
                                             std::function<SaleMaker()> signedIn)
    : m_client(std::move(client)), m_db(std::move(db)), m_preferences(std::move(preferences)),
      m_signedIn(std::move(signedIn))
{
}

void ReservationRepository::recordMaker(ReservationsCompanion& values) const
{
    // Whoever writes last owns the unsent change: the push sends it under that user only.
    const SaleMaker maker = m_signedIn ? m_signedIn() : SaleMaker{};
    values.userId = maker.userId;
    values.storeId = maker.storeId;
}

QCoro::Task<VoidResult> ReservationRepository::createReservation(QString token, ReservationsCompanion values)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;

    // Stored here first, unsynced under an id no other row has, with a client id of its own: when
    // the answer to the POST is lost, the push sends it again with that client id, and the server
    // does not book it twice.
    values.id = database::Value<qint64>();
    values.isSynced = false;
    values.createdAt = QDateTime::fromSecsSinceEpoch(appClock().now().toSecsSinceEpoch());
    values.changeCount = database::Value<qint64>();
    recordMaker(values);
    if (values.clientId.valueOr(QString()).isEmpty())
        values.clientId = newClientReservationId();
    const QString clientId = values.clientId.valueOr(QString());
    std::function<Result<qint64>(Transaction&)> insertLocal = [values](Transaction& tx) -> Result<qint64> {
        // One below the lowest, without overflow when a row holds the lowest 64-bit id.
        auto id = database::unusedNegativeId(tx, -1, QStringList(QString::fromLatin1("reservations.id")));
        if (!id)
            return Err(id.error());
        ReservationsCompanion local = values;
        local.id = *id;
        if (auto r = tx.insert(database::detail::tableOf<database::ReservationsTable>(), local); !r)
            return Err(r.error());
        return *id;
    };
    // Every awaited call is made into a local task first: g++ 12 mishandles temporaries that
    // live across a co_await (lambdas with captures, strings built in place).
    QCoro::Task<Result<qint64>> storing = db->run<qint64>(std::move(insertLocal), true);
    const Result<qint64> localId = co_await std::move(storing);
    if (!localId)
        qDebug().noquote() << "Offline reservation store failed: " + localId.error();

    QJsonObject body = reservationRequestBody(values, true);
    body.insert(QString::fromLatin1("client_reservation_id"), clientId);
    const QJsonValue payload(body);
    const QString path = QString::fromLatin1("/reservations");
    QCoro::Task<HttpResult> request = client->post(path, payload, withBearer(token));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        const QString failed = QString::fromLatin1("Failed to create reservation: ");
        if (!localId)
            co_return Err(failed + localId.error());
        if (!isReservationRefusal(answer.error()))
            co_return VoidResult();
        // Turned down: a later push would be turned down the same way. A row changed meanwhile
        // stays for the push, which sends the new values.
        const QString dropSql = QString::fromLatin1(
            "DELETE FROM \"reservations\" WHERE \"client_id\" = ? AND \"id\" < 0 AND \"change_count\" = 0");
        QCoro::Task<Result<qint64>> dropping = db->execute(dropSql, {clientId});
        const auto dropped = co_await std::move(dropping);
        if (!dropped)
            qDebug().noquote() << "Refused reservation removal failed: " + dropped.error();
        co_return Err(failed + http_error_text::reason(answer.error()));
    }
    const std::optional<qint64> serverId = reservationIdFromAnswer(answer->data);
    if (!serverId)
        co_return VoidResult();
    if (localId) {
        // Deleted here while the request was under way: the server booked it all the same, and
        // the next fetch would bring it back.
        const QString findSql = QString::fromLatin1("SELECT \"id\" FROM \"reservations\" WHERE \"client_id\" = ?");
        QCoro::Task<Result<QList<database::QueryRow>>> finding = db->select(findSql, {clientId});
        const auto found = co_await std::move(finding);
        if (found && found->isEmpty()) {
            const QString booked = QString::fromLatin1("/reservations/") + QString::number(*serverId);
            QCoro::Task<HttpResult> removing = client->del(booked, std::nullopt, withBearer(token));
            const HttpResult removed = co_await std::move(removing);
            if (!removed && removed.error().statusCode() != 404)
                qDebug().noquote() << "Reservation deleted during its creation stays on the server: "
                                          + http_error_text::reason(removed.error());
            co_return VoidResult();
        }
        QCoro::Task<VoidResult> moving = moveReservationToServerId(db, *localId, clientId, *serverId);
        const VoidResult moved = co_await std::move(moving);
        if (!moved)
            qDebug().noquote() << "Reservation move failed: " + moved.error();
    } else {
        values.id = *serverId;
        values.isSynced = true;
        QCoro::Task<Result<qint64>> stored = db->insertOnConflictUpdate(db->reservations(), values);
        const auto kept = co_await std::move(stored);
        if (!kept)
            qDebug().noquote() << "Reservation store failed: " + kept.error();
    }
    co_return VoidResult();
}

namespace {

// Writes an edit into the row found by its client id (else by id) and counts it as one more local
// change; gives the number of rows changed. With seenChanges, a row whose change count has moved
// on since the edit's request went out holds a later edit, which is kept (and counted as the row
// changed): that later edit carries its own request.
QCoro::Task<Result<qint64>> writeReservationChange(std::shared_ptr<AppDatabase> db, ReservationsCompanion values,
                                                   QString clientId, qint64 id,
                                                   std::optional<qint64> seenChanges = std::nullopt)
{
    std::function<Result<qint64>(Transaction&)> body = [values, clientId, id,
                                                        seenChanges](Transaction& tx) -> Result<qint64> {
        const auto& table = database::detail::tableOf<database::ReservationsTable>();
        const database::SqlValue key = clientId.isEmpty() ? database::SqlValue(id) : database::SqlValue(clientId);
        const QString keyColumn = clientId.isEmpty() ? QString::fromLatin1("\"id\"") : QString::fromLatin1("\"client_id\"");
        if (seenChanges) {
            auto current = tx.select(QString::fromLatin1("SELECT \"change_count\" FROM \"reservations\" WHERE %1 = ?")
                                         .arg(keyColumn),
                                     {key});
            if (!current)
                return Err(current.error());
            if (current->isEmpty())
                return qint64(0);
            if (current->first().value(0).toInt() != *seenChanges)
                return qint64(1);
        }
        const database::Expr where = clientId.isEmpty() ? table.id.eq(id) : table.clientId.eq(clientId);
        ReservationsCompanion change = values;
        if (change.isSynced.valueOr(false)) {
            change.baseValues = std::nullopt;
        } else {
            // The first change the back office has not taken keeps what the back office held
            // before it, so the upload sends only what changed here.
            auto row = tx.getSingleOrNull(tx.select(table).where(where));
            if (!row)
                return Err(row.error());
            if (*row && (*row)->isSynced() && (*row)->id() >= 0) {
                const QJsonObject held = reservationRequestBody(ReservationsCompanion::fromRow(**row), false);
                change.baseValues = QString::fromUtf8(QJsonDocument(held).toJson(QJsonDocument::Compact));
            }
        }
        auto changed = tx.update(table, change, where);
        if (!changed)
            return Err(changed.error());
        if (*changed == 0)
            return qint64(0);
        const QString count =
            QString::fromLatin1("UPDATE \"reservations\" SET \"change_count\" = \"change_count\" + 1 WHERE %1 = ?").arg(keyColumn);
        if (auto r = tx.execute(count, {key}); !r)
            return Err(r.error());
        return *changed;
    };
    QCoro::Task<Result<qint64>> writing = db->run<qint64>(std::move(body), true);
    co_return co_await std::move(writing);
}

// The row an edit goes to, as its request leaves: its id and change count, and the changes of
// it the back office has not taken yet.
struct TakenChange {
    bool found = false;
    qint64 id = 0;
    qint64 changes = 0;
    QJsonObject unsent;
};

} // namespace

QCoro::Task<VoidResult> ReservationRepository::updateReservation(QString token, ReservationsCompanion values)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    const QString failed = QString::fromLatin1("Failed to update reservation: ");
    const QString gone = QString::fromLatin1("it is no longer on this device");
    // The row is followed by its client id: the push may have moved it to the server's id while
    // the editor was open. A row that came from the server has none and keeps its id.
    const QString clientId = values.clientId.valueOr(QString());
    qint64 id = values.id.valueOr(0);
    values.id = database::Value<qint64>();
    values.clientId = database::Value<QString>();
    values.changeCount = database::Value<qint64>();
    values.createdAt = database::Value<QDateTime>();
    recordMaker(values);
    // Each edit takes the next change count as its request leaves, in one step with reading it: an
    // edit saved after this one is newer whichever answer comes back first, and this one's answer
    // must not write over it.
    std::optional<qint64> seenChanges;
    QJsonObject unsent;
    {
        const QString keyColumn = clientId.isEmpty() ? QString::fromLatin1("\"id\"") : QString::fromLatin1("\"client_id\"");
        const database::SqlValue key = clientId.isEmpty() ? database::SqlValue(id) : database::SqlValue(clientId);
        std::function<Result<TakenChange>(Transaction&)> taking = [keyColumn, key](Transaction& tx) -> Result<TakenChange> {
            const auto& table = database::detail::tableOf<database::ReservationsTable>();
            const QString bump =
                QString::fromLatin1("UPDATE \"reservations\" SET \"change_count\" = \"change_count\" + 1 WHERE %1 = ?").arg(keyColumn);
            if (auto r = tx.execute(bump, {key}); !r)
                return Err(r.error());
            auto found = tx.getSingleOrNull(tx.select(table).where(
                database::Expr::raw(QString::fromLatin1("%1 = ?").arg(keyColumn), {key})));
            if (!found)
                return Err(found.error());
            if (!*found)
                return TakenChange{};
            const Reservation& row = **found;
            TakenChange taken{true, row.id(), row.changeCount(), {}};
            // Changes the back office has not taken yet go with this one.
            if (!row.isSynced())
                taken.unsent = reservationChangeBody(ReservationsCompanion::fromRow(row));
            return taken;
        };
        QCoro::Task<Result<TakenChange>> finding = db->run<TakenChange>(std::move(taking), true);
        const auto found = co_await std::move(finding);
        if (!found)
            co_return Err(failed + found.error());
        if (!found->found && !clientId.isEmpty())
            co_return Err(failed + gone);
        if (found->found) {
            id = found->id;
            seenChanges = found->changes;
            unsent = found->unsent;
        }
    }

    if (id < 0) {
        // The server has not created it yet: the push posts it with these values.
        values.isSynced = false;
        QCoro::Task<Result<qint64>> storing = writeReservationChange(db, values, clientId, id);
        const auto stored = co_await std::move(storing);
        if (!stored)
            co_return Err(failed + stored.error());
        if (*stored == 0)
            co_return Err(failed + gone);
        co_return VoidResult();
    }
    // Only the fields the editor gives go: what it left out (a status the user did not set
    // among them) stays as the back office holds it.
    QJsonObject changes = reservationRequestBody(values, false);
    const QList<std::pair<const char*, bool>> given{{"customer_name", values.customerName.present()},
                                                    {"contact", values.contact.present()},
                                                    {"reservation_time", values.reservationTime.present()},
                                                    {"pax", values.pax.present()},
                                                    {"status", values.status.present()},
                                                    {"note", values.note.present()},
                                                    {"table_id", values.tableId.present()}};
    for (const auto& field : given)
        if (!field.second)
            changes.remove(QLatin1String(field.first));
    for (auto it = unsent.begin(); it != unsent.end(); ++it)
        if (!changes.contains(it.key()))
            changes.insert(it.key(), it.value());
    const QJsonValue body(changes);
    const QString path = QString::fromLatin1("/reservations/") + QString::number(id);
    QCoro::Task<HttpResult> request = client->put(path, body, withBearer(token));
    const HttpResult answer = co_await std::move(request);
    if (!answer && isReservationRefusal(answer.error()))
        co_return Err(failed + http_error_text::reason(answer.error()));
    values.isSynced = bool(answer);
    QCoro::Task<Result<qint64>> storing = writeReservationChange(db, values, clientId, id, seenChanges);
    const auto stored = co_await std::move(storing);
    // Not sent and not kept: the change would be lost without a word.
    if (!stored) {
        qDebug().noquote() << "Reservation update failed: " + stored.error();
        if (!answer)
            co_return Err(failed + stored.error());
    } else if (*stored == 0 && !answer) {
        co_return Err(failed + gone);
    }
    co_return VoidResult();
}

QCoro::Task<VoidResult> ReservationRepository::deleteReservation(QString token, qint64 id, QString clientId)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    const QString failed = QString::fromLatin1("Failed to delete reservation: ");
    // A reservation made here keeps its client id when the push gives it the server's id: its
    // old negative id would delete nothing, and it would stay here and on the server.
    if (!clientId.isEmpty()) {
        const QString findSql = QString::fromLatin1("SELECT \"id\" FROM \"reservations\" WHERE \"client_id\" = ?");
        QCoro::Task<Result<QList<database::QueryRow>>> finding = db->select(findSql, {clientId});
        const auto found = co_await std::move(finding);
        if (!found)
            co_return Err(failed + found.error());
        if (!found->isEmpty())
            id = found->first().value(0).toInt();
    }
    // A negative id never reached the server: there is nothing to delete there.
    if (id >= 0) {
        const QString path = QString::fromLatin1("/reservations/") + QString::number(id);
        QCoro::Task<HttpResult> request = client->del(path, std::nullopt, withBearer(token));
        const HttpResult answer = co_await std::move(request);
        // Deleted here only, it would come back with the next fetch of its day.
        if (!answer && answer.error().statusCode() != 404)
            co_return Err(failed + http_error_text::reason(answer.error()));
    }
    const auto& table = db->reservations();
    QCoro::Task<Result<qint64>> removing = db->deleteWhere(table, table.id.eq(id));
    const auto removed = co_await std::move(removing);
    if (!removed)
        co_return Err(failed + removed.error());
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
        // A row changed here and not uploaded yet keeps its values until the push has sent them.
        auto unsynced = tx.select(QString::fromLatin1("SELECT \"id\" FROM \"reservations\" WHERE \"is_synced\" = 0"));
        if (!unsynced)
            return Err(unsynced.error());
        QSet<qint64> pending;
        for (const auto& row : std::as_const(*unsynced))
            pending.insert(row.value(0).toInt());
        for (const auto& row : rows) {
            if (pending.contains(row.id.valueOr(0)))
                continue;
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

database::QueryWatch* ReservationRepository::watchReservations(
    qint64 branchId, QDateTime date, QObject* context, std::function<void(const Result<QList<Reservation>>&)> onRows)
{
    const QDateTime start(date.toLocalTime().date(), QTime(0, 0));
    const QDateTime end = QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch() + 86400);
    const auto& table = m_db->reservations();
    auto query = m_db->select(table);
    query.where(table.branchId.eq(branchId) && table.reservationTime.between(start, end))
        .orderBy(table.reservationTime.asc())
        .orderBy(table.id.asc());
    return query.watch(context, std::move(onRows));
}
