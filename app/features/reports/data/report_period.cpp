/*
 * Converts report times to and from text, widens a midnight end to the whole day, and builds the
 * date query and SQL filter from the same bounds.
 */
#include "features/reports/data/report_period.h"

#include "features/order/data/order_repository.h"

namespace report_period {

QString localIso(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString utcIso(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseLocalIso(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Only hour and minute are tested: 31 January 00:00 becomes 23:59:59.999 that day, while 00:01
// stays as it is.
QDateTime endOfDayWhenMidnight(const QDateTime& end)
{
    if (end.time().hour() != 0 || end.time().minute() != 0)
        return end;
    QDateTime out = end;
    out.setTime(QTime(23, 59, 59, 999));
    return out;
}

void addRange(QUrlQuery& query, const std::optional<QDateTime>& start, const std::optional<QDateTime>& end)
{
    if (!start || !end)
        return;
    query.addQueryItem(QStringLiteral("start_date"), utcIso(*start));
    query.addQueryItem(QStringLiteral("end_date"), utcIso(*end));
}

// Conditions and parameters are appended in step, because the placeholders are bound by position.
// One bound alone adds no date condition.
PaidSelection paidOrders(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end,
                         std::optional<qint64> storeId)
{
    PaidSelection s;
    s.where = QStringLiteral("status = ?");
    s.params.append(QStringLiteral("paid"));
    if (start && end) {
        s.where += QStringLiteral(" AND created_at BETWEEN ? AND ?");
        // Whole seconds drop the milliseconds, so an end of 23:59:59.999 compares as 23:59:59.
        s.params.append(start->toSecsSinceEpoch());
        s.params.append(end->toSecsSinceEpoch());
    }
    if (storeId) {
        s.where += QStringLiteral(" AND ") + OrderRepository::ofStoreSql();
        s.params.append(*storeId);
    }
    return s;
}

} // namespace report_period
