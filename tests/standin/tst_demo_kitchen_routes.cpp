#include <QtTest>

#include <QWebSocket>

#include "core/network/http_client.h"
#include "support/demo_back_office.h"
#include "support/demo_kitchen.h"
#include "support/stand_in_server.h"

// The demo's kitchen: its checkouts are listed page by page and announced, and a status change
// is echoed to the kitchen sockets of the order's branch.
class TestDemoKitchenRoutes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusChangesAreEchoedOnTheKitchenSocket()
    {
        StandInServer server;
        QVERIFY(server.start());
        DemoBackOffice* demo = server.enableDemoData();
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "kasir"}, {"password", "kasir123"}})));
        QVERIFY(login);
        RequestOptions bearer;
        bearer.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + login->data.toObject().value("token").toString());

        QWebSocket kitchen;
        QStringList frames;
        connect(&kitchen, &QWebSocket::textMessageReceived, this, [&frames](const QString& text) { frames.append(text); });
        kitchen.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/kitchen?branch_id=1").arg(server.port())));
        QTRY_COMPARE(server.openSocketCount(QStringLiteral("/ws/kitchen")), 1);

        const QJsonObject order{{"id", 41}, {"branch_id", 1}, {"transaction_id", "TRX-K1"}, {"status", "paid"},
                                {"kitchen_status", "pending"}, {"created_at", "2026-05-01T03:00:00Z"}, {"items", QJsonArray{}}};
        demo_kitchen::addCheckout(*demo, QJsonObject{{"transaction_id", "TRX-K1"}, {"created_at", "2026-05-01T03:00:00Z"},
                                                     {"status", "paid"}, {"sub_orders", QJsonArray{order}}});
        QTRY_COMPARE(frames.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(frames.first().toUtf8()).object().value("type").toString(), QStringLiteral("new_order"));

        const HttpResult put = QCoro::waitFor(client.put("/orders/41/kitchen-status", QJsonValue(QJsonObject{{"status", "cooking"}}), bearer));
        QVERIFY(put);
        QTRY_COMPARE(frames.size(), 2);
        const QJsonObject echo = QJsonDocument::fromJson(frames.last().toUtf8()).object();
        QCOMPARE(echo.value("type").toString(), QStringLiteral("update_order"));
        QCOMPARE(echo.value("order").toObject().value("kitchen_status").toString(), QStringLiteral("cooking"));
        QCOMPARE(demo_kitchen::subOrder(*demo, 41).value("kitchen_status").toString(), QStringLiteral("cooking"));

        QUrlQuery page;
        page.addQueryItem("page", "1");
        page.addQueryItem("limit", "20");
        const HttpResult listed = QCoro::waitFor(client.get("/orders", page, bearer));
        QVERIFY(listed);
        QCOMPARE(listed->data.toArray().first().toObject().value("sub_orders").toArray().first().toObject().value("kitchen_status").toString(),
                 QStringLiteral("cooking"));
    }
};

QTEST_MAIN(TestDemoKitchenRoutes)
#include "tst_demo_kitchen_routes.moc"
