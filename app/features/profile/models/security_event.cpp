/*
 * Turns one JSON row into a typed event, or into an error text at the first check that fails. Text
 * keys go through the shared reader, while the flag and the time get checks of their own.
 */
#include "features/profile/models/security_event.h"

#include <QJsonValue>

#include "core/utils/iso_dates.h"
#include "features/auth/models/json_reader.h"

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
    // One check covers the reads above, "user_id" included, though its value is not kept.
    if (!reader.ok())
        return Err(reader.error());
    // Read directly, so that a missing flag is an error instead of passing as false.
    const QJsonValue success = json.value(QLatin1String("success"));
    if (!success.isBool())
        return Err(QStringLiteral("Invalid \"success\": expected true or false"));
    event.success = success.toBool();
    const auto time = readIsoDateTime(timestamp);
    if (!time)
        return Err(QStringLiteral("Invalid \"timestamp\": not an ISO-8601 date-time: %1").arg(timestamp));
    event.timestamp = time->toLocalTime();
    return event;
}
