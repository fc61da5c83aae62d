#pragma once

// The watched day lists of the reservation screens: one member per branch and calendar day, each
// the local rows of that day (earliest first), kept in step with every write to the table.

#include <QDate>
#include <QList>

#include <utility>

#include "core/database/app_database.g.h"
#include "core/providers/provider_container.h"

class ReservationRepository;

// The branch and the calendar day of one list.
using ReservationDay = std::pair<qint64, QDate>;

class ReservationDayStream : public StateNotifier<AsyncValue<QList<Reservation>>> {
public:
    ReservationDayStream(ReservationRepository& repository, const ReservationDay& day);
};

extern const Family<NotifierProvider<ReservationDayStream>, ReservationDay> reservationStreamProvider;
