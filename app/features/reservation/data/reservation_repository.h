#pragma once

// Reservations of the branch, local first: writes go to the server and are applied to the local
// table in any case; what the server did not take stays unsynced (a creation under a negative
// temporary id) and is sent by the synchronisation push.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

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

class ReservationRepository {
public:
    ReservationRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db);

    // POST /reservations; stored under the answer's id, or under a new negative id unsynced when
    // the request fails. Always success.
    QCoro::Task<VoidResult> createReservation(QString token, ReservationsCompanion values);
    // PUT /reservations/{id}; the row is overwritten, unsynced when the request fails.
    QCoro::Task<VoidResult> updateReservation(QString token, ReservationsCompanion values);
    // GET /reservations?branch_id&date=yyyy-MM-dd; inserts or updates the answer's rows.
    QCoro::Task<> fetchReservations(QString token, qint64 branchId, QDateTime date);

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
};

extern const Provider<std::shared_ptr<ReservationRepository>> reservationRepositoryProvider;
