#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

// A staff member's request to be paid part of the salary early. Built only from the server's
// JSON; times are in the device's local time.
struct SalaryAdvance {
    qint64 id = 0;
    qint64 userId = 0;
    double amount = 0;
    QString reason;
    QString status = QStringLiteral("pending");
    std::optional<QString> rejectionReason;
    QDateTime createdAt;
    std::optional<QDateTime> approvedAt;
    std::optional<qint64> approvedById;
    std::optional<QString> username;
    std::optional<QString> fullName;

    // Strict on kinds; "created_at" is required.
    static Result<SalaryAdvance> fromJson(const QJsonObject& json);

    bool isPending() const { return status == QLatin1String("pending"); }
    // Full name, else user name, else "Unknown".
    QString displayName() const;
    // The first character of the full name (else the user name), upper-cased; "U" without one.
    QString avatarLetter() const;
};
