/*
 * Reads the attendance, leave, shift and schedule records of the back office from JSON. Each
 * fromJson takes its fields through one JsonReader, while an absent required date is kept apart in
 * `missing`; finish weighs both at the end, so a half-filled record is never returned as a value.
 * Moments such as a check-in are turned to local time, while calendar days keep the zone handling
 * of `instant`.
 */
#include "features/employee/models/hr_records.h"

#include "features/auth/models/json_reader.h"

#include <QJsonValue>

using auth::detail::JsonReader;

namespace {

// A zoned text is an instant in UTC; a text without a zone stays local.
std::optional<QDateTime> instant(JsonReader& r, const char* key)
{
    std::optional<QDateTime> t = r.dateTime(key);
    // 08:00+07:00 becomes 01:00 UTC. A text without a zone is skipped, because toUTC() would shift
    // it by the device's own offset.
    if (t && t->timeSpec() != Qt::LocalTime)
        t = t->toUTC();
    return t;
}

// For moments shown on a clock: a zoned text moves to the device's time, and an unzoned one, being
// local already, stays as it is.
std::optional<QDateTime> localInstant(JsonReader& r, const char* key)
{
    std::optional<QDateTime> t = instant(r, key);
    if (t)
        t = t->toLocalTime();
    return t;
}

// A required date-time; missing or null fails the record.
QDateTime requiredInstant(JsonReader& r, const char* key, QString& missing, bool toLocal)
{
    const std::optional<QDateTime> t = toLocal ? localInstant(r, key) : instant(r, key);
    if (!t) {
        // Only the first missing key is kept. The invalid date returned lets the remaining fields
        // be read, and finish then rejects the record.
        if (missing.isEmpty())
            missing = QStringLiteral("Missing \"%1\"").arg(QLatin1String(key));
        return {};
    }
    return *t;
}

struct NestedNames {
    std::optional<QString> username;
    std::optional<QString> fullName;
};

// `key` → username / full_name, when the nested object is present.
NestedNames namesOf(JsonReader& r, const char* key)
{
    NestedNames names;
    if (const auto nested = r.optionalObject(key)) {
        JsonReader inner(*nested);
        names.username = inner.optionalText("username");
        names.fullName = inner.optionalText("full_name");
        // The inner reader keeps its own error, which would be lost with it; handing it to `r`
        // makes a bad nested object fail the whole record.
        if (!inner.ok())
            r.failNested(key, inner.error());
    }
    return names;
}

// The username is used only when full_name is absent; an empty full_name still wins.
std::optional<QString> displayName(const NestedNames& names)
{
    return names.fullName ? names.fullName : names.username;
}

// An error of the reader comes before a missing date, so only one reason is reported when both
// occur.
template <class T>
Result<T> finish(const JsonReader& r, const QString& missing, T value)
{
    if (!r.ok())
        return Err(r.error());
    if (!missing.isEmpty())
        return Err(missing);
    return value;
}

} // namespace

Result<Attendance> Attendance::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    QString missing;
    Attendance a;
    a.id = r.integerOr("id", 0);
    a.userId = r.integerOr("user_id", 0);
    const NestedNames names = namesOf(r, "user");
    a.username = names.username;
    a.fullName = names.fullName;
    // The check-in is required, the check-out is not: without it the record still reads and
    // checkOutTime stays empty.
    a.checkInTime = requiredInstant(r, "check_in_time", missing, true);
    a.checkOutTime = localInstant(r, "check_out_time");
    a.photoUrl = r.optionalText("photo_url");
    a.checkOutPhotoUrl = r.optionalText("check_out_photo_url");
    // A record that comes without a status counts as on time.
    a.status = r.textOr("status", QStringLiteral("on_time"));
    a.note = r.optionalText("note");
    return finish(r, missing, std::move(a));
}

Result<LeaveRequest> LeaveRequest::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    QString missing;
    LeaveRequest l;
    l.id = r.integerOr("id", 0);
    l.userId = r.integerOr("user_id", 0);
    const NestedNames names = namesOf(r, "user");
    l.username = names.username;
    l.fullName = names.fullName;
    l.type = r.textOr("type", QString());
    // Not turned to local time, since that could change the day: 00:00 UTC is 19:00 of the day
    // before at UTC-5. It must be read before the end date, which falls back to it.
    l.startDate = requiredInstant(r, "start_date", missing, false);
    // A one-day leave may come without an end: it ends the day it starts.
    l.endDate = instant(r, "end_date").value_or(l.startDate);
    l.reason = r.optionalText("reason");
    l.status = r.textOr("status", QStringLiteral("pending"));
    l.rejectionReason = r.optionalText("rejection_reason");
    l.approvedAt = localInstant(r, "approved_at");
    return finish(r, missing, std::move(l));
}

Result<ShiftChangeRequest> ShiftChangeRequest::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    QString missing;
    ShiftChangeRequest s;
    s.id = r.integerOr("id", 0);
    s.userId = r.integerOr("user_id", 0);
    // Only one name is kept for each side of the swap, the full name where there is one.
    s.requesterName = displayName(namesOf(r, "user"));
    s.targetUserId = r.integerOr("target_user_id", 0);
    s.targetName = displayName(namesOf(r, "target_user"));
    s.date = requiredInstant(r, "date", missing, false);
    s.status = r.textOr("status", QStringLiteral("pending"));
    return finish(r, missing, std::move(s));
}

Result<WorkShift> WorkShift::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    WorkShift w;
    w.id = r.integerOr("id", 0);
    w.name = r.textOr("name", QString());
    w.startTime = r.textOr("start_time", QString());
    w.endTime = r.textOr("end_time", QString());
    w.branchId = r.optionalInteger("branch_id");
    // No date is required here, so the missing text is empty and only an error of the reader can
    // reject the shift.
    return finish(r, QString(), std::move(w));
}

// Leaves out the id. The repository picks its body fields by these key names, so renaming one here
// means changing workShiftBody as well.
QJsonObject WorkShift::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("start_time"), startTime},
        {QStringLiteral("end_time"), endTime},
        {QStringLiteral("branch_id"), auth::detail::integerOrNull(branchId)},
    };
}

Result<EmployeeSchedule> EmployeeSchedule::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    QString missing;
    EmployeeSchedule s;
    s.id = r.integerOr("id", 0);
    s.userId = r.integerOr("user_id", 0);
    s.workShiftId = r.integerOr("work_shift_id", 0);
    s.date = requiredInstant(r, "date", missing, false);
    // An absent shift leaves workShift unset, but one that is present and unreadable fails the
    // whole schedule.
    if (const auto shift = r.optionalObject("work_shift")) {
        Result<WorkShift> parsed = WorkShift::fromJson(*shift);
        if (parsed)
            s.workShift = std::move(*parsed);
        else
            r.failNested("work_shift", parsed.error());
    }
    const NestedNames names = namesOf(r, "user");
    s.username = names.username;
    s.fullName = names.fullName;
    // The same "user" object is read a second time, now as a full User, so it must satisfy
    // User::fromJson as well as namesOf.
    if (const auto user = r.optionalObject("user")) {
        Result<User> parsed = User::fromJson(*user);
        if (parsed)
            s.user = std::move(*parsed);
        else
            r.failNested("user", parsed.error());
    }
    return finish(r, missing, std::move(s));
}
