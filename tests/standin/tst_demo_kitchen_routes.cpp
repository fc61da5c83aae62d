#include <QtTest>

#include <QWebSocket>

#include "core/network/http_client.h"
#include "support/demo_back_office.h"
#include "support/demo_client.h"
#include "support/demo_kitchen.h"
#include "support/stand_in_server.h"

namespace {

// A kitchen display's socket of one branch and the frames it heard.
class KitchenSocket {
public:
    KitchenSocket(StandInServer& server, int branchId)
    {
        // Connected before the socket opens, so the first frame cannot slip past. Text that is not
        // a JSON object is still appended, as an empty object, and so counts in frames.size().
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) { frames.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
        // Opening only begins here and completes in the event loop. The server must already be
        // started, since its port goes into the address.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/kitchen?branch_id=%2").arg(server.port()).arg(branchId)));
    }
    // Gives one entry per frame in order of arrival, so comparing the whole list checks the number
    // and the order of the frames as well as their types.
    QStringList types() const
    {
        QStringList out;
        for (const QJsonObject& f : frames)
            out << f.value("type").toString();
        return out;
    }
    // Before the first frame this is an empty object, because last() must not be called on an
    // empty list.
    QJsonObject lastOrder() const { return frames.isEmpty() ? QJsonObject() : frames.last().value("order").toObject(); }

    QWebSocket socket;
    // Never cleared, so the sizes the tests compare are totals since the socket opened.
    QList<QJsonObject> frames;
};

// The sign-in answer of a demo account (its "token" and "user").
QJsonObject signIn(HttpClient& client, const char* user, const char* password)
{
    // No token is passed, as none exists yet. The status is not looked at here: callers read the
    // fields they need from the body.
    return demoRequest(client, "POST", "/auth/login", {}, QJsonObject{{"username", user}, {"password", password}}).object();
}

// The amount fits the restaurant: two of product 1 at 25000 are 50000, plus 10 % tax (5000) and
// the 2000 fee make 57000, and 60000 in cash leaves 3000 change. The client id is what marks a
// second upload as a repeat of the same sale.
QJsonObject dineIn(const QString& clientId, int tableId)
{
    return QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", 1}, {"quantity", 2}}}},
                       {"order_type", "dine_in"},
                       {"table_id", tableId},
                       {"payments", QJsonArray{QJsonObject{{"payment_method_id", 1}, {"amount", 57000}, {"cash_received", 60000},
                                                           {"change", 3000}}}},
                       {"client_order_id", clientId}};
}

} // namespace

// The demo's kitchen hears every order the demo takes, on the sockets of the order's branch, and
// keeps each status change or refuses it.
class TestDemoKitchenRoutes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyOrderRouteReachesTheKitchenOfItsBranch()
    {
        StandInServer server;
        DemoBackOffice* demo = server.enableDemoData();
        QVERIFY(server.start());
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        const QString resto = signIn(client, "resto", "resto123").value("token").toString();
        const QString kasir = signIn(client, "kasir", "kasir123").value("token").toString();
        KitchenSocket restaurant(server, 2);
        KitchenSocket shop(server, 1);
        // Both sockets must be open on the server before the first sale, or its announcement could
        // go out with nobody listening.
        QTRY_COMPARE(server.openSocketCount(QStringLiteral("/ws/kitchen")), 2);

        // A dine-in sale at the till: announced within a second, with its table.
        const DemoAnswer sold = demoRequest(client, "POST", "/orders", resto, dineIn("k-online", 7));
        QCOMPARE(sold.status, 201);
        // The explicit 1000 ms replaces the macro's longer default wait, which would let a slow
        // announcement pass.
        QTRY_COMPARE_WITH_TIMEOUT(restaurant.types(), QStringList{"new_order"}, 1000);
        QCOMPARE(restaurant.lastOrder().value("transaction_id").toString(), sold.object().value("transaction_id").toString());
        QCOMPARE(restaurant.lastOrder().value("status").toString(), QStringLiteral("paid"));
        // The sale sent only a table_id, so the name in the frame has to come from the server.
        QVERIFY(!restaurant.lastOrder().value("table").toObject().value("name").toString().isEmpty());

        // An offline sale uploaded later, and a shop sale, which only the shop's kitchen hears.
        QCOMPARE(demoRequest(client, "POST", "/sync", resto, QJsonObject{{"orders", QJsonArray{dineIn("k-offline", 7)}}}).status, 200);
        QTRY_COMPARE(restaurant.frames.size(), 2);
        QCOMPARE(demoRequest(client, "POST", "/orders", kasir, dineIn("k-shop", 1)).status, 201);
        QTRY_COMPARE(shop.frames.size(), 1);
        // A repeat of a stored sale is no new order.
        QCOMPARE(demoRequest(client, "POST", "/orders", resto, dineIn("k-online", 7)).status, 200);

        // The kitchen's own list: the restaurant's orders only.
        QUrlQuery ofRestaurant;
        ofRestaurant.addQueryItem("branch_id", "2");
        // The two are k-online and k-offline; the repeated k-online added no row.
        QCOMPARE(demoRequest(client, "GET", "/orders", resto, std::nullopt, ofRestaurant).array().size(), 2);
        // Compared without waiting, since no further frame is due. The list request in between
        // gives a stray announcement of the repeat time to arrive.
        QCOMPARE(restaurant.frames.size(), 2);
        QCOMPARE(shop.frames.size(), 1);
    }

    // The kitchen account moves a card to cooking and ready; the status holds at the next load.
    // What cannot be stored is refused.
    void statusChangesAreStoredOrRefused()
    {
        StandInServer server;
        server.enableDemoData();
        QVERIFY(server.start());
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        const QJsonObject kitchen = signIn(client, "dapur", "dapur123");
        QCOMPARE(kitchen.value("user").toObject().value("role").toString(), QStringLiteral("kitchen"));
        QCOMPARE(kitchen.value("user").toObject().value("branch_id").toInt(), 2);
        const QString cook = kitchen.value("token").toString();
        const QString resto = signIn(client, "resto", "resto123").value("token").toString();
        const QString kasir = signIn(client, "kasir", "kasir123").value("token").toString();
        KitchenSocket board(server, 2);
        QTRY_COMPARE(server.openSocketCount(QStringLiteral("/ws/kitchen")), 1);
        demoRequest(client, "POST", "/orders", resto, dineIn("k-status", 7));
        QTRY_COMPARE(board.frames.size(), 1);
        // The status route takes the order's numeric id, which the test reads from the
        // announcement.
        const qint64 id = board.lastOrder().value("id").toInteger();
        const QString path = QStringLiteral("/orders/%1/kitchen-status").arg(id);

        for (const char* status : {"cooking", "ready"}) {
            QCOMPARE(demoRequest(client, "PUT", path, cook, QJsonObject{{"status", status}}).status, 200);
            // Waits until the newest frame carries this status; the next line then checks the type
            // of that same frame, so it needs no wait.
            QTRY_COMPARE(board.lastOrder().value("kitchen_status").toString(), QString::fromLatin1(status));
            QCOMPARE(board.frames.last().value("type").toString(), QStringLiteral("update_order"));
        }
        QUrlQuery today;
        today.addQueryItem("branch_id", "2");
        today.addQueryItem("start_date", QDate::currentDate().startOfDay().toString(Qt::ISODate));
        today.addQueryItem("end_date", QDateTime(QDate::currentDate(), QTime(23, 59, 59)).toString(Qt::ISODate));
        const QJsonArray reloaded = demoRequest(client, "GET", "/orders", cook, std::nullopt, today).array();
        QCOMPARE(reloaded.size(), 1);
        // The list nests each kitchen order in its sale's sub_orders. Reading it afresh shows the
        // status was stored and not merely echoed to the socket.
        QCOMPARE(reloaded.first().toObject().value("sub_orders").toArray().first().toObject().value("kitchen_status").toString(),
                 QStringLiteral("ready"));

        // Each row holds the route, the account, the status sent and the HTTP code expected back.
        const struct {
            QString path;
            QString token;
            QString status;
            int code;
        } refused[] = {
            {QStringLiteral("/orders/999999/kitchen-status"), cook, "cooking", 404},  // no such order
            {path, cook, "burnt", 400},                                                // no kitchen status
            {path, cook, "", 400},
            {path, kasir, "delivered", 403},                                           // another branch's order
        };
        for (const auto& r : refused)
            QCOMPARE(demoRequest(client, "PUT", r.path, r.token, QJsonObject{{"status", r.status}}).status, r.code);
        // After the four refusals the stored status is still the last accepted one.
        QCOMPARE(demoRequest(client, "GET", "/orders", cook, std::nullopt, today).array().first().toObject()
                     .value("sub_orders").toArray().first().toObject().value("kitchen_status").toString(),
                 QStringLiteral("ready"));
    }

    // A void ends the order's kitchen life: the kitchen hears it cancelled, and nothing moves it again.
    void aVoidCancelsTheKitchenOrder()
    {
        StandInServer server;
        server.enableDemoData();
        QVERIFY(server.start());
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        const QString owner = signIn(client, "owner", "owner123").value("token").toString();
        const QString resto = signIn(client, "resto", "resto123").value("token").toString();
        KitchenSocket board(server, 2);
        QTRY_COMPARE(server.openSocketCount(QStringLiteral("/ws/kitchen")), 1);
        // The void route goes by transaction_id, while the status route further down goes by the
        // numeric id, so the test keeps both.
        const QString transaction =
            demoRequest(client, "POST", "/orders", resto, dineIn("k-void", 7)).object().value("transaction_id").toString();
        QTRY_COMPARE(board.frames.size(), 1);
        const qint64 id = board.lastOrder().value("id").toInteger();

        QCOMPARE(demoRequest(client, "POST", "/orders/" + transaction + "/void", owner, QJsonObject{}).status, 200);
        QTRY_COMPARE(board.frames.size(), 2);
        QCOMPARE(board.frames.last().value("type").toString(), QStringLiteral("update_order"));
        // The void changes two separate fields: the kitchen's own status and the sale's status,
        // which is "paid" when an order is announced.
        QCOMPARE(board.lastOrder().value("kitchen_status").toString(), QStringLiteral("cancelled"));
        QCOMPARE(board.lastOrder().value("status").toString(), QStringLiteral("void"));
        // The order belongs to this account's own branch and "cooking" is a valid status, so the
        // 400 comes from the order being cancelled.
        QCOMPARE(demoRequest(client, "PUT", QStringLiteral("/orders/%1/kitchen-status").arg(id), resto,
                             QJsonObject{{"status", "cooking"}}).status,
                 400);
    }

    // A checkout stored by a test is announced once, and a status change echoed.
    void aStoredCheckoutIsAnnouncedOnce()
    {
        StandInServer server;
        DemoBackOffice* demo = server.enableDemoData();
        QVERIFY(server.start());
        KitchenSocket board(server, 1);
        QTRY_COMPARE(server.openSocketCount(QStringLiteral("/ws/kitchen")), 1);
        // The kitchen order sits inside the checkout with its own id, 41, by which the status
        // change finds it. Its branch_id of 1 matches the socket opened above.
        const QJsonObject order{{"id", 41}, {"branch_id", 1}, {"transaction_id", "TRX-K1"}, {"status", "paid"},
                                {"kitchen_status", "pending"}, {"created_at", "2026-05-01T03:00:00Z"}, {"items", QJsonArray{}}};
        const QJsonObject checkout{{"transaction_id", "TRX-K1"}, {"created_at", "2026-05-01T03:00:00Z"},
                                   {"status", "paid"}, {"sub_orders", QJsonArray{order}}};
        // The same transaction_id is added twice on purpose; only the first call may announce it.
        demo_kitchen::addCheckout(*demo, checkout);
        demo_kitchen::addCheckout(*demo, checkout);
        QVERIFY(demo_kitchen::setKitchenStatus(*demo, 41, "cooking"));
        // One socket delivers its frames in order, so a second "new_order" would arrive before
        // "update_order" and the exact list would not match.
        QTRY_COMPARE(board.types(), (QStringList{"new_order", "update_order"}));
        QCOMPARE(demo_kitchen::subOrder(*demo, 41).value("kitchen_status").toString(), QStringLiteral("cooking"));
    }
};

QTEST_MAIN(TestDemoKitchenRoutes)
#include "tst_demo_kitchen_routes.moc"
