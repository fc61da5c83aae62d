#include "features/profile/models/security_event.h"

#include <QJsonValue>
#include <QRegularExpression>

#include "features/auth/models/json_reader.h"

namespace {

// ISO-8601 as servers write it: 'T' or a blank between date and time, any number of fraction
// digits (Qt reads at most three), an optional zone.
std::optional<QDateTime> parseIsoDateTime(QString text)
{
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    text.replace(fraction, QStringLiteral("\\1"));
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

} // namespace

Result<SecurityEvent> SecurityEvent::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader reader(json);
    SecurityEvent event;
    event.eventType = reader.requiredText("event_type");
    event.username = reader.optionalText("username");
    event.ipAddress = reader.requiredText("ip_address");
    event.details = reader.optionalText("details");
    (void)reader.optionalInteger("user_id");
    const QString timestamp = reader.requiredText("timestamp");
    if (!reader.ok())
        return Err(reader.error());
    const QJsonValue success = json.value(QLatin1String("success"));
    if (!success.isBool())
        return Err(QStringLiteral("Invalid \"success\": expected true or false"));
    event.success = success.toBool();
    const auto time = parseIsoDateTime(timestamp);
    if (!time)
        return Err(QStringLiteral("Invalid \"timestamp\": not an ISO-8601 date-time: %1").arg(timestamp));
    event.timestamp = *time;
    return event;
}
