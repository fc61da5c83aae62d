#include "core/utils/iso_dates.h"

#include <QRegularExpression>

std::optional<QDateTime> readIsoDateTime(QStringView raw)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
        "([Zz]|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch m = form.match(raw.trimmed().toString());
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&m](int group) { return m.capturedView(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    if (!day.isValid())
        return std::nullopt;
    if (!m.hasCaptured(4))
        return day.startOfDay();
    int ms = 0;
    if (m.hasCaptured(7)) {
        // Cut, not rounded.
        const QString fraction = (m.capturedView(7).left(3).toString() + QStringLiteral("00")).left(3);
        ms = fraction.toInt();
    }
    const QTime time(number(4), number(5), m.hasCaptured(6) ? number(6) : 0, ms);
    if (!time.isValid())
        return std::nullopt;
    if (!m.hasCaptured(8))
        return QDateTime(day, time);
    const QStringView zone = m.capturedView(8);
    if (zone.compare(u"Z", Qt::CaseInsensitive) == 0)
        return QDateTime(day, time, Qt::UTC);
    const int sign = zone.front() == u'-' ? -1 : 1;
    const int hours = zone.mid(1, 2).toInt();
    const QStringView rest = zone.mid(3);
    const int minutes = rest.isEmpty() ? 0 : rest.right(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int offset = sign * (hours * 3600 + minutes * 60);
    return offset == 0 ? QDateTime(day, time, Qt::UTC) : QDateTime(day, time, Qt::OffsetFromUTC, offset);
}

std::optional<QDateTime> readIsoDateTime(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return readIsoDateTime(QStringView(value.toString()));
}
