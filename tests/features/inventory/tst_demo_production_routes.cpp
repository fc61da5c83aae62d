// The demo back office refuses a recipe whose yield or component quantity is not above 0, as the
// recipe sheet and the recipe import do: such a recipe makes a production order divide by
// nothing or hand its components back.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "support/demo_client.h"
#include "support/sync_test_fixture.h"

class TestDemoProductionRoutes : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    std::unique_ptr<HttpClient> client;
    QString token;

    DemoAnswer post(const QString& path, const QJsonValue& body)
    {
        return demoRequest(*client, "POST", path, token, body);
    }
    static QJsonObject recipe(const QJsonValue& yield, const QJsonValue& quantity)
    {
        return QJsonObject{{"product_id", 5}, {"quantity", yield},
                           {"components", QJsonArray{QJsonObject{{"product_id", 7}, {"name", "Ragi"}, {"quantity", quantity}}}}};
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        f->server->enableDemoData();
        QVERIFY(f->start());
        client = std::make_unique<HttpClient>(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        token = demoRequest(*client, "POST", "/auth/login", {}, QJsonObject{{"username", "owner"}, {"password", "owner123"}})
                    .object()
                    .value("token")
                    .toString();
        QVERIFY(!token.isEmpty());
    }
    void cleanup()
    {
        client.reset();
        f->stop();
        f.reset();
    }

    void recipesWithoutAPositiveYieldOrQuantityAreRefused()
    {
        for (const QJsonValue& yield : {QJsonValue(0), QJsonValue(-1), QJsonValue("2")})
            QCOMPARE(post("/production/bom", recipe(yield, 1)).status, 422);
        QCOMPARE(post("/production/bom", recipe(1, 0)).status, 422);
        QCOMPARE(post("/production/bom", recipe(1, -2)).status, 422);
        QCOMPARE(post("/production/bom", recipe(2, 1)).status, 201);

    }
};

QTEST_MAIN(TestDemoProductionRoutes)
#include "tst_demo_production_routes.moc"
