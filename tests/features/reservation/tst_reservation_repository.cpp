#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <ctime>

#include "core/database/app_database.h"
#include "features/reservation/data/reservation_repository.h"
#include "features/sync/data/sync_repository.h"
#include "support/demo_back_office.h"
#include "support/sync_test_fixture.h"

// Local days are those of Jakarta (UTC+7): the fake clock's start, 2026-01-01 00:00 UTC, is
// 07:00 on 1 January there.
namespace {
// In UTC this is 17:00 on 31 December 2025: 1767225600 (2026-01-01 00:00 UTC) less 7 * 3600 gives
// 1767200400. It is a local midnight only under the time zone that initTestCase sets.
constexpr qint64 kJan1 = 1767200400;  // 2026-01-01 00:00 in Jakarta
// A plain 86400 seconds reaches the next local midnight because Jakarta has no daylight saving
// time.
constexpr qint64 kJan2 = kJan1 + 86400;

// Text that is not valid JSON, or is not an array at the top, gives an empty array and no error,
// so a slip in a test's literal looks like a server answer without rows.
QJsonArray parseArray(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}
} // namespace

// Tests with fixed answers register them on f->server themselves. Those that need a server that
// remembers its bookings call useDemo() first and steer it through demoState().
class TestReservationRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // Looked up on each call, because init() replaces the fixture and its container; a reference
    // kept from one test must not be used in the next.
    ReservationRepository& repo() { return *f->container->read(reservationRepositoryProvider); }

    // Writes straight to the table, past the repository, so no request is sent and no client id is
    // set. The pax of 2 tells such a row from one written with the values of guest(), which has 4.
    // Columns not named here take the schema's defaults, such as the status pending.
    void insertRow(qint64 id, qint64 branch, const QString& name, qint64 at, bool synced = true)
    {
        f->exec(QStringLiteral("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                               "VALUES (?, ?, ?, ?, 2, ?)"),
                {id, branch, name, at, qint64(synced)});
    }

    // Leaves the id and the client id unset, as for a new reservation; a test that updates a row
    // sets the id itself.
    static ReservationsCompanion guest(const QString& name)
    {
        ReservationsCompanion values;
        values.branchId = 3;
        values.customerName = name;
        values.contact = QStringLiteral("0812");
        // Noon in Jakarta is 05:00 UTC, the time the creation test expects in the uploaded body.
        values.reservationTime = QDateTime::fromSecsSinceEpoch(kJan1 + 12 * 3600);
        values.pax = 4;
        values.status = QStringLiteral("confirmed");
        values.note = QString();
        values.updatedAt = QDateTime::fromSecsSinceEpoch(kJan1);
        return values;
    }

    // Makes the back office unreachable: its port closes, connections are refused.
    void goOffline() { f->server.reset(); }

    // The demo back office behind the stand-in, signed in: it books a repeated client id once.
    QString useDemo()
    {
        // Comes before the login, since the token that the later calls carry is issued by this
        // same server.
        f->server->enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = await(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "kasir"}, {"password", "kasir123"}})));
        // A failed login gives an empty token and no assertion here.
        const QString token = login ? login->data.toObject().value("token").toString() : QString();
        // Signs the fixture in with the demo's token and with branch 3, the branch guest() books
        // for. The push takes no token argument, so it depends on this session.
        f->signIn(QStringLiteral("cashier"), 3, token);
        return token;
    }
    // A reference into the server's live state: inserting or removing a key such as failure,
    // hold_next or next_id changes how later requests are answered. It needs useDemo() first and a
    // server that goOffline() has not destroyed.
    QJsonObject& demoState() { return f->server->demo()->state(QStringLiteral("reservations")); }
    QStringList namesOnTheServer()
    {
        QStringList names;
        const QJsonObject rows = demoState().value("rows").toObject();
        for (auto it = rows.begin(); it != rows.end(); ++it)
            names << it.value().toObject().value("customer_name").toString();
        // The rows are keyed by id, and a QJsonObject is walked in the order of its keys as text.
        // Sorting makes the result independent of which id each name was given.
        names.sort();
        return names;
    }
    Result<QString> push() { return await(f->container->read(syncRepositoryProvider)->pushData()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to happen before the first conversion to local time. The day to fetch and the day to
        // watch are local days, so in another zone kJan1 would not be a midnight and the expected
        // rows would shift.
        qputenv("TZ", "Asia/Jakarta");
        // Makes the C library take up the changed variable.
        tzset();
    }
    void init()
    {
        // Qt Test calls init() before every test function and again for every data row, so rows,
        // recorded requests and prepared answers do not carry over.
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn();
    }
    // Also runs after a failed test, and after goOffline() has already destroyed the server, so
    // stop() is called with f->server null in those cases.
    void cleanup() { f->stop(); }

    // One branch's day is asked for; the answer's rows are stored with the defaults of missing
    // keys, but a row changed here and not uploaded yet keeps its values.
    void aFetchStoresTheDayButKeepsUnsyncedRows()
    {
        // Both rows come back in the server's answer with other values. They differ here in the
        // synced flag, and that decides that 12 is kept and 13 overwritten.
        insertRow(12, 3, QStringLiteral("Local edit"), kJan1 + 3600, false);
        insertRow(13, 3, QStringLiteral("Old"), kJan1 + 3600);
        // The third object has no id and a time that cannot be parsed. Such gaps are filled with
        // defaults and do not reject the answer, unlike the pax of the wrong type in the next
        // test.
        f->server->on("GET", "/api/reservations", StandInAnswer{200, parseArray(R"([
            {"id": 12, "branch_id": 3, "customer_name": "Server", "pax": 9, "reservation_time": "2026-01-01T05:00:00Z"},
            {"id": 13, "branch_id": 3, "customer_name": "New", "contact": "0813", "pax": 4, "status": "confirmed",
             "note": "window", "table_id": 7, "reservation_time": "2026-01-01T12:00:00Z",
             "created_at": "2025-12-30T10:00:00Z", "updated_at": "2025-12-31T10:00:00Z"},
            {"branch_id": 3, "pax": 2, "reservation_time": "not a time"}
        ])")});
        // 19:30 on 1 January in Jakarta is already 2 January in UTC: the local day is sent.
        await(repo().fetchReservations(QStringLiteral("tok"), 3, QDateTime::fromSecsSinceEpoch(kJan1 + 19 * 3600 + 1800)));

        const auto requests = f->server->requestsTo("GET", "/api/reservations");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(requests[0].queryValue("date"), QStringLiteral("2026-01-01"));
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer tok"));
        // The object without an id is stored as 0, with the clock's present time as both its
        // reservation and its creation time. Row 12 keeps its name, pax 2 and flag 0; its creation
        // time is read back from the table because insertRow set none. Row 13 takes the sent
        // values, with times in epoch seconds: 12:00 UTC on 1 January becomes 1767268800.
        QCOMPARE(f->shell("SELECT id, customer_name, contact, pax, status, note, table_id, reservation_time, created_at, "
                          "updated_at, is_synced FROM reservations ORDER BY id"),
                 QStringLiteral("0|||2|pending|||%1|%1||1\n"
                                "12|Local edit||2|pending|||%2|%3||0\n"
                                "13|New|0813|4|confirmed|window|7|1767268800|1767088800|1767175200|1")
                     .arg(f->clock->now().toSecsSinceEpoch())
                     .arg(kJan1 + 3600)
                     .arg(f->shell("SELECT created_at FROM reservations WHERE id = 12")));
    }

    void aFailedFetchChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error": "down"})");
        QTest::newRow("not a list") << 200 << QByteArray(R"({"id": 13})");
        // The first object is well formed and the second is not. Row 14 must not be stored either:
        // one bad row rejects the whole answer, so a fetch never leaves half a day behind.
        QTest::newRow("pax as text") << 200 << QByteArray(R"([{"id": 14, "branch_id": 3, "customer_name": "A"},
                                                            {"id": 13, "branch_id": 3, "pax": "4"}])");
    }
    void aFailedFetchChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        insertRow(13, 3, QStringLiteral("Old"), kJan1 + 3600);
        f->server->on("GET", "/api/reservations", StandInAnswer::raw(status, body, "application/json"));
        await(repo().fetchReservations(QStringLiteral("tok"), 3, QDateTime::fromSecsSinceEpoch(kJan1)));
        QCOMPARE(f->shell("SELECT id, customer_name, pax FROM reservations"), QStringLiteral("13|Old|2"));
    }

    // The day list holds the branch's rows from local midnight to the next, both included,
    // earliest first, and follows every write.
    void theWatchedDayIsOneBranchsAndFollowsWrites()
    {
        // The ids do not follow the times, so a list in id order would fail. The times sit on the
        // edges: kJan1 and kJan2 belong to 1 January, while kJan1 - 1 and kJan2 + 1 fall one
        // second outside it.
        insertRow(1, 3, QStringLiteral("Next midnight"), kJan2);
        insertRow(2, 3, QStringLiteral("Ten"), kJan1 + 10 * 3600);
        insertRow(3, 3, QStringLiteral("Midnight"), kJan1);
        insertRow(4, 4, QStringLiteral("Other branch"), kJan1 + 10 * 3600);
        insertRow(5, 3, QStringLiteral("Day before"), kJan1 - 1);
        insertRow(6, 3, QStringLiteral("Day after"), kJan2 + 1);

        QObject context;
        QStringList jan1;
        QStringList jan2;
        // A failed query becomes an empty list, which none of the comparisons below accepts.
        const auto names = [](const Result<QList<Reservation>>& rows) {
            QStringList out;
            for (const auto& row : rows.value_or(QList<Reservation>()))
                out << row.customerName();
            return out;
        };
        // Any moment selects its whole local day: 15:00 here still brings the row at midnight.
        repo().watchReservations(3, QDateTime::fromSecsSinceEpoch(kJan1 + 15 * 3600), &context,
                                 [&](const Result<QList<Reservation>>& rows) { jan1 = names(rows); });
        repo().watchReservations(3, QDateTime::fromSecsSinceEpoch(kJan2 + 3600), &context,
                                 [&](const Result<QList<Reservation>>& rows) { jan2 = names(rows); });
        // The lists are filled by callbacks, so the macro keeps the event loop turning until they
        // match or the time runs out.
        QTRY_COMPARE(jan1, (QStringList{"Midnight", "Ten", "Next midnight"}));
        // The row at kJan2 is in both lists, as the end of one day and the start of the next.
        QTRY_COMPARE(jan2, (QStringList{"Next midnight", "Day after"}));

        // At 12 hours after kJan1 the new row belongs between Ten and Next midnight. It has to
        // appear there through the watch already running, with no second call to
        // watchReservations.
        await(repo().createReservation(QStringLiteral("tok"), guest(QStringLiteral("Noon"))));
        QTRY_COMPARE(jan1, (QStringList{"Midnight", "Ten", "Noon", "Next midnight"}));
    }

    // The answer carries nothing but the id, so the other values checked are those stored on this
    // device, kept while the row takes the id 90.
    void anAcceptedCreationTakesTheServersId()
    {
        f->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 90}}});
        QVERIFY_OK(await(repo().createReservation(QStringLiteral("tok"), guest(QStringLiteral("Ani")))));
        QCOMPARE(f->shell("SELECT id, branch_id, customer_name, contact, pax, status, note, is_synced FROM reservations"),
                 QStringLiteral("90|3|Ani|0812|4|confirmed||1"));
        const auto posts = f->server->requestsTo("POST", "/api/reservations");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts[0].jsonObject();
        QCOMPARE(body.value("reservation_time").toString(), QStringLiteral("2026-01-01T05:00:00.000Z"));
        QCOMPARE(body.value("branch_id").toInteger(), 3);
        // A missing key would read as undefined, for which isNull() is false. The check therefore
        // demands that table_id is sent, with an explicit null.
        QVERIFY(body.value("table_id").isNull());
        QCOMPARE(posts[0].header("Authorization"), QStringLiteral("Bearer tok"));
    }

    // A push while the creation's own request is still under way: both bring the server's id,
    // and the reservation is kept once, under that id.
    void aPushDuringTheCreationKeepsTheReservation()
    {
        int posts = 0;
        // The first POST is the creation's and is held; the second is the push's and is answered
        // at once. Both answers name the id 90, as from a server that knows a repeated client id.
        f->server->on("POST", "/api/reservations", [&posts](const RecordedRequest&) {
            const StandInAnswer accepted{201, QJsonObject{{"id", 90}}};
            return ++posts == 1 ? StandInAnswer::held(accepted) : accepted;
        });
        // Not awaited yet. The creation stores its row before its request is answered, which is
        // what gives the push something to upload.
        auto creating = repo().createReservation(QStringLiteral("tok"), guest(QStringLiteral("Ani")));
        QTRY_COMPARE(f->server->heldCount(), 1);
        QVERIFY_OK(await(f->container->read(syncRepositoryProvider)->pushData()));
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("90|Ani|1"));
        // The late answer now meets a row that already has the id 90. It must neither add a second
        // row nor remove this one.
        f->server->releaseHeld();
        QVERIFY_OK(await(std::move(creating)));
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("90|Ani|1"));
    }

    // Only a server that cannot take it now leaves the reservation for the push; one that turns
    // it down is reported, and nothing is kept for another try.
    void aCreationTheServerDoesNotTake_data()
    {
        QTest::addColumn<int>("status"); // 0: unreachable
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("error");
        // The stored column reads id|name|is_synced. A reservation waiting for the push has a
        // temporary negative id, -1 in an empty table.
        QTest::newRow("unreachable") << 0 << QStringLiteral("-1|Ani|0") << QString();
        QTest::newRow("busy") << 503 << QStringLiteral("-1|Ani|0") << QString();
        // An expired session says nothing about the reservation itself, so a 401 keeps it for the
        // push, while the 422 below discards it.
        QTest::newRow("session expired") << 401 << QStringLiteral("-1|Ani|0") << QString();
        QTest::newRow("refused") << 422 << QString()
                                 << QStringLiteral("Failed to create reservation: customer_name is required");
    }
    void aCreationTheServerDoesNotTake()
    {
        QFETCH(int, status);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        if (status == 0)
            goOffline();
        else
            f->server->on("POST", "/api/reservations", StandInAnswer::error(status, QStringLiteral("customer_name is required")));
        const VoidResult r = await(repo().createReservation(QStringLiteral("tok"), guest(QStringLiteral("Ani"))));
        // A success is compared as an empty string, so a booking left for the push has to be
        // reported to the caller as a success.
        QCOMPARE(r ? QString() : r.error(), error);
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations"), stored);
    }

    void anUpdate_data()
    {
        QTest::addColumn<int>("status"); // 0: unreachable
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("error");
        // The stored column reads id|name|pax|is_synced. The row starts as Old with 2 guests, and
        // the edit says Changed with 4.
        QTest::newRow("accepted") << 200 << QStringLiteral("12|Changed|4|1") << QString();
        QTest::newRow("unreachable") << 0 << QStringLiteral("12|Changed|4|0") << QString();
        QTest::newRow("busy") << 502 << QStringLiteral("12|Changed|4|0") << QString();
        // After a refusal the row has its old values and is marked as synced. With the flag at 0,
        // the push would offer the refused values again.
        QTest::newRow("refused") << 422 << QStringLiteral("12|Old|2|1")
                                 << QStringLiteral("Failed to update reservation: customer_name is required");
        QTest::newRow("gone on the server") << 404 << QStringLiteral("12|Old|2|1")
                                            << QStringLiteral("Failed to update reservation: Reservation not found");
    }
    void anUpdate()
    {
        QFETCH(int, status);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        insertRow(12, 3, QStringLiteral("Old"), kJan1);
        if (status == 0)
            goOffline();
        else if (status == 200)
            f->server->on("PUT", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});
        else
            f->server->on("PUT", "/api/reservations/{id}",
                          StandInAnswer::error(status, status == 404 ? QStringLiteral("Reservation not found")
                                                                     : QStringLiteral("customer_name is required")));
        ReservationsCompanion values = guest(QStringLiteral("Changed"));
        // The values carry no client id, so the row is found by this id alone.
        values.id = 12;
        const VoidResult r = await(repo().updateReservation(QStringLiteral("tok"), values));
        QCOMPARE(r ? QString() : r.error(), error);
        QCOMPARE(f->shell("SELECT id, customer_name, pax, is_synced FROM reservations"), stored);
        if (status == 200) {
            const auto puts = f->server->requestsTo("PUT", "/api/reservations/{id}");
            QCOMPARE(puts.size(), 1);
            QCOMPARE(puts[0].path, QStringLiteral("/api/reservations/12"));
            // guest() sets a branch, yet the upload of a change leaves it out, unlike the body of
            // a creation.
            QVERIFY(!puts[0].jsonObject().contains("branch_id"));
        }
    }

    // Reservations made one after the other in one second each reach the server, whether it takes
    // them at once, is out of reach until the push, or books them and loses its answer: each has
    // a client id of its own, and the server drops only true repeats.
    void reservationsInOneSecondAllReachTheServer_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("online") << QString();
        QTest::newRow("offline") << QStringLiteral("503");
        QTest::newRow("answer lost") << QStringLiteral("stored_503");
    }
    void reservationsInOneSecondAllReachTheServer()
    {
        QFETCH(QString, failure);
        const QString token = useDemo();
        demoState().insert("failure", failure);
        QStringList expected;
        // Ten single-digit names are the same in booking order and in sorted order, which the
        // comparison with namesOnTheServer() relies on; Tamu 10 would sort before Tamu 2.
        for (int i = 0; i < 10; ++i) {
            expected << QStringLiteral("Tamu %1").arg(i);
            QVERIFY_OK(await(repo().createReservation(token, guest(expected.last()))));
            // A push between two of them hands out the freed temporary id again.
            if (i == 4)
                QVERIFY_OK(push());
        }
        demoState().remove("failure");
        QVERIFY_OK(push());
        // A push after everything has been delivered must not add copies.
        QVERIFY_OK(push());
        QCOMPARE(namesOnTheServer(), expected);
        // Reads as ten rows, all ten synced, no temporary id left, and ten different client ids.
        QCOMPARE(f->shell("SELECT count(*), sum(is_synced), min(id) > 0, count(DISTINCT client_id) FROM reservations"),
                 QStringLiteral("10|10|1|10"));
    }

    // The editor holds a reservation made offline while the push gives it the server's id: the
    // save follows the row there and reaches the server. A row deleted meanwhile is an error, not
    // a success that saved nothing.
    void anEditFollowsTheRowToItsServerId()
    {
        const QString token = useDemo();
        demoState().insert("failure", "503");
        QVERIFY_OK(await(repo().createReservation(token, guest(QStringLiteral("Ani")))));
        // This copy stands for what the editor holds. It is not read again, so it still says -1
        // after the push has moved the row to 100.
        auto held = await(f->db->select(f->db->reservations()).getSingle());
        QVERIFY_OK(held);
        QCOMPARE(held->id(), -1);
        demoState().remove("failure");
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id, is_synced FROM reservations"), QStringLiteral("100|1"));

        // Carries over both the stale id and the client id. The client id is what still matches
        // the row, so the PUT below goes to 100 and not to -1.
        ReservationsCompanion edit = ReservationsCompanion::fromRow(*held);
        edit.customerName = QStringLiteral("Ani Wijaya");
        edit.pax = qint64(6);
        QVERIFY_OK(await(repo().updateReservation(token, edit)));
        QCOMPARE(f->shell("SELECT id, customer_name, pax, is_synced FROM reservations"), QStringLiteral("100|Ani Wijaya|6|1"));
        QCOMPARE(namesOnTheServer(), QStringList{QStringLiteral("Ani Wijaya")});
        QCOMPARE(f->server->requestsTo("PUT", "/api/reservations/{id}").last().path, QStringLiteral("/api/reservations/100"));

        QVERIFY_OK(await(repo().deleteReservation(token, 100)));
        // The same edit that succeeded above must now fail, because no row has its client id any
        // more.
        const VoidResult late = await(repo().updateReservation(token, edit));
        QCOMPARE(late ? QString() : late.error(),
                 QStringLiteral("Failed to update reservation: it is no longer on this device"));
        // Without a client id (a row from the server) the id is the row's: gone is gone too.
        edit.clientId = database::Value<QString>();
        edit.id = qint64(12);
        const VoidResult unknown = await(repo().updateReservation(token, edit));
        QVERIFY(!unknown);
        QCOMPARE(f->shell("SELECT count(*) FROM reservations"), QStringLiteral("0"));
    }

    // The owner is asked to confirm the deletion of a reservation made offline while the push
    // gives it the server's id: the deletion follows the row there, and it goes on both sides.
    void aDeletionFollowsTheRowToItsServerId()
    {
        const QString token = useDemo();
        demoState().insert("failure", "503");
        QVERIFY_OK(await(repo().createReservation(token, guest(QStringLiteral("Ani")))));
        auto listed = await(f->db->select(f->db->reservations()).getSingle());
        QVERIFY_OK(listed);
        QCOMPARE(listed->id(), -1);
        demoState().remove("failure");
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id FROM reservations"), QStringLiteral("100"));

        // The stale -1 is passed together with the client id, and the client id leads to row 100.
        QVERIFY_OK(await(repo().deleteReservation(token, listed->id(), listed->clientId().value_or(QString()))));
        QCOMPARE(f->shell("SELECT count(*) FROM reservations"), QStringLiteral("0"));
        QCOMPARE(namesOnTheServer(), QStringList());
        // value(0) gives an empty request when none was sent, so a missing DELETE fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(f->server->requestsTo("DELETE", "/api/reservations/{id}").value(0).path,
                 QStringLiteral("/api/reservations/100"));
    }

    // Deleted while its creation's request is under way: the server booked it all the same, so it
    // is deleted there too and no fetch brings it back.
    void aDeletionDuringTheCreationReachesTheServer()
    {
        f->server->on("POST", "/api/reservations", StandInAnswer::held(StandInAnswer{201, QJsonObject{{"id", 90}}}));
        f->server->on("DELETE", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});
        auto creating = repo().createReservation(QStringLiteral("tok"), guest(QStringLiteral("Ani")));
        QTRY_COMPARE(f->server->heldCount(), 1);
        auto listed = await(f->db->select(f->db->reservations()).getSingle());
        QVERIFY_OK(listed);
        // The server's id is not known yet, so there is nothing a DELETE could name. The row goes
        // from this device at once, and the rest is left to the creation still under way.
        QVERIFY_OK(await(repo().deleteReservation(QStringLiteral("tok"), listed->id(), listed->clientId().value_or(QString()))));
        QVERIFY(f->server->requestsTo("DELETE", "/api/reservations/{id}").isEmpty());
        f->server->releaseHeld();
        // The answer brings the id 90 after the row has gone, so the creation itself sends the
        // DELETE before it finishes.
        QVERIFY_OK(await(std::move(creating)));
        QCOMPARE(f->server->requestsTo("DELETE", "/api/reservations/{id}").value(0).path,
                 QStringLiteral("/api/reservations/90"));
        QCOMPARE(f->shell("SELECT count(*) FROM reservations"), QStringLiteral("0"));
    }

    // A change made while the push's request for the row is under way is not marked as sent:
    // the next push uploads it.
    void aChangeDuringThePushIsUploadedNext_data()
    {
        QTest::addColumn<bool>("created");  // the row was created offline (a POST), else changed (a PUT)
        QTest::newRow("creation in flight") << true;
        QTest::newRow("change in flight") << false;
    }
    void aChangeDuringThePushIsUploadedNext()
    {
        QFETCH(bool, created);
        const QString token = useDemo();
        if (created) {
            demoState().insert("failure", "503");
            QVERIFY_OK(await(repo().createReservation(token, guest(QStringLiteral("First")))));
        } else {
            QVERIFY_OK(await(repo().createReservation(token, guest(QStringLiteral("Zero")))));
            // Set only after the server has taken Zero. The edit then stays behind as an unsynced
            // change to a row with a server id, which the push sends as a PUT.
            demoState().insert("failure", "503");
            auto row = await(f->db->select(f->db->reservations()).getSingle());
            QVERIFY_OK(row);
            ReservationsCompanion first = ReservationsCompanion::fromRow(*row);
            first.customerName = QStringLiteral("First");
            QVERIFY_OK(await(repo().updateReservation(token, first)));
        }
        QCOMPARE(f->shell("SELECT customer_name, is_synced FROM reservations"), QStringLiteral("First|0"));
        demoState().remove("failure");

        // The push's request is held; meanwhile the row changes (offline: its own PUT fails).
        const QString method = created ? QStringLiteral("POST") : QStringLiteral("PUT");
        demoState().insert("hold_next", method);
        auto pushing = f->container->read(syncRepositoryProvider)->pushData();
        QTRY_COMPARE_WITH_TIMEOUT(f->server->heldCount(), 1, 20000);
        // Set only once the push's request is held; any earlier, that request would have failed
        // too.
        demoState().insert("failure", "503");
        auto row = await(f->db->select(f->db->reservations()).getSingle());
        QVERIFY_OK(row);
        ReservationsCompanion second = ReservationsCompanion::fromRow(*row);
        second.customerName = QStringLiteral("Second");
        QVERIFY_OK(await(repo().updateReservation(token, second)));
        demoState().remove("failure");
        f->server->releaseHeld();
        QVERIFY_OK(await(std::move(pushing)));
        // The push's answer gives the row its server id but leaves the flag at 0, because it sent
        // First and the row now says Second. Marking the row as synced would leave the second
        // change on this device for good.
        QCOMPARE(f->shell("SELECT id > 0, customer_name, is_synced FROM reservations"), QStringLiteral("1|Second|0"));
        QCOMPARE(namesOnTheServer(), QStringList{QStringLiteral("First")});

        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT customer_name, is_synced FROM reservations"), QStringLiteral("Second|1"));
        QCOMPARE(namesOnTheServer(), QStringList{QStringLiteral("Second")});
    }

    // A reservation edited again while the first edit's request is still under way: the first
    // answer (taken, or lost after the server acted), whether it comes back after the second's or
    // together with it, does not write over the second edit here, and the push does not send the
    // first edit again over it.
    void aSecondEditOutlivesTheFirstsLateAnswer_data()
    {
        QTest::addColumn<QString>("firstAnswer");
        QTest::addColumn<bool>("answersTogether");
        QTest::newRow("taken, last") << QString() << false;
        QTest::newRow("lost after acting, last") << QStringLiteral("stored_503") << false;
        QTest::newRow("taken, together") << QString() << true;
        QTest::newRow("lost after acting, together") << QStringLiteral("stored_503") << true;
    }
    void aSecondEditOutlivesTheFirstsLateAnswer()
    {
        QFETCH(QString, firstAnswer);
        QFETCH(bool, answersTogether);
        const QString token = useDemo();
        QVERIFY_OK(await(repo().createReservation(token, guest(QStringLiteral("Zero")))));
        auto row = await(f->db->select(f->db->reservations()).getSingle());
        QVERIFY_OK(row);

        demoState().insert("hold_next", "PUT");
        // Meant for the first save alone: it is removed once that request is held and before the
        // second save is sent.
        demoState().insert("failure", firstAnswer);
        ReservationsCompanion first = ReservationsCompanion::fromRow(*row);
        first.customerName = QStringLiteral("First");
        auto firstSave = repo().updateReservation(token, first);
        QTRY_COMPARE_WITH_TIMEOUT(f->server->heldCount(), 1, 20000);
        demoState().remove("failure");
        // Built from the row as it was before the first save, so both edits start from Zero.
        ReservationsCompanion second = ReservationsCompanion::fromRow(*row);
        second.customerName = QStringLiteral("Second");
        second.pax = qint64(7);
        if (answersTogether) {
            // The first hold was used up by the first PUT, so it is set again. With both requests
            // held, one releaseHeld() lets both answers go.
            demoState().insert("hold_next", "PUT");
            auto secondSave = repo().updateReservation(token, second);
            QTRY_COMPARE_WITH_TIMEOUT(f->server->heldCount(), 2, 20000);
            f->server->releaseHeld();
            QVERIFY_OK(await(std::move(firstSave)));
            QVERIFY_OK(await(std::move(secondSave)));
        } else {
            // The second save is finished and stored before the first answer is released, so that
            // answer arrives last.
            QVERIFY_OK(await(repo().updateReservation(token, second)));
            f->server->releaseHeld();
            QVERIFY_OK(await(std::move(firstSave)));
        }
        QCOMPARE(f->shell("SELECT customer_name, pax, is_synced FROM reservations"), QStringLiteral("Second|7|1"));

        QVERIFY_OK(push());
        QCOMPARE(namesOnTheServer(), QStringList{QStringLiteral("Second")});
        QCOMPARE(f->shell("SELECT customer_name, pax, is_synced FROM reservations"), QStringLiteral("Second|7|1"));
    }

    // Ids beyond 32 bits go through creation, the push, an edit, a fetch and a deletion whole.
    void idsBeyond32BitsStayWhole()
    {
        // This is 8589934599. Cut to 32 bits it would be 7, and big + 1 would be 8, so narrowing
        // it anywhere on the way shows up as a wrong id or path.
        const qint64 big = (qint64(1) << 33) + 7;
        const QString token = useDemo();
        demoState().insert("next_id", big);
        demoState().insert("failure", "503");
        QVERIFY_OK(await(repo().createReservation(token, guest(QStringLiteral("Ani")))));
        demoState().remove("failure");
        // Budi is taken at once and gets next_id; Ani waits for the push and gets big + 1. A large
        // id thus arrives both through a creation's own answer and through the push.
        QVERIFY_OK(await(repo().createReservation(token, guest(QStringLiteral("Budi")))));
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations ORDER BY id"),
                 QStringLiteral("%1|Budi|1\n%2|Ani|1").arg(big).arg(big + 1));
        auto query = f->db->select(f->db->reservations());
        query.where(f->db->reservations().customerName.eq(QStringLiteral("Ani")));
        auto row = await(query.getSingle());
        QVERIFY_OK(row);
        ReservationsCompanion edit = ReservationsCompanion::fromRow(*row);
        edit.pax = qint64(9);
        QVERIFY_OK(await(repo().updateReservation(token, edit)));
        QCOMPARE(f->server->requestsTo("PUT", "/api/reservations/{id}").last().path,
                 QStringLiteral("/api/reservations/%1").arg(big + 1));
        // Emptied past the repository, so that the ids and the pax of 9 checked below can only
        // come from the server's answer to the fetch.
        f->exec(QStringLiteral("DELETE FROM reservations"));
        await(repo().fetchReservations(token, 3, QDateTime::fromSecsSinceEpoch(kJan1)));
        QCOMPARE(f->shell("SELECT id, pax FROM reservations ORDER BY id"),
                 QStringLiteral("%1|4\n%2|9").arg(big).arg(big + 1));
        QVERIFY_OK(await(repo().deleteReservation(token, big + 1)));
        QCOMPARE(f->server->requestsTo("DELETE", "/api/reservations/{id}").last().path,
                 QStringLiteral("/api/reservations/%1").arg(big + 1));
        QCOMPARE(f->shell("SELECT id FROM reservations"), QString::number(big));
    }

    // A reservation the server has not created yet is changed and deleted here only: the push
    // creates it with its latest values, or never.
    void aReservationNotYetUploadedStaysLocal()
    {
        // Inserted without a client id, so the update and the deletion both find the row by its
        // temporary id.
        insertRow(-4, 3, QStringLiteral("Offline"), kJan1, false);
        ReservationsCompanion values = guest(QStringLiteral("Offline, edited"));
        values.id = -4;
        QVERIFY_OK(await(repo().updateReservation(QStringLiteral("tok"), values)));
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("-4|Offline, edited|0"));
        QVERIFY_OK(await(repo().deleteReservation(QStringLiteral("tok"), -4)));
        QCOMPARE(f->shell("SELECT count(*) FROM reservations"), QStringLiteral("0"));
        QVERIFY(f->server->requests().isEmpty());
    }

    // A deletion needs the server: made here only, it would come back with the next fetch.
    void aDeletion_data()
    {
        QTest::addColumn<int>("status"); // 0: unreachable
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("error");
        QTest::newRow("accepted") << 200 << QStringLiteral("0") << QString();
        // A 404 counts as success: the reservation is gone on the server, which is what was asked
        // for, so the row goes here too.
        QTest::newRow("already gone") << 404 << QStringLiteral("0") << QString();
        QTest::newRow("unreachable") << 0 << QStringLiteral("1")
                                     << QStringLiteral("Failed to delete reservation: Cannot reach the server. "
                                                       "Check your internet connection.");
        QTest::newRow("busy") << 503 << QStringLiteral("1") << QStringLiteral("Failed to delete reservation: busy");
        QTest::newRow("refused") << 403 << QStringLiteral("1") << QStringLiteral("Failed to delete reservation: busy");
    }
    void aDeletion()
    {
        QFETCH(int, status);
        QFETCH(QString, left);
        QFETCH(QString, error);
        insertRow(12, 3, QStringLiteral("Ani"), kJan1);
        if (status == 0)
            goOffline();
        else if (status == 200)
            f->server->on("DELETE", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});
        else
            f->server->on("DELETE", "/api/reservations/{id}", StandInAnswer::error(status, QStringLiteral("busy")));
        const VoidResult r = await(repo().deleteReservation(QStringLiteral("tok"), 12));
        QCOMPARE(r ? QString() : r.error(), error);
        QCOMPARE(f->shell("SELECT count(*) FROM reservations"), left);
        // When the case is unreachable, goOffline() has destroyed the server and there are no
        // recorded requests to look at.
        if (f->server)
            QCOMPARE(f->server->requestsTo("DELETE", "/api/reservations/{id}").value(0).path,
                     QStringLiteral("/api/reservations/12"));
    }
};

// Runs the tests under a QCoreApplication: no display is needed, and the event loop that the
// awaits and the QTRY macros turn is still there.
QTEST_GUILESS_MAIN(TestReservationRepository)
#include "tst_reservation_repository.moc"
