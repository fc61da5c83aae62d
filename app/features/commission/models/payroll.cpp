/*
 * Reads a payroll record strictly from JSON and picks the name to show for its employee. The
 * reader gathers failures while the fields are read, so the record is accepted or refused as a
 * whole at the end.
 */
#include "features/commission/models/payroll.h"

#include "core/utils/clock.h"
#include "features/auth/models/json_reader.h"

using auth::detail::JsonReader;

Result<Payroll> Payroll::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    Payroll p;
    p.id = r.integerOr("id", 0);
    p.userId = r.integerOr("user_id", 0);
    p.month = r.textOr("month", QString());
    // Read once, so a record lacking both dates gets the same instant for start and end.
    const QDateTime now = appClock().now();
    p.startDate = r.dateTime("start_date").value_or(now);
    p.endDate = r.dateTime("end_date").value_or(now);
    p.baseSalary = r.number("base_salary");
    // A missing or null value leaves the optional empty, which keeps "no allowances given" apart
    // from an amount of 0.
    if (!json.value(QLatin1String("allowances")).isNull() && !json.value(QLatin1String("allowances")).isUndefined())
        p.allowances = r.number("allowances");
    p.commissions = r.number("commissions");
    p.deductions = r.number("deductions");
    p.netSalary = r.number("net_salary");
    p.status = r.textOr("status", QStringLiteral("draft"));
    p.paidAt = r.dateTime("paid_at");
    if (const std::optional<QJsonObject> user = r.optionalObject("user")) {
        // A bad nested user is passed to the outer reader, so the r.ok() test below refuses the
        // whole payroll.
        Result<User> parsed = User::fromJson(*user);
        if (parsed)
            p.user = std::move(*parsed);
        else
            r.failNested("user", parsed.error());
    }
    p.appliedTierName = r.textOr("applied_tier_name", QString());
    p.commissionRate = r.number("commission_rate");
    p.totalWorkDays = r.integerOr("total_work_days", 0);
    p.totalPresent = r.integerOr("total_present", 0);
    p.totalLate = r.integerOr("total_late", 0);
    p.totalAbsent = r.integerOr("total_absent", 0);
    if (!r.ok())
        return Err(r.error());
    return p;
}

QString Payroll::displayName() const
{
    if (user) {
        if (user->fullName())
            return *user->fullName();
        return user->username();
    }
    return QStringLiteral("Unknown");
}
