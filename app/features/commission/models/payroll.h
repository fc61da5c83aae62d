#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"
#include "features/auth/models/user.h"

// One employee's payroll for one period, as the back office computed it. Read-only on the
// client; amounts are rupiah.
struct Payroll {
    qint64 id = 0;
    qint64 userId = 0;
    QString month;
    QDateTime startDate;
    QDateTime endDate;
    double baseSalary = 0;
    std::optional<double> allowances;
    double commissions = 0;
    double deductions = 0;
    double netSalary = 0;
    QString status = QStringLiteral("draft");
    std::optional<QDateTime> paidAt;
    std::optional<User> user;
    QString appliedTierName;
    double commissionRate = 0;
    qint64 totalWorkDays = 0;
    qint64 totalPresent = 0;
    qint64 totalLate = 0;
    qint64 totalAbsent = 0;

    // Strict on kinds: a count that is not an integer, an amount that is not a number, an
    // unreadable date or a bad nested user fails the record. Absent dates read as now.
    static Result<Payroll> fromJson(const QJsonObject& json);

    bool isPaid() const { return status == QLatin1String("paid"); }
    // Full name, else user name, else "Unknown".
    QString displayName() const;
};
