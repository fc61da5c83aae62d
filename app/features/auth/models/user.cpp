/*
 * Converts user accounts and their employee details between JSON and value objects. User::fromJson
 * reads the flat keys first, then hands the nested objects to their own parsers; a failure in the
 * store or the employee detail is recorded in the user's reader and fails the whole user. The
 * toJson methods write the same keys back, with null for what is absent, so a written profile can
 * be parsed again.
 */
#include "features/auth/models/user.h"

#include "features/auth/models/json_reader.h"

#include <QJsonValue>
#include <QRegularExpression>

using auth::detail::dateTimeOrNull;
using auth::detail::integerOrNull;
using auth::detail::JsonReader;
using auth::detail::textOrNull;

namespace {

// The join date as the staff import reads one: ISO-8601, or a day typed the Indonesian way
// ("15/01/2024"), which an account imported as typed may carry; that day at midnight UTC.
std::optional<QDateTime> joinDateOf(JsonReader& r, const QJsonObject& json)
{
    const QJsonValue v = json.value(QLatin1String("join_date"));
    if (v.isString()) {
        // The year must come last with four digits, so an ISO date such as "2024-01-15" does not
        // match and goes to the ISO reader. The pattern is static so that it is compiled only
        // once.
        static const QRegularExpression dayMonthYear(QStringLiteral(R"(^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$)"));
        if (const QRegularExpressionMatch m = dayMonthYear.match(v.toString().trimmed()); m.hasMatch()) {
            // QDate takes year, month, day, the reverse of the captures: "01/02/2024" becomes 1
            // February 2024, not 2 January.
            const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
            // A day that does not exist, such as "31/02/2024", matches the pattern but is not
            // valid; it falls through to dateTime, which records an error if the text is not
            // ISO-8601 either.
            if (day.isValid())
                return QDateTime(day, QTime(0, 0), Qt::UTC);
        }
    }
    // Also covers a missing, null or blank date, which gives no value, and a wrong kind, which
    // gives an error.
    return r.dateTime("join_date");
}

} // namespace

Result<EmployeeDetail> EmployeeDetail::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    EmployeeDetailFields f;
    f.id = r.requiredInteger("id");
    f.position = r.optionalText("position");
    f.baseSalary = r.number("base_salary");
    f.joinDate = joinDateOf(r, json);
    f.bankName = r.optionalText("bank_name");
    f.bankAccountNo = r.optionalText("bank_account_no");
    f.bankHolder = r.optionalText("bank_holder");
    f.identityNo = r.optionalText("identity_no");
    if (!r.ok())
        return Err(r.error());
    return EmployeeDetail(std::move(f));
}

QJsonObject EmployeeDetail::toJson() const
{
    // A join date read as "15/01/2024" is written in ISO form, so the text originally typed is not
    // preserved.
    return QJsonObject{
        {QStringLiteral("id"), f_.id},
        {QStringLiteral("position"), textOrNull(f_.position)},
        {QStringLiteral("base_salary"), f_.baseSalary},
        {QStringLiteral("join_date"), dateTimeOrNull(f_.joinDate)},
        {QStringLiteral("bank_name"), textOrNull(f_.bankName)},
        {QStringLiteral("bank_account_no"), textOrNull(f_.bankAccountNo)},
        {QStringLiteral("bank_holder"), textOrNull(f_.bankHolder)},
        {QStringLiteral("identity_no"), textOrNull(f_.identityNo)},
    };
}

Result<User> User::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    UserFields f;
    f.id = r.requiredInteger("id");
    f.username = r.requiredText("username");
    f.fullName = r.optionalText("full_name");
    f.email = r.optionalText("email");
    f.avatarUrl = r.optionalText("avatar_url");
    f.role = r.requiredText("role");
    f.storeId = r.optionalInteger("store_id");
    f.branchId = r.optionalInteger("branch_id");
    if (const auto branch = r.optionalObject("branch"))
        f.branch = Branch::fromJson(*branch);
    if (const auto store = r.optionalObject("store")) {
        Result<auth::Store> parsed = auth::Store::fromJson(*store);
        // The store is moved in only on success. Otherwise the error gets the "store" prefix, so a
        // missing name inside it is not mistaken for a key of the user.
        if (parsed)
            f.store = std::move(*parsed);
        else
            r.failNested("store", parsed.error());
    }
    f.acceptedTermsAt = r.dateTime("accepted_terms_at");
    if (const auto detail = r.optionalObject("employee_detail")) {
        Result<EmployeeDetail> parsed = EmployeeDetail::fromJson(*detail);
        if (parsed)
            f.employeeDetail = std::move(*parsed);
        else
            r.failNested("employee_detail", parsed.error());
    }
    // Tested after the nested objects, because their failures land in the same reader.
    if (!r.ok())
        return Err(r.error());
    return User(std::move(f));
}

QJsonObject User::toJson() const
{
    // Generic over the optional's type, so one helper serves the branch, the store and the
    // employee detail.
    const auto nested = [](const auto& value) {
        return value ? QJsonValue(value->toJson()) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{
        {QStringLiteral("id"), f_.id},
        {QStringLiteral("username"), f_.username},
        {QStringLiteral("full_name"), textOrNull(f_.fullName)},
        {QStringLiteral("email"), textOrNull(f_.email)},
        {QStringLiteral("avatar_url"), textOrNull(f_.avatarUrl)},
        {QStringLiteral("role"), f_.role},
        {QStringLiteral("store_id"), integerOrNull(f_.storeId)},
        {QStringLiteral("branch_id"), integerOrNull(f_.branchId)},
        {QStringLiteral("branch"), nested(f_.branch)},
        {QStringLiteral("store"), nested(f_.store)},
        {QStringLiteral("accepted_terms_at"), dateTimeOrNull(f_.acceptedTermsAt)},
        {QStringLiteral("employee_detail"), nested(f_.employeeDetail)},
    };
}

User User::copyWith(std::optional<QDateTime> acceptedTermsAt) const
{
    UserFields f = f_;
    // The argument always replaces the stored time, so passing no value clears it. This differs
    // from Store::copyWith, where no value means unchanged.
    f.acceptedTermsAt = std::move(acceptedTermsAt);
    return User(std::move(f));
}
