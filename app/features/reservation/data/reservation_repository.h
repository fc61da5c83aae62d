#pragma once

// Reservations of the branch, local first: writes go to the server and are applied to the local
// table in any case; what the server did not take stays unsynced (a creation under a negative
// temporary id) and is sent by the synchronisation push.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/database/app_database.g.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class AppDatabase;
class HttpClient;

// The body of POST /reservations (withBranch) and PUT /reservations/{id} (without branch_id):
// reservation_time as UTC ISO-8601; contact, note and table_id null when absent.
QJsonObject reservationRequestBody(const ReservationsCompanion& values, bool withBranch);

// A reservation object of the server as row values (is_synced left out). Strict kinds: a value
// of the wrong JSON type is an error; where names the element in that error.
Result<ReservationsCompanion> reservationFromJson(const QJsonObject& json, const QString& where,
                                                  const QDateTime& now);

// The id in the answer to POST /reservations: a whole number above 0 within the 64-bit range.
std::optional<qint64> reservationIdFromAnswer(const QJsonValue& data);
// Moves a reservation created here to the server's id and marks it synced; a copy of the server's
// row fetched meanwhile is replaced. One transaction.
QCoro::Task<VoidResult> moveReservationToServerId(std::shared_ptr<AppDatabase> db, qint64 localId, qint64 serverId);

class Preferences;

class ReservationRepository {
public:
    ReservationRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                          std::shared_ptr<Preferences> preferences = nullptr);

    // Stored here first under a new negative id, unsynced; then POST /reservations with a stable
    // client_reservation_id, and on success moved to the answer's id. Always success.
    QCoro::Task<VoidResult> createReservation(QString token, ReservationsCompanion values);
    // PUT /reservations/{id}; the row is overwritten, unsynced when the request fails.
    QCoro::Task<VoidResult> updateReservation(QString token, ReservationsCompanion values);
    // GET /reservations?branch_id&date=yyyy-MM-dd; inserts or updates the answer's rows.
    QCoro::Task<> fetchReservations(QString token, qint64 branchId, QDateTime date);

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<Preferences> m_preferences;
};

extern const Provider<std::shared_ptr<ReservationRepository>> reservationRepositoryProvider;
