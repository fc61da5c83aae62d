#pragma once

#include <QDateTime>
#include <QString>
#include <QUrlQuery>

#include <optional>

#include "core/database/sql_types.h"

// Date texts and the local selection shared by the dashboard's and the reports' figures.
namespace report_period {

// "2026-01-31T00:00:00.000": a local date-time without zone designator.
QString localIso(const QDateTime& time);
// "2026-01-30T17:00:00.000Z": the time in UTC.
QString utcIso(const QDateTime& time);
// A local ISO-8601 text as the report keys and local answers write it; none when it does not read.
std::optional<QDateTime> parseLocalIso(const QString& text);

// A period's last day given as its 00:00 stands for the whole day: 23:59:59.999 of that day.
QDateTime endOfDayWhenMidnight(const QDateTime& end);

// start_date and end_date as UTC texts, only when both are given.
void addRange(QUrlQuery& query, const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);

// The paid local orders of a range (both bounds included, compared in the stored whole seconds;
// every paid order without a range) of one store (every store's without one): the WHERE text and
// its parameters.
struct PaidSelection {
    QString where;
    database::SqlParams params;
};
PaidSelection paidOrders(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end,
                         std::optional<qint64> storeId = std::nullopt);

} // namespace report_period
