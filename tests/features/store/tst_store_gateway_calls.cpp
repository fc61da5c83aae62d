#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <functional>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "features/auth/providers/auth_providers.h"
#include "features/payment/providers/xendit_balance_provider.h"
#include "features/store/data/store_repository.h"
#include "support/log_capture.h"
#include "support/stand_in_server.h"
#include "support/taken_answers.h"

namespace {

// Runs one member and gives its error text, or "ok" on success.
using Call = std::function<QString(StoreRepository&)>;

// The calls return results of different types; reducing each to one string lets them share a table
// and a single comparison. The value itself is thrown away, so tests that care about it call the
// repository directly.
template <class T>
QString outcome(const Result<T>& r)
{
    return r ? QStringLiteral("ok") : r.error();
}

const QJsonObject kStore{{"id", 1}, {"name", "Kopi Senja"}, {"xendit_account_id", "acc_1"}, {"is_xendit_active", false}};

// One repository call with the route it must hit. The text pointers refer to string literals, so
// they stay valid when a Member is copied; method and path are for registering the answer, and
// call makes the request.
struct Member {
    const char* name;
    const char* method;
    const char* path;
    Call call;
};

// The name is both the key for memberNamed and part of the test row titles. Paths start with /api
// because the server matches the whole path, while the repository's own paths come after a base
// address that already ends in /api. A new call added here is picked up by the missing-token test
// and the server-error rows without further work.
QList<Member> members()
{
    return {
        {"balance", "GET", "/api/store/payment/xendit/balance",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.getXenditBalance())); }},
        {"channels", "GET", "/api/store/payment/xendit/payout-channels",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.getPayoutChannels())); }},
        {"enable", "POST", "/api/store/payment/xendit/enable",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.enableXenditPayment("a@b.id", "Kopi"))); }},
        {"account", "PUT", "/api/store/payment/xendit/account",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.updateXenditAccount("a@b.id", "Kopi"))); }},
        {"status", "PUT", "/api/store/payment/xendit/status",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.toggleXenditPayment(false))); }},
        {"code request", "POST", "/api/store/payment/payout-security/request",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.requestPayoutVerification())); }},
        {"code verify", "POST", "/api/store/payment/payout-security/verify",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.verifyPayoutCode("123456"))); }},
        {"payout", "POST", "/api/store/payment/xendit/payout",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.createPayout("Budi", "123", "ID_BCA", 10000))); }},
        {"transactions", "GET", "/api/store/payment/xendit/transactions",
         [](StoreRepository& r) { return outcome(QCoro::waitFor(r.getXenditTransactions())); }},
    };
}

Member memberNamed(const QString& name)
{
    for (const Member& m : members())
        if (name == QLatin1String(m.name))
            return m;
    // An unknown name gives null texts and an empty call, and running an empty std::function
    // throws. The names in the data rows therefore have to match the table exactly.
    return {};
}

} // namespace

class TestStoreGatewayCalls : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;

    // Takes the address as a parameter so that a test can point the same setup at a port where
    // nothing listens. A token is set at once, but no user; tests that need one call signIn.
    void makeContainer(const QString& baseUrl)
    {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            dioProvider.overrideWith([baseUrl](Ref&) {
                auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl));
                // The log interceptor is part of the client here because one test reads what it
                // writes.
                client->addInterceptor(std::make_shared<RequestLogInterceptor>());
                return client;
            }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok-1")));
    }
    StoreRepository& repo() { return *container->read(storeRepositoryProvider); }
    // Sets the user record only, with no request and no change to the token. The same ids build an
    // equal record, which the balance test uses to imitate a profile refresh.
    void signIn(int userId, int storeId)
    {
        const QJsonObject user{{"id", userId}, {"username", "u"}, {"role", "owner"}, {"store_id", storeId},
                               {"store", QJsonObject{{"id", storeId}, {"name", "S"}}}};
        setState(*container, currentUserProvider, std::optional<User>(User::fromJson(user).value()));
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        makeContainer(server->apiBaseUrl());
    }
    void cleanup()
    {
        container.reset();
        server.reset();
    }

    void requestsCarryTheBearerAndTheirBodies()
    {
        server->on("GET", "/api/store/payment/xendit/balance", StandInAnswer{200, QJsonObject{{"balance", 150000}}});
        server->on("GET", "/api/store/payment/xendit/payout-channels", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        server->on("POST", "/api/store/payment/xendit/enable", StandInAnswer{200, kStore});
        server->on("PUT", "/api/store/payment/xendit/account", StandInAnswer{200, kStore});
        server->on("PUT", "/api/store/payment/xendit/status", StandInAnswer{200, kStore});
        server->on("POST", "/api/store/payment/payout-security/request", StandInAnswer{200, QJsonObject{{"email", "o@k.id"}}});
        server->on("POST", "/api/store/payment/payout-security/verify",
                   StandInAnswer{200, QJsonObject{{"payout_verification_token", "pvt-9"}}});
        server->on("POST", "/api/store/payment/xendit/payout", StandInAnswer{200, QJsonObject{{"payout", QJsonObject{{"id", "d1"}}}}});

        const auto balance = QCoro::waitFor(repo().getXenditBalance());
        QCOMPARE(balance.value(), 150000.0);
        QVERIFY(QCoro::waitFor(repo().getPayoutChannels()).value().isEmpty());
        const auto store = QCoro::waitFor(repo().toggleXenditPayment(false));
        QCOMPARE(store.value().xenditAccountId(), std::optional<QString>("acc_1"));
        QVERIFY(!store->isXenditActive());
        QVERIFY(QCoro::waitFor(repo().enableXenditPayment("a@b.id", "Kopi")));
        QVERIFY(QCoro::waitFor(repo().updateXenditAccount("a@b.id", "Kopi")));
        QCOMPARE(QCoro::waitFor(repo().requestPayoutVerification()).value().value("email").toString(), QStringLiteral("o@k.id"));
        QCOMPARE(QCoro::waitFor(repo().verifyPayoutCode("012345")).value(), QStringLiteral("pvt-9"));
        QCOMPARE(QCoro::waitFor(repo().createPayout("Budi", "123", "ID_BCA", 10000)).value().value("id").toString(),
                 QStringLiteral("d1"));

        for (const RecordedRequest& r : server->requests())
            QCOMPARE(r.header("Authorization"), QStringLiteral("Bearer tok-1"));
        // value(0) gives a default-made request when none was recorded, so a missing request shows
        // as a failed comparison and not as an out-of-range access.
        const auto body = [&](const char* method, const char* path) {
            return server->requestsTo(method, path).value(0).body;
        };
        QCOMPARE(body("PUT", "/api/store/payment/xendit/status"), QByteArray(R"({"is_active":false})"));
        QCOMPARE(server->requestsTo("POST", "/api/store/payment/xendit/enable").value(0).jsonObject(),
                 (QJsonObject{{"email", "a@b.id"}, {"business_name", "Kopi"}}));
        QCOMPARE(server->requestsTo("PUT", "/api/store/payment/xendit/account").value(0).jsonObject(),
                 (QJsonObject{{"email", "a@b.id"}, {"business_name", "Kopi"}}));
        // The code stays a string on the way out; as a number, 012345 would lose its leading zero.
        QCOMPARE(server->requestsTo("POST", "/api/store/payment/payout-security/verify").value(0).jsonObject(),
                 (QJsonObject{{"code", "012345"}}));
        // The amount goes out as a JSON number even when whole.
        const QJsonObject payout = server->requestsTo("POST", "/api/store/payment/xendit/payout").value(0).jsonObject();
        QVERIFY(payout.value("amount").isDouble());
        QCOMPARE(payout, (QJsonObject{{"amount", 10000}, {"bank_code", "ID_BCA"}, {"account_number", "123"}, {"account_name", "Budi"}}));
        QVERIFY(body("POST", "/api/store/payment/payout-security/request").isEmpty());
    }

    void withoutTokenNothingIsSent()
    {
        // An empty optional means signed out. Each call then has to stop with the same text before
        // it reaches the network, which the empty request list confirms.
        setState(*container, authTokenProvider, std::optional<QString>());
        for (const Member& m : members())
            QCOMPARE(m.call(repo()), QStringLiteral("No token found"));
        QVERIFY(server->requests().isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("expected"); // exact, or a prefix when it ends in ": "
        for (const Member& m : members())
            QTest::addRow("%s: server error", m.name) << m.name << StandInAnswer::error(400, "Saldo terkunci") << "Saldo terkunci";
        // Body-aware calls show a plain-text body; the others keep their fixed text.
        QTest::newRow("balance: text body") << "balance" << StandInAnswer::raw(502, "Bad gateway") << "Bad gateway";
        QTest::newRow("channels: text body") << "channels" << StandInAnswer::raw(502, "Bad gateway") << "Bad gateway";
        QTest::newRow("payout: text body") << "payout" << StandInAnswer::raw(502, "Bad gateway") << "Bad gateway";
        QTest::newRow("transactions: text body") << "transactions" << StandInAnswer::raw(502, "Bad gateway") << "Bad gateway";
        // This row and the next drop the plain text and give only their fixed message, although
        // the status is the same 502.
        QTest::newRow("enable: text body") << "enable" << StandInAnswer::raw(502, "Bad gateway") << "Xendit activation failed";
        QTest::newRow("verify: text body") << "code verify" << StandInAnswer::raw(502, "Bad gateway") << "Verification failed";
        QTest::newRow("balance: object without error") << "balance" << StandInAnswer{500, QJsonObject{{"message", "x"}}}
                                                       << "Failed to get balance";
        // Answers of the wrong shape name what was wrong after the fixed text.
        QTest::newRow("balance: no number") << "balance" << StandInAnswer{200, QJsonObject{{"balance", "12"}}}
                                            << "Failed to get balance: ";
        QTest::newRow("channels: no data") << "channels" << StandInAnswer{200, QJsonObject{}} << "Failed to get payout channels: ";
        QTest::newRow("status: not a store") << "status" << StandInAnswer{200, QJsonObject{{"id", "x"}}} << "Update failed: ";
        QTest::newRow("verify: no token") << "code verify" << StandInAnswer{200, QJsonObject{{"ok", true}}}
                                          << "Verification failed: ";
        QTest::newRow("transactions: data not a list") << "transactions" << StandInAnswer{200, QJsonObject{{"data", 3}}}
                                                       << "Failed to get transactions: ";
    }
    void failures()
    {
        QFETCH(QString, member);
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, expected);
        const Member m = memberNamed(member);
        server->on(m.method, m.path, answer);
        const QString text = m.call(repo());
        // The detail after the prefix may be worded freely, but it must be there: the size check
        // rejects a text that stops at the colon.
        if (expected.endsWith(QLatin1String(": ")))
            QVERIFY2(text.startsWith(expected) && text.size() > expected.size(), qPrintable(text));
        else
            QCOMPARE(text, expected);
    }

    void payoutTakenWithoutTheRecordIsDone_data() { addTakenWithoutTheRecordRows(QJsonObject{{"message", "ok"}}); }
    void payoutTakenWithoutTheRecordIsDone()
    {
        QFETCH(StandInAnswer, answer);
        server->on("POST", "/api/store/payment/xendit/payout", answer);
        const auto made = QCoro::waitFor(repo().createPayout("Budi", "123", "ID_BCA", 12345.67, "k-1"));
        QVERIFY2(made, qPrintable(made ? QString() : made.error()));
        // The answer lacks the payout record, yet the call must succeed and be sent exactly once;
        // an error or a repeat could lead to the money being paid out twice.
        QCOMPARE(server->requestsTo("POST", "/api/store/payment/xendit/payout").size(), 1);
    }

    void noAnswerGivesTheBareFixedText()
    {
        // A port nobody listens on.
        QTcpServer probe;
        // listen without a port lets the system pick a free one; closing the probe then leaves an
        // address that refuses connections.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        makeContainer(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
        // With no answer there is nothing to quote, so the text must match exactly, without the
        // colon and detail that a malformed answer gets.
        QCOMPARE(memberNamed("balance").call(repo()), QStringLiteral("Failed to get balance"));
        QCOMPARE(memberNamed("code request").call(repo()), QStringLiteral("Request failed"));
        QCOMPARE(memberNamed("transactions").call(repo()), QStringLiteral("Failed to get transactions"));
    }

    void transactionsPageByCursor()
    {
        server->on("GET", "/api/store/payment/xendit/transactions",
                   StandInAnswer{200, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "t2"}}, QJsonObject{{"id", "t1"}}}}}});
        const auto first = QCoro::waitFor(repo().getXenditTransactions());
        QCOMPARE(first.value().size(), 2);
        QVERIFY(QCoro::waitFor(repo().getXenditTransactions(QStringLiteral("t1"))));
        const auto sent = server->requestsTo("GET", "/api/store/payment/xendit/transactions");
        // Compared as a whole query, which shows that the first page sends no after_id at all; the
        // second adds the last id of the first page, t1.
        QCOMPARE(sent.at(0).query.toString(), QStringLiteral("limit=10"));
        QCOMPARE(sent.at(1).queryValue("limit"), QStringLiteral("10"));
        QCOMPARE(sent.at(1).queryValue("after_id"), QStringLiteral("t1"));
    }

    // The code and the token it buys never reach the request log.
    void verificationSecretsStayOutOfTheLog()
    {
        server->on("POST", "/api/store/payment/payout-security/verify",
                   StandInAnswer{200, QJsonObject{{"payout_verification_token", "pvt-SECRET-77"}}});
        server->on("PUT", "/api/store", StandInAnswer{200, kStore});
        LogCapture log("quorvel.http");
        // The token from this answer goes into the next request, so the secret crosses the client
        // once in a response body and once in a request body. Both have to stay out of the log.
        const QString token = QCoro::waitFor(repo().verifyPayoutCode("918273")).value();
        QVERIFY(QCoro::waitFor(repo().updateStore(StoreUpdate{.xenditPayoutAccountNumber = "5550001",
                                                             .payoutVerificationToken = token})));
        const QString text = log.text();
        // Without this the checks below would also pass on an empty log.
        QVERIFY(text.contains(QLatin1String("/store/payment/payout-security/verify")));
        QVERIFY(text.contains(QLatin1String("/store")));
        QVERIFY2(!text.contains(QLatin1String("pvt-SECRET-77")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("918273")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("5550001")), qPrintable(text));
    }

    void balanceProviderIsKeptAndDroppedWithTheUser()
    {
        int reads = 0;
        double balance = 20000;
        bool fail = false;
        // The locals are captured by reference, so the test changes later answers by assigning to
        // them. reads counts only what reached the server, which tells a kept value from a fetched
        // one.
        server->on("GET", "/api/store/payment/xendit/balance", [&](const RecordedRequest&) {
            ++reads;
            return fail ? StandInAnswer::error(503, "Gateway sedang sibuk") : StandInAnswer{200, QJsonObject{{"balance", balance}}};
        });
        signIn(5, 1);
        AsyncValue<double> value = QCoro::waitFor(readFuture(*container, xenditBalanceProvider));
        QCOMPARE(value.value(), 20000.0);
        // Kept: the same user's record set again (a profile refresh) asks nothing.
        signIn(5, 1);
        QCOMPARE(QCoro::waitFor(readFuture(*container, xenditBalanceProvider)).value(), 20000.0);
        QCOMPARE(reads, 1);
        // Another user: the previous store's balance is gone.
        balance = 777;
        // The user id changes from 5 to 9, so the kept 20000 must not be shown; the new read
        // fetches 777 and reads goes to 2.
        signIn(9, 2);
        QCOMPARE(QCoro::waitFor(readFuture(*container, xenditBalanceProvider)).value(), 777.0);
        QCOMPARE(reads, 2);
        // Log-out drops it before anyone reads again.
        setState(*container, authTokenProvider, std::optional<QString>());
        setState(*container, currentUserProvider, std::optional<User>());
        // The read fails for want of a token without a request, so reads stays at 2; neither 777
        // nor 20000 may appear.
        QCOMPARE(QCoro::waitFor(readFuture(*container, xenditBalanceProvider)).error(), QStringLiteral("No token found"));
        QCOMPARE(reads, 2);
        // A failure is the provider's error; an invalidation asks again.
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok-2")));
        signIn(9, 2);
        fail = true;
        container->invalidate(xenditBalanceProvider);
        QCOMPARE(QCoro::waitFor(readFuture(*container, xenditBalanceProvider)).error(), QStringLiteral("Gateway sedang sibuk"));
        fail = false;
        // The error is dropped in the same way as a value, so the next read asks again and gets
        // 777.
        container->invalidate(xenditBalanceProvider);
        QCOMPARE(QCoro::waitFor(readFuture(*container, xenditBalanceProvider)).value(), 777.0);
        // The count was 2 at log-out; the failed read and the one after it make 4. Setting the
        // token and user again did not by itself add a request.
        QCOMPARE(reads, 4);
    }
};

QTEST_GUILESS_MAIN(TestStoreGatewayCalls)
#include "tst_store_gateway_calls.moc"
