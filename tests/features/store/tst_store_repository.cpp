#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "features/auth/providers/auth_providers.h"
#include "features/store/data/store_repository.h"
#include "support/log_capture.h"
#include "support/stand_in_server.h"

// QTest::addColumn and QFETCH carry their values by meta type, so StoreUpdate needs this
// declaration, and it has to stand outside any namespace.
Q_DECLARE_METATYPE(StoreUpdate)

namespace {

// The rate has a fraction on purpose: code that cut 11.5 to a whole number would fail the
// comparisons below.
QJsonObject storeJson()
{
    return QJsonObject{{"id", 1}, {"name", "Toko Maju"}, {"system_type", "food_court"}, {"tax_ppn", 11.5},
                       {"is_table_management_enabled", false}};
}

} // namespace

class TestStoreRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    QTemporaryDir dir;

    // Replaces the current container, so a test can call it again to aim the repository at another
    // address. The token is state of the container and has to be set anew each time.
    void makeContainer(const QString& baseUrl)
    {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            dioProvider.overrideWith([baseUrl](Ref&) {
                auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl));
                // Keeps the request log in the client's path, which payoutDetailsStayOutOfTheLog
                // depends on.
                client->addInterceptor(std::make_shared<RequestLogInterceptor>());
                return client;
            }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok-1")));
    }
    StoreRepository& repo() { return *container->read(storeRepositoryProvider); }
    // Returns the full path, or an empty string when the file cannot be opened. The QFile closes
    // on return, so the bytes are on disk before the caller uses the path. The upload test
    // searches the request body for the readable tail of the content.
    QString writeFile(const QString& name)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("\xFF\xD8\xFF\xE0 not really a picture");
        return f.fileName();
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

    // The whole body is compared, so a key too many fails a row just as a missing one does. A
    // field left unset must not appear, while false, 0.0 and "" are values and must be sent.
    void sendsOnlyTheGivenKeys_data()
    {
        QTest::addColumn<StoreUpdate>("update");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("nothing") << StoreUpdate{} << QJsonObject{};
        QTest::newRow("one switch off") << StoreUpdate{.isTableManagementEnabled = false}
                                        << QJsonObject{{"is_table_management_enabled", false}};
        QTest::newRow("zero and empty are values")
            << StoreUpdate{.address = "", .taxPpn = 0.0, .membershipPointRate = 1000.0}
            << QJsonObject{{"address", ""}, {"tax_ppn", 0.0}, {"membership_point_rate", 1000.0}};
        QTest::newRow("system type and the two switches")
            << StoreUpdate{.systemType = "retail", .isTableManagementEnabled = false, .isCommissionEnabled = false}
            << QJsonObject{{"system_type", "retail"},
                           {"is_table_management_enabled", false},
                           {"is_commission_enabled", false}};
        QTest::newRow("payout")
            << StoreUpdate{.xenditPayoutBankCode = "BCA", .xenditPayoutAccountNumber = "1234567890",
                           .xenditPayoutAccountName = "Budi", .payoutVerificationToken = "pv-secret"}
            << QJsonObject{{"xendit_payout_bank_code", "BCA"},
                           {"xendit_payout_account_number", "1234567890"},
                           {"xendit_payout_account_name", "Budi"},
                           {"payout_verification_token", "pv-secret"}};
    }
    void sendsOnlyTheGivenKeys()
    {
        QFETCH(StoreUpdate, update);
        QFETCH(QJsonObject, body);
        // The answer is the same for each row, so the values checked come from the server and not
        // from the update: the row that sends tax_ppn 0.0 still expects 11.5 back.
        server->on("PUT", "/api/store", StandInAnswer{200, storeJson()});
        const auto store = QCoro::waitFor(repo().updateStore(update));
        // The macro may evaluate its message even when the check passes, so the conditional keeps
        // error() away from a result that holds a value.
        QVERIFY2(store, store ? "" : qPrintable(store.error()));
        QCOMPARE(store->name(), QStringLiteral("Toko Maju"));
        QCOMPARE(store->taxPpn(), 11.5);
        const RecordedRequest put = server->requestsTo("PUT", "/api/store").first();
        // Matters for the "nothing" row: an empty update still goes out as the object {} and not
        // as a request without a body.
        QVERIFY(put.json.isObject());
        QCOMPARE(put.jsonObject(), body);
        QCOMPARE(put.header("Authorization"), QStringLiteral("Bearer tok-1"));
    }

    void withoutTokenNothingIsSent()
    {
        // An empty optional means signed out. Both calls must then fail before they reach the
        // network, which the empty request list confirms.
        setState(*container, authTokenProvider, std::optional<QString>());
        QCOMPARE(QCoro::waitFor(repo().updateStore(StoreUpdate{.name = "X"})).error(), QStringLiteral("No token found"));
        QCOMPARE(QCoro::waitFor(repo().uploadStoreLogo(writeFile("a.jpg"))).error(), QStringLiteral("No token found"));
        QVERIFY(server->requests().isEmpty());
    }

    // Text found in the answer wins; without any, the plain "Update failed" is expected. The last
    // two rows have status 200 but no usable store, so there the reason for the failed reading
    // must follow the colon.
    void updateFailures_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("expected"); // exact, or a prefix when it ends in ": "
        QTest::newRow("error text") << StandInAnswer::error(422, "NPWP tidak valid") << "NPWP tidak valid";
        QTest::newRow("no body") << StandInAnswer{500} << "Update failed";
        QTest::newRow("text body") << StandInAnswer::raw(502, "Bad Gateway") << "Update failed";
        QTest::newRow("object with a message") << StandInAnswer{400, QJsonObject{{"message", "bad"}}} << "bad";
        QTest::newRow("object without words") << StandInAnswer{400, QJsonObject{{"code", 3}}} << "Update failed";
        QTest::newRow("answer is a list") << StandInAnswer{200, QJsonArray{}} << "Update failed: ";
        QTest::newRow("store without id") << StandInAnswer{200, QJsonObject{{"name", "X"}}} << "Update failed: ";
    }
    void updateFailures()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, expected);
        server->on("PUT", "/api/store", answer);
        const auto store = QCoro::waitFor(repo().updateStore(StoreUpdate{.isShiftEnabled = true}));
        QVERIFY(!store);
        // The length check demands a reason after the prefix: "Update failed: " alone has 15
        // characters and would not pass.
        if (expected.endsWith(": "))
            QVERIFY2(store.error().startsWith(expected) && store.error().size() > expected.size(), qPrintable(store.error()));
        else
            QCOMPARE(store.error(), expected);
    }

    // The back office stored the change but sent no store back: done, with the change on the
    // store this till holds (the screens then read the profile again).
    void updateTakenWithoutTheStoreBack_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::newRow("204") << StandInAnswer{204};
        QTest::newRow("empty 200") << StandInAnswer{200};
        // An object with just a message counts as done, whereas {"name": "X"} in
        // updateFailures_data is a failure.
        QTest::newRow("message only") << StandInAnswer{200, QJsonObject{{"message", "Store updated"}}};
    }
    void updateTakenWithoutTheStoreBack()
    {
        QFETCH(StandInAnswer, answer);
        const auto held = auth::Store::fromJson(storeJson());
        QVERIFY(held);
        // The result is built on this held store: the name and the table switch must come from the
        // update, the switch going from false to true, while the rate 11.5 can come only from
        // here.
        setState(*container, currentUserProvider,
                 std::optional<User>(User(UserFields{.id = 7, .username = QStringLiteral("owner"),
                                                     .role = QStringLiteral("owner"), .store = *held})));
        server->on("PUT", "/api/store", answer);
        const auto store = QCoro::waitFor(repo().updateStore(StoreUpdate{.name = "Toko Baru", .isTableManagementEnabled = true}));
        QVERIFY2(store, store ? "" : qPrintable(store.error()));
        QCOMPARE(store->name(), QStringLiteral("Toko Baru"));
        QCOMPARE(store->taxPpn(), 11.5);
        QVERIFY(store->isTableManagementEnabled());
        // An answer without a store must not make the repository send the change a second time.
        QCOMPARE(server->requestsTo("PUT", "/api/store").size(), 1);
    }

    void lostConnectionSaysUpdateFailedAndWhy()
    {
        // Relies on nothing listening on port 1 of this machine, so the connection fails without a
        // server having to be stopped.
        makeContainer(QStringLiteral("http://127.0.0.1:1/api"));
        const QString offline = QStringLiteral(": Cannot reach the server. Check your internet connection.");
        QCOMPARE(QCoro::waitFor(repo().updateStore(StoreUpdate{})).error(), "Update failed" + offline);
        QCOMPARE(QCoro::waitFor(repo().uploadStoreLogo(writeFile("a.jpg"))).error(), "Upload failed" + offline);
    }

    // Payout details are as secret as tokens: none of them may reach the debug log.
    void payoutDetailsStayOutOfTheLog()
    {
        server->on("PUT", "/api/store", StandInAnswer{200, storeJson()});
        // Created before the call, so that what is logged during the call is caught.
        LogCapture capture("quorvel.http");
        const auto store = QCoro::waitFor(repo().updateStore(StoreUpdate{
            .xenditPayoutAccountNumber = "8800123456", .xenditPayoutAccountName = "Budi Santoso",
            .payoutVerificationToken = "pv-77aa"}));
        QVERIFY(store);
        const QString log = capture.text();
        // Shows that the request was logged at all; with an empty log the loop below would pass
        // without proving anything.
        QVERIFY2(log.contains("/store"), qPrintable(log));
        for (const QString secret : {"8800123456", "Budi Santoso", "pv-77aa", "tok-1"})
            QVERIFY2(!log.contains(secret), qPrintable(secret + "\n---\n" + log));
    }

    void uploadSendsTheBaseNameOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        QTest::newRow("slash path") << "logo_optimized.jpg" << "logo_optimized.jpg";
        // Where a backslash is an ordinary character in file names, writeFile() creates a file
        // with exactly this name. The repository therefore has to cut at backslashes itself,
        // whatever the platform's separator is.
        QTest::newRow("backslash path") << "C:\\Users\\kasir\\Pictures\\logo.jpg" << "logo.jpg";
    }
    void uploadSendsTheBaseNameOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        QCOMPARE(StoreRepository::uploadFileName(name), sent);
        QCOMPARE(StoreRepository::uploadFileName(dir.path() + "/" + name), sent);

        const QString path = writeFile(name);
        QVERIFY(!path.isEmpty());
        server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "https://cdn.test/l.jpg"}}});
        const auto url = QCoro::waitFor(repo().uploadStoreLogo(path));
        QVERIFY2(url, url ? "" : qPrintable(url.error()));
        QCOMPARE(*url, QStringLiteral("https://cdn.test/l.jpg"));

        const RecordedRequest upload = server->requestsTo("POST", "/api/upload").first();
        QCOMPARE(upload.header("Authorization"), QStringLiteral("Bearer tok-1"));
        QVERIFY(upload.header("Content-Type").startsWith("multipart/form-data"));
        // Compares the complete header value, so the form field must be called "image" and the
        // file name must be the bare one.
        const QByteArray disposition = "form-data; name=\"image\"; filename=\"" + sent.toUtf8() + "\"";
        QVERIFY2(upload.body.contains(disposition), upload.body.constData());
        // The local folder must not appear anywhere in the body, not just be absent from the file
        // name.
        QVERIFY(!upload.body.contains(dir.path().toUtf8()));
        QVERIFY(upload.body.contains("not really a picture"));
    }

    void uploadFailures_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error text") << StandInAnswer::error(413, "File terlalu besar") << "File terlalu besar";
        QTest::newRow("plain failure") << StandInAnswer{500} << "Upload failed";
        // Status 200 is not enough for an upload: the url must be there and must be a string, or
        // the call fails.
        QTest::newRow("no url") << StandInAnswer{200, QJsonObject{{"path", "/x.jpg"}}} << "Upload failed: ";
        QTest::newRow("url not text") << StandInAnswer{200, QJsonObject{{"url", 5}}} << "Upload failed: ";
    }
    void uploadFailures()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, expected);
        server->on("POST", "/api/upload", answer);
        const auto url = QCoro::waitFor(repo().uploadStoreLogo(writeFile("a.jpg")));
        QVERIFY(!url);
        if (expected.endsWith(": "))
            QVERIFY2(url.error().startsWith(expected), qPrintable(url.error()));
        else
            QCOMPARE(url.error(), expected);
    }
};

// The repository needs an event loop but no GUI, so a core application is enough. The moc include
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStoreRepository)
#include "tst_store_repository.moc"
