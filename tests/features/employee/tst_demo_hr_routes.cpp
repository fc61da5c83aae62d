// The demo back office serves the staff area the way the app reads it, so the demo run can list
// staff, check in and out, plan shifts and decide leave end to end.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/employee/data/employee_repository.h"
#include "support/sync_test_fixture.h"

// Every check goes through EmployeeRepository over HTTP to the fixture's server, so the app's
// parsing and the demo routes are tested together. Who is acting depends on the last signIn.
class TestDemoHrRoutes : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;

    // Fetched from the container for each call, so no test keeps a repository across a change of
    // user.
    EmployeeRepository& repo() { return *f->container->read(employeeRepositoryProvider); }
    // Logs in over the real route and puts the returned token into the container, so later
    // repository calls act as that user. Signing in again replaces the former user.
    void signIn(const QString& username, const QString& password)
    {
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", username},
                                                                                          {"password", password}})));
        QVERIFY(login);
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        // The demo data is switched on before the server starts, and signing in needs its
        // accounts.
        f->server->enableDemoData();
        // If the start fails, Qt Test skips the test function.
        QVERIFY(f->start());
        signIn("owner", "owner123");
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void staffAttendanceAndShifts()
    {
        const auto users = await(repo().getUsers());
        QVERIFY_OK(users);
        QVERIFY(users->size() >= 2);
        EmployeeAccountInput input;
        input.username = "dewi";
        input.password = "Dewi#2026";
        input.fullName = "Dewi";
        input.role = "cashier";
        input.joinDate = "2026-12-01";
        const auto created = await(repo().createUser(input));
        QVERIFY_OK(created);
        // Two layers: the call can succeed and still bring no user, so both are checked before the
        // user is read.
        QVERIFY(created->has_value());
        QCOMPARE((*created)->employeeDetail()->joinDate()->date(), QDate(2026, 12, 1));
        QVERIFY_OK(await(repo().deleteUser((*created)->id())));

        QVERIFY_OK(await(repo().submitAttendance(true, "http://cdn/a.jpg")));
        // The first argument chooses check-in (true) or check-out (false). A second check-in while
        // the first is open is refused.
        QCOMPARE(await(repo().submitAttendance(true, "http://cdn/a.jpg")).error(), QStringLiteral("Anda sudah check-in"));
        auto mine = await(repo().getMyAttendance());
        QVERIFY_OK(mine);
        // The refused attempt must not leave a record of its own.
        QCOMPARE(mine->size(), 1);
        QVERIFY(!mine->first().checkOutTime);
        QVERIFY_OK(await(repo().submitAttendance(false, "http://cdn/b.jpg")));
        // The list is a copy from before the check-out, so it is read again; the same record now
        // has its end time.
        mine = await(repo().getMyAttendance());
        QVERIFY(mine->first().checkOutTime.has_value());

        const auto shifts = await(repo().getWorkShifts());
        QVERIFY_OK(shifts);
        // Employee 2 is the cashier "kasir", as the last check confirms. Both end dates count, so
        // one person over two days makes two schedules.
        QVERIFY_OK(await(repo().assignBatchShifts(QList<qint64>{2}, shifts->first().id, "2026-12-20", "2026-12-21")));
        const auto range = await(repo().getAllSchedules("2026-12-01", "2026-12-31"));
        QVERIFY_OK(range);
        QCOMPARE(range->size(), 2);
        QCOMPARE(range->first().user->username(), QStringLiteral("kasir"));
    }

    void leaveIsDecidedByAnother()
    {
        // Replaces the owner signed in by init, so the request belongs to the cashier.
        signIn("kasir", "kasir123");
        QVERIFY_OK(await(repo().createLeaveRequest("cuti", "2026-12-20", "2026-12-21", QStringLiteral("Mudik"))));
        const auto leaves = await(repo().getLeaveRequests());
        QVERIFY_OK(leaves);
        QCOMPARE(leaves->first().status, QStringLiteral("pending"));
        // A cashier decides no leave; those who manage staff decide others' leave, not their own.
        QCOMPARE(await(repo().updateLeaveStatus(leaves->first().id, "approved", std::nullopt)).error(),
                 QStringLiteral("Anda tidak memiliki akses ke halaman ini"));
        // The owner may decide this request because it is the cashier's.
        signIn("owner", "owner123");
        QVERIFY_OK(await(repo().updateLeaveStatus(leaves->first().id, "approved", std::nullopt)));
        QCOMPARE(await(repo().getLeaveRequests())->first().status, QStringLiteral("approved"));
        QVERIFY_OK(await(repo().createLeaveRequest("izin", "2026-12-22", "2026-12-22", QStringLiteral("Bank"))));
        const auto mine = await(repo().getLeaveRequests());
        // The owner's new request has to come first in the list, ahead of the cashier's approved
        // one, for this refusal to appear.
        QCOMPARE(await(repo().updateLeaveStatus(mine->first().id, "approved", std::nullopt)).error(),
                 QStringLiteral("Tidak dapat memutuskan pengajuan sendiri"));
    }
};

// No widgets are used, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestDemoHrRoutes)
#include "tst_demo_hr_routes.moc"
