#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "features/auth/providers/auth_providers.h"
#include "features/reservation/data/reservation_repository.h"
#include "core/network/http_client.h"
#include "features/sync/data/sync_repository.h"
#include "support/sync_test_fixture.h"

// Qt Test calls the private slots as tests, except init() and cleanup(), which it runs around each
// test and each data row, and the slots ending in _data, which supply those rows. The helpers
// above the slots section stay out of that list because they are not slots.
class TestSyncPush : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // Reads the provider from the container at each call, so it needs the fixture that init()
    // creates. Tests also use it after a push to ask for heldBackSales(), which therefore has to
    // come from the same repository that pushed.
    SyncRepository& repo() { return *f->container->read(syncRepositoryProvider); }
    // Waits for the asynchronous push to end, so the checks after it see the final database and
    // the full list of requests. The session test calls pushData() itself because it has to act
    // before that wait.
    Result<QString> push() { return await(repo().pushData()); }

    // Two offline sales (the second without table, lines or cash figures) and the local copy of an
    // accepted sale, which the push must leave alone.
    void insertSales()
    {
        // Order 1 fills the optional columns with distinct values, so a swapped or dropped key
        // shows up in the upload checks. The negative rounding_adjustment makes sure a sign
        // survives the trip.
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, created_at, order_type, table_id, "
                "customer_id, membership_discount, tax_ppn, tax_pb1, service_fee, promotion_id, promotion_discount, "
                "rounding_adjustment) VALUES (1, 3, 30000, 'pending_sync', 1767225600, 'dine_in', 8, 44, 1000, "
                "3300, 0, 500, 6, 2000, -200)");
        f->exec("INSERT INTO order_items (order_id, product_id, quantity, price, product_unit_id, serial_number, "
                "batch_number, note) VALUES (1, 10, 1.5, 20000, 100, 'SN1', NULL, 'no sugar')");
        // This line leaves out product_unit_id, serial number and note, to show that absent
        // columns go up as JSON null and not as zero.
        f->exec("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (1, 11, 1, 10000)");
        f->exec("INSERT INTO order_payments (order_id, payment_method_id, amount, cash_received, change) "
                "VALUES (1, 1, 30000, 50000, 20000)");
        // Order 2 is created 3600 seconds after order 1, which gives the two uploads different
        // created_at texts. Its order_type is left to the default, which the upload test expects
        // to be take_away.
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, created_at) "
                "VALUES (2, 3, 5000, 'pending_sync', 1767229200)");
        f->exec("INSERT INTO order_payments (order_id, payment_method_id, amount) VALUES (2, 4, 5000)");
        // Order 3 has a synced_at value, and that is what keeps it out of the push. It also brings
        // the totals to 3 orders, 3 order lines and 2 payments, the counts later tests compare
        // with.
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, synced_at) VALUES (3, 3, 7000, 'paid', 1)");
        f->exec("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (3, 10, 1, 7000)");
    }

    // Puts a user straight into the container's state without a login request. The token text
    // doubles as the user name, so a recorded "Bearer kasir" header tells at once whose session
    // sent the request.
    void signInAs(qint64 id, qint64 store, qint64 branch, const QString& token)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(token));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = id, .username = token, .role = QStringLiteral("cashier"),
                                           .storeId = store, .branchId = branch})));
    }

private Q_SLOTS:
    void init()
    {
        // Assigning the new fixture destroys the one from the test before, since cleanup() stops
        // it but leaves the object in place.
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn();
        // The default answer takes every sale of the upload, as it names none as rejected. Tests
        // that need another outcome call on() again for the same route, and the later answer then
        // applies.
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
    }
    void cleanup() { f->stop(); }

    void nothingPendingSendsNothing()
    {
        const auto r = push();
        QVERIFY_OK(r);
        QCOMPARE(*r, QStringLiteral("Nothing to push"));
        // Looks at all requests and not just /api/sync, so a stray reservation call would fail
        // here too.
        QVERIFY(f->server->requests().isEmpty());
    }

    void twoPendingOrdersGoUpInOneRequestAndAreKeptAsTaken()
    {
        insertSales();
        const auto r = push();
        QVERIFY_OK(r);
        // The count covers sales the server took. Despite the wording the rows are not deleted, as
        // the query at the end of this test shows.
        QCOMPARE(*r, QStringLiteral("Synced and cleaned up 2 orders"));

        const auto requests = f->server->requestsTo("POST", "/api/sync");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer tok"));
        const QJsonArray orders = requests[0].jsonObject().value("orders").toArray();
        QCOMPARE(orders.size(), 2);

        const QJsonObject first = orders[0].toObject();
        // The column holds seconds since 1970 and the body carries UTC text with milliseconds:
        // 1767225600 becomes 2026-01-01T00:00:00.000Z, independent of the time zone of the
        // machine.
        QCOMPARE(first.value("created_at").toString(), QStringLiteral("2026-01-01T00:00:00.000Z"));
        QCOMPARE(first.value("order_type").toString(), QStringLiteral("dine_in"));
        QCOMPARE(first.value("table_id").toInteger(), 8);
        const QJsonArray items = first.value("items").toArray();
        QCOMPARE(items.size(), 2);
        const QJsonObject line = items[0].toObject();
        QCOMPARE(line.value("product_id").toInteger(), 10);
        // A fractional quantity must not be cut to a whole number on the way from the column to
        // the JSON body.
        QCOMPARE(line.value("quantity").toDouble(), 1.5);
        QCOMPARE(line.value("serial_number").toString(), QStringLiteral("SN1"));
        // isNull() is false for a key that is missing, because QJsonObject then returns an
        // undefined value. The check therefore demands that the key is present with an explicit
        // null.
        QVERIFY(line.value("batch_number").isNull());
        // What the sale carries beyond the original keys: line price, unit and note ...
        QCOMPARE(line.value("price").toDouble(), 20000.0);
        QCOMPARE(line.value("product_unit_id").toInteger(), 100);
        QCOMPARE(line.value("note").toString(), QStringLiteral("no sugar"));
        QVERIFY(items[1].toObject().value("product_unit_id").isNull());
        const QJsonObject cash = first.value("payments").toArray()[0].toObject();
        QCOMPARE(cash.value("payment_method_id").toInteger(), 1);
        QCOMPARE(cash.value("amount").toDouble(), 30000.0);
        QCOMPARE(cash.value("cash_received").toDouble(), 50000.0);
        QCOMPARE(cash.value("change").toDouble(), 20000.0);
        // ... and the order's own figures.
        QCOMPARE(first.value("branch_id").toInteger(), 3);
        QCOMPARE(first.value("total_amount").toDouble(), 30000.0);
        QCOMPARE(first.value("customer_id").toInteger(), 44);
        QCOMPARE(first.value("membership_discount").toDouble(), 1000.0);
        QCOMPARE(first.value("tax_ppn").toDouble(), 3300.0);
        QCOMPARE(first.value("service_fee").toDouble(), 500.0);
        QCOMPARE(first.value("promotion_id").toInteger(), 6);
        QCOMPARE(first.value("promotion_discount").toDouble(), 2000.0);
        QCOMPARE(first.value("rounding_adjustment").toDouble(), -200.0);

        const QJsonObject second = orders[1].toObject();
        QCOMPARE(second.value("created_at").toString(), QStringLiteral("2026-01-01T01:00:00.000Z"));
        QCOMPARE(second.value("order_type").toString(), QStringLiteral("take_away"));
        QVERIFY(second.value("table_id").isNull());
        QCOMPARE(second.value("items").toArray().size(), 0);
        const QJsonObject card = second.value("payments").toArray()[0].toObject();
        QVERIFY(card.value("cash_received").isDouble());
        QCOMPARE(card.value("cash_received").toDouble(), 0.0);
        QCOMPARE(card.value("change").toDouble(), 0.0);

        const QString id1 = first.value("client_order_id").toString();
        const QString id2 = second.value("client_order_id").toString();
        // The two ids must differ within one upload, since the server's "rejected" list names a
        // sale by this id alone.
        QVERIFY(!id1.isEmpty() && !id2.isEmpty() && id1 != id2);

        // The offline sales stay as copies of sales the back office took (as an online sale's
        // copy does), marked with when it took them, and never go up again.
        QCOMPARE(f->shell("SELECT group_concat(id || ':' || status || ':' || (synced_at IS NOT NULL) || ':' "
                          "|| (booked_mark IS NOT NULL), ' ') FROM orders; SELECT count(*) FROM order_items; "
                          "SELECT count(*) FROM order_payments"),
                 QStringLiteral("1:paid:1:1 2:paid:1:1 3:paid:1:0\n3\n2"));
        // Forgets the first upload, so the emptiness check below speaks for the second push alone.
        // In the query above, order 3 keeps an empty booked_mark: the push marks the sales it sent
        // itself and leaves the older copy as it was.
        f->server->clearRequests();
        QCOMPARE(*push(), QStringLiteral("Nothing to push"));
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());
    }

    // A push sends the sales its user made in its store, and those stored before the till
    // recorded who made a sale when they are of its branch; every other sale waits for its own
    // user, whoever signs in meanwhile, and then goes up under that user's token only.
    void eachUsersSalesGoUpUnderThatUserOnly()
    {
        // User and store are passed as text so that "NULL" lands in the statement as an SQL NULL
        // and "5" as a number. The numbered placeholders are filled from the lowest up: id,
        // branch, then user and store together.
        const auto sale = [this](int id, const QString& user, const QString& store, int branch) {
            f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, user_id, store_id) "
                                   "VALUES (%1, %2, 5000, 'pending_sync', 1767225600, %3, %4)")
                        .arg(id).arg(branch).arg(user, store));
        };
        sale(1, "5", "1", 3);        // kasir of store 1
        sale(2, "6", "1", 3);        // another cashier of the same branch
        sale(3, "8", "2", 9);        // a user of another store
        sale(4, "NULL", "NULL", 3);  // stored before the maker was recorded, branch 3
        sale(5, "NULL", "NULL", 9);  // the same, branch 9
        // Describes the latest upload as one "total@token" entry per sale. All totals here are
        // 5000, so this text shows how many sales went and under which token; which ones they were
        // follows from left().
        const auto uploaded = [this] {
            QStringList ids;
            const RecordedRequest last = f->server->requestsTo("POST", "/api/sync").last();
            for (const QJsonValue& o : last.jsonObject().value("orders").toArray())
                ids << QString::number(o.toObject().value("total_amount").toDouble()) + QLatin1Char('@')
                           + last.header("Authorization");
            return ids.join(QLatin1Char(','));
        };
        // The inner ORDER BY gives group_concat a fixed order to compare with. Once no row is left
        // the aggregate is NULL, which the shell prints as an empty text.
        const auto left = [this] {
            return f->shell("SELECT group_concat(id) FROM (SELECT id FROM orders WHERE synced_at IS NULL ORDER BY id)");
        };

        // User 8 of store 2 takes sale 3 as its maker and sale 5 by branch 9, which leaves 1, 2
        // and 4.
        signInAs(8, 2, 9, QStringLiteral("other-store"));
        QVERIFY_OK(push());
        QCOMPARE(f->server->requestsTo("POST", "/api/sync").size(), 1);
        QCOMPARE(uploaded(), QStringLiteral("5000@Bearer other-store,5000@Bearer other-store"));
        QCOMPARE(left(), QStringLiteral("1,2,4"));

        // User 5 takes sale 1 as its maker and sale 4 by branch 3. Sale 2 is of the same store and
        // branch but has user 6 recorded, so it stays.
        signInAs(5, 1, 3, QStringLiteral("kasir"));
        QVERIFY_OK(push());
        QCOMPARE(uploaded(), QStringLiteral("5000@Bearer kasir,5000@Bearer kasir"));
        QCOMPARE(left(), QStringLiteral("2"));

        // Signed out: nothing goes, not even reservations' sales.
        f->signOut();
        QVERIFY_OK(push());
        // The request list has grown since the start of the test, so 2 means the signed-out push
        // added none to the two uploads before it. That push still reports success, as having no
        // user is not an error.
        QCOMPARE(f->server->requestsTo("POST", "/api/sync").size(), 2);

        signInAs(6, 1, 3, QStringLiteral("resto"));
        QVERIFY_OK(push());
        QCOMPARE(uploaded(), QStringLiteral("5000@Bearer resto"));
        QCOMPARE(left(), QString());
    }

    // Reservations made or changed here go up by the sales' rule: under the user who wrote them
    // last, in that user's store; those from before the till recorded who wrote them, under a
    // user of their branch. A reservation written here records its writer.
    void eachUsersReservationsGoUpUnderThatUserOnly()
    {
        // With the server busy, the create and the update below are kept as local rows waiting to
        // be sent, which is the state this test needs.
        f->server->on("POST", "/api/reservations", StandInAnswer::error(503, QStringLiteral("busy")));
        f->server->on("PUT", "/api/reservations/{id}", StandInAnswer::error(503, QStringLiteral("busy")));
        ReservationsCompanion values;
        values.branchId = 3;
        values.customerName = QStringLiteral("Made by kasir");
        values.reservationTime = QDateTime::fromSecsSinceEpoch(1746100800);
        values.pax = 2;
        // Made offline by kasir of store 1; a reservation of the server changed offline by kasir.
        signInAs(5, 1, 3, QStringLiteral("kasir"));
        auto reservations = f->container->read(reservationRepositoryProvider);
        QVERIFY_OK(await(reservations->createReservation(QStringLiteral("kasir"), values)));
        // Inserted without is_synced, user or store, as a row that came from the server. The
        // update below must both mark it as waiting and record its writer.
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax) "
                "VALUES (12, 3, 'Server row', 0, 2)");
        ReservationsCompanion change = values;
        change.id = 12;
        change.customerName = QStringLiteral("Changed by kasir");
        QVERIFY_OK(await(reservations->updateReservation(QStringLiteral("kasir"), change)));
        // The new row gets the temporary id -1 and the server's row keeps 12. Both now carry user
        // 5 and store 1, the values the push later selects by.
        QCOMPARE(f->shell("SELECT id, user_id, store_id, is_synced FROM reservations ORDER BY id"),
                 QStringLiteral("-1|5|1|0\n12|5|1|0"));
        // Writes rows directly, since the repository would record the signed-in user as the
        // writer. Both uses of %1 are replaced, so id -20 gets the name 'r-20' and can be
        // recognised in the sent requests.
        const auto row = [this](int id, const QString& user, const QString& store, int branch) {
            f->exec(QStringLiteral("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, "
                                   "is_synced, user_id, store_id) VALUES (%1, %2, 'r%1', 0, 2, 0, %3, %4)")
                        .arg(id).arg(branch).arg(user, store));
        };
        row(-20, "8", "2", 9);          // a user of another store
        row(-21, "NULL", "NULL", 3);    // from before the writer was recorded, branch 3
        row(-22, "NULL", "NULL", 9);    // the same, branch 9
        // Gives 101, 102 and so on, because each created row takes over the id in the answer and
        // two rows cannot share one. The counter sits behind a shared pointer so that the const
        // call operator can raise it and copies of the handler keep counting together.
        f->server->on("POST", "/api/reservations", [next = std::make_shared<int>(100)](const RecordedRequest&) {
            return StandInAnswer{201, QJsonObject{{"id", ++*next}}};
        });
        f->server->on("PUT", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});
        // Lists the writing requests since the last call as "name@token" and then clears the
        // record, so each call covers just the steps before it. GET requests are skipped because
        // only uploads matter here.
        const auto sent = [this] {
            QStringList out;
            for (const RecordedRequest& r : f->server->requests()) {
                if (!r.path.startsWith(QLatin1String("/api/reservations")) || r.method == QLatin1String("GET"))
                    continue;
                out << r.jsonObject().value("customer_name").toString() + QLatin1Char('@') + r.header("Authorization");
            }
            f->server->clearRequests();
            return out.join(QLatin1Char(','));
        };
        const auto waiting = [this] {
            return f->shell("SELECT group_concat(customer_name) FROM (SELECT customer_name FROM reservations "
                            "WHERE is_synced = 0 ORDER BY customer_name)");
        };
        // Throws away the two attempts that got a 503 while the rows were being prepared.
        sent();

        signInAs(8, 2, 9, QStringLiteral("other-store"));
        QVERIFY_OK(push());
        // Rows go in ascending id order, so -22 comes before -20. User 8 sends -20 as its writer
        // and -22 by branch 9.
        QCOMPARE(sent(), QStringLiteral("r-22@Bearer other-store,r-20@Bearer other-store"));
        QCOMPARE(waiting(), QStringLiteral("Changed by kasir,Made by kasir,r-21"));

        // Another user of kasir's own branch: only the row of no recorded writer.
        signInAs(6, 1, 3, QStringLiteral("resto"));
        QVERIFY_OK(push());
        QCOMPARE(sent(), QStringLiteral("r-21@Bearer resto"));

        f->signOut();
        QVERIFY_OK(push());
        QCOMPARE(sent(), QString());

        signInAs(5, 1, 3, QStringLiteral("kasir"));
        QVERIFY_OK(push());
        // Kasir's two rows are still there after two other sessions and a sign-out. The creation
        // (id -1) comes before the change (id 12), again by ascending id.
        QCOMPARE(sent(), QStringLiteral("Made by kasir@Bearer kasir,Changed by kasir@Bearer kasir"));
        QCOMPARE(waiting(), QString());
    }

    // The user changes while the push reads its sales (a sign-out and another sign-in): they do
    // not leave under the new session's token; they wait for their own user.
    void aSessionChangedDuringThePushSendsNothing()
    {
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, created_at, user_id) "
                "VALUES (1, 3, 5000, 'pending_sync', 1767225600, 5)");
        // The push is started but not awaited, so the sign-out and the new sign-in take place
        // before it can finish. Calling push() here would complete it under the first session and
        // test nothing.
        auto pushing = repo().pushData();
        f->signOut();
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("next")));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 9, .username = QStringLiteral("next"), .role = QStringLiteral("cashier"),
                                           .branchId = 3})));
        const auto r = await(std::move(pushing));
        // The changed session is reported as a failure, not as "Nothing to push", because a sale
        // was waiting and was not sent.
        QVERIFY(!r);
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());
        QCOMPARE(f->shell("SELECT count(*) FROM orders WHERE synced_at IS NULL"), QStringLiteral("1"));
    }

    // If an answer is lost after the server booked the sales, the next push sends them again. A
    // stable client_order_id is what lets a server recognise the repeat, so the id must not be
    // drawn anew for each attempt.
    void aRepeatedUploadCarriesTheSameClientIds()
    {
        insertSales();
        f->server->on("POST", "/api/sync", StandInAnswer::error(502, QStringLiteral("Bad gateway")));
        // The 502 leaves both sales waiting, so the second push builds its body afresh from the
        // same rows.
        QVERIFY(!push());
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{}});
        QVERIFY_OK(push());
        const auto requests = f->server->requestsTo("POST", "/api/sync");
        QCOMPARE(requests.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(requests[0].jsonObject()["orders"].toArray()[i].toObject()["client_order_id"],
                     requests[1].jsonObject()["orders"].toArray()[i].toObject()["client_order_id"]);
        }
        // Another installation gives other ids for the same local order.
        QVERIFY(SyncRepository::clientOrderId("a", 1, 5) != SyncRepository::clientOrderId("b", 1, 5));
    }

    void aFailedUploadKeepsEverythingAndSkipsReservations()
    {
        insertSales();
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (12, 3, 'Ani', 0, 2, 0)");
        f->server->on("POST", "/api/sync", StandInAnswer::error(500, QStringLiteral("Internal error")));
        const auto r = push();
        QVERIFY(!r);
        // The server's own words, not the client's internal form.
        QCOMPARE(r.error(), QStringLiteral("Internal error"));
        QCOMPARE(f->shell("SELECT count(*) FROM orders; SELECT count(*) FROM order_items"), QStringLiteral("3\n3"));
        // The waiting change of reservation 12 is not tried after the sales upload failed: the
        // push ends at that error.
        QVERIFY(f->server->requestsTo("PUT", "/api/reservations/{id}").isEmpty());
    }

    void aFailedMarkingRollsBackAndKeepsTheOrdersToSend()
    {
        insertSales();
        // The trigger aborts each UPDATE of orders, so the server accepts the upload but the local
        // marking fails. The trigger's text must come through in the error, and both sales must
        // still count as unsent; a half-done marking would lose one of them from the next push.
        f->exec("CREATE TRIGGER refuse BEFORE UPDATE ON orders BEGIN SELECT RAISE(ABORT, 'locked'); END");
        const auto r = push();
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QStringLiteral("locked")), qPrintable(r.error()));
        QCOMPARE(f->shell("SELECT group_concat(id) FROM orders WHERE synced_at IS NULL"), QStringLiteral("1,2"));
    }

    // A sale the back office cannot book is set aside with its reason and the others are booked:
    // named in a 2xx's "rejected" list, or, after a 4xx that names none, found by sending the
    // sales one at a time. Either way the next push sends nothing, and the refusal is named.
    void aSaleTheBackOfficeTurnsDownIsSetAside_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("named in the answer") << true;
        QTest::newRow("found one by one") << false;
    }
    void aSaleTheBackOfficeTurnsDownIsSetAside()
    {
        QFETCH(bool, named);
        insertSales();
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, created_at) "
                "VALUES (4, 3, 9000, 'pending_sync', 1767232800)");
        f->exec("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (4, 99, 1, 9000)");
        // The back office no longer holds product 99.
        auto poisoned = [](const QJsonArray& orders) {
            for (const QJsonValue& o : orders)
                for (const QJsonValue& i : o.toObject().value("items").toArray())
                    if (i.toObject().value("product_id").toInteger() == 99)
                        return o.toObject().value("client_order_id").toString();
            return QString();
        };
        // Decides by the content of the request, so the same handler serves the joint upload and
        // the single ones. In the unnamed case any body with the bad sale gets a 400 that does not
        // say which sale is meant.
        f->server->on("POST", "/api/sync", [named, poisoned](const RecordedRequest& request) {
            const QJsonArray orders = request.jsonObject().value("orders").toArray();
            const QString bad = poisoned(orders);
            if (bad.isEmpty())
                return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
            if (named)
                return StandInAnswer{200, QJsonObject{{"rejected", QJsonArray{QJsonObject{{"client_order_id", bad},
                                                                                         {"error", "Product not found"}}}}}};
            return StandInAnswer::error(400, QStringLiteral("Product not found"));
        });
        const auto r = push();
        QVERIFY_OK(r);
        // Three sales were waiting (1, 2 and 4) and the refused one is not counted. The push as a
        // whole still succeeds, so one bad sale does not hide that the others were booked.
        QCOMPARE(*r, QStringLiteral("Synced and cleaned up 2 orders"));
        // One request, or the first and then each sale alone.
        QCOMPARE(f->server->requestsTo("POST", "/api/sync").size(), named ? 1 : 4);
        // The refused sale keeps the status pending_sync and has the server's reason in
        // upload_error. That column is what keeps it out of later pushes, while synced_at and the
        // paid status are left to sales that were booked.
        QCOMPARE(f->shell("SELECT group_concat(id || ':' || status || ':' || ifnull(upload_error, '-'), ' ') FROM orders "
                          "WHERE id <> 3"),
                 QStringLiteral("1:paid:- 2:paid:- 4:pending_sync:Product not found"));
        QCOMPARE(repo().heldBackSales().size(), 1);
        QCOMPARE(repo().heldBackSales().first().orderId, 4);
        QCOMPARE(repo().heldBackSales().first().refusal, std::optional<QString>(QStringLiteral("Product not found")));

        f->server->clearRequests();
        QCOMPARE(*push(), QStringLiteral("Nothing to push"));
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());
        // The list describes the latest push alone: a refused sale is reported by the push that
        // met the refusal and no longer by the next one.
        QVERIFY(repo().heldBackSales().isEmpty());
    }

    // A failure of the road is no refusal: every sale stays to be sent, none is set aside.
    void aFailureOfTheRoadSetsNothingAside_data()
    {
        // 408 and 429 are 4xx codes like the 400 above, yet they say nothing about the sales
        // themselves. Treating them as refusals would set good sales aside for good, so they
        // belong with the 503.
        QTest::addColumn<int>("status");
        QTest::newRow("time-out") << 408;
        QTest::newRow("too many requests") << 429;
        QTest::newRow("server error") << 503;
    }
    void aFailureOfTheRoadSetsNothingAside()
    {
        QFETCH(int, status);
        insertSales();
        f->server->on("POST", "/api/sync", StandInAnswer::error(status, QStringLiteral("Not now")));
        QVERIFY(!push());
        // Both conditions matter: an empty synced_at means not booked, an empty upload_error means
        // not set aside. A sale needs both to go up with the next push.
        QCOMPARE(f->shell("SELECT group_concat(id) FROM orders WHERE synced_at IS NULL AND upload_error IS NULL"),
                 QStringLiteral("1,2"));
    }

    void unsyncedReservationsAreCreatedOrUpdated()
    {
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, contact, reservation_time, pax, status, "
                "note, table_id, is_synced) VALUES (-5, 3, 'Ani', '0812', 1746100800, 4, 'confirmed', NULL, 7, 0)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (12, 3, 'Budi', 1746100800, 2, 0)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax) "
                "VALUES (13, 3, 'Synced', 0, 2)");
        f->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 87}}});
        f->server->on("PUT", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});

        const auto r = push();
        QVERIFY_OK(r);
        // The text speaks of sales alone, so it reads the same although two reservations are sent
        // in this push.
        QCOMPARE(*r, QStringLiteral("Nothing to push"));
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());

        const auto created = f->server->requestsTo("POST", "/api/reservations");
        QCOMPARE(created.size(), 1);
        const QJsonObject body = created[0].jsonObject();
        QCOMPARE(body.value("branch_id").toInteger(), 3);
        QCOMPARE(body.value("customer_name").toString(), QStringLiteral("Ani"));
        QCOMPARE(body.value("contact").toString(), QStringLiteral("0812"));
        // Seconds become UTC text here as they do for sales: 1746100800 is
        // 2025-05-01T12:00:00.000Z.
        QCOMPARE(body.value("reservation_time").toString(), QStringLiteral("2025-05-01T12:00:00.000Z"));
        QCOMPARE(body.value("pax").toInteger(), 4);
        QCOMPARE(body.value("status").toString(), QStringLiteral("confirmed"));
        QVERIFY(body.value("note").isNull());
        QCOMPARE(body.value("table_id").toInteger(), 7);

        const auto updated = f->server->requestsTo("PUT", "/api/reservations/{id}");
        QCOMPARE(updated.size(), 1);
        // The local id is also the server's id for a row that is not negative, so it goes straight
        // into the path.
        QCOMPARE(updated[0].path, QStringLiteral("/api/reservations/12"));
        QVERIFY(!updated[0].jsonObject().contains("branch_id"));

        // The created row has given up -5 for the server's 87. Without that change of id a later
        // edit could not be sent as a PUT. Row 13 was already synced and caused no request.
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations ORDER BY id"),
                 QStringLiteral("12|Budi|1\n13|Synced|1\n87|Ani|1"));
    }

    void aFailedReservationRequestIsRetriedNextTime()
    {
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (-5, 3, 'Ani', 0, 4, 0)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (12, 3, 'Budi', 0, 2, 0)");
        f->server->on("POST", "/api/reservations", StandInAnswer::error(503, QStringLiteral("busy")));
        f->server->on("PUT", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});
        // One reservation that fails does not stop the ones after it and does not fail the push:
        // -5 gets a 503 and keeps waiting, then 12 is still sent and marked.
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id, is_synced FROM reservations ORDER BY id"), QStringLiteral("-5|0\n12|1"));
    }

    // A sale of a product the server has not accepted (a temporary id) waits; the others go.
    void aSaleOfAnOfflineProductIsHeldBackAndNamed()
    {
        insertSales();
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced) "
                "VALUES (-7, 1, 'Kopi Offline', 'K-7', 8000, 0, 0)");
        // Order 2 gets a line with the temporary product id -7, which means nothing to the server.
        // Order 1 has server products only, so it is the one that goes.
        f->exec("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (2, -7, 1, 8000)");
        const auto r = push();
        QVERIFY_OK(r);
        QCOMPARE(*r, QStringLiteral("Synced and cleaned up 1 orders"));
        const QJsonArray sent = f->server->requestsTo("POST", "/api/sync").first().jsonObject().value("orders").toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].toObject().value("items").toArray()[0].toObject().value("product_id").toInteger(), 10);
        QCOMPARE(repo().heldBackSales().size(), 1);
        QCOMPARE(repo().heldBackSales().first().orderId, 2);
        // The product names let the user see what the sale is waiting for. Unlike a refused sale,
        // this one is reported again by the next push, since it can still go up later.
        QCOMPARE(repo().heldBackSales().first().productNames, QStringList{QStringLiteral("Kopi Offline")});
        QCOMPARE(f->shell("SELECT group_concat(id) FROM orders WHERE synced_at IS NULL"), QStringLiteral("2"));

        // Only held-back sales: nothing is sent.
        f->server->clearRequests();
        const auto again = push();
        QVERIFY_OK(again);
        QCOMPARE(*again, QStringLiteral("Nothing to push"));
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());
        QCOMPARE(repo().heldBackSales().size(), 1);
    }

    // A reservation the server turns down is not sent again at every run: a refused creation is
    // dropped, a refused change gives way to the server's values at the next fetch.
    void aRefusedReservationIsNotRetried()
    {
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (-5, 3, '', 0, 2, 0)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (12, 3, '', 0, 2, 0)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (-6, 3, 'Busy', 0, 2, 0)");
        // Separates a refusal (422 for the empty name) from a passing failure (503 for 'Busy')
        // within one push, to show that the row's own answer decides its fate.
        f->server->on("POST", "/api/reservations", [](const RecordedRequest& request) {
            return request.jsonObject().value("customer_name").toString().isEmpty()
                ? StandInAnswer::error(422, QStringLiteral("customer_name is required"))
                : StandInAnswer::error(503, QStringLiteral("busy"));
        });
        f->server->on("PUT", "/api/reservations/{id}", StandInAnswer::error(422, QStringLiteral("customer_name is required")));
        QVERIFY_OK(push());
        // Row -5 is gone, as its creation was refused. Row 12 counts as synced again, which ends
        // the retries, and -6 is still waiting.
        QCOMPARE(f->shell("SELECT id, is_synced FROM reservations ORDER BY id"), QStringLiteral("-6|0\n12|1"));
        QVERIFY_OK(push());
        QCOMPARE(f->server->requestsTo("PUT", "/api/reservations/{id}").size(), 1);
        // The first push posts -6 and -5, the second posts -6 again: three in all. The refused
        // change of 12 stays at one PUT.
        QCOMPARE(f->server->requestsTo("POST", "/api/reservations").size(), 3);
    }

    // A store switched off for a while turns every reservation down: they wait for it, created and
    // changed alike, and go up once it is back.
    void reservationsWaitForAStoreSwitchedOff()
    {
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (-5, 3, 'Ani', 0, 2, 0)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (12, 3, 'Budi', 0, 4, 0)");
        // A 403 is a 4xx like the 422 that drops a reservation, but here it concerns the store and
        // not the row. Dropping on it would lose bookings that are valid once the store is back.
        f->server->on("POST", "/api/reservations", StandInAnswer::error(403, QStringLiteral("Store is inactive")));
        f->server->on("PUT", "/api/reservations/{id}", StandInAnswer::error(403, QStringLiteral("Store is inactive")));
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations ORDER BY id"),
                 QStringLiteral("-5|Ani|0\n12|Budi|0"));

        f->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 40}}});
        f->server->on("PUT", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{{"id", 12}}});
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations ORDER BY id"),
                 QStringLiteral("12|Budi|1\n40|Ani|1"));
    }

    // A lost answer to POST /reservations: the retry carries the same client id, so the server
    // can drop the repeat.
    void aReservationRetryCarriesTheSameClientId()
    {
        // Both rows have the same created_at on purpose: the client ids must still differ, so the
        // time of creation alone cannot be their source.
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced, created_at) "
                "VALUES (-5, 3, 'Ani', 0, 4, 0, 1767225600)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced, created_at) "
                "VALUES (-6, 3, 'Budi', 0, 2, 0, 1767225600)");
        f->server->on("POST", "/api/reservations", StandInAnswer::error(504, QStringLiteral("timeout")));
        QVERIFY_OK(push());
        // An id the server cannot have given (outside the 64-bit range) moves nothing.
        f->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 1e19}}});
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id, is_synced FROM reservations ORDER BY id"), QStringLiteral("-6|0\n-5|0"));
        f->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 88}}});
        QVERIFY_OK(push());

        const auto posts = f->server->requestsTo("POST", "/api/reservations");
        // Three pushes of two reservations make six posts, so the even places hold row -6 and the
        // odd places row -5.
        QCOMPARE(posts.size(), 6);
        QStringList ids;
        for (const auto& post : posts)
            ids << post.jsonObject().value("client_reservation_id").toString();
        // Rows go in id order (-6 first): the same two ids on every attempt, and they differ.
        QVERIFY(!ids[0].isEmpty() && ids[0] != ids[1]);
        QCOMPARE(ids[2], ids[0]);
        QCOMPARE(ids[4], ids[0]);
        QCOMPARE(ids[3], ids[1]);
        QCOMPARE(ids[5], ids[1]);
    }

    // The demo back office books a repeated client id once.
    void theDemoBackOfficeDropsARepeatedReservation()
    {
        // A second server, separate from the fixture's, with the demo data switched on before it
        // starts. No repository takes part: the test talks to it through a plain HttpClient.
        StandInServer demo;
        demo.enableDemoData();
        QVERIFY(demo.start());
        HttpClient client(HttpClient::jsonOptions(demo.apiBaseUrl()));
        const HttpResult login = await(client.post("/auth/login", QJsonObject{{"username", "kasir"}, {"password", "kasir123"}}));
        QVERIFY(login.has_value());
        RequestOptions options;
        // This client has no session of its own, so the token from the login is passed along with
        // each later call.
        options.headers.set("Authorization", "Bearer " + login->data.toObject().value("token").toString());
        const QJsonObject body{{"branch_id", 1}, {"customer_name", "Ani"}, {"pax", 2}, {"client_reservation_id", "c-1"}};
        const HttpResult first = await(client.post("/reservations", body, options));
        const HttpResult repeat = await(client.post("/reservations", body, options));
        QVERIFY(first.has_value() && repeat.has_value());
        // The repeat gets the id of the first booking and not an error, so a till that lost the
        // first answer can finish as if it had arrived.
        QCOMPARE(repeat->data.toObject().value("id"), first->data.toObject().value("id"));
        const HttpResult list = await(client.get("/reservations", {}, options));
        QVERIFY(list.has_value());
        QCOMPARE(list->data.toArray().size(), 1);
    }

    // The reservation data access stores what the server did not take under a negative id, and
    // the next push creates it on the server.
    void anOfflineReservationReachesTheServerWithTheNextPush()
    {
        auto reservations = f->container->read(reservationRepositoryProvider);
        f->server->on("POST", "/api/reservations", StandInAnswer::error(503, QStringLiteral("busy")));
        ReservationsCompanion values;
        values.branchId = 3;
        values.customerName = QStringLiteral("Citra");
        values.contact = QString();
        values.reservationTime = QDateTime::fromSecsSinceEpoch(1746100800);
        values.pax = 2;
        values.status = QStringLiteral("pending");
        values.note = QString();
        QVERIFY_OK(await(reservations->createReservation(QStringLiteral("tok"), values)));
        // The 503 does not fail the creation: the reservation is stored under the first free
        // temporary id, marked as not synced.
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("-1|Citra|0"));

        f->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 90}}});
        QVERIFY_OK(push());
        QCOMPARE(f->shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("90|Citra|1"));
        // The push sent the id the first attempt had sent.
        const auto posts = f->server->requestsTo("POST", "/api/reservations");
        QCOMPARE(posts.size(), 2);
        QVERIFY(!posts[0].jsonObject().value("client_reservation_id").toString().isEmpty());
        // The first post came from the reservation repository and the second from the sync
        // repository. Both must give the row the same client id, or a reservation that the first
        // attempt did book would be entered twice.
        QCOMPARE(posts[1].jsonObject().value("client_reservation_id"), posts[0].jsonObject().value("client_reservation_id"));

        // Next to a row that holds the lowest 64-bit id, a new temporary id is still negative.
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax) "
                "VALUES (-9223372036854775808, 3, 'Low', 0, 1)");
        f->server->on("POST", "/api/reservations", StandInAnswer::error(503, QStringLiteral("busy")));
        QVERIFY_OK(await(reservations->createReservation(QStringLiteral("tok"), values)));
        QCOMPARE(f->shell("SELECT id FROM reservations WHERE customer_name = 'Citra' AND is_synced = 0"), QStringLiteral("-1"));
    }
};

// Supplies main() with a QCoreApplication, which gives the network code its event loop without
// needing a display. The .moc include after it is required because the Q_OBJECT class is declared
// in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSyncPush)
#include "tst_sync_push.moc"
