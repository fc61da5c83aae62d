/*
 * Drives EmployeeRepository over real HTTP against a StandInServer and checks three things: the
 * error text handed back, the exact requests sent, and how answers are read into records. Before
 * each test a new server is started and a new ProviderContainer gets an HttpClient aimed at it. A
 * test then registers an answer with server->on(), awaits a call through repo(), and looks at what
 * the server recorded through only(). The table from operations() lets the data-driven tests run
 * the same checks over many repository methods by name.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <functional>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "core/providers/provider_container.h"
#include "features/employee/data/employee_repository.h"
#include "support/stand_in_server.h"
#include "support/test_await.h"

namespace {

// Flattens a result to its error text, with the empty string meaning success. That lets operations
// with different value types share one function signature in Operation::run.
template <class T>
QString errorOf(const std::expected<T, QString>& result)
{
    return result ? QString() : result.error();
}

// Full user record as the server would send it. Only id and username vary, so lists can hold
// records that are easy to tell apart.
QJsonObject userJson(int id, const QString& username)
{
    return QJsonObject{{"id", id}, {"username", username}, {"full_name", "Sari Dewi"}, {"role", "cashier"}};
}

// Sets five fields and leaves the others at their defaults. createUserSendsEveryKeyInOrder relies
// on that: the unset ones must appear as null in its expected body.
EmployeeAccountInput sampleAccount()
{
    EmployeeAccountInput input;
    input.username = "sari";
    // requestLogMasksPasswords searches the log line for "Rahasia". If this password changes,
    // change that search too, or it would pass without checking anything.
    input.password = "Rahasia#1";
    input.fullName = "Sari Dewi";
    input.role = "cashier";
    input.baseSalary = 3500000;
    return input;
}

struct Operation {
    QString method;
    QString path;  // route pattern on the stand-in
    std::function<QString(EmployeeRepository&)> run;  // the error text, empty on success
};

// Every operation, with the route it calls, so one table can check the error rule of each.
QHash<QString, Operation> operations()
{
    // Keyed by the same names the data rows use. A new operation needs an entry here and a row in
    // errorRules_data before its error rule is tested.
    QHash<QString, Operation> ops;
    ops["getUsers"] = {"GET", "/api/users", [](EmployeeRepository& r) { return errorOf(await(r.getUsers())); }};
    ops["createUser"] = {"POST", "/api/users",
                         [](EmployeeRepository& r) { return errorOf(await(r.createUser(sampleAccount()))); }};
    // The id 4 fills the {id} part of the route, so the request goes to /api/users/4 and is
    // answered by what is registered for the pattern.
    ops["updateUser"] = {"PUT", "/api/users/{id}",
                         [](EmployeeRepository& r) { return errorOf(await(r.updateUser(4, sampleAccount()))); }};
    ops["deleteUser"] = {"DELETE", "/api/users/{id}",
                         [](EmployeeRepository& r) { return errorOf(await(r.deleteUser(4))); }};
    ops["getMyAttendance"] = {"GET", "/api/hr/attendance/me",
                              [](EmployeeRepository& r) { return errorOf(await(r.getMyAttendance())); }};
    ops["getEmployeeAttendance"] = {"GET", "/api/hr/attendance/employees", [](EmployeeRepository& r) {
                                        return errorOf(await(r.getEmployeeAttendance()));
                                    }};
    // The flag picks the route: true goes to check-in, the path registered here, while false goes
    // to check-out. submitAttendancePathsAndBody covers both.
    ops["submitAttendance"] = {"POST", "/api/hr/attendance/check-in", [](EmployeeRepository& r) {
                                   return errorOf(await(r.submitAttendance(true, "u")));
                               }};
    ops["getWorkShifts"] = {"GET", "/api/hr/shifts", [](EmployeeRepository& r) { return errorOf(await(r.getWorkShifts())); }};
    ops["createWorkShift"] = {"POST", "/api/hr/shifts",
                              [](EmployeeRepository& r) { return errorOf(await(r.createWorkShift(WorkShift{}))); }};
    ops["updateWorkShift"] = {"PUT", "/api/hr/shifts/{id}",
                              [](EmployeeRepository& r) { return errorOf(await(r.updateWorkShift(2, WorkShift{}))); }};
    ops["getAllSchedules"] = {"GET", "/api/hr/schedules", [](EmployeeRepository& r) {
                                  return errorOf(await(r.getAllSchedules("2026-12-01", "2026-12-31")));
                              }};
    ops["getDailySchedules"] = {"GET", "/api/hr/schedules/daily",
                                [](EmployeeRepository& r) { return errorOf(await(r.getDailySchedules("2026-12-15"))); }};
    ops["assignWorkShift"] = {"POST", "/api/hr/schedules",
                              [](EmployeeRepository& r) { return errorOf(await(r.assignWorkShift(1, 2, "2026-12-15"))); }};
    // The dates are filler, as the table looks at the returned error and not at the body. The
    // repository has to pass them on unchecked, or the server's error text would never come back.
    ops["assignBatchShifts"] = {"POST", "/api/hr/schedules/batch", [](EmployeeRepository& r) {
                                    return errorOf(await(r.assignBatchShifts(QList<qint64>{1}, 2, "a", "b")));
                                }};
    ops["getLeaveRequests"] = {"GET", "/api/hr/leaves",
                               [](EmployeeRepository& r) { return errorOf(await(r.getLeaveRequests())); }};
    ops["createLeaveRequest"] = {"POST", "/api/hr/leaves", [](EmployeeRepository& r) {
                                     return errorOf(await(r.createLeaveRequest("cuti", "a", "b", std::nullopt)));
                                 }};
    ops["updateLeaveStatus"] = {"PUT", "/api/hr/leaves/{id}/status", [](EmployeeRepository& r) {
                                    return errorOf(await(r.updateLeaveStatus(3, "approved", std::nullopt)));
                                }};
    ops["getShiftChangeRequests"] = {"GET", "/api/hr/shift-changes",
                                     [](EmployeeRepository& r) { return errorOf(await(r.getShiftChangeRequests())); }};
    ops["createShiftChangeRequest"] = {"POST", "/api/hr/shift-changes", [](EmployeeRepository& r) {
                                           return errorOf(await(r.createShiftChangeRequest("2026-12-15", 5)));
                                       }};
    ops["updateShiftChangeStatus"] = {"PUT", "/api/hr/shift-changes/{id}/status", [](EmployeeRepository& r) {
                                          return errorOf(await(r.updateShiftChangeStatus(3, "accepted")));
                                      }};
    // An empty import still has to send its request, because errorRules expects the server's
    // answer to come back from it.
    ops["bulkImportEmployees"] = {"POST", "/api/hr/employees/bulk",
                                  [](EmployeeRepository& r) { return errorOf(await(r.bulkImportEmployees({}))); }};
    ops["bulkImportAttendance"] = {"POST", "/api/hr/attendance/bulk",
                                   [](EmployeeRepository& r) { return errorOf(await(r.bulkImportAttendance({}))); }};
    ops["bulkImportSchedules"] = {"POST", "/api/hr/schedules/bulk",
                                  [](EmployeeRepository& r) { return errorOf(await(r.bulkImportSchedules({}))); }};
    return ops;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each data row,
// so no registered answer or recorded request carries over from one to the next.
class TestEmployeeRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    // Declared after the server, so it is also destroyed before it if the fixture goes away
    // without cleanup().
    std::unique_ptr<ProviderContainer> container;

    // Swaps in a container whose HttpClient talks to baseUrl. init() uses it for the running
    // server, and errorRules() uses it again mid-test to go offline. The lambda copies baseUrl
    // because it can run after this function has returned.
    void makeContainer(const QString& baseUrl)
    {
        // Drops the old container first; otherwise the new one would be built while the old one
        // was still alive.
        container.reset();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            dioProvider.overrideWith(
                [baseUrl](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl)); }),
        });
    }
    // Reads through the current container each time, so a call after makeContainer() uses the new
    // client. Do not hold the reference across makeContainer(), as the container it was read from
    // is gone by then.
    EmployeeRepository& repo() { return *container->read(employeeRepositoryProvider); }
    // Takes the concrete path, such as /api/users/4, not the route pattern. A wrong count gives
    // only a warning; the test itself fails through the comparisons made on the returned request.
    // Requests count from the server's start or the last clearRequests().
    RecordedRequest only(const QString& method, const QString& path)
    {
        const auto requests = server->requestsTo(method, path);
        if (requests.size() != 1)
            qWarning() << "expected one request to" << path << "got" << requests.size();
        // value(0) gives a default-constructed request when there was none, so the caller's
        // comparison fails instead of reading past the end of the list.
        return requests.value(0);
    }

private Q_SLOTS:
    // A failed QVERIFY here makes Qt Test skip the test function, so no test runs without a
    // server.
    void init()
    {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        // Comes after start(), so that the base URL is asked of a server that is already running.
        makeContainer(server->apiBaseUrl());
    }
    // Reverse order of init(): the container with the client goes before the server it talks to.
    void cleanup()
    {
        container.reset();
        server.reset();
    }

    // Columns: the key into operations(), the operation's own fixed message, and which of two
    // error rules it follows.
    void errorRules_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fixed");
        // True means the server's "error" text is shown alone in place of the fixed message. False
        // means the fixed message comes first, then ": " and details that include the status code.
        QTest::addColumn<bool>("serverFirst");
        const QList<std::tuple<const char*, const char*, bool>> rows{
            {"getUsers", "Failed to fetch users", false},
            {"createUser", "Failed to create user", true},
            {"updateUser", "Failed to update user", true},
            {"deleteUser", "Failed to delete user", false},
            {"getMyAttendance", "Failed to fetch attendance logs", true},
            {"getEmployeeAttendance", "Failed to fetch attendance logs", true},
            {"submitAttendance", "Failed to submit attendance", true},
            {"getWorkShifts", "Failed to fetch shifts", false},
            {"createWorkShift", "Failed to create shift", false},
            {"updateWorkShift", "Failed to update shift", false},
            {"getAllSchedules", "Failed to fetch schedules", true},
            {"getDailySchedules", "Failed to fetch daily schedules", false},
            {"assignWorkShift", "Failed to assign shift", false},
            {"assignBatchShifts", "Failed to batch assign shifts", true},
            {"getLeaveRequests", "Failed to fetch leave requests", false},
            {"createLeaveRequest", "Failed to submit leave", true},
            {"updateLeaveStatus", "Failed to update leave", true},
            {"getShiftChangeRequests", "Failed to fetch shift change requests", false},
            {"createShiftChangeRequest", "Failed to request shift change", true},
            {"updateShiftChangeStatus", "Failed to update request", true},
            {"bulkImportEmployees", "Failed to import employees", true},
            {"bulkImportAttendance", "Failed to import attendance", true},
            {"bulkImportSchedules", "Failed to import schedules", true},
        };
        // The operation name doubles as the row's tag, so a failure report names the repository
        // method and a single row can be run by that name.
        for (const auto& [op, fixed, serverFirst] : rows)
            QTest::newRow(op) << QString::fromLatin1(op) << QString::fromLatin1(fixed) << serverFirst;
    }
    // For each operation: an error answer with an "error" text, an HTML error page, and no server.
    void errorRules()
    {
        // The three steps below share one server, and each on() call for the same route has to
        // replace the answer before it.
        QFETCH(QString, operation);
        QFETCH(QString, fixed);
        QFETCH(bool, serverFirst);
        const Operation op = operations().value(operation);
        // A name missing from operations() yields a default Operation with an empty function, and
        // calling that would throw std::bad_function_call. This turns a typo in the table into a
        // plain test failure.
        QVERIFY(op.run);

        // For createUser the result is exactly "Username sudah dipakai". For getUsers it starts
        // with "Failed to fetch users: " and mentions 400.
        server->on(op.method, op.path, StandInAnswer::error(400, "Username sudah dipakai"));
        const QString withError = op.run(repo());
        if (serverFirst)
            QCOMPARE(withError, QStringLiteral("Username sudah dipakai"));
        else
            QVERIFY2(withError.startsWith(fixed + ": ") && withError.contains("400"), qPrintable(withError));

        // An HTML page has no "error" text to show, so serverFirst operations fall back to the
        // fixed message alone and must not show the markup. The others still add their details,
        // now with 500.
        server->on(op.method, op.path, StandInAnswer::raw(500, "<html>Bad Gateway</html>", "text/html"));
        const QString withPage = op.run(repo());
        if (serverFirst)
            QCOMPARE(withPage, fixed);
        else
            QVERIFY2(withPage.startsWith(fixed + ": ") && withPage.contains("500"), qPrintable(withPage));

        makeContainer(QStringLiteral("http://127.0.0.1:1/api"));
        const QString offline = op.run(repo());
        // With no answer at all both kinds of operation agree, so serverFirst is not consulted:
        // createUser gives "Failed to create user: " followed by text with "connection error".
        QVERIFY2(offline.startsWith(fixed + ": ") && offline.contains("connection error"), qPrintable(offline));
    }

    void listsKeepOrderAndLeaveOutUnreadableRecords()
    {
        // Id 2 comes before id 1, and "b" before "a", so sorting by either would show up below.
        server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{userJson(2, "b"), userJson(1, "a")}});
        const auto users = await(repo().getUsers());
        QVERIFY2(users, qPrintable(errorOf(users)));
        QCOMPARE(users->size(), 2);
        QCOMPARE(users->at(0).username(), QStringLiteral("b"));

        // An empty array is a success with an empty list, not an error.
        server->on("GET", "/api/hr/leaves", StandInAnswer{200, QJsonArray{}});
        const auto none = await(repo().getLeaveRequests());
        QVERIFY(none && none->isEmpty());

        // One record that does not read hides no other.
        const QJsonObject good{{"id", 1}, {"check_in_time", "2026-12-14T01:00:00Z"}};
        // The second record has no check_in_time, which an attendance record cannot do without, so
        // one of the two remains.
        server->on("GET", "/api/hr/attendance/me", StandInAnswer{200, QJsonArray{good, QJsonObject{{"id", 2}}}});
        const auto attendance = await(repo().getMyAttendance());
        QVERIFY2(attendance, qPrintable(errorOf(attendance)));
        QCOMPARE(attendance->size(), 1);
        // The middle record has only an id. Placing it between two good ones shows that reading
        // goes on after a failure.
        server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{userJson(2, "b"), QJsonObject{{"id", 3}}, userJson(1, "a")}});
        const auto partly = await(repo().getUsers());
        QVERIFY(partly);
        QCOMPARE(partly->size(), 2);
        // Skipped records are not lost silently: each leaves a line in unreadable. The position
        // counts from zero in the server's array, so the second of three records is reported as
        // "item 1 (id 3): " plus the reason.
        QCOMPARE(partly->unreadable.size(), 1);
        QVERIFY2(partly->unreadable.first().startsWith(QStringLiteral("item 1 (id 3): ")), qPrintable(partly->unreadable.first()));

        // One bad record is skipped, but an answer that is not an array fails the whole call, even
        // when it wraps a list under "data".
        server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        QVERIFY(errorOf(await(repo().getWorkShifts())).startsWith("Failed to fetch shifts: "));
    }

    void attendanceQueriesCarryOnlyWhatIsGiven()
    {
        server->on("GET", "/api/hr/attendance/me", StandInAnswer{200, QJsonArray{}});
        server->on("GET", "/api/hr/attendance/employees", StandInAnswer{200, QJsonArray{}});
        QVERIFY(await(repo().getMyAttendance()));
        // No query given means no query string at all, not keys with empty values.
        QVERIFY(only("GET", "/api/hr/attendance/me").query.isEmpty());

        AttendanceQuery byUser;
        // With only the user set, the whole query has to be "user_id=12"; the unset dates and
        // status leave no trace.
        byUser.userId = 12;
        QVERIFY(await(repo().getEmployeeAttendance(byUser)));
        QCOMPARE(only("GET", "/api/hr/attendance/employees").query.toString(), QStringLiteral("user_id=12"));

        // The first getMyAttendance() call above is still recorded, and only() expects a single
        // request to that path.
        server->clearRequests();
        // The userId is set on purpose: getMyAttendance() must leave it out, as checked at the
        // end, while the other three fields go through.
        AttendanceQuery month{.startDate = "2026-12-01", .endDate = "2026-12-31", .status = "late", .userId = 3};
        QVERIFY(await(repo().getMyAttendance(month)));
        const RecordedRequest mine = only("GET", "/api/hr/attendance/me");
        QCOMPARE(mine.queryValue("start_date"), QStringLiteral("2026-12-01"));
        QCOMPARE(mine.queryValue("end_date"), QStringLiteral("2026-12-31"));
        QCOMPARE(mine.queryValue("status"), QStringLiteral("late"));
        QVERIFY(!mine.query.hasQueryItem("user_id"));
    }

    // Compares raw bytes, because QJsonObject sorts its keys and a parsed comparison would lose
    // the order. The bytes also pin the explicit nulls and the number form 3500000.0.
    void createUserSendsEveryKeyInOrder()
    {
        server->on("POST", "/api/users", StandInAnswer{201, userJson(8, "sari")});
        EmployeeAccountInput input = sampleAccount();
        input.branchId = 2;
        const auto created = await(repo().createUser(input));
        QVERIFY2(created, qPrintable(errorOf(created)));
        // Two layers: the outer result says whether the call succeeded, and the inner optional
        // says whether a user came back with it.
        QCOMPARE(created->value().id(), 8);
        const RecordedRequest request = only("POST", "/api/users");
        QCOMPARE(request.body,
                 QByteArray("{\"username\":\"sari\",\"password\":\"Rahasia#1\",\"full_name\":\"Sari Dewi\",\"role\":\"cashier\","
                            "\"branch_id\":2,\"position\":null,\"base_salary\":3500000.0,\"join_date\":null,\"bank_name\":null,"
                            "\"bank_account_no\":null,\"bank_holder\":null,\"identity_no\":null}"));
        QCOMPARE(request.header("Content-Type"), QStringLiteral("application/json"));

        // A 2xx that is not a user: the account is stored all the same, none comes back.
        server->on("POST", "/api/users", StandInAnswer{201, QJsonArray{}});
        // The outer result must be a success and the inner optional empty, so a caller has to test
        // has_value() before using the user.
        const auto taken = await(repo().createUser(input));
        QVERIFY2(taken, qPrintable(errorOf(taken)));
        QVERIFY(!taken->has_value());
    }

    void updateUserPasswordAndJoinDate_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("joinDate");
        QTest::addColumn<QStringList>("keys");
        // Keys expected when password and join date are both empty: an update leaves these two
        // out, whereas createUser sends an unset join_date as null. The other unset fields are
        // still sent.
        const QStringList base{"username", "full_name", "role", "branch_id", "position", "base_salary",
                               "bank_name", "bank_account_no", "bank_holder", "identity_no"};
        QStringList withPassword = base;
        // Index 2 puts the password after full_name, giving username, full_name, password, role.
        // In createUser's body it comes second, before full_name.
        withPassword.insert(2, "password");
        QTest::newRow("empty password, no join date") << "" << "" << base;
        // join_date is appended after identity_no, so it is expected as the last key.
        QTest::newRow("new password and a join date") << "Baru#2026" << "2026-01-05" << (withPassword + QStringList{"join_date"});
    }
    void updateUserPasswordAndJoinDate()
    {
        QFETCH(QString, password);
        QFETCH(QString, joinDate);
        QFETCH(QStringList, keys);
        server->on("PUT", "/api/users/{id}", StandInAnswer{200, userJson(4, "sari")});
        EmployeeAccountInput input = sampleAccount();
        input.password = password;
        input.joinDate = joinDate;
        QVERIFY(await(repo().updateUser(4, input)));
        // Asking for /api/users/4 also checks that the id given to updateUser() ends up in the
        // path.
        const RecordedRequest request = only("PUT", "/api/users/4");
        // Key order as sent.
        QStringList sent;
        // keys() returns the names alphabetically, so the sent order is recovered by sorting them
        // on their position in the raw body.
        const QByteArray body = request.body;
        for (const QString& key : request.jsonObject().keys())
            sent.append(key);
        // The search includes both quotes and the colon, so a key cannot match inside a longer key
        // or a plain value. It needs compact JSON, with no space before the colon.
        std::sort(sent.begin(), sent.end(), [&](const QString& a, const QString& b) {
            return body.indexOf("\"" + a.toUtf8() + "\":") < body.indexOf("\"" + b.toUtf8() + "\":");
        });
        // Compares names and order together, so a missing, extra or moved key fails.
        QCOMPARE(sent, keys);
        if (!password.isEmpty())
            QCOMPARE(request.jsonObject().value("password").toString(), password);
    }

    void submitAttendancePathsAndBody()
    {
        // A bare string and, below it, an empty object: neither is an attendance record, yet both
        // calls must succeed on the 2xx status.
        server->on("POST", "/api/hr/attendance/check-in", StandInAnswer{201, QJsonValue("ok")});
        server->on("POST", "/api/hr/attendance/check-out", StandInAnswer{200, QJsonObject{}});
        QVERIFY(await(repo().submitAttendance(true, "http://cdn/a.jpg")));
        QVERIFY(await(repo().submitAttendance(false, "http://cdn/b.jpg")));
        for (const auto& [path, url] : {std::pair{"/api/hr/attendance/check-in", "http://cdn/a.jpg"},
                                        std::pair{"/api/hr/attendance/check-out", "http://cdn/b.jpg"}}) {
            const RecordedRequest request = only("POST", path);
            // The call passes just the direction and the photo URL, so the position goes out as
            // 0.0 for both values and the note as null.
            QCOMPARE(request.body, QByteArray("{\"photo_url\":\"") + url + "\",\"lat\":0.0,\"lng\":0.0,\"note\":null}");
        }
    }

    void photoGoesUpUnderItsBareName()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("foto masuk.jpg");
        {
            // The inner scope closes the file, which flushes the bytes to disk before the upload
            // reads them.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("JPEGDATA");
        }
        server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "http://cdn/x.jpg"}}});
        const auto url = await(repo().uploadAttendancePhoto(file));
        // value_or() turns a failed upload into a mismatch with the expected URL, instead of
        // reading a value that is not there.
        QCOMPARE(url.value_or(QString()), QStringLiteral("http://cdn/x.jpg"));
        const RecordedRequest request = only("POST", "/api/upload");
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data"));
        // The form field has to be named "image", and the file name travels without its directory
        // and with its space kept.
        QVERIFY2(request.body.contains("name=\"image\"; filename=\"foto masuk.jpg\""), request.body.constData());
        // The bytes written above are no real JPEG, so this type cannot have come from looking at
        // the content.
        QVERIFY(request.body.contains("Content-Type: image/jpeg"));
        QVERIFY(request.body.contains("JPEGDATA"));

        // A Windows path: only the last element travels.
        const QString windowsName = dir.filePath("C:\\Users\\kasir\\Pictures\\absen.png");
        {
            // Where a backslash is no path separator, as on Linux, this creates a single file
            // whose name holds the whole Windows path. The repository therefore has to cut at
            // backslashes itself.
            QFile f(windowsName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PNG");
        }
        // Forgets the first upload, so that only() sees just the second one.
        server->clearRequests();
        QVERIFY(await(repo().uploadAttendancePhoto(windowsName)));
        const QByteArray body = only("POST", "/api/upload").body;
        QVERIFY2(body.contains("filename=\"absen.png\""), body.constData());
        QVERIFY(!body.contains("Users"));

        // Unlike other writes, a 2xx without "url" is a failure here, because the URL is the whole
        // result of the call.
        server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"path", "x"}}});
        QVERIFY(errorOf(await(repo().uploadAttendancePhoto(file))).startsWith("Failed to upload photo: "));
    }

    void writesSendTheirBodies()
    {
        // One answer serves five routes. Its id and name matter to createWorkShift(), which reads
        // a shift from it; the other calls are checked for success alone.
        for (const char* path : {"/api/hr/schedules", "/api/hr/schedules/batch", "/api/hr/leaves", "/api/hr/shift-changes",
                                 "/api/hr/shifts"})
            server->on("POST", path, StandInAnswer{201, QJsonObject{{"id", 5}, {"name", "Malam"}}});
        // QJsonValue() is JSON null: a status change must succeed with no record in the answer.
        server->on("PUT", "/api/hr/leaves/{id}/status", StandInAnswer{200, QJsonValue()});
        server->on("PUT", "/api/hr/shift-changes/{id}/status", StandInAnswer{200, QJsonValue()});
        server->on("PUT", "/api/hr/shifts/{id}", StandInAnswer{200, QJsonObject{{"id", 5}, {"name", "Malam"}}});

        QVERIFY(await(repo().assignWorkShift(3, 5, "2026-12-15")));
        QCOMPARE(only("POST", "/api/hr/schedules").body, QByteArray("{\"user_id\":3,\"work_shift_id\":5,\"date\":\"2026-12-15\"}"));
        // The ids are out of order on purpose: 9, 3, 7 must arrive as given, not sorted.
        QVERIFY(await(repo().assignBatchShifts(QList<qint64>{9, 3, 7}, 5, "2026-12-15", "2026-12-21")));
        QCOMPARE(only("POST", "/api/hr/schedules/batch").body,
                 QByteArray("{\"user_ids\":[9,3,7],\"work_shift_id\":5,\"start_date\":\"2026-12-15\",\"end_date\":\"2026-12-21\"}"));
        QVERIFY(await(repo().createLeaveRequest("sakit", "2026-12-15", "2026-12-16", std::nullopt)));
        QCOMPARE(only("POST", "/api/hr/leaves").body,
                 QByteArray("{\"type\":\"sakit\",\"start_date\":\"2026-12-15\",\"end_date\":\"2026-12-16\",\"reason\":null}"));
        // Without a reason the rejection_reason key is left out entirely, whereas
        // createLeaveRequest() above writes "reason":null. The two calls use different ids so that
        // only() can tell their requests apart.
        QVERIFY(await(repo().updateLeaveStatus(4, "approved", std::nullopt)));
        QVERIFY(await(repo().updateLeaveStatus(6, "rejected", QStringLiteral("Stok opname"))));
        QCOMPARE(only("PUT", "/api/hr/leaves/4/status").body, QByteArray("{\"status\":\"approved\"}"));
        QCOMPARE(only("PUT", "/api/hr/leaves/6/status").body,
                 QByteArray("{\"status\":\"rejected\",\"rejection_reason\":\"Stok opname\"}"));
        QVERIFY(await(repo().createShiftChangeRequest("2026-12-20", 7)));
        QCOMPARE(only("POST", "/api/hr/shift-changes").body, QByteArray("{\"target_user_id\":7,\"date\":\"2026-12-20\"}"));
        QVERIFY(await(repo().updateShiftChangeStatus(2, "accepted")));
        QCOMPARE(only("PUT", "/api/hr/shift-changes/2/status").body, QByteArray("{\"status\":\"accepted\"}"));

        // The local id 99 must not matter: the created shift takes id 5 from the answer, and the
        // expected body has no id.
        const WorkShift night{.id = 99, .name = "Malam", .startTime = "22:00", .endTime = "06:00"};
        const auto created = await(repo().createWorkShift(night));
        QVERIFY(created && created->id == 5);
        QCOMPARE(only("POST", "/api/hr/shifts").body,
                 QByteArray("{\"name\":\"Malam\",\"start_time\":\"22:00\",\"end_time\":\"06:00\",\"branch_id\":null}"));
        // The id in the path comes from the first argument, 5, not from the shift's own 99.
        QVERIFY(await(repo().updateWorkShift(5, night)));
        QVERIFY(!only("PUT", "/api/hr/shifts/5").jsonObject().contains("id"));
    }

    void bulkImportHandsBackTheAnswer()
    {
        // One row failed, yet the status is 200: a partly refused import is a success, and the
        // caller learns about the bad row from the counts and errors handed back unchanged.
        const QJsonObject answer{{"success_count", 2}, {"error_count", 1}, {"errors", QJsonArray{"Row 3: duplicate"}}};
        server->on("POST", "/api/hr/employees/bulk", StandInAnswer{200, answer});
        const QJsonArray rows{QJsonObject{{"username", "a"}, {"password", "x"}}};
        const auto result = await(repo().bulkImportEmployees(rows));
        QCOMPARE(result.value_or(QJsonObject()), answer);
        QCOMPARE(only("POST", "/api/hr/employees/bulk").json, QJsonValue(rows));
    }

    // A write the back office took (2xx) whose body does not read as the record is no failure: a
    // failure would invite a second account, shift or import of the same rows. An import without
    // counts reads as every row sent taken.
    void writesTakenWithoutTheRecordBack_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<StandInAnswer>("answer");
        const QList<std::pair<const char*, StandInAnswer>> answers{
            {"201 no body", StandInAnswer{201}},
            {"200 without the keys", StandInAnswer{200, QJsonObject{{"message", "Tersimpan"}}}},
            {"200 text", StandInAnswer::raw(200, "OK")},
        };
        // Seven operations by three answers give 21 rows, tagged such as "createUser, 201 no
        // body".
        for (const char* op : {"createUser", "updateUser", "createWorkShift", "updateWorkShift", "bulkImportEmployees",
                               "bulkImportAttendance", "bulkImportSchedules"})
            for (const auto& [name, answer] : answers)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(op), QLatin1String(name))))
                    << QString::fromLatin1(op) << answer;
    }
    void writesTakenWithoutTheRecordBack()
    {
        QFETCH(QString, operation);
        QFETCH(StandInAnswer, answer);
        const Operation op = operations().value(operation);
        server->on(op.method, op.path, answer);
        // An empty error text is success, so this holds for all three answers.
        QCOMPARE(op.run(repo()), QString());

        // The table's own import sends no rows, which would make a count of 0 prove little. Two
        // rows here give an expected success_count of 2, and none of the answers contains a count
        // to copy.
        const QJsonArray rows{QJsonObject{{"full_name", "Andi"}}, QJsonObject{{"full_name", "Budi"}}};
        server->on("POST", "/api/hr/schedules/bulk", answer);
        const auto imported = await(repo().bulkImportSchedules(rows));
        QVERIFY(imported);
        QCOMPARE(imported->value("success_count").toInt(), 2);
        QCOMPARE(imported->value("error_count").toInt(), 0);
    }

    // The request log never shows a password: not in an account body, not in the rows of an import.
    void requestLogMasksPasswords()
    {
        // Both passwords contain "Secret", so one search finds a leak from either row.
        const QJsonArray rows{QJsonObject{{"username", "andi"}, {"password", "Andi#Secret1"}},
                              QJsonObject{{"username", "budi"}, {"password", "Budi#Secret2"}}};
        RequestOptions bulk;
        bulk.method = "POST";
        bulk.baseUrl = "http://h/api";
        bulk.path = "/hr/employees/bulk";
        bulk.data = QJsonValue(rows);
        const QString bulkLine = RequestLogInterceptor::formatRequest(bulk);
        QVERIFY2(!bulkLine.contains("Secret"), qPrintable(bulkLine));
        // The user names must still show, which proves that the rows were logged with the
        // passwords masked and not simply dropped.
        QVERIFY(bulkLine.contains("andi") && bulkLine.contains("budi"));

        // Same rows as bytes instead of a JSON value. Clearing data leaves the formatter nothing
        // but rawBody, so masking has to work on text too.
        RequestOptions raw = bulk;
        raw.data.reset();
        raw.rawBody = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        const QString rawLine = RequestLogInterceptor::formatRequest(raw);
        QVERIFY2(!rawLine.contains("Secret") && rawLine.contains("budi"), qPrintable(rawLine));

        // The account body travels as ordered text.
        server->on("POST", "/api/users", StandInAnswer{201, userJson(8, "sari")});
        QVERIFY(await(repo().createUser(sampleAccount())));
        // Rebuilt from the body the server really received, so the check follows whatever form
        // createUser() gives it.
        RequestOptions sent;
        sent.method = "POST";
        sent.path = "/users";
        sent.rawBody = only("POST", "/api/users").body;
        const QString accountLine = RequestLogInterceptor::formatRequest(sent);
        QVERIFY2(!accountLine.contains("Rahasia") && accountLine.contains("sari"), qPrintable(accountLine));
    }
};

// Creates a QCoreApplication without any GUI, so the tests run with no display. The .moc include
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEmployeeRepository)
#include "tst_employee_repository.moc"
