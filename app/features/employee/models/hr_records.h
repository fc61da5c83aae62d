#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"
#include "features/auth/models/user.h"

// The HR records the back office returns under /hr/. Readers are strict: a value of the wrong
// JSON kind or a missing required date fails the whole record; a missing or null key otherwise
// takes its default.

// One attendance of one employee on one day. Times are in local time.
struct Attendance {
    qint64 id = 0;
    qint64 userId = 0;
    std::optional<QString> username;
    std::optional<QString> fullName;
    QDateTime checkInTime;
    std::optional<QDateTime> checkOutTime;
    std::optional<QString> photoUrl;
    std::optional<QString> checkOutPhotoUrl;
    QString status = QStringLiteral("on_time");
    std::optional<QString> note;

    static Result<Attendance> fromJson(const QJsonObject& json);
    bool operator==(const Attendance&) const = default;
};

// A request for days off. Start and end keep the form the server gave (UTC when zoned).
struct LeaveRequest {
    qint64 id = 0;
    qint64 userId = 0;
    std::optional<QString> username;
    std::optional<QString> fullName;
    QString type;  // "cuti", "sakit", "izin"
    QDateTime startDate;
    QDateTime endDate;
    std::optional<QString> reason;
    QString status = QStringLiteral("pending");  // "pending", "approved", "rejected"
    std::optional<QString> rejectionReason;
    std::optional<QDateTime> approvedAt;

    static Result<LeaveRequest> fromJson(const QJsonObject& json);
    bool operator==(const LeaveRequest&) const = default;
};

// A request by one employee to swap the shift of one date with a colleague.
struct ShiftChangeRequest {
    qint64 id = 0;
    qint64 userId = 0;
    std::optional<QString> requesterName;  // full name, else user name
    qint64 targetUserId = 0;
    std::optional<QString> targetName;
    QDateTime date;
    QString status = QStringLiteral("pending");  // "pending", "accepted", "approved", "rejected"

    static Result<ShiftChangeRequest> fromJson(const QJsonObject& json);
    bool operator==(const ShiftChangeRequest&) const = default;
};

// One entry of the store's work shift list; times are "HH:mm".
struct WorkShift {
    qint64 id = 0;
    QString name;
    QString startTime;
    QString endTime;
    std::optional<qint64> branchId;

    static Result<WorkShift> fromJson(const QJsonObject& json);
    // name, start_time, end_time, branch_id; never the id (it travels in the path).
    QJsonObject toJson() const;
    bool operator==(const WorkShift&) const = default;
};

// One employee assigned to one work shift on one date.
struct EmployeeSchedule {
    qint64 id = 0;
    qint64 userId = 0;
    qint64 workShiftId = 0;
    QDateTime date;
    std::optional<WorkShift> workShift;
    std::optional<QString> username;
    std::optional<QString> fullName;
    std::optional<User> user;

    static Result<EmployeeSchedule> fromJson(const QJsonObject& json);
    bool operator==(const EmployeeSchedule&) const = default;
};
