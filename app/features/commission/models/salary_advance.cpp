/*
 * Reads a salary advance strictly from JSON and derives the name and avatar letter for its card.
 */
#include "features/commission/models/salary_advance.h"

#include "features/auth/models/json_reader.h"

using auth::detail::JsonReader;

Result<SalaryAdvance> SalaryAdvance::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    SalaryAdvance a;
    a.id = r.integerOr("id", 0);
    a.userId = r.integerOr("user_id", 0);
    a.amount = r.number("amount");
    a.reason = r.textOr("reason", QString());
    a.status = r.textOr("status", QStringLiteral("pending"));
    a.rejectionReason = r.optionalText("rejection_reason");
    const std::optional<QDateTime> created = r.dateTime("created_at");
    // Reported as missing only while the reader has no failure, so an earlier or unreadable-date
    // error keeps its own message.
    if (r.ok() && !created)
        return Err(QStringLiteral("Missing \"created_at\""));
    if (created)
        a.createdAt = created->toLocalTime();
    if (const std::optional<QDateTime> approved = r.dateTime("approved_at"))
        a.approvedAt = approved->toLocalTime();
    a.approvedById = r.optionalInteger("approved_by_id");
    if (const std::optional<QJsonObject> user = r.optionalObject("user")) {
        // Only two names are taken from the nested user, so its other fields cannot fail the
        // advance.
        JsonReader u(*user);
        a.username = u.optionalText("username");
        a.fullName = u.optionalText("full_name");
        if (!u.ok())
            r.failNested("user", u.error());
    }
    if (!r.ok())
        return Err(r.error());
    return a;
}

QString SalaryAdvance::displayName() const
{
    if (fullName)
        return *fullName;
    if (username)
        return *username;
    return QStringLiteral("Unknown");
}

QString SalaryAdvance::avatarLetter() const
{
    // A full name that is present but empty still wins over the user name and gives "U"; "budi"
    // gives "B".
    const QString name = fullName ? *fullName : username.value_or(QString());
    if (name.isEmpty())
        return QStringLiteral("U");
    return name.left(1).toUpper();
}
