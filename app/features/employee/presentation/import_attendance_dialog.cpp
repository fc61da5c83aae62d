/*
 * Turns a workbook of attendance rows into requests for the back office. requestRow checks one row
 * and makes its JSON object, or an error text naming the cell at fault. importRows hands that
 * function to sendRows together with heldAttendance, which loads the accounts and the attendance
 * already stored so that rows recorded earlier can be recognised. Both sides must write the day as
 * an ISO date and the check-in as HH:mm, because a row is matched by comparing text keys. The
 * template offered for download uses the column names that requestRow reads.
 */
#include "features/employee/presentation/import_attendance_dialog.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/employee/data/employee_repository.h"
#include "features/employee/presentation/import_employees_dialog.h"

namespace {

// Supplies the columns, limits and wording that the base dialog is constructed with. The callbacks
// capture nothing, so they stay valid after this function returns.
ExcelImportShape attendanceImportShape()
{
    ExcelImportShape s;
    s.title = QStringLiteral("Import Absensi");
    s.subtitle = QStringLiteral("Unggah riwayat absen dari perangkat eksternal");
    // The same two names are written out again in the constructor, in the hint text and in the
    // call to showReadFailure, so a change here has to be repeated there.
    s.requiredColumns = {QStringLiteral("date"), QStringLiteral("check_in")};
    s.optionalColumns = {QStringLiteral("username/email"), QStringLiteral("check_out"), QStringLiteral("branch_id")};
    s.keyColumn = QStringLiteral("date");
    s.rowCap = 10000;
    s.previewCount = 5;
    s.previewHeading = [](int n) { return QStringLiteral("Pratinjau Data (%1)").arg(n); };
    s.importButtonText = [](int) { return QStringLiteral("Impor Absensi"); };
    s.previewLine = [](const ImportRow& row) {
        // The e-mail names the row only when the sheet has no username column at all.
        const QString who = row.contains(QStringLiteral("username")) ? staff_import::rowText(row, QStringLiteral("username"))
                                                                      : staff_import::rowText(row, QStringLiteral("email"));
        return ExcelPreviewLine{who + QStringLiteral(" - ") + staff_import::dayText(row, QStringLiteral("date")),
                                QStringLiteral("In: ") + staff_import::rowText(row, QStringLiteral("check_in"))
                                    + QStringLiteral(" | Out: ") + staff_import::rowText(row, QStringLiteral("check_out")),
                                QString()};
    };
    s.listedMessages = 3;
    s.templateFileName = QStringLiteral("attendance_import_template.xlsx");
    s.messagePrefix = QStringLiteral("Sistem: ");
    return s;
}

} // namespace

ImportAttendanceDialog::ImportAttendanceDialog(ProviderContainer& container, QWidget* parent)
    : StaffImportDialog(container, attendanceImportShape(), parent)
{
    setObjectName(QStringLiteral("ImportAttendanceDialog"));
    staff_import::applyTexts(this, {QStringLiteral("Wajib: date, check_in"),
                                    QStringLiteral("Opsional: username/email, check_out, branch_id"),
                                    QStringLiteral("Unduh Template Excel"), QStringLiteral("%1 data berhasil"),
                                    QStringLiteral("%1 data gagal")});
    // The button is found by its object name, and without it the rewiring is skipped. Existing
    // connections from its click to this dialog are dropped first; otherwise one click would run
    // the earlier handler as well as _downloadTemplate. The order matters, since disconnecting
    // afterwards would remove the new connection too.
    if (auto* link = findChild<QPushButton*>(QStringLiteral("downloadTemplateButton"))) {
        disconnect(link, &QPushButton::clicked, this, nullptr);
        connect(link, &QPushButton::clicked, this, [this] { _downloadTemplate(); });
    }
    // Reading failures of this import all carry one prefix and one text for a missing column.
    connect(this, &ExcelImportDialog::stateChanged, this, [this] {
        staff_import::showReadFailure(this, QStringLiteral("date, check_in"));
    });
}

// Checks the date, then the check-in, then the check-out, and stops at the first that cannot be
// read, so a row reports one error at a time. The error quotes the cell as text so the user can
// find it in the sheet.
Result<QJsonObject> ImportAttendanceDialog::requestRow(const ImportRow& row)
{
    // "22/12/2026" typed as text goes out as the day it names, never as typed.
    const std::optional<QDate> day = importDay(row.value(QStringLiteral("date")));
    if (!day || !day->isValid())
        return Err(QStringLiteral("tanggal \"%1\" tidak dikenali (gunakan YYYY-MM-DD atau DD/MM/YYYY)")
                       .arg(staff_import::rowText(row, QStringLiteral("date"))));
    const WorkbookCell in = row.value(QStringLiteral("check_in"));
    const WorkbookCell out = row.value(QStringLiteral("check_out"));
    const std::optional<staff_import::ClockTime> checkIn = staff_import::clockTime(in);
    // A check-in that runs past midnight, such as "26:00", is refused rather than moved, because
    // the date column already names the day of the check-in. Only a check-out may roll over.
    if (!checkIn || checkIn->nextDays > 0)
        return Err(QStringLiteral("jam masuk \"%1\" tidak dikenali (gunakan HH:mm)").arg(staff_import::cellText(in)));
    QString checkOut;
    // An empty check-out is allowed and goes out as an empty string; only a filled cell that
    // cannot be read rejects the row.
    if (!out.isEmpty()) {
        const std::optional<staff_import::ClockTime> clock = staff_import::clockTime(out);
        if (!clock)
            return Err(QStringLiteral("jam keluar \"%1\" tidak dikenali (gunakan HH:mm)").arg(staff_import::cellText(out)));
        checkOut = clock->time.toString(QStringLiteral("HH:mm"));
        // Past midnight ("26:00", or earlier than the check-in): the next day's time, with its date.
        if (clock->nextDays > 0 || clock->time < checkIn->time)
            checkOut = day->addDays(1).toString(Qt::ISODate) + QLatin1Char('T') + checkOut;
    }
    // The date and check_in formats are also what heldAttendance builds its keys from; changing
    // either here alone would stop stored rows from matching. A branch_id that gives no whole
    // number is sent as 0.
    return QJsonObject{
        {QStringLiteral("username"), staff_import::rowText(row, QStringLiteral("username"))},
        {QStringLiteral("email"), staff_import::rowText(row, QStringLiteral("email"))},
        {QStringLiteral("date"), day->toString(Qt::ISODate)},
        {QStringLiteral("check_in"), checkIn->time.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("check_out"), checkOut},
        {QStringLiteral("branch_id"), staff_import::wholeNumber(row, QStringLiteral("branch_id")).value_or(0)},
        {QStringLiteral("note"), staff_import::rowText(row, QStringLiteral("note"))},
    };
}

// Builds the example sheet, the guide and, last, the branch list passed in, which the guide points
// to for branch_id values. The header names must stay equal to the keys requestRow looks up.
QList<WorkbookSheet> ImportAttendanceDialog::templateSheets(const WorkbookSheet& branches)
{
    WorkbookSheet attendance;
    attendance.name = QStringLiteral("Attendance");
    attendance.rows = {
        workbookTextRow({"username", "email", "date", "check_in", "check_out", "branch_id", "note"}),
        workbookTextRow({"dewi.kasir", "dewi@contoh.com", "2024-02-06", "08:00", "17:00", "1", "Masuk tepat waktu"}),
    };
    WorkbookSheet guide;
    guide.name = QStringLiteral("Petunjuk");
    guide.rows = {
        workbookTextRow({"Kolom", "Keterangan", "Wajib", "Contoh/Pilihan"}),
        workbookTextRow({"username", "Username karyawan (Dapat dikosongkan jika email diisi)", "Opsional", "dewi.kasir"}),
        workbookTextRow({"email", "Email karyawan (Dapat dikosongkan jika username diisi)", "Opsional", "dewi@contoh.com"}),
        workbookTextRow({"date", "Tanggal absensi (Format: YYYY-MM-DD)", "Ya", "2024-02-06"}),
        workbookTextRow({"check_in", "Jam masuk (Format: HH:mm)", "Ya", "08:00"}),
        workbookTextRow({"check_out", "Jam keluar (Format: HH:mm)", "Tidak", "17:00"}),
        workbookTextRow({"branch_id", "ID Cabang (Dapat dilihat di sheet Daftar Cabang)", "Tidak", "1"}),
        workbookTextRow({"note", "Catatan tambahan", "Tidak", "Lembur 1 jam"}),
    };
    return {attendance, guide, branches};
}

QCoro::Task<> ImportAttendanceDialog::_downloadTemplate()
{
    return writeBranchTemplate(templateSheets, false);
}

namespace {

// Gives one text per employee, day and check-in minute, for example "7|2024-02-06|08:00". The
// check-out is no part of it, so two rows that differ only there count as the same attendance.
QString attendanceKey(qint64 userId, const QString& day, const QString& checkIn)
{
    return QStringLiteral("%1|%2|%3").arg(userId).arg(day, checkIn);
}

} // namespace

// Fetches the accounts, then the stored attendance for the days the requests cover. If either call
// fails the error is returned instead of an empty set, which would make every row look new.
QCoro::Task<Result<StaffImportDialog::Held>> ImportAttendanceDialog::heldAttendance(std::shared_ptr<EmployeeRepository> repository,
                                                                                    QJsonArray requests)
{
    auto usersTask = repository->getUsers();
    const Result<RecordList<User>> users = co_await std::move(usersTask);
    if (!users)
        co_return Err(users.error());
    // Names are lowercased here and again in keyOf, so the lookup ignores case. Accounts without
    // an e-mail are left out of the second map. If two accounts share a lowercased name, the later
    // one replaces the earlier.
    QHash<QString, qint64> byUsername;
    QHash<QString, qint64> byEmail;
    for (const User& user : *users) {
        byUsername.insert(user.username().toLower(), user.id());
        if (user.email() && !user.email()->isEmpty())
            byEmail.insert(user.email()->toLower(), user.id());
    }
    // Finds the earliest and latest day among the requests, so one query covers them all. Both
    // stay invalid until the first readable date sets them.
    QDate first;
    QDate last;
    for (const QJsonValue& v : std::as_const(requests)) {
        const QDate day = QDate::fromString(v.toObject().value(QLatin1String("date")).toString(), Qt::ISODate);
        if (!day.isValid())
            continue;
        first = first.isValid() ? qMin(first, day) : day;
        last = last.isValid() ? qMax(last, day) : day;
    }
    Held held;
    // The employee as the back office finds them: by username, else by e-mail.
    held.keyOf = [byUsername, byEmail](const QJsonObject& row) {
        const QString username = row.value(QLatin1String("username")).toString().toLower();
        const QString email = row.value(QLatin1String("email")).toString().toLower();
        const qint64 who = !username.isEmpty() && byUsername.contains(username) ? byUsername.value(username)
                                                                                 : byEmail.value(email, 0);
        if (who == 0 || (username.isEmpty() && email.isEmpty()))
            return QString();
        return attendanceKey(who, row.value(QLatin1String("date")).toString(), row.value(QLatin1String("check_in")).toString());
    };
    // With no readable day there is no range to ask for, so the result carries keyOf and no
    // records.
    if (!first.isValid())
        co_return held;
    AttendanceQuery query;
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    // The range runs from midnight of the first day to midnight after the last, so the whole last
    // day is included: rows for 6 to 9 February 2024 ask from 2024-02-06T00:00:00.000 to
    // 2024-02-10T00:00:00.000.
    query.startDate = QDateTime(first, QTime(0, 0)).toString(format);
    query.endDate = QDateTime(last.addDays(1), QTime(0, 0)).toString(format);
    auto listTask = repository->getEmployeeAttendance(query);
    const Result<QList<Attendance>> taken = co_await std::move(listTask);
    if (!taken)
        co_return Err(taken.error());
    // Seconds are dropped from the stored check-in, so a record at 08:00:45 gets the key of a row
    // that says 08:00.
    for (const Attendance& a : *taken)
        held.records.add(attendanceKey(a.userId, a.checkInTime.date().toString(Qt::ISODate),
                                       a.checkInTime.time().toString(QStringLiteral("HH:mm"))));
    co_return held;
}

QCoro::Task<> ImportAttendanceDialog::importRows()
{
    auto repository = container().read(employeeRepositoryProvider);
    HeldCheck held;
    // The repository is passed by value, so the coroutine holds its own share and does not depend
    // on this lambda staying alive.
    held.load = [repository](QJsonArray requests) { return heldAttendance(repository, std::move(requests)); };
    held.said = [](int sheetRow, const QJsonObject& row) {
        const QString who = row.value(QLatin1String("username")).toString().isEmpty() ? row.value(QLatin1String("email")).toString()
                                                                                       : row.value(QLatin1String("username")).toString();
        // The three texts go into a single arg call, so a "%" sequence inside a name is not taken
        // for a placeholder. A result reads "Baris 5 (dewi.kasir, 2024-02-06 08:00): sudah ada,
        // dilewati".
        return QStringLiteral("Baris %1 (%2, %3 %4): sudah ada, dilewati")
            .arg(sheetRow)
            .arg(who, row.value(QLatin1String("date")).toString(), row.value(QLatin1String("check_in")).toString());
    };
    return sendRows(requestRow,
                    [repository](QJsonArray body, KeyedWrite write) {
                        return repository->bulkImportAttendance(body, write);
                    },
                    QStringLiteral("Sistem: "), held);
}
