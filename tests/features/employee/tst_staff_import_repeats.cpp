// The staff imports against the demo back office: one workbook imported twice makes its records
// once, dates typed the Indonesian way go out as the day they name, and the staff export reads
// back in without making anyone twice.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/network/http_client.h"
#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/data/employee_repository.h"
#include "features/employee/presentation/employee_list_screen.h"
#include "features/employee/presentation/import_attendance_dialog.h"
#include "features/employee/presentation/import_employees_dialog.h"
#include "features/employee/presentation/import_schedules_dialog.h"
#include "features/employee/presentation/shift_assignment_screen.h"
#include "support/file_pickers.h"
#include "support/python_workbook.h"
#include "support/screen_window.h"
#include "support/sync_test_fixture.h"

namespace {

// Builds a cell typed as text from a UTF-8 literal, so "22/12/2026" reaches an import as a string
// it has to parse. A real date cell needs WorkbookCell::date instead. An empty literal still gives
// a text cell, one with nothing in it.
WorkbookCell t(const char* text)
{
    return WorkbookCell::text(QString::fromUtf8(text));
}

} // namespace

// Runs the import dialogs against a fixture server that keeps its demo data between requests, so a
// second import meets what the first one stored. Each test checks three sides: the requests the
// server recorded, the counts and row messages of the dialog, and the records read back through
// the repository. A fresh fixture is built in init and torn down in cleanup, so records made by
// one test are gone in the next.
class TestStaffImportRepeats : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    std::unique_ptr<QWidget> window;
    // Filled by openScreenWindow in init, as is the messenger. Neither pointer owns what it points
    // to, so use them only between init and cleanup.
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    QTemporaryDir docs;
    // The file the overridden picker answers with. The picker is built in init, before a test
    // knows its file, so it has to see the value importOnce assigns later.
    QString nextPick;
    QStringList opened;

    // The provider is read at each call, so the repository belongs to the container that init
    // rebuilt for the running test.
    EmployeeRepository& repo() { return *f->container->read(employeeRepositoryProvider); }
    // Writes one sheet whose first list entry is sheet row 1, the header. Data therefore starts at
    // row 2, which is how the "Baris n" messages count. An empty string is returned when the
    // workbook cannot be written.
    QString sheetFile(const QString& name, const QList<WorkbookRow>& rows)
    {
        WorkbookSheet sheet{QStringLiteral("Sheet1"), rows, 0};
        const QString path = docs.filePath(name);
        return writeWorkbook(path, {sheet}) ? path : QString();
    }
    // A new dialog each time, as a user opens it again: nothing of the first survives.
    template <class D>
    std::unique_ptr<D> importOnce(const QString& file)
    {
        auto dialog = std::make_unique<D>(*f->container, window.get());
        dialog->show();
        // Must be set before _pickFile, which asks the picker for its file.
        nextPick = file;
        await(dialog->_pickFile());
        // A reading error is logged and the import is still tried; judging the outcome is left to
        // the caller, who gets the dialog back.
        if (dialog->error())
            qWarning() << *dialog->error();
        // Awaited, so when the dialog is returned its counts and messages are final and its
        // requests are recorded.
        await(dialog->_import());
        return dialog;
    }
    // Counts the accounts the back office holds, not what a dialog claims to have made. A failed
    // read gives -1, a value no list size can have.
    int staffCount()
    {
        const auto users = await(repo().getUsers());
        return users ? int(users->size()) : -1;
    }

private Q_SLOTS:
    void init()
    {
        setDocumentsDirectory(docs.path());
        f = std::make_unique<SyncFixture>();
        f->clock->setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
        f->server->enableDemoData();
        QVERIFY(f->start());
        // The overrides come with a new container, so the token and the signed-in user have to be
        // set after this line.
        f->rebuildContainer({fileOpenPickerProvider.overrideWithValue(pickerAnswering(nextPick)),
                             fileOpenerProvider.overrideWithValue(openerNoting(opened))});
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login =
            await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        // The token comes from a real login against the demo data, while the signed-in user is put
        // together by hand below: id 1, owner, branch 1.
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        UserFields owner;
        owner.id = 1;
        owner.username = QStringLiteral("owner");
        owner.role = QStringLiteral("owner");
        owner.branchId = 1;
        setState(*f->container, currentUserProvider, std::optional<User>(User(owner)));
        QVERIFY(openScreenWindow(window, nav, messenger, QSize(1100, 760), new QWidget()));
    }
    void cleanup()
    {
        // The window goes first, because its dialogs and screens were given a reference to the
        // fixture's container.
        closeScreenWindow(window);
        f->stop();
        f.reset();
        setDocumentsDirectory(QString());
    }

    // Attendance: "22/12/2026" typed as text, a date cell and ISO text all go out as the day; a
    // date that is none is refused on its sheet row. The same file in a second dialog sends
    // nothing and names each row it already has; the back office holds three, not six.
    void attendanceImportedTwiceIsKeptOnce()
    {
        const QString file = sheetFile(QStringLiteral("absen.xlsx"), {
            {t("username"), t("date"), t("check_in"), t("check_out")},
            {t("kasir"), t("22/12/2026"), t("08:00"), t("17:00")},
            {t("resto"), WorkbookCell::date(QDateTime(QDate(2026, 12, 22), QTime(0, 0))), t("09:00"), t("")},
            {t("kasir"), t("2026-12-23"), t("08:00"), t("17:00")},
            {t("kasir"), t("31/02/2026"), t("08:00"), t("")},
            {t("kasir"), t("kemarin"), t("08:00"), t("")},
        });
        const auto first = importOnce<ImportAttendanceDialog>(file);
        // The request holds the readable rows alone: five data rows, two of them without a real
        // date, leave three. Those two make up failureCount, so 3 + 2 covers the sheet.
        const QJsonArray sent = f->server->requestsTo("POST", "/api/hr/attendance/bulk").first().json.toArray();
        QStringList days;
        for (const QJsonValue& row : sent)
            days << row.toObject().value("date").toString();
        QCOMPARE(days, (QStringList{"2026-12-22", "2026-12-22", "2026-12-23"}));
        QCOMPARE(first->successCount(), 3);
        QCOMPARE(first->failureCount(), 2);
        QCOMPARE(first->messages(),
                 (QStringList{"Baris 5: tanggal \"31/02/2026\" tidak dikenali (gunakan YYYY-MM-DD atau DD/MM/YYYY)",
                              "Baris 6: tanggal \"kemarin\" tidak dikenali (gunakan YYYY-MM-DD atau DD/MM/YYYY)"}));

        const auto second = importOnce<ImportAttendanceDialog>(file);
        // The server's record runs over the whole test, so a size of 1 is the first import's
        // request. With its readable rows already held, the second dialog has nothing left to
        // send.
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/attendance/bulk").size(), 1);
        QCOMPARE(second->successCount(), 0);
        QVERIFY2(second->messages().contains("Baris 2 (kasir, 2026-12-22 08:00): sudah ada, dilewati"),
                 qPrintable(second->messages().join('\n')));
        QVERIFY(second->messages().contains("Baris 3 (resto, 2026-12-22 09:00): sudah ada, dilewati"));
        QVERIFY(second->messages().contains("Baris 4 (kasir, 2026-12-23 08:00): sudah ada, dilewati"));
        AttendanceQuery december;
        december.startDate = QStringLiteral("2026-12-01");
        december.endDate = QStringLiteral("2027-01-01");
        const auto held = await(repo().getEmployeeAttendance(december));
        QVERIFY(held);
        QCOMPARE(held->size(), 3);
        // The latest of the imported days is expected at the head of the list.
        QCOMPARE(held->first().checkInTime.date(), QDate(2026, 12, 23));
    }

    // Schedules read the same dates: the demo back office shows the shift on its day.
    void scheduleDateTypedTheIndonesianWay()
    {
        // A two-digit year is read as 2026, and row 3 fails because there is no month 13.
        const QString file = sheetFile(QStringLiteral("jadwal.xlsx"), {
            {t("username"), t("date"), t("shift_name")},
            {t("kasir"), t("22/12/26"), t("Pagi")},
            {t("resto"), t("22.13.2026"), t("Pagi")},
        });
        const auto dialog = importOnce<ImportSchedulesDialog>(file);
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/schedules/bulk").first().json.toArray(),
                 (QJsonArray{QJsonObject{{"username", "kasir"}, {"date", "2026-12-22"}, {"shift_name", "Pagi"}}}));
        QCOMPARE(dialog->failureCount(), 1);
        QCOMPARE(dialog->messages(),
                 QStringList{"Baris 3: tanggal \"22.13.2026\" tidak dikenali (gunakan YYYY-MM-DD atau DD/MM/YYYY)"});
        // Start and end are the same day, so the range has to include its end.
        const auto day = await(repo().getAllSchedules("2026-12-22", "2026-12-22"));
        QVERIFY(day);
        QCOMPARE(day->size(), 1);
        QCOMPARE(day->first().user->username(), QStringLiteral("kasir"));
    }

    // The month's schedule export read back in: every row is taken and the month holds the same
    // shifts, none twice.
    void scheduleExportReadsBackIn()
    {
        const auto shifts = await(repo().getWorkShifts());
        QVERIFY(shifts && !shifts->isEmpty());
        // Two accounts over three days make the six schedules counted below.
        QVERIFY(await(repo().assignBatchShifts(QList<qint64>{2, 3}, shifts->first().id, "2026-12-20", "2026-12-22")));
        const auto before = await(repo().getAllSchedules("2026-12-01", "2026-12-31"));
        QVERIFY(before);
        QCOMPARE(before->size(), 6);
        auto* screen = new ShiftAssignmentScreen(*f->container);
        nav->push(screen);
        QSignalSpy exported(screen, &ShiftAssignmentScreen::exported);
        screen->_exportSchedules();
        QVERIFY(exported.wait());
        const auto dialog = importOnce<ImportSchedulesDialog>(exported.first().first().toString());
        // Unlike attendance, rows that are already held are sent and taken again, so the count is
        // 6 and not 0. That they were not doubled shows in the month read afterwards.
        QCOMPARE(dialog->successCount(), 6);
        QCOMPARE(dialog->failureCount(), 0);
        const auto after = await(repo().getAllSchedules("2026-12-01", "2026-12-31"));
        QVERIFY(after);
        QCOMPARE(after->size(), 6);
        // The size alone would also be 6 with one shift doubled and another lost. Six distinct
        // pairs of account and day rule that out.
        QSet<QString> days;
        for (const EmployeeSchedule& s : *after)
            days.insert(QString::number(s.userId) + s.date.toString(Qt::ISODate));
        QCOMPARE(days.size(), 6);
    }

    // Employees: four rows imported twice give four accounts. A username the sheet repeats, or
    // that an account already has, is never a second account; the demo back office refuses a
    // taken username too.
    void employeesImportedTwiceAreMadeOnce()
    {
        // The demo data brings accounts of its own, so the test compares differences.
        const int before = staffCount();
        const QString file = sheetFile(QStringLiteral("karyawan.xlsx"), {
            {t("full_name"), t("role"), t("username")},
            {t("Rina Uji"), t("cashier"), t("rinauji")},
            {t("Dodi"), t("cashier"), t("")},
            {t("Eka"), t("kitchen"), t("")},
            {t("Rina Kembar"), t("cashier"), t("RinaUji")},
            {t("Kasir Lain"), t("cashier"), t("kasir")},
        });
        const auto first = importOnce<ImportEmployeesDialog>(file);
        // Five data rows, less two: row 5 repeats the username of row 2 in other letter case, and
        // row 6 uses one the demo data has. The comparison of usernames thus ignores case.
        QCOMPARE(first->successCount(), 3);
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/employees/bulk").first().json.toArray().size(), 3);
        QVERIFY2(first->messages().contains("Baris 6 (Kasir Lain): akun sudah ada (username kasir), dilewati"),
                 qPrintable(first->messages().join('\n')));
        QVERIFY(first->messages().contains("Baris 5 (Rina Kembar): username RinaUji sama dengan baris 2, dilewati"));
        QCOMPARE(staffCount(), before + 3);

        const auto second = importOnce<ImportEmployeesDialog>(file);
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/employees/bulk").size(), 1);
        QCOMPARE(second->successCount(), 0);
        QVERIFY(second->messages().contains("Baris 2 (Rina Uji): akun sudah ada (username rinauji), dilewati"));
        // A row without a username is recognised as well; its message just has no username to
        // quote.
        QVERIFY(second->messages().contains("Baris 3 (Dodi): akun sudah ada, dilewati"));
        QCOMPARE(staffCount(), before + 3);

        // Sent straight to the back office, a taken username is refused on its row.
        const auto answer = await(repo().bulkImportEmployees(QJsonArray{
            QJsonObject{{"full_name", "Rina Lagi"}, {"role", "cashier"}, {"username", "rinauji"}},
            QJsonObject{{"full_name", "Dodi"}, {"role", "cashier"}}}));
        QVERIFY(answer);
        QCOMPARE(answer->value("success_count").toInt(), 0);
        QCOMPARE(answer->value("errors").toArray(), (QJsonArray{"Baris 2: username rinauji sudah digunakan",
                                                                "Baris 3: username dodi sudah digunakan"}));
        QCOMPARE(staffCount(), before + 3);
    }

    // The staff export carries the import's columns (the branch too), judged by openpyxl; imported
    // back as it is, it makes nobody and changes nothing.
    void staffExportReadsBackIn()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        const int before = staffCount();
        auto* screen = new EmployeeListScreen(*f->container);
        nav->push(screen);
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        QSignalSpy exported(screen, &EmployeeListScreen::exported);
        screen->_exportEmployees();
        QVERIFY(exported.wait());
        const QString path = exported.first().first().toString();
        const PythonRun run = runPython(QStringLiteral(
            "import sys, json, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))"), {path});
        QVERIFY2(run.ok, run.err.constData());
        const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(rows.at(0).toArray(),
                 (QJsonArray{"full_name", "username", "role", "position", "base_salary", "join_date", "branch_id"}));
        // The checks in the loop run for the matching row alone, so without this flag a missing
        // account would pass unnoticed. The header row is skipped too, as its second cell reads
        // "username".
        bool kasirSeen = false;
        for (const QJsonValue& value : rows) {
            const QJsonArray row = value.toArray();
            if (row.at(1).toString() != QLatin1String("kasir"))
                continue;
            kasirSeen = true;
            QCOMPARE(row.at(0).toString(), QStringLiteral("Kasir Demo"));
            QCOMPARE(row.at(2).toString(), QStringLiteral("cashier"));
            QCOMPARE(row.at(3).toString(), QStringLiteral("Kasir"));
            QCOMPARE(row.at(4).toDouble(), 3500000.0);
            QCOMPARE(row.at(5).toString(), QStringLiteral("2024-01-15"));
            QCOMPARE(row.at(6).toDouble(), 1.0);
        }
        QVERIFY(kasirSeen);

        const auto dialog = importOnce<ImportEmployeesDialog>(path);
        QVERIFY2(!dialog->error(), qPrintable(dialog->error().value_or(QString())));
        QCOMPARE(dialog->rows().size(), rows.size() - 1);
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/employees/bulk").size(), 0);
        // Rows whose account exists are reported with a message per row but do not count as
        // failures.
        QCOMPARE(dialog->failureCount(), 0);
        QCOMPARE(dialog->messages().size(), rows.size() - 1);
        QCOMPARE(staffCount(), before);
    }
};

QTEST_MAIN(TestStaffImportRepeats)
#include "tst_staff_import_repeats.moc"
