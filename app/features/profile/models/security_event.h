#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

// One row of the security log.
struct SecurityEvent {
    QString eventType;
    std::optional<QString> username;
    QString ipAddress;
    bool success = false;
    std::optional<QString> details;
    QDateTime timestamp;  // local time

    // Strict: a required key missing or of the wrong kind fails with the key's name.
    static Result<SecurityEvent> fromJson(const QJsonObject& json);

    bool operator==(const SecurityEvent&) const = default;
};
