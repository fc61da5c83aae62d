/*
 * Turns a repository watch on one branch and day into provider state: the family builds a notifier
 * for a key, and its constructor starts the watch whose answers become the state.
 */
#include "features/reservation/providers/reservation_providers.h"

#include <QDateTime>
#include <QTime>

#include "features/reservation/data/reservation_repository.h"

ReservationDayStream::ReservationDayStream(ReservationRepository& repository, const ReservationDay& day)
{
    // The day goes in as its midnight in local time, the default of QDateTime.
    repository.watchReservations(day.first, QDateTime(day.second, QTime(0, 0)), this,
                                 [this](const Result<QList<Reservation>>& rows) {
                                     // A failed answer becomes an error state, not an empty list.
                                     setState(rows ? AsyncValue<QList<Reservation>>::data(*rows)
                                                   : AsyncValue<QList<Reservation>>::error(rows.error()));
                                 });
}

const Family<NotifierProvider<ReservationDayStream>, ReservationDay> reservationStreamProvider =
    makeFamily<NotifierProvider<ReservationDayStream>, ReservationDay>(
        QStringLiteral("reservationStreamProvider"), [](Ref& ref, const ReservationDay& day) {
            auto repository = ref.watch(reservationRepositoryProvider);
            return std::make_shared<ReservationDayStream>(*repository, day);
        });
