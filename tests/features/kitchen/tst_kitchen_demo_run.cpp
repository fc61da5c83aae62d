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
#include "features/order/presentation/order_display_screen.h"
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

QWidget* cardOf(KitchenScreen* screen, const QString& transactionId)
{
    for (QWidget* card : screen->cards())
        if (card->findChild<QLabel*>("cardHeaderText")->text().startsWith(QStringLiteral("Trx ") + transactionId.left(8)))
            return card;
    return nullptr;
}

// The kitchen display of "dapur" open on the demo's live feed, and the restaurant's cashier.
struct RestoKitchen {
    KitchenFixture f;
    HttpClient client{HttpClient::jsonOptions(f.server->apiBaseUrl())};
    std::optional<User> cook;
    QString cookToken;
    QString resto;
    KitchenScreen* screen = nullptr;

    RestoKitchen()
    {
        f.server->enableDemoData();
        // The demo stamps its sales with the real time; the feed asks for today's.
        f.clock->setNow(QDateTime::currentDateTime());
        const QJsonObject kitchen = signIn("dapur", "dapur123");
        const Result<User> user = User::fromJson(kitchen.value("user").toObject());
        if (user)
            cook = *user;
        cookToken = kitchen.value("token").toString();
        resto = signIn("resto", "resto123").value("token").toString();
    }

    QJsonObject signIn(const QString& name, const QString& password)
    {
        return demoRequest(client, "POST", "/auth/login", {}, QJsonObject{{"username", name}, {"password", password}}).object();
    }

    void open()
    {
        f.make();
        f.signIn(*cook, cookToken);
        f.startFeed();
        f.makeWindow(1280, 800);
        screen = f.showHome(new KitchenScreen(*f.container, *cook->branch()));
    }

    // The restaurant's till sells Nasi Goreng for table R2, at its order route.
    DemoAnswer sell(const QString& clientOrderId)
    {
        return demoRequest(
            client, "POST", "/orders", resto,
            QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", 1}, {"quantity", 2}, {"note", "pedas"}}}},
                        {"order_type", "dine_in"}, {"table_id", 7},
                        {"payments", QJsonArray{QJsonObject{{"payment_method_id", 1}, {"amount", 57000}, {"cash_received", 60000}, {"change", 3000}}}},
                        {"client_order_id", clientOrderId}});
    }

    // Closes the display and opens it again on a feed loaded anew from the back office.
    void reopen()
    {
        screen = f.showHome(new KitchenScreen(*f.container, *cook->branch()));
        f.container->invalidate(kitchenProvider);
        QTRY_VERIFY(f.state().hasValue() && !f.feed().isLoading());
    }
};

} // namespace

class TestKitchenDemoRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aDineInSaleGoesThroughTheKitchen()
    {
        RestoKitchen run;
        QVERIFY(run.cook && run.cook->branch());
        run.open();
        KitchenScreen* screen = run.screen;
        QVERIFY(screen->cards().isEmpty());

        QElapsedTimer sold;
        sold.start();
        const DemoAnswer sale = run.sell("demo-run-1");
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
        run.reopen();
        screen = run.screen;
        QTRY_COMPARE(screen->cards().size(), 1);
        QCOMPARE(actionOf(screen), QStringLiteral("ANTAR"));
        QCOMPARE(run.f.orders().first().kitchenStatus(), QStringLiteral("ready"));
    }

    // A sale voided at the till leaves the kitchen display and the status board when the void's
    // frame arrives, stays off both after a reload, and is not in the delivered history either;
    // the sale beside it stays.
    void aVoidedSaleLeavesTheBoards()
    {
        RestoKitchen run;
        QVERIFY(run.cook && run.cook->branch());
        run.open();
        OrderDisplayScreen status(*run.f.container, *run.cook->branchId(), run.cook->branch()->name());
        QCOMPARE(run.sell("demo-void-kept").status, 201);
        const DemoAnswer sale = run.sell("demo-void-1");
        QCOMPARE(sale.status, 201);
        const QString voided = sale.object().value("transaction_id").toString();
        QTRY_COMPARE_WITH_TIMEOUT(run.screen->cards().size(), 2, 1000);
        QTRY_COMPARE(status.preparingNumbers().size(), 2);
        QString kept;
        for (const OrderModel& o : run.f.orders())
            if (o.transactionId() != voided)
                kept = OrderDisplayScreen::_getDisplayNumber(o);
        // Cooking already started on it.
        QTest::mouseClick(actionButtons(cardOf(run.screen, voided)).first(), Qt::LeftButton);
        QTRY_COMPARE(actionButtons(cardOf(run.screen, voided)).first()->text(), QStringLiteral("TANDAI SIAP"));

        // The restaurant's manager voids it from the till.
        const QString manager = run.signIn("manajer", "manajer123").value("token").toString();
        const Result<QString> done = QCoro::waitFor(run.f.container->read(orderRepositoryProvider)->voidOrder(manager, voided));
        QVERIFY2(done, qPrintable(done ? QString() : done.error()));
        QTRY_COMPARE_WITH_TIMEOUT(run.screen->cards().size(), 1, 1000);
        QVERIFY(!cardOf(run.screen, voided));
        QTRY_COMPARE(status.preparingNumbers(), QStringList{kept});
        QVERIFY(status.readyNumbers().isEmpty());

        run.reopen();
        QTRY_COMPARE(run.f.orders().size(), 2);
        QTRY_COMPARE(run.screen->cards().size(), 1);
        QVERIFY(!cardOf(run.screen, voided));
        QTRY_COMPARE(status.preparingNumbers(), QStringList{kept});
        run.screen->setHistory(true);
        QVERIFY(run.screen->cards().isEmpty());
    }
};

QTEST_MAIN(TestKitchenDemoRun)
#include "tst_kitchen_demo_run.moc"
