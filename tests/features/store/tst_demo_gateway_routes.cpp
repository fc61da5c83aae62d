#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "features/auth/providers/auth_providers.h"
#include "features/store/data/store_repository.h"
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

// The demo back office runs the store's gateway account the way the app expects, so the demo run
// can activate it, unlock the payout account, withdraw and page through the transactions.
class TestDemoGatewayRoutes : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;

    void signIn(const QString& username, const QString& password)
    {
        HttpClient client(HttpClient::jsonOptions(server->apiBaseUrl()));
        const QJsonObject body{{"username", username}, {"password", password}};
        auto task = client.post("/auth/login", QJsonValue(body));
        const HttpResult answer = QCoro::waitFor(task);
        const QString token = answer ? answer->data.toObject().value("token").toString() : QString();
        const QString base = server->apiBaseUrl();
        // The lambda holds its own copy of the address, since the container keeps the override
        // after this function's locals are gone.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            dioProvider.overrideWith([base](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(base)); }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(token));
    }
    StoreRepository& store() { return *container->read(storeRepositoryProvider); }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        server->enableDemoData();
    }
    void cleanup()
    {
        // The container goes first, so nothing in it outlives the server it talks to.
        container.reset();
        server.reset();
    }

    void ownerRunsTheAccountEndToEnd()
    {
        signIn("owner", "owner123");
        const auto activated = QCoro::waitFor(store().enableXenditPayment("owner@toko-demo.test", "Toko Demo"));
        QVERIFY2(activated, activated ? "" : qPrintable(activated.error()));
        QVERIFY(activated->xenditAccountId().has_value());
        QCOMPARE(activated->xenditStatusMessage(), QStringLiteral("Menunggu aktivasi email"));
        QVERIFY(!QCoro::waitFor(store().toggleXenditPayment(false)).value().isXenditActive());

        const QJsonArray channels = QCoro::waitFor(store().getPayoutChannels()).value();
        QVERIFY(channels.size() > 3);
        QCOMPARE(QCoro::waitFor(store().requestPayoutVerification()).value().value("email").toString(),
                 QStringLiteral("owner@toko-demo.test"));
        QCOMPARE(QCoro::waitFor(store().verifyPayoutCode("000000")).error(), QStringLiteral("Kode verifikasi salah"));
        QVERIFY(QCoro::waitFor(store().verifyPayoutCode("246810")).value().startsWith("pvt_"));

        const double before = QCoro::waitFor(store().getXenditBalance()).value();
        // 5000 is under the minimum and is refused; exactly 10000 is accepted, so the limit is
        // inclusive. The balance then has to be down by 10000 and not 15000, which shows that the
        // refused payout took nothing.
        QCOMPARE(QCoro::waitFor(store().createPayout("Pemilik", "123", "ID_BCA", 5000)).error(),
                 QStringLiteral("Minimum payout is Rp 10.000"));
        QVERIFY(QCoro::waitFor(store().createPayout("Pemilik", "123", "ID_BCA", 10000)));
        QCOMPARE(QCoro::waitFor(store().getXenditBalance()).value(), before - 10000);

        // Pages of ten follow the oldest id until a short page.
        QStringList ids;
        std::optional<QString> cursor;
        int pages = 0;
        for (;;) {
            const QList<QJsonObject> page = QCoro::waitFor(store().getXenditTransactions(cursor)).value();
            ++pages;
            for (const QJsonObject& tx : page)
                ids << tx.value("id").toString();
            // The 23 transactions arrive as 10, 10 and 3, so the third page is short and ends the
            // loop. An empty page counts as short too, which keeps last() from running on an empty
            // list. The pages limit ends the loop after a sixth page if the cursor never leads to
            // a short one.
            if (page.size() < StoreRepository::kXenditTransactionsPageSize || pages > 5)
                break;
            cursor = page.last().value("id").toString();
        }
        QCOMPARE(pages, 3);
        QCOMPARE(ids.size(), 23);
        // removeDuplicates returns how many entries it dropped, so 0 means no id came back twice.
        QCOMPARE(ids.removeDuplicates(), 0);
    }

    void theCashierIsRefused()
    {
        signIn("kasir", "kasir123");
        QCOMPARE(QCoro::waitFor(store().getXenditBalance()).error(),
                 QStringLiteral("Only the store owner can manage online payments"));
        QCOMPARE(QCoro::waitFor(store().createPayout("X", "1", "ID_BCA", 20000)).error(),
                 QStringLiteral("Only the store owner can manage online payments"));
    }
};

QTEST_GUILESS_MAIN(TestDemoGatewayRoutes)
#include "tst_demo_gateway_routes.moc"
