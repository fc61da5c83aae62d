#pragma once

// Reservations of the branch, local first: writes go to the server and are applied to the local
// table; what an unreachable server did not take stays unsynced (a creation under a negative
// temporary id) and is sent by the synchronisation push. A reservation the server turns down
// (a 4xx) is reported to the caller and not kept for another try. A deletion needs the server:
// offline it is refused, so the reservation cannot come back with the next fetch.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/database/app_database.g.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/order/data/settled_sale.h"

class AppDatabase;
class HttpClient;
class QObject;
struct HttpError;

namespace database {
class QueryWatch;
}

// The body of POST /reservations (withBranch) and PUT /reservations/{id} (without branch_id):
// reservation_time as UTC ISO-8601; contact, note and table_id null when absent.
QJsonObject reservationRequestBody(const ReservationsCompanion& values, bool withBranch);

// The PUT body of a row's change the back office has not taken: only the fields that differ from
// the values it held when the change began (base_values); the whole body for a row without them
// (made here, or changed before they were kept).
QJsonObject reservationChangeBody(const ReservationsCompanion& values);

// A reservation object of the server as row values (is_synced left out). Strict kinds: a value
// of the wrong JSON type is an error; where names the element in that error.
Result<ReservationsCompanion> reservationFromJson(const QJsonObject& json, const QString& where,
                                                  const QDateTime& now);

// The id in the answer to POST /reservations: a whole number above 0 within the 64-bit range.
std::optional<qint64> reservationIdFromAnswer(const QJsonValue& data);
// The server turned the reservation down for good: a 4xx other than 401 (the session, not the
// reservation), 408 and 429 (come back later). Sending it again would get the same answer.
bool isReservationRefusal(const HttpError& error);

// A new random client id: made once, when a reservation is created here, and stored with it.
QString newClientReservationId();

// Moves a reservation created here (found by its client id; by localId for a row from before
// client ids were stored) to the server's id; a copy of the server's row fetched meanwhile is
// replaced. It is marked synced only when it was never changed here (its change count is 0): a
// changed one still needs a PUT. One transaction; nothing happens when it is gone or already moved.
QCoro::Task<VoidResult> moveReservationToServerId(std::shared_ptr<AppDatabase> db, qint64 localId, QString clientId,
                                                  qint64 serverId);
// Marks a row synced when it still holds the change that was sent (its change count is
// sentChanges); gives the rows changed.
QCoro::Task<Result<qint64>> markReservationSynced(std::shared_ptr<AppDatabase> db, qint64 id, qint64 sentChanges);

class Preferences;

class ReservationRepository {
public:
    // signedIn: who makes a write here; a creation or change records that user and store, and the
    // push sends it under that user only (see SyncRepository::madeBySql).
    ReservationRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                          std::shared_ptr<Preferences> preferences = nullptr,
                          std::function<SaleMaker()> signedIn = {});

    // Stored here first under a new negative id, unsynced, with a new client id (kept when values
    // brings one); then POST /reservations with that client_reservation_id, and on success moved to
    // the answer's id. No answer (or a 5xx): kept for the push, success. Refused: the local row
    // goes and the error names the cause.
    QCoro::Task<VoidResult> createReservation(QString token, ReservationsCompanion values);
    // The row is found by values' client id when it has one (it may have moved to the server's id
    // since it was read), else by values' id. PUT /reservations/{id} with the fields values gives
    // and the row's changes the back office has not taken yet (reservationChangeBody); the row is
    // overwritten, unsynced when the server cannot take it now, and its change count goes up. Refused: the row
    // stays as it was and the error names the cause. A row the server has not created yet
    // (negative id) is only changed here: the push creates it with the new values. A row that is
    // no longer here is an error. An answer that arrives after a later edit of the row was saved
    // leaves that later edit in place.
    QCoro::Task<VoidResult> updateReservation(QString token, ReservationsCompanion values);
    // DELETE /reservations/{id}, then the local row goes (also when the server no longer has it).
    // Without an answer, or when refused, nothing is deleted and the error says why. A row the
    // server has not created yet is deleted here only. With clientId the row is found by it (the
    // push may have moved it to the server's id since it was listed), else by id.
    QCoro::Task<VoidResult> deleteReservation(QString token, qint64 id, QString clientId = {});
    // GET /reservations?branch_id&date=yyyy-MM-dd; inserts or updates the answer's rows, except
    // rows changed here and not uploaded yet. A failed request or answer changes nothing.
    QCoro::Task<> fetchReservations(QString token, qint64 branchId, QDateTime date);
    // The local rows of one branch whose reservation_time lies in date's calendar day (local
    // midnight to the next, both included), earliest first: onRows at once and after every write
    // to the table. The watch is a child of context and ends with it.
    database::QueryWatch* watchReservations(qint64 branchId, QDateTime date, QObject* context,
                                            std::function<void(const Result<QList<Reservation>>&)> onRows);

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<Preferences> m_preferences;
    std::function<SaleMaker()> m_signedIn;

    void recordMaker(ReservationsCompanion& values) const;
};

extern const Provider<std::shared_ptr<ReservationRepository>> reservationRepositoryProvider;
