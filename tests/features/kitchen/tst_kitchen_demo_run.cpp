// A demo run of the restaurant's kitchen against the demo back office: the restaurant's cashier
// sells a dine-in order through the till's own order route, the open kitchen display shows it
// within a second, the kitchen account moves it to cooking and ready, and the display opened
// again reads it so.

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/network/http_client.h"
#include "features/cart/models/cart_item.h"
#include "features/kitchen/kitchen_fixture.h"
#include "features/kitchen/presentation/kitchen_screen.h"
#include "features/order/data/order_repository.h"
#include "support/demo_back_office.h"
#include "support/demo_client.h"

namespace {

QList<QPushButton*> actionButtons(QWidget* card)
{
    return card->findChildren<QPushButton*>(QStringLiteral("statusAction"));
}

QString actionOf(KitchenScreen* screen)
{
    if (screen->cards().isEmpty() || actionButtons(screen->cards().first()).isEmpty())
        return {};
    return actionButtons(screen->cards().first()).first()->text();
}

} // namespace

class TestKitchenDemoRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aDineInSaleGoesThroughTheKitchen()
    {
        KitchenFixture f;
        f.server->enableDemoData();
        // The demo stamps its sales with the real time; the feed asks for today's.
        f.clock->setNow(QDateTime::currentDateTime());
        HttpClient client(HttpClient::jsonOptions(f.server->apiBaseUrl()));
        const QJsonObject kitchen =
            demoRequest(client, "POST", "/auth/login", {}, QJsonObject{{"username", "dapur"}, {"password", "dapur123"}}).object();
        const Result<User> cook = User::fromJson(kitchen.value("user").toObject());
        QVERIFY(cook && cook->branch());
        const QString resto =
            demoRequest(client, "POST", "/auth/login", {}, QJsonObject{{"username", "resto"}, {"password", "resto123"}})
                .object().value("token").toString();

        f.make();
        f.signIn(*cook, kitchen.value("token").toString());
        f.startFeed();
        f.makeWindow(1280, 800);
        KitchenScreen* screen = f.showHome(new KitchenScreen(*f.container, *cook->branch()));
        QVERIFY(screen->cards().isEmpty());

        // The restaurant's till sells Nasi Goreng for table R2, at its order route.
        QElapsedTimer sold;
        sold.start();
        const DemoAnswer sale = demoRequest(
            client, "POST", "/orders", resto,
            QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", 1}, {"quantity", 2}, {"note", "pedas"}}}},
                        {"order_type", "dine_in"}, {"table_id", 7},
                        {"payments", QJsonArray{QJsonObject{{"payment_method_id", 1}, {"amount", 57000}, {"cash_received", 60000}, {"change", 3000}}}},
                        {"client_order_id", "demo-run-1"}});
        QCOMPARE(sale.status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(screen->cards().size(), 1, 1000);
        qInfo().noquote() << QStringLiteral("kitchen card shown %1 ms after the sale").arg(sold.elapsed());
        QCOMPARE(actionOf(screen), QStringLiteral("MULAI MEMASAK"));
        QVERIFY(screen->cards().first()->findChild<QLabel*>("cardHeaderText")->text().startsWith(
            QStringLiteral("Trx ") + sale.object().value("transaction_id").toString().left(8)));

        QTest::mouseClick(actionButtons(screen->cards().first()).first(), Qt::LeftButton);
        QTRY_COMPARE(actionOf(screen), QStringLiteral("TANDAI SIAP"));
        QTest::mouseClick(actionButtons(screen->cards().first()).first(), Qt::LeftButton);
        QTRY_COMPARE(actionOf(screen), QStringLiteral("ANTAR"));

        // Closed and opened again: the feed loads anew from the back office and reads it ready.
        screen = f.showHome(new KitchenScreen(*f.container, *cook->branch()));
        f.container->invalidate(kitchenProvider);
        QTRY_VERIFY(f.state().hasValue() && !f.feed().isLoading());
        QTRY_COMPARE(screen->cards().size(), 1);
        QCOMPARE(actionOf(screen), QStringLiteral("ANTAR"));
        QCOMPARE(f.orders().first().kitchenStatus(), QStringLiteral("ready"));
    }
};

QTEST_MAIN(TestKitchenDemoRun)
#include "tst_kitchen_demo_run.moc"
