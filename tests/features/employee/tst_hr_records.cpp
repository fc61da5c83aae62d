/*
 * Checks how the HR record types read JSON, with no server involved: defaults for missing keys,
 * optional fields, time zones, nested objects and the error text of a bad record. Each test turns
 * a JSON literal into an object, passes it to a type's fromJson() and compares the fields or the
 * error. The expected clock times depend on initTestCase(), which fixes the local time zone before
 * any test runs.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <ctime>

#include "features/employee/models/hr_records.h"

namespace {

// Empty on success. readFailures() uses it to compare records of different types through one
// string.
template <class T>
QString errorOf(const Result<T>& result)
{
    return result ? QString() : result.error();
}

// Text that is not a valid JSON object comes back as an empty object, with no error. A typo in a
// literal therefore looks like a record with all its keys missing.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestHrRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the other tests. Without it the expected local times would depend on the
    // machine's own zone.
    void initTestCase()
    {
        // A device seven hours ahead of UTC.
        qputenv("TZ", "Asia/Jakarta");
        // Makes the C library read TZ again; setting the variable alone need not change a zone it
        // has already loaded.
        tzset();
    }

    void attendanceWithOnlyIdAndZonedCheckIn()
    {
        // 01:00 UTC is 08:00 in Jakarta on the same day. The keys left out must read as "on_time"
        // for the status and as unset for the optional fields.
        const auto a = Attendance::fromJson(parse("{\"id\": 3, \"check_in_time\": \"2026-12-14T01:00:00Z\"}"));
        QVERIFY2(a, qPrintable(errorOf(a)));
        QCOMPARE(a->id, 3);
        QCOMPARE(a->status, QStringLiteral("on_time"));
        QVERIFY(!a->username && !a->fullName && !a->checkOutTime && !a->note);
        QCOMPARE(a->checkInTime.timeSpec(), Qt::LocalTime);
        QCOMPARE(a->checkInTime.time(), QTime(8, 0));
        QCOMPARE(a->checkInTime.date(), QDate(2026, 12, 14));

        // A time without a zone is taken as local already, so 01:00 stays 01:00. The missing id is
        // no error either.
        const auto local = Attendance::fromJson(parse("{\"check_in_time\": \"2026-12-14T01:00:00\"}"));
        QVERIFY(local);
        QCOMPARE(local->checkInTime.time(), QTime(1, 0));

        // Three forms at once: the +07:00 offset equals the local zone, so 01:00 stays and the 250
        // milliseconds survive; 10:30 UTC becomes 17:30; and a null note reads without error.
        const auto full = Attendance::fromJson(parse(
            "{\"id\": 4, \"user_id\": 9, \"user\": {\"username\": \"sari\", \"full_name\": \"Sari Dewi\"},\n"
"                \"check_in_time\": \"2026-12-14T01:00:00.250+07:00\", \"check_out_time\": \"2026-12-14T10:30:00Z\",\n"
"                \"photo_url\": \"http://x/a.jpg\", \"status\": \"late\", \"note\": null}"));
        QVERIFY2(full, qPrintable(errorOf(full)));
        QCOMPARE(full->userId, 9);
        QCOMPARE(full->username, QStringLiteral("sari"));
        QCOMPARE(full->fullName, QStringLiteral("Sari Dewi"));
        QCOMPARE(full->checkInTime.time(), QTime(1, 0, 0, 250));
        QCOMPARE(full->checkOutTime->time(), QTime(17, 30));
        QCOMPARE(full->status, QStringLiteral("late"));
    }

    void leaveDatesKeepTheirZone()
    {
        const auto l = LeaveRequest::fromJson(
            parse("{\"id\": 1, \"start_date\": \"2026-12-14T20:00:00Z\", \"end_date\": \"2026-12-16\"}"));
        QVERIFY2(l, qPrintable(errorOf(l)));
        // Leave dates are not converted, unlike check-in times: 20:00 UTC is 03:00 on the 15th in
        // Jakarta, which would move the first day of leave.
        QCOMPARE(l->startDate.timeSpec(), Qt::UTC);
        QCOMPARE(l->startDate.date(), QDate(2026, 12, 14));  // the next day in local time
        QCOMPARE(l->endDate.date(), QDate(2026, 12, 16));
        // A missing type reads as empty text, while a missing status becomes "pending".
        QCOMPARE(l->type, QString());
        QCOMPARE(l->status, QStringLiteral("pending"));
        QVERIFY(!l->reason && !l->rejectionReason && !l->approvedAt);
    }

    void swapNamesFallBackToUserName()
    {
        const auto s = ShiftChangeRequest::fromJson(parse(
            "{\"id\": 2, \"user\": {\"full_name\": null, \"username\": \"budi\"},\n"
"                \"target_user_id\": 5, \"target_user\": {\"full_name\": \"Ani\", \"username\": \"ani\"}, \"date\": \"2026-12-20\"}"));
        QVERIFY2(s, qPrintable(errorOf(s)));
        // The full name is null here, so the user name stands in; the target has both, and the
        // full name wins.
        QCOMPARE(s->requesterName, QStringLiteral("budi"));
        QCOMPARE(s->targetName, QStringLiteral("Ani"));
        QCOMPARE(s->targetUserId, 5);
        QCOMPARE(s->status, QStringLiteral("pending"));

        // With no user objects there is nothing to fall back to, and both names stay unset.
        const auto noUser = ShiftChangeRequest::fromJson(parse("{\"date\": \"2026-12-20\"}"));
        QVERIFY(noUser);
        QVERIFY(!noUser->requesterName);
        QVERIFY(!noUser->targetName);
    }

    void workShiftWritesNullBranch()
    {
        const auto w = WorkShift::fromJson(parse("{\"id\": 7, \"name\": \"Malam\", \"start_time\": \"22:00\", \"end_time\": \"06:00\"}"));
        QVERIFY(w);
        QVERIFY(!w->branchId);
        const QJsonObject json = w->toJson();
        // QJsonObject lists its keys alphabetically, so this order says nothing about the order
        // sent. The id is absent although the record was read with 7.
        QCOMPARE(json.keys(), (QStringList{"branch_id", "end_time", "name", "start_time"}));
        // An unset branch is written as an explicit null, not left out.
        QVERIFY(json.value("branch_id").isNull());
        QCOMPARE(json.value("name").toString(), QStringLiteral("Malam"));

        const WorkShift built{.id = 0, .name = "Pagi", .startTime = "08:00", .endTime = "16:30", .branchId = 2};
        QCOMPARE(built.toJson().value("branch_id").toInteger(), 2);
        // No key is required for a shift: an empty object reads, with an empty name.
        QCOMPARE(WorkShift::fromJson(parse("{}"))->name, QString());
    }

    void scheduleReadsNestedShiftAndUser()
    {
        const auto s = EmployeeSchedule::fromJson(parse(
            "{\"id\": 1, \"user_id\": 9, \"work_shift_id\": 7, \"date\": \"2026-12-15T00:00:00Z\",\n"
"                \"work_shift\": {\"id\": 7, \"name\": \"Pagi\", \"start_time\": \"08:00\", \"end_time\": \"16:00\"},\n"
"                \"user\": {\"id\": 9, \"username\": \"sari\", \"full_name\": \"Sari\", \"role\": \"cashier\"}}"));
        QVERIFY2(s, qPrintable(errorOf(s)));
        QCOMPARE(s->workShift->name, QStringLiteral("Pagi"));
        QCOMPARE(s->user->role(), QStringLiteral("cashier"));
        // fullName is filled from the nested user object, as the schedule has no such key of its
        // own.
        QCOMPARE(s->fullName, QStringLiteral("Sari"));
    }

    // Each row names a record type, a JSON text that must not read, and a fragment, usually the
    // key at fault, that the error has to contain.
    void readFailures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("errorFragment");
        QTest::newRow("attendance without check-in") << "attendance" << QByteArray("{\"id\": 1}") << "check_in_time";
        QTest::newRow("attendance check-in not ISO")
            << "attendance" << QByteArray("{\"check_in_time\": \"14/12/2026\"}") << "check_in_time";
        // The fragment includes the quotes, since a bare id could also match inside another word,
        // such as "invalid".
        QTest::newRow("attendance id as text")
            << "attendance" << QByteArray("{\"id\": \"1\", \"check_in_time\": \"2026-12-14\"}") << "\"id\"";
        QTest::newRow("attendance user not an object")
            << "attendance" << QByteArray("{\"user\": \"sari\", \"check_in_time\": \"2026-12-14\"}") << "user";
        QTest::newRow("attendance nested name a number")
            << "attendance" << QByteArray("{\"user\": {\"username\": 5}, \"check_in_time\": \"2026-12-14\"}") << "username";
        QTest::newRow("leave without start") << "leave" << QByteArray("{\"end_date\": \"2026-12-14\"}") << "start_date";
        // (A leave without an end is a one-day leave: it reads.)
        QTest::newRow("leave end a number") << "leave" << QByteArray("{\"start_date\": \"2026-12-14\", \"end_date\": 5}") << "end_date";
        QTest::newRow("leave status a number")
            << "leave" << QByteArray("{\"start_date\": \"2026-12-14\", \"end_date\": \"2026-12-14\", \"status\": 1}") << "status";
        QTest::newRow("swap without date") << "swap" << QByteArray("{\"id\": 1}") << "date";
        QTest::newRow("shift branch as text") << "shift" << QByteArray("{\"branch_id\": \"2\"}") << "branch_id";
        QTest::newRow("schedule without date") << "schedule" << QByteArray("{\"id\": 1}") << "date";
        // An error inside a nested object fails the whole schedule, and the message must still
        // name the inner key.
        QTest::newRow("schedule user without role")
            << "schedule" << QByteArray("{\"date\": \"2026-12-14\", \"user\": {\"id\": 9, \"username\": \"sari\"}}") << "role";
        QTest::newRow("schedule shift name a number")
            << "schedule" << QByteArray("{\"date\": \"2026-12-14\", \"work_shift\": {\"name\": 3}}") << "name";
    }
    void readFailures()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, errorFragment);
        // The literals must be valid JSON: broken text would become an empty object and could fail
        // for another reason than the one under test.
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QString error;
        // Names without a branch of their own fall through to EmployeeSchedule, so a new record
        // type needs one here.
        if (record == "attendance")
            error = errorOf(Attendance::fromJson(object));
        else if (record == "leave")
            error = errorOf(LeaveRequest::fromJson(object));
        else if (record == "swap")
            error = errorOf(ShiftChangeRequest::fromJson(object));
        else if (record == "shift")
            error = errorOf(WorkShift::fromJson(object));
        else
            error = errorOf(EmployeeSchedule::fromJson(object));
        // Also catches a record that reads when it should not: its error is empty and contains no
        // fragment.
        QVERIFY2(error.contains(errorFragment), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestHrRecords)
#include "tst_hr_records.moc"
