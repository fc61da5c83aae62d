// Customers and membership over the back office: the records read strictly from JSON, the
// requests the repositories send, and the shared customer list's pages, searches and failures.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "features/crm/data/customer_repository.h"
#include "features/crm/providers/customer_providers.h"
#include "support/sync_test_fixture.h"

namespace {

// Text that is not a JSON object comes back as an empty object, not as an error, so a typo in a
// literal shows up in a test as a record with missing keys.
QJsonObject objectOf(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Carries the keys Customer::fromJson requires. The balance follows the id and an empty name is
// filled in, so id 3 alone gives "Pelanggan 3" with 3000.
QJsonObject customerJson(int id, const QString& name = {})
{
    return QJsonObject{{"id", id},
                       {"name", name.isEmpty() ? QStringLiteral("Pelanggan %1").arg(id) : name},
                       {"balance", 1000 * id},
                       {"created_at", "2026-01-05T03:00:00Z"}};
}

// Ids run on from first: customerRows(21, 5) gives 21 to 25. Twenty rows make a full page of the
// list, fewer make a last page.
QJsonArray customerRows(int first, int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(customerJson(first + i));
    return rows;
}

} // namespace

class TestCustomerData : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;

    // Looked up on each call because the container belongs to the fixture, which init() makes
    // anew. The notifier loads page 1 without being asked, so a test that cares about the first
    // answer registers it before the first call here or to settled().
    CustomerListNotifier& list() { return f->container->read(customerListProvider); }
    QList<RecordedRequest> customerGets() { return f->server->requestsTo("GET", "/api/customers"); }
    // Waits for the list to leave its loading state.
    bool settled()
    {
        // Two flags are needed: isLoading() covers a load that replaces the list, isLoadingMore()
        // a further page, during which the state still holds the rows. A timeout gives false, so
        // callers wrap this in QVERIFY.
        return QTest::qWaitFor([this] { return !list().state().isLoading() && !list().isLoadingMore(); });
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so no answer, recorded
    // request or list state carries over. A QVERIFY that fails here skips the test itself.
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn();
    }
    // Runs after a failed test as well. The server is stopped while the fixture still exists, then
    // the fixture goes.
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // Apart from the first, each row changes one thing in a customer that otherwise reads, so a
    // wrong verdict points at that key. Values are not converted: "50000" is no balance and 1.5 no
    // id. A level id may stand without its level, but a level that is there must read itself, and
    // is_default 1 is a number, not a bool.
    void customerReads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::newRow("only required keys")
            << QByteArray(R"({"id":1,"name":"Budi","balance":0,"created_at":"2026-01-05T03:00:00Z"})") << true;
        QTest::newRow("no created_at") << QByteArray(R"({"id":1,"name":"Budi","balance":0})") << false;
        QTest::newRow("created_at not a date")
            << QByteArray(R"({"id":1,"name":"Budi","balance":0,"created_at":"kemarin"})") << false;
        QTest::newRow("balance as text")
            << QByteArray(R"({"id":1,"name":"Budi","balance":"50000","created_at":"2026-01-05T03:00:00Z"})") << false;
        QTest::newRow("fractional id")
            << QByteArray(R"({"id":1.5,"name":"Budi","balance":0,"created_at":"2026-01-05T03:00:00Z"})") << false;
        QTest::newRow("numeric name")
            << QByteArray(R"({"id":1,"name":7,"balance":0,"created_at":"2026-01-05T03:00:00Z"})") << false;
        QTest::newRow("level id without level")
            << QByteArray(R"({"id":1,"name":"B","balance":0,"membership_level_id":3,"created_at":"2026-01-05T03:00:00Z"})")
            << true;
        QTest::newRow("level id as text")
            << QByteArray(R"({"id":1,"name":"B","balance":0,"membership_level_id":"3","created_at":"2026-01-05T03:00:00Z"})")
            << false;
        QTest::newRow("level not an object")
            << QByteArray(R"({"id":1,"name":"B","balance":0,"membership_level":5,"created_at":"2026-01-05T03:00:00Z"})")
            << false;
        QTest::newRow("level that does not read")
            << QByteArray(R"({"id":1,"name":"B","balance":0,"membership_level":{"id":1,"name":"Gold","min_points":0,
                "discount_percent":5,"is_default":1},"created_at":"2026-01-05T03:00:00Z"})")
            << false;
    }
    void customerReads()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        const Result<Customer> c = Customer::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(bool(c), reads);
        // A refusal has to say something, since its text is what gets shown.
        if (!c)
            QVERIFY(!c.error().isEmpty());
    }

    // Defaults of a sparse customer and level, and what toJson writes.
    void customerDefaultsAndJson()
    {
        // A null membership_points counts the same as a missing one and gives 0, whereas text in a
        // required number is refused.
        const Result<Customer> sparse = Customer::fromJson(objectOf(
            R"({"id":4,"name":"Budi","balance":250000,"membership_points":null,"created_at":"2026-01-05T03:00:00Z"})"));
        QVERIFY_OK(sparse);
        QVERIFY(!sparse->phone() && !sparse->email() && !sparse->address() && !sparse->membershipLevel());
        QCOMPARE(sparse->membershipPoints(), 0.0);
        QCOMPARE(sparse->membershipStatus(), QStringLiteral("active"));

        // The level has no hex_color and a null is_default; both fall back, to "#6200EE" and
        // false, and do not make the customer unreadable.
        const Result<Customer> full = Customer::fromJson(objectOf(R"({"id":5,"name":"Sari","balance":1,
            "membership_points":12,"membership_status":"inactive","created_at":"2026-01-05T03:00:00Z",
            "membership_level":{"id":2,"name":"Gold","min_points":500,"discount_percent":10,"is_default":null}})"));
        QVERIFY_OK(full);
        QCOMPARE(full->membershipPoints(), 12.0);
        QCOMPARE(full->membershipStatus(), QStringLiteral("inactive"));
        QCOMPARE(full->membershipLevel()->hexColor(), QStringLiteral("#6200EE"));
        QVERIFY(!full->membershipLevel()->isDefault());
        QCOMPARE(full->membershipLevel()->discountPercent(), 10.0);

        // What toJson leaves out matters as much as what it writes: id, membership_status and the
        // level are absent. QJsonObject keeps its keys sorted, hence the alphabetical list.
        const QJsonObject out = Customer(CustomerFields{.id = 9, .name = QStringLiteral("Budi"),
                                                        .phone = QStringLiteral("0812")}).toJson();
        QCOMPARE(out.keys(), QStringList({"address", "balance", "email", "membership_points", "name", "phone"}));
        // An unset email is written as an explicit null. A missing key would be undefined, for
        // which isNull() is false.
        QVERIFY(out.value("email").isNull());
        QVERIFY(out.value("balance").isDouble());
        QCOMPARE(out.value("balance").toDouble(), 0.0);
        QCOMPARE(out.value("phone").toString(), QStringLiteral("0812"));

        const QJsonObject level = MembershipLevel(MembershipLevelFields{.id = 3, .name = QStringLiteral("Gold"),
                                                                        .minPoints = 100, .discountPercent = 7.5})
                                      .toJson();
        QCOMPARE(level.keys(), QStringList({"discount_percent", "hex_color", "is_default", "min_points", "name"}));
        QCOMPARE(level.value("hex_color").toString(), QStringLiteral("#6200EE"));
    }

    void movementReads()
    {
        // A refund adds to the deposit, so it counts as incoming although nobody paid anything in.
        // A note that is a number refuses the whole movement, as a wrong type does in a customer.
        const Result<CustomerDeposit> deposit = CustomerDeposit::fromJson(objectOf(
            R"({"id":1,"type":"refund","amount":5000,"balance_after":15000,"note":"retur","created_at":"2026-03-01T02:00:00Z"})"));
        QVERIFY_OK(deposit);
        QVERIFY(deposit->isIncoming());
        QCOMPARE(deposit->balanceAfter, 15000.0);
        QVERIFY(!CustomerDeposit::fromJson(objectOf(
                    R"({"id":1,"type":"topup","amount":5000,"balance_after":1,"note":7,"created_at":"2026-03-01T02:00:00Z"})"))
                     .has_value());

        // Direction comes from the type, not from a sign: 20 points spent are stored as 20 and
        // isIncoming() is false. The second log lacks points_after, which is required.
        const Result<MembershipPointLog> log = MembershipPointLog::fromJson(objectOf(
            R"({"id":2,"type":"spend","points":20,"points_after":80,"note":"Tukar","created_at":"2026-03-01T02:00:00Z"})"));
        QVERIFY_OK(log);
        QVERIFY(!log->isIncoming());
        QCOMPARE(log->note, std::optional<QString>(QStringLiteral("Tukar")));
        QVERIFY(!MembershipPointLog::fromJson(
                     objectOf(R"({"id":2,"type":"earn","points":20,"created_at":"2026-03-01T02:00:00Z"})"))
                     .has_value());
    }

    // Pages of 20: page 2 on load-more; a failed page keeps the rows and is asked for again (page
    // 1 included); a short page ends the list.
    void pagesAndFailedPage()
    {
        // The counters make the first request for either page fail and the next one succeed. They
        // are captured by reference, so the handler may run only while this test does.
        int page1Calls = 0;
        int page2Calls = 0;
        f->server->on("GET", "/api/customers", [&](const RecordedRequest& r) {
            if (r.queryValue("page") == QLatin1String("1"))
                return ++page1Calls == 1 ? StandInAnswer::error(503, QStringLiteral("Sibuk"))
                                         : StandInAnswer{200, QJsonObject{{"data", customerRows(1, 20)}}};
            if (++page2Calls == 1)
                return StandInAnswer::raw(500, "upstream down");
            return StandInAnswer{200, QJsonObject{{"data", customerRows(21, 5)}}};
        });
        QVERIFY(settled());
        QCOMPARE(list().state().error, QStringLiteral("Sibuk"));
        // Nothing is shown yet, so a further page means page 1 again.
        await(list().loadMoreCustomers());
        // Twenty rows for a limit of 20 is a full page, so the list has to assume there is more.
        QCOMPARE(list().state().customers.size(), 20);
        QVERIFY(list().hasMore());
        QCOMPARE(customerGets().size(), 2);
        // The whole query is compared, so the order of the parameters counts too, and an absent
        // search still goes out as an empty "search=".
        QCOMPARE(customerGets().last().query.toString(QUrl::FullyEncoded), QStringLiteral("search=&page=1&limit=20"));

        // The first request for page 2 gets a body that is not JSON, so there is no message to
        // quote and the test asks just for some text. The page number must stay at 1, or the next
        // load would skip page 2.
        await(list().loadMoreCustomers());
        QVERIFY(list().state().hasError());
        QVERIFY(!list().state().error.isEmpty());
        QCOMPARE(list().state().customers.size(), 20);  // the rows stay
        QCOMPARE(list().currentPage(), 1);

        await(list().loadMoreCustomers());
        const QList<RecordedRequest> gets = customerGets();
        // Two requests for page 1 and two for page 2. The list then holds 20 + 5 rows, the last
        // with id 21 + 4 = 25, and five rows out of twenty mean the end.
        QCOMPARE(gets.size(), 4);
        QCOMPARE(gets.at(2).queryValue("page"), QStringLiteral("2"));
        QCOMPARE(gets.at(3).queryValue("page"), QStringLiteral("2"));
        QCOMPARE(list().state().kind, CustomerListState::Kind::Data);
        QCOMPARE(list().state().customers.size(), 25);
        QCOMPARE(list().state().customers.last().id(), 25);
        QVERIFY(!list().hasMore());

        // With hasMore() false a further load sends nothing, so the count stays at 4.
        await(list().loadMoreCustomers());
        QCOMPARE(customerGets().size(), 4);
    }

    // The search goes percent-encoded; when answers cross, the latest search is what shows.
    void newerSearchOutranksOlder()
    {
        // The answer echoes the search as the customer's name, so the rows show which request they
        // came from. The id is the search's length: 3 for "a&b", 7 for "a&b+c d".
        f->server->on("GET", "/api/customers", [](const RecordedRequest& r) {
            const QString search = r.queryValue("search");
            StandInAnswer answer{200, QJsonObject{{"data", QJsonArray{customerJson(search.size(), search)}}}};
            // The shorter (older) search answers late.
            return search == QLatin1String("a&b") ? StandInAnswer::held(answer) : answer;
        });
        QVERIFY(settled());
        // Started but not awaited. The wait for the held answer makes sure the server has this
        // request before the newer one goes out, otherwise the two might not cross.
        auto older = list().fetchCustomers(true, QStringLiteral("a&b"));
        QVERIFY(QTest::qWaitFor([this] { return f->server->heldCount() == 1; }));
        await(list().fetchCustomers(true, QStringLiteral("a&b+c d")));
        QCOMPARE(list().state().customers.first().name(), QStringLiteral("a&b+c d"));
        f->server->releaseHeld();
        // The older load must be finished before the comparisons, or they would run before its
        // late answer had a chance to overwrite the list.
        await(std::move(older));
        QCOMPARE(list().state().customers.size(), 1);
        QCOMPARE(list().state().customers.first().name(), QStringLiteral("a&b+c d"));
        QCOMPARE(list().currentSearch(), std::optional<QString>(QStringLiteral("a&b+c d")));
        // The server got the text back whole. An unencoded "&" would have ended the parameter
        // after "a", and a bare "+" could be read as a space.
        QCOMPARE(customerGets().last().queryValue("search"), QStringLiteral("a&b+c d"));

        // A refresh without a search drops it.
        await(list().fetchCustomers());
        QCOMPARE(customerGets().last().queryValue("search"), QString());
        QVERIFY(!list().currentSearch());
    }

    void errorTexts()
    {
        // The repository is called directly so that its Result can be checked without the list's
        // own loads in between.
        auto repo = f->container->read(customerRepositoryProvider);
        f->server->on("GET", "/api/customers", StandInAnswer::error(400, QStringLiteral("Pencarian tidak valid")));
        const Result<QList<Customer>> refused = await(repo->getCustomers(2, QStringLiteral("x")));
        QCOMPARE(refused.error(), QStringLiteral("Pencarian tidak valid"));

        // A body that is not the back office's JSON must not reach the user: there is an error
        // text, but none of the HTML.
        f->server->on("GET", "/api/customers", StandInAnswer::raw(500, "<html>oops</html>", "text/html"));
        const Result<QList<Customer>> broken = await(repo->getCustomers(2, QStringLiteral("x")));
        QVERIFY(!broken);
        QVERIFY(!broken.error().isEmpty());
        QVERIFY(!broken.error().contains(QStringLiteral("oops")));

        // A 200 whose object has no "data" counts as no customers, not as a failure.
        f->server->on("GET", "/api/customers", StandInAnswer{200, QJsonObject{{"total", 0}}});
        const Result<QList<Customer>> none = await(repo->getCustomers(2, QStringLiteral("x")));
        QVERIFY_OK(none);
        QVERIFY(none->isEmpty());

        // One row that does not read hides no other: it is left out, the rest are listed.
        QJsonArray rows = customerRows(1, 2);
        // The row without created_at goes in the middle, so the check also covers that reading
        // carries on after it: ids 1 and 2 remain.
        rows.insert(1, QJsonObject{{"id", 3}, {"name", "Tanpa tanggal"}, {"balance", 0}});
        f->server->on("GET", "/api/customers", StandInAnswer{200, QJsonObject{{"data", rows}}});
        const Result<QList<Customer>> partly = await(repo->getCustomers(2, QStringLiteral("x")));
        QVERIFY_OK(partly);
        QCOMPARE(partly->size(), 2);
        QCOMPARE(partly->at(0).id(), 1);
        QCOMPARE(partly->at(1).id(), 2);
    }

    // Adding while the list shows an error gives a list of that one customer; a top-up replaces
    // only rows with its id and posts the amount and note.
    void addAndTopUp()
    {
        f->server->on("GET", "/api/customers", StandInAnswer::error(503, QStringLiteral("Sedang pemeliharaan")));
        QVERIFY(settled());
        QVERIFY(list().state().hasError());
        // Echoes the posted customer and adds id and created_at, which toJson does not send but
        // fromJson requires.
        f->server->on("POST", "/api/customers", [](const RecordedRequest& r) {
            QJsonObject c = r.jsonObject();
            c.insert("id", 77);
            c.insert("created_at", "2026-04-01T00:00:00Z");
            return StandInAnswer{201, c};
        });
        const Result<std::optional<Customer>> created = await(list().addCustomer(
            Customer(CustomerFields{.name = QStringLiteral("Dewi"), .phone = QStringLiteral(" "),
                                    .email = QString(), .address = QString()})));
        QVERIFY_OK(created);
        QCOMPARE(list().state().kind, CustomerListState::Kind::Data);
        QCOMPARE(list().state().customers.size(), 1);
        const QJsonObject posted = f->server->requestsTo("POST", "/api/customers").first().jsonObject();
        // toString() falls back to "<null>" for a value that is not text, so this tells an empty
        // string from null: an email set to an empty text goes out as "", an unset one as null.
        QCOMPARE(posted.value("email").toString(QStringLiteral("<null>")), QString());
        QVERIFY(!posted.contains("id"));

        f->server->on("POST", "/api/customers/{id}/topup", [](const RecordedRequest& r) {
            QJsonObject c = customerJson(r.param("id").toInt(), QStringLiteral("Setelah"));
            c.insert("balance", 50000);
            return StandInAnswer{200, c};
        });
        // Customer 12 is not in the list. The call succeeds and its record, named "Setelah", must
        // not land on Dewi's row.
        const Result<std::optional<Customer>> other = await(list().topUp(12, QString(), 50000));
        QVERIFY_OK(other);
        QCOMPARE(list().state().customers.first().name(), QStringLiteral("Dewi"));  // no row 12
        const Result<std::optional<Customer>> mine = await(list().topUp(77, QStringLiteral("tunai"), 50000));
        QVERIFY_OK(mine);
        QCOMPARE(list().state().customers.first().balance(), 50000.0);
        // The first request is the one for customer 12, whose null QString note is sent as "".
        const QJsonObject body = f->server->requestsTo("POST", "/api/customers/{id}/topup").first().jsonObject();
        QCOMPARE(body, QJsonObject({{"amount", 50000.0}, {"note", ""}}));
    }

    // Levels, point history and adjustments: paths, bodies and shapes.
    void membershipRequests()
    {
        auto repo = f->container->read(membershipRepositoryProvider);
        // A null list of levels reads as none, but an object wrapping "data" is refused here,
        // although the customers come in just that shape.
        f->server->on("GET", "/api/membership/levels", StandInAnswer{200, QJsonValue(QJsonValue::Null)});
        QVERIFY_OK(await(repo->getMembershipLevels()));
        f->server->on("GET", "/api/membership/levels", StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}});
        QVERIFY(!await(repo->getMembershipLevels()));  // not an array

        f->server->on("PUT", "/api/membership/levels/{id}", [](const RecordedRequest& r) {
            QJsonObject l = r.jsonObject();
            l.insert("id", r.param("id").toInt());
            return StandInAnswer{200, l};
        });
        const MembershipLevel gold(MembershipLevelFields{.id = 4, .name = QStringLiteral("Gold"), .minPoints = 500,
                                                         .discountPercent = 12.5, .hexColor = QStringLiteral("#FFC107")});
        const Result<MembershipLevel> updated = await(repo->updateLevel(4, gold));
        QVERIFY_OK(updated);
        const RecordedRequest put = f->server->requestsTo("PUT", "/api/membership/levels/{id}").first();
        QCOMPARE(put.path, QStringLiteral("/api/membership/levels/4"));
        // The id belongs in the path; the body holds the fields that may change.
        QVERIFY(!put.jsonObject().contains("id"));
        QCOMPARE(put.jsonObject().value("hex_color").toString(), QStringLiteral("#FFC107"));

        f->server->on("DELETE", "/api/membership/levels/{id}", StandInAnswer::error(409, QStringLiteral("Level dipakai")));
        QCOMPARE(await(repo->deleteLevel(4)).error(), QStringLiteral("Level dipakai"));

        // Point history comes as a bare array, like the levels and unlike the customers.
        f->server->on("GET", "/api/customers/{id}/points", StandInAnswer{200, QJsonArray{objectOf(
            R"({"id":1,"type":"earn","points":10,"points_after":10,"note":null,"created_at":"2026-03-01T02:00:00Z"})")}});
        const Result<QList<MembershipPointLog>> logs = await(repo->getPointHistory(8));
        QVERIFY_OK(logs);
        QCOMPARE(logs->size(), 1);

        // The body "ok" is not JSON. The 2xx status alone decides, because an error here would
        // suggest that the points were not changed.
        f->server->on("POST", "/api/customers/{id}/adjust-points", StandInAnswer::raw(200, "ok"));
        QVERIFY_OK(await(repo->adjustPoints(8, QStringLiteral("spend"), QString(), 2.5)));
        QCOMPARE(f->server->requestsTo("POST", "/api/customers/{id}/adjust-points").first().jsonObject(),
                 QJsonObject({{"points", 2.5}, {"type", "spend"}, {"note", ""}}));
    }
};

// Supplies main() with the application object and event loop the requests need. The .moc include
// after it is required because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestCustomerData)
#include "tst_customer_data.moc"
