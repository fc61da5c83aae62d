#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include "features/dashboard/main_screen_fixture.h"
#include "features/payment/data/payment_repository.h"
#include "support/demo_back_office.h"

namespace {

// One payment method in the server's JSON form, enabled and in store 1. The created_at key goes
// beyond the five others, so finding it in the copy shows that the raw answer was stored and not a
// rewritten one.
QJsonObject method(int id, const QString& name, const QString& type)
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"name", name}, {"type", type}, {"is_enabled", true},
                       {"created_at", "2026-01-01T00:00:00Z"}};
}

} // namespace

class TestPaymentRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;
    // Read from the container on each call, since a test may change the user or the token there
    // between two calls. The reference must not be kept past cleanup(), which destroys the
    // fixture.
    PaymentRepository& repo() { return *f->container->read(paymentRepositoryProvider); }
    // The stored text itself, so a test can check what was written without going through the
    // repository's own parsing.
    QString cached() { return f->prefs->string(QStringLiteral("cached_payment_methods")); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainScreenFixture>();
        f->makeContainer();
        // Signed in before any read because the copy belongs to a store and a session. The test
        // user carries a store, which copyBelongsToOneStoreAndSession() relies on when it takes
        // the store's fields.
        f->signIn(testUser(QStringLiteral("cashier")));
    }
    void cleanup() { f.reset(); }

    // The list is kept as the server sent it (extra keys too) and serves while the server fails.
    void listIsKeptForOfflineUse()
    {
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray{method(1, "Cash", "cash"), method(2, "QRIS", "digital")}});
        const auto online = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(online);
        QCOMPARE(online->size(), 2);
        QCOMPARE(online->at(1).type(), QStringLiteral("digital"));
        // The token is the argument of the call, so "t" has to arrive as "Bearer t".
        QCOMPARE(f->server->requestsTo("GET", "/api/payment-methods").first().header("Authorization"),
                 QStringLiteral("Bearer t"));
        QVERIFY(cached().contains(QStringLiteral("created_at")));

        // An answer set with on() stands until the same verb and path is set again. From here the
        // list request fails, so the second read can succeed only from the copy.
        f->server->on("GET", "/api/payment-methods", StandInAnswer::error(503, "Down"));
        const auto offline = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(offline);
        QCOMPARE(*offline, *online);
    }

    void emptyListIsAnAnswerOffline()
    {
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray()});
        QVERIFY(QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")))->isEmpty());
        // An empty list is written as "[]" and not skipped. That keeps "this store has no methods"
        // apart from "nothing was ever read", which would be an error offline.
        QCOMPARE(cached(), QStringLiteral("[]"));
        f->server->on("GET", "/api/payment-methods", StandInAnswer::error(503, "Down"));
        const auto offline = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        // The result is tested first, so isEmpty() is asked only of a read that succeeded.
        QVERIFY(offline && offline->isEmpty());
    }

    // A 2xx that carries no list (an empty body, an object) says nothing of the methods: the till
    // keeps the copy it has, and without one it is told the answer was no list.
    void answerWithoutAListServesTheCopy_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::newRow("empty 200") << StandInAnswer{200};
        QTest::newRow("empty 204") << StandInAnswer{204};
        QTest::newRow("object") << StandInAnswer{200, QJsonObject{{"message", "OK"}}};
    }
    void answerWithoutAListServesTheCopy()
    {
        QFETCH(StandInAnswer, answer);
        f->server->on("GET", "/api/payment-methods", answer);
        // There is no copy yet in this row, so the same answer that is covered up further down has
        // to come out as an error here.
        const auto none = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(!none);
        QCOMPARE(none.error(), QStringLiteral("The payment methods answer is not a list"));

        // A good list now fills the copy, then the bad answer is set again. Both methods must be
        // served, and QRIS must still be in the stored text, so the bad answer has not overwritten
        // it.
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray{method(1, "Cash", "cash"), method(2, "QRIS", "digital")}});
        QVERIFY(QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t"))));
        f->server->on("GET", "/api/payment-methods", answer);
        const auto read = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(read);
        QCOMPARE(read->size(), 2);
        QVERIFY(cached().contains(QStringLiteral("QRIS")));
    }

    // An element that does not read is named and the others are served; the copy keeps it as
    // sent, so it is not lost offline either.
    void badElementIsNamedAndKept()
    {
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray{method(1, "Cash", "cash")}});
        // The copy holds only Cash after this read. Kartu can therefore get into it only through
        // the second answer, the one with the broken element.
        QVERIFY(QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t"))));
        QJsonObject broken = method(2, "Kartu", "card");
        // A default QJsonValue is JSON null, and insert() replaces the true that method() put
        // there. The key is present but holds no boolean.
        broken.insert("is_enabled", QJsonValue());
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray{method(1, "Cash", "cash"), broken}});
        const auto read = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(read);
        QCOMPARE(read->size(), 1);
        QCOMPARE(read->unreadable.size(), 1);
        // The number after "item" is the position in the array counted from 0: Cash is item 0 and
        // the broken Kartu is item 1. The id comes from the element itself, and the text also
        // names the key that did not read.
        QVERIFY2(read->unreadable.first().startsWith(QStringLiteral("item 1 (id 2")) && read->unreadable.first().contains("is_enabled"),
                 qPrintable(read->unreadable.first()));
        QVERIFY(cached().contains(QStringLiteral("Kartu")));
        f->server->on("GET", "/api/payment-methods", StandInAnswer::error(503, "Down"));
        const auto offline = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(offline);
        QCOMPARE(offline->size(), 1);
        // The element went into the copy as sent, so reading the copy offline reports it in the
        // same way as the online read did.
        QCOMPARE(offline->unreadable.named(), read->unreadable.named());
    }

    // The copy serves only the store it came from, and goes with the session.
    void copyBelongsToOneStoreAndSession()
    {
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray{method(1, "Cash", "cash")}});
        QVERIFY(QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t"))));
        f->server->on("GET", "/api/payment-methods", StandInAnswer::error(503, "Down"));

        User other = testUser(QStringLiteral("cashier"));
        UserFields fields = other.fields();
        auth::StoreFields store = fields.store->fields();
        // The store's own id and the user's storeId are changed together, so the new user is
        // wholly in store 2. Only the user is replaced; the token stays, so the failed read below
        // is due to the store and not to a log-out.
        store.id = 2;
        fields.store = auth::Store(store);
        fields.storeId = 2;
        setState(*f->container, currentUserProvider, std::optional<User>(User(fields)));
        QVERIFY(!QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t"))));

        // Back in store 1 the copy serves again, with the server still at 503. The failed read
        // from store 2 has not thrown it away.
        f->signIn(testUser(QStringLiteral("cashier")));
        QVERIFY(QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t"))));
        setState(*f->container, authTokenProvider, std::optional<QString>());  // log-out
        // Checked straight after the token is cleared, with no wait and no read in between: the
        // log-out itself removes the copy. Signing in to the same store again does not bring it
        // back.
        QVERIFY(!f->prefs->contains(QStringLiteral("cached_payment_methods")));
        f->signIn(testUser(QStringLiteral("cashier")));
        QVERIFY(!QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t"))));
    }

    void updateAndDelete_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // An empty text means the row expects success.
        QTest::addColumn<QString>("error");
        const QByteArray updated = QJsonDocument(method(9, "Kartu", "card")).toJson();
        QTest::newRow("updated") << "PUT" << 200 << updated << "";
        // A refusal passes on the text under "error" when the body has one. The 502 with no body
        // and the 500 with "{}" have none, so they get the fixed text for the operation.
        QTest::newRow("update refused") << "PUT" << 422 << QByteArray(R"({"error":"Bad type"})") << "Bad type";
        QTest::newRow("update failed") << "PUT" << 502 << QByteArray() << "Failed to update payment method";
        // Stored all the same: the method as sent, not an error that invites a second save.
        QTest::newRow("updated, no body") << "PUT" << 200 << QByteArray() << "";
        QTest::newRow("updated, no method") << "PUT" << 200 << QByteArray(R"({"message":"ok"})") << "";
        // This body is not JSON, yet the delete succeeds: the status alone decides.
        QTest::newRow("deleted, body ignored") << "DELETE" << 200 << QByteArray("whatever") << "";
        QTest::newRow("delete refused") << "DELETE" << 409 << QByteArray(R"({"error":"In use"})") << "In use";
        QTest::newRow("delete failed") << "DELETE" << 500 << QByteArray("{}") << "Failed to delete payment method";
    }
    void updateAndDelete()
    {
        // QFETCH declares a local variable with this name, which hides the helper method() for the
        // rest of the function.
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        f->server->on(method, "/api/payment-methods/9", StandInAnswer::raw(status, body, "application/json"));
        // Both operations end in one Result<QString>, the name for an update and the message for a
        // delete, so the checks at the end serve both.
        Result<QString> outcome = Err(QString());
        if (method == QLatin1String("PUT")) {
            const auto r = QCoro::waitFor(repo().updatePaymentMethod(QStringLiteral("t"), 9, QStringLiteral("Kartu"),
                                                                     QStringLiteral("card"), false));
            outcome = r ? Result<QString>(r->name()) : Result<QString>(Err(r.error()));
            // The id travels only in the path, not in the body. The parentheses around the
            // QJsonObject are needed because the preprocessor would otherwise split the macro's
            // arguments at the commas inside the braces.
            QCOMPARE(f->server->requestsTo("PUT", "/api/payment-methods/9").first().jsonObject(),
                     (QJsonObject{{"name", "Kartu"}, {"type", "card"}, {"is_enabled", false}}));
        } else {
            outcome = QCoro::waitFor(repo().deletePaymentMethod(QStringLiteral("t"), 9));
        }
        QCOMPARE(f->server->requestsTo(method, "/api/payment-methods/9").first().header("Authorization"),
                 QStringLiteral("Bearer t"));
        // For the two update rows whose body holds no method, "Kartu" can come only from the
        // values that were sent. The delete message is fixed and does not depend on the body.
        if (error.isEmpty())
            QCOMPARE(*outcome, method == QLatin1String("PUT") ? QStringLiteral("Kartu") : QStringLiteral("Deleted successfully"));
        else
            QCOMPARE(outcome.error(), error);
    }

    void createPaymentMethod_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The id expected in the result: 9 when the server returned the method, 0 when it was
        // built from the request. Rows that expect an error do not look at it.
        QTest::addColumn<int>("id");
        QTest::newRow("created") << 201 << QJsonDocument(method(9, "Cash", "cash")).toJson() << "" << 9;
        QTest::newRow("refused with a reason") << 400 << QByteArray(R"({"error":"Duplicate name"})") << "Duplicate name" << 0;
        QTest::newRow("refused without a reason") << 500 << QByteArray("oops") << "Failed to create payment method" << 0;
        // Stored all the same: the method as sent (no id yet), so the dialog closes and the list
        // reloads instead of a second save making a second "Cash".
        QTest::newRow("created, no body") << 201 << QByteArray() << "" << 0;
        QTest::newRow("created, no method") << 201 << QByteArray(R"({"message":"created"})") << "" << 0;
    }
    void createPaymentMethod()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, id);
        f->server->on("POST", "/api/payment-methods", StandInAnswer::raw(status, body, "application/json"));
        const auto created = QCoro::waitFor(repo().createPaymentMethod(QStringLiteral("t"), QStringLiteral("Cash"),
                                                                       QStringLiteral("cash")));
        const auto sent = f->server->requestsTo("POST", "/api/payment-methods").first();
        // A create sends no is_enabled, unlike an update.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"name", "Cash"}, {"type", "cash"}}));
        QCOMPARE(sent.header("Authorization"), QStringLiteral("Bearer t"));
        if (error.isEmpty()) {
            // QVERIFY2 may evaluate its message even when the check passes, so the condition keeps
            // error() from being asked of a result that holds a value.
            QVERIFY2(created, created ? "" : qPrintable(created.error()));
            QCOMPARE(created->id(), id);
            QCOMPARE(created->name(), QStringLiteral("Cash"));
        } else {
            QVERIFY(!created);
            QCOMPARE(created.error(), error);
        }
    }

    // A write the back office made shows in the copy at once: read while it is out of reach just
    // after, the list has the new method, the changed one as changed, not the deleted one.
    void writesShowInTheCopyWhileTheServerIsOut_data()
    {
        QTest::addColumn<QString>("write");
        // The list expected afterwards, as name:type:on or off and in order. A created method goes
        // to the end, and a changed one keeps its place.
        QTest::addColumn<QStringList>("offline");
        QTest::newRow("created") << "POST" << QStringList{"Cash:cash:on", "QRIS:digital:on", "Kartu:card:on"};
        QTest::newRow("switched off") << "PUT" << QStringList{"Cash:cash:on", "QRIS Toko:digital:off"};
        QTest::newRow("deleted") << "DELETE" << QStringList{"Cash:cash:on"};
        QTest::newRow("refused") << "PUT refused" << QStringList{"Cash:cash:on", "QRIS:digital:on"};
    }
    void writesShowInTheCopyWhileTheServerIsOut()
    {
        QFETCH(QString, write);
        QFETCH(QStringList, offline);
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray{method(1, "Cash", "cash"), method(2, "QRIS", "digital")}});
        QVERIFY(QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t"))));
        // Only the list goes down; the writes below are still answered. The last read therefore
        // shows the copy as the write left it.
        f->server->on("GET", "/api/payment-methods", StandInAnswer::error(503, "Down"));
        f->server->on("POST", "/api/payment-methods", StandInAnswer{201, method(3, "Kartu", "card")});
        // The "PUT" row gets a 200 with an empty object, so the new name and the off switch in the
        // copy must come from the values sent. The "PUT refused" row gets a 422, and the copy must
        // stay as it was.
        f->server->on("PUT", "/api/payment-methods/2",
                      write == QLatin1String("PUT") ? StandInAnswer{200, QJsonObject{}} : StandInAnswer::error(422, "No"));
        f->server->on("DELETE", "/api/payment-methods/2", StandInAnswer{200, QJsonObject{}});
        // Both PUT rows take the last branch, which compares success or failure with what the row
        // expects.
        if (write == QLatin1String("POST"))
            QVERIFY(QCoro::waitFor(repo().createPaymentMethod(QStringLiteral("t"), QStringLiteral("Kartu"), QStringLiteral("card"))));
        else if (write == QLatin1String("DELETE"))
            QVERIFY(QCoro::waitFor(repo().deletePaymentMethod(QStringLiteral("t"), 2)));
        else
            QCOMPARE(bool(QCoro::waitFor(repo().updatePaymentMethod(QStringLiteral("t"), 2, QStringLiteral("QRIS Toko"),
                                                                    QStringLiteral("digital"), false))),
                     write == QLatin1String("PUT"));
        const auto read = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(read);
        QStringList seen;
        for (const PaymentMethod& m : *read)
            seen << m.name() + ':' + m.type() + ':' + (m.isEnabled() ? "on" : "off");
        QCOMPARE(seen, offline);
        // What the server sent beyond the five keys stays with the methods it sent.
        QVERIFY(cached().contains(QStringLiteral("created_at")));
    }

    // The demo back office keeps the edits: a renamed method reads back, a deleted one is gone.
    void demoBackOfficeEditsTheList()
    {
        f->server->enableDemoData();
        // This client is used only to log in and get a token from the demo back office. The edits
        // and the read after it go through the repository with that token.
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const QJsonObject login{{"username", "owner"}, {"password", "owner123"}};
        auto loginTask = client.post("/auth/login", QJsonValue(login));
        const HttpResult signedIn = QCoro::waitFor(loginTask);
        QVERIFY(signedIn);
        const QString token = signedIn->data.toObject().value("token").toString();
        const auto created = QCoro::waitFor(repo().createPaymentMethod(token, QStringLiteral("E-Wallet"), QStringLiteral("digital")));
        QVERIFY(created);
        const auto renamed = QCoro::waitFor(
            repo().updatePaymentMethod(token, created->id(), QStringLiteral("E-Wallet Toko"), QStringLiteral("digital"), false));
        QVERIFY(renamed);
        QVERIFY(!renamed->isEnabled());
        // Id 1 is one of the seeded methods, not the one created above, so the list must lose a
        // seeded method and keep the renamed one.
        QCOMPARE(*QCoro::waitFor(repo().deletePaymentMethod(token, 1)), QStringLiteral("Deleted successfully"));
        const auto list = QCoro::waitFor(repo().getPaymentMethods(token));
        QVERIFY(list);
        QStringList names;
        for (const PaymentMethod& m : *list)
            names << m.name();
        // The demo's seeded QRIS stays beside the renamed method.
        QCOMPARE(names, (QStringList{QStringLiteral("QRIS"), QStringLiteral("E-Wallet Toko")}));
        // Deleting the same id again is an error with its own reason, neither a second success nor
        // the fixed failure text.
        QCOMPARE(QCoro::waitFor(repo().deletePaymentMethod(token, 1)).error(), QStringLiteral("Payment method not found"));
    }

    void offlineWithoutCacheGivesTheClientMessage()
    {
        f->server.reset();  // nothing listens any more
        // Nothing was read earlier in this test, so no copy can stand in. Unlike a 503, there is
        // no HTTP answer at all here, and the connection failure has to reach the caller.
        const auto read = QCoro::waitFor(repo().getPaymentMethods(QStringLiteral("t")));
        QVERIFY(!read);
        // The client's own words for the refused connection, not the fixed fallback.
        QVERIFY(!read.error().isEmpty());
        QVERIFY(read.error() != QStringLiteral("Failed to fetch payment methods"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPaymentRepository)
#include "tst_payment_repository.moc"
