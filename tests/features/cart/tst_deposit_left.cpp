// A customer's deposit as the till sees it, through the cart panel against the demo back office:
// the back office's balance less what this till's sales not yet uploaded take, shown on the
// customer card, held by "Pakai Saldo" and checked at the pay press, online and offline; and a
// payment row of the deposit method, which is that same balance.

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/widgets/snack_bar.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/data/customer_repository.h"
#include "features/crm/models/customer.h"
#include "features/crm/providers/customer_providers.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/sync/data/sync_repository.h"
#include "support/checkout_rows.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_store_data.h"
#include "support/sync_test_fixture.h"

namespace {

product::Product item(qint64 id, double price)
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Produk %1").arg(id),
                             .sku = QStringLiteral("SKU%1").arg(id), .price = price,
                             .productType = QStringLiteral("finished_good")});
}

// The customer as the back office's last word has it.
Customer budi(double balance = 50000)
{
    return Customer({.id = 1, .name = QStringLiteral("Budi Santoso"), .phone = QStringLiteral("081234567890"), .balance = balance});
}

} // namespace

class TestDepositLeft : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    DemoBackOffice* demo = nullptr;
    QString token;
    std::unique_ptr<QWidget> window;
    CartView* view = nullptr;

    CartViewState& state() { return *view->state(); }
    CartNotifier& cart() { return f->container->read(cartProvider); }
    QList<RecordedRequest> orderPosts() { return f->server->requestsTo("POST", "/api/orders"); }
    QString cardText() { return window->findChild<QLabel*>(QStringLiteral("cartCustomerInfo"))->text(); }
    QString barText() { return window->findChild<ScaffoldMessenger*>()->currentText(); }
    double demoBalance(qint64 id)
    {
        for (const QJsonValue& c : demo_data::customers(*demo))
            if (c.toObject().value("id").toInteger() == id)
                return c.toObject().value("balance").toDouble();
        return -1;
    }
    // Payment methods are the owner's or a manager's to set up, not the signed-in cashier's.
    HttpResult addDepositMethod(HttpClient& client)
    {
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        if (!login)
            return login;
        RequestOptions owner;
        owner.headers.set(QStringLiteral("Authorization"),
                          QStringLiteral("Bearer ") + login->data.toObject().value("token").toString());
        return QCoro::waitFor(client.post(
            "/payment-methods", QJsonValue(QJsonObject{{"name", "Deposit"}, {"type", "deposit"}, {"is_enabled", true}}), owner));
    }
    void choose(const Customer& customer)
    {
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(customer));
    }
    // Pay pressed; true when the success dialog showed (it is closed as a cashier would).
    bool pay()
    {
        auto task = state().checkout();
        OrderSuccessDialog* success = nullptr;
        QTest::qWaitFor([&] {
            for (OrderSuccessDialog* d : window->findChildren<OrderSuccessDialog*>())
                if (d->isVisible())
                    success = d;
            return task.isReady() || success;
        });
        if (!success)
            return false;
        success->doneButton()->click();
        return QTest::qWaitFor([&] { return task.isReady(); });
    }
    // One sale of `price` with Rp `fromBalance` of the chosen customer's deposit, the rest by card.
    bool sell(double price, double fromBalance, const Customer& customer = budi())
    {
        if (!QCoro::waitFor(cart().addToCart(item(1, price))))
            return false;
        choose(customer);
        state().payments = {checkout_rows::row(checkout_rows::kCard)};
        Q_EMIT state().paymentRowsReset();
        state().useBalance = fromBalance > 0;
        state().balanceAmount = fromBalance;
        return pay();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        token = f->startSignedInToDemo(QStringLiteral("kasir"), QStringLiteral("kasir123"));
        QVERIFY(!token.isEmpty());
        demo = f->server->demo();
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 2, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = 7})));
        window = std::make_unique<QWidget>();
        window->resize(520, 900);
        new ScaffoldMessenger(window.get());
        view = new CartView(*f->container, {}, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        window->show();
        state().orderType = QStringLiteral("take_away");
        // The methods the panel loads at its start, before a test sets its own.
        QTRY_VERIFY(state().paymentMethods.has_value());
    }
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        f->stop();
        f.reset();
    }

    // Budi holds Rp 50.000. A first sale offline takes Rp 40.000 of it; the next sale, offline or
    // with the back office back before the upload, sees Rp 10.000 left on the card, "Pakai Saldo"
    // takes no more, and a pay press asking for more is refused with what is left. After the
    // upload the back office took the deposit of both sales in full: Rp 50.000, nothing short.
    void theDepositLeftCountsTheUnsentSales_data()
    {
        QTest::addColumn<bool>("backOnline");
        QTest::newRow("offline") << false;
        QTest::newRow("online before the upload") << true;
    }
    void theDepositLeftCountsTheUnsentSales()
    {
        QFETCH(bool, backOnline);
        demo_checkout::setOrderFailure(*demo, QStringLiteral("503"));
        QVERIFY(sell(40000, 40000));
        QCOMPARE(f->shell("SELECT status, use_balance, balance_amount FROM orders"), QStringLiteral("pending_sync|1|40000.0"));
        if (backOnline)
            demo_checkout::setOrderFailure(*demo, QString());

        QVERIFY(QCoro::waitFor(cart().addToCart(item(1, 37900))));
        state().payments = {checkout_rows::row(checkout_rows::kCard)};
        Q_EMIT state().paymentRowsReset();
        choose(budi());
        QTRY_VERIFY(cardText().contains(QStringLiteral("Rp 10.000")));
        QVERIFY2(cardText().contains(QStringLiteral("Rp 40.000")), qPrintable(cardText()));
        view->toggleBalance();
        QCOMPARE(state().balanceAmount, 10000.0);
        QCOMPARE(view->balanceField()->text(), QStringLiteral("10.000"));

        // Asked for more than is left (a till that read the balance before): refused, nothing sent.
        const qsizetype posted = orderPosts().size();
        state().balanceAmount = 37900;
        QVERIFY(!pay());
        QVERIFY2(barText().contains(QStringLiteral("Rp 10.000")), qPrintable(barText()));
        QCOMPARE(orderPosts().size(), posted);
        QCOMPARE(state().balanceAmount, 10000.0);
        QCOMPARE(cart().state().size(), 1);

        // What is left, and the rest by card.
        QVERIFY(pay());
        demo_checkout::setOrderFailure(*demo, QString());
        QVERIFY(QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()));
        QCOMPARE(demo_checkout::heldClientOrderIds(*demo).size(), 2);
        QCOMPARE(demoBalance(1), 0.0);
    }

    // Budi's record is read from the back office (Rp 50.000) and the line is cut; a deposit sale of
    // Rp 40.000 is stored, and he is chosen again from that same read: the card says Rp 10.000
    // left. The automatic run uploads the stored sale before the pay press, and the pay press by
    // the Deposit method still counts against that one read: Rp 50.000 is refused with Rp 10.000
    // left, and Rp 10.000 is taken. The back office's balance then ends at 0, never below.
    void anUploadBeforeThePayPressLeavesTheDepositLeftAsItWas()
    {
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        RequestOptions bearer;
        bearer.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        const HttpResult made = addDepositMethod(client);
        QVERIFY(made);
        const PaymentMethod deposit(made->data.toObject().value("id").toInteger(), 1, QStringLiteral("Deposit"),
                                    QStringLiteral("deposit"), true);
        state().paymentMethods = QList<PaymentMethod>{checkout_rows::kCash, checkout_rows::kCard, deposit};

        const auto found = QCoro::waitFor(f->container->read(customerRepositoryProvider)->getCustomers(10, QStringLiteral("Budi")));
        QVERIFY(found && !found->isEmpty());
        const Customer read = found->first();
        QCOMPARE(read.balance(), 50000.0);
        demo_checkout::setOrderFailure(*demo, QStringLiteral("503"));
        QVERIFY(sell(40000, 40000, read));

        QVERIFY(QCoro::waitFor(cart().addToCart(item(1, 50000))));
        choose(read);
        QTRY_VERIFY2(cardText().contains(QStringLiteral("Rp 10.000")), qPrintable(cardText()));
        demo_checkout::setOrderFailure(*demo, QString());
        QVERIFY(QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()));
        QCOMPARE(demoBalance(1), 10000.0);

        state().payments = {checkout_rows::row(deposit, 50000)};
        Q_EMIT state().paymentRowsReset();
        const qsizetype posted = orderPosts().size();
        QVERIFY(!pay());
        QVERIFY2(barText().contains(QStringLiteral("Rp 10.000")), qPrintable(barText()));
        QCOMPARE(orderPosts().size(), posted);

        state().payments = {checkout_rows::row(deposit, 10000), checkout_rows::row(checkout_rows::kCard, 40000)};
        Q_EMIT state().paymentRowsReset();
        state().isSplitPayment = true;
        QVERIFY2(pay(), qPrintable(barText()));
        QCOMPARE(orderPosts().last().jsonObject().value("balance_amount").toDouble(), 10000.0);
        QCOMPARE(demoBalance(1), 0.0);
    }

    // A row of the payment method of type "deposit" is the customer's balance: it goes as the
    // balance used (so the back office takes it), it is held to what is left like "Pakai Saldo",
    // online and offline; the demo back office refuses a deposit row the balance does not cover.
    void aDepositMethodRowIsTheCustomersBalance_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void aDepositMethodRowIsTheCustomersBalance()
    {
        QFETCH(bool, online);
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        RequestOptions bearer;
        bearer.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        const HttpResult made = addDepositMethod(client);
        QVERIFY(made);
        const PaymentMethod deposit(made->data.toObject().value("id").toInteger(), 1, QStringLiteral("Deposit"),
                                    QStringLiteral("deposit"), true);
        state().paymentMethods = QList<PaymentMethod>{checkout_rows::kCash, checkout_rows::kCard, deposit};

        // The back office itself: a deposit row its balance does not cover is refused.
        QJsonObject body{{"items", QJsonArray{QJsonObject{{"product_id", 1}, {"quantity", 1}}}},
                         {"order_type", "take_away"}, {"customer_id", 2}, {"use_balance", false}, {"balance_amount", 0},
                         {"payments", QJsonArray{QJsonObject{{"payment_method_id", deposit.id()}, {"amount", 10000}}}}};
        const HttpResult refused = QCoro::waitFor(client.post("/orders", QJsonValue(body), bearer));
        QVERIFY(!refused);
        QCOMPARE(refused.error().statusCode(), 400);

        if (!online)
            demo_checkout::setOrderFailure(*demo, QStringLiteral("503"));
        // Sari holds nothing: the till refuses the row before anything is sent.
        QVERIFY(QCoro::waitFor(cart().addToCart(item(1, 30000))));
        choose(Customer({.id = 2, .name = QStringLiteral("Sari Dewi"), .balance = 0}));
        state().payments = {checkout_rows::row(deposit)};
        Q_EMIT state().paymentRowsReset();
        const qsizetype posted = orderPosts().size();
        QVERIFY(!pay());
        QCOMPARE(orderPosts().size(), posted);
        QVERIFY2(barText().contains(QStringLiteral("Rp 0")), qPrintable(barText()));

        // Budi pays Rp 30.000 by the deposit row: sent as his balance used.
        choose(budi());
        state().payments = {checkout_rows::row(deposit)};
        Q_EMIT state().paymentRowsReset();
        QVERIFY(pay());
        const QJsonObject sent = orderPosts().last().jsonObject();
        QCOMPARE(sent.value("use_balance").toBool(), true);
        QCOMPARE(sent.value("balance_amount").toDouble(), 30000.0);
        QCOMPARE(sent.value("payments").toArray().size(), 0);
        if (!online) {
            QCOMPARE(f->shell("SELECT use_balance, balance_amount FROM orders"), QStringLiteral("1|30000.0"));
            demo_checkout::setOrderFailure(*demo, QString());
            QVERIFY(QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()));
        }
        QCOMPARE(demoBalance(1), 20000.0);
        QCOMPARE(demo_checkout::heldClientOrderIds(*demo).size(), 1);
    }
};

QTEST_MAIN(TestDepositLeft)
#include "tst_deposit_left.moc"
