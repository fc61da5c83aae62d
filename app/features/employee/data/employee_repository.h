#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/auth/models/user.h"
#include "features/employee/models/hr_records.h"

class HttpClient;

// The values of one staff account as the account editor and the import send them.
struct EmployeeAccountInput {
    QString username;
    QString password;  // updateUser: empty leaves the stored password unchanged
    QString fullName;
    QString role;
    std::optional<qint64> branchId;
    std::optional<QString> position;
    std::optional<QString> joinDate;  // "yyyy-MM-dd"; updateUser leaves the key out when none
    std::optional<QString> bankName;
    std::optional<QString> bankAccountNo;
    std::optional<QString> bankHolder;
    std::optional<QString> identityNo;
    double baseSalary = 0;
};

// Optional filters of the attendance lists; each is sent only when given.
struct AttendanceQuery {
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    std::optional<QString> status;
    std::optional<qint64> userId;  // getEmployeeAttendance only
};

// The REST client of the staff and HR paths. Keeps nothing between calls; every operation yields
// the value or an error text fit to show, and never throws.
class EmployeeRepository {
public:
    explicit EmployeeRepository(std::shared_ptr<HttpClient> client);

    // Staff accounts and photos.
    // A record that cannot be read is named in the list's `unreadable`, the others still read.
    QCoro::Task<Result<RecordList<User>>> getUsers();
    // The saved account; none when the back office took it (a 2xx) without sending one that reads.
    // The creates below go under `write`'s key, so a repeat after a lost answer makes no second.
    QCoro::Task<Result<std::optional<User>>> createUser(EmployeeAccountInput input, KeyedWrite write = {});
    QCoro::Task<Result<std::optional<User>>> updateUser(qint64 id, EmployeeAccountInput input);
    // `write` notes a failure that may have deleted the account.
    QCoro::Task<Result<bool>> deleteUser(qint64 id, KeyedWrite write = {});
    // The stored photo's URL.
    QCoro::Task<Result<QString>> uploadAttendancePhoto(QString filePath);

    // Attendance. Each list below names the records it cannot read in `unreadable`.
    QCoro::Task<Result<RecordList<Attendance>>> getMyAttendance(AttendanceQuery query = {});
    QCoro::Task<Result<RecordList<Attendance>>> getEmployeeAttendance(AttendanceQuery query = {});
    QCoro::Task<VoidResult> submitAttendance(bool checkIn, QString photoUrl);

    // Work shifts and schedules.
    QCoro::Task<Result<RecordList<WorkShift>>> getWorkShifts();
    // The saved shift; the shift as sent when a 2xx answer does not read as one.
    QCoro::Task<Result<WorkShift>> createWorkShift(WorkShift shift, KeyedWrite write = {});
    QCoro::Task<Result<WorkShift>> updateWorkShift(qint64 id, WorkShift shift);
    QCoro::Task<Result<RecordList<EmployeeSchedule>>> getAllSchedules(QString startDate, QString endDate);
    QCoro::Task<Result<RecordList<EmployeeSchedule>>> getDailySchedules(QString date);
    QCoro::Task<VoidResult> assignWorkShift(qint64 userId, qint64 workShiftId, QString date);
    QCoro::Task<VoidResult> assignBatchShifts(QList<qint64> userIds, qint64 workShiftId, QString startDate,
                                              QString endDate);

    // Leave and shift swaps.
    QCoro::Task<Result<RecordList<LeaveRequest>>> getLeaveRequests();
    QCoro::Task<VoidResult> createLeaveRequest(QString type, QString startDate, QString endDate,
                                               std::optional<QString> reason, KeyedWrite write = {});
    QCoro::Task<VoidResult> updateLeaveStatus(qint64 id, QString status, std::optional<QString> rejectionReason);
    QCoro::Task<Result<RecordList<ShiftChangeRequest>>> getShiftChangeRequests();
    QCoro::Task<VoidResult> createShiftChangeRequest(QString date, qint64 targetUserId, KeyedWrite write = {});
    QCoro::Task<VoidResult> updateShiftChangeStatus(qint64 id, QString status);

    // Bulk imports: the answer object as it came (success_count, error_count, errors); a 2xx
    // answer without either count reads as every row sent taken.
    QCoro::Task<Result<QJsonObject>> bulkImportEmployees(QJsonArray rows, KeyedWrite write = {});
    QCoro::Task<Result<QJsonObject>> bulkImportAttendance(QJsonArray rows, KeyedWrite write = {});
    QCoro::Task<Result<QJsonObject>> bulkImportSchedules(QJsonArray rows, KeyedWrite write = {});

    const std::shared_ptr<HttpClient>& client() const { return m_client; }

private:
    std::shared_ptr<HttpClient> m_client;
};

extern const Provider<std::shared_ptr<EmployeeRepository>> employeeRepositoryProvider;
