// A shared till through its real screens against the demo back office: a sale whose QRIS part is
// abandoned and that is then paid in cash leaves one order to pay; carts held by the owner stay
// for the store's next users across sign-outs, which the question names; a held cart resumed after
// a price change is charged as the back office books it; and the second click of a double click on
// "Selesai" never reaches the product tile beneath.

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

#include "core/network/http_client.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_line_dialogs.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/presentation/cash_input_dialog.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/cart/presentation/selling/pos_product_grid.h"
#include "features/cart/providers/cart_provider.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/order/presentation/pending_orders_dialog.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "features/product/data/product_repository.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/settings/presentation/settings_hub.h"
#include "my_app.h"
#include "startup/app_startup.h"
#include "support/app_start.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"

#include "till_journey.h"

namespace {

// The dialog of this kind on screen (a modal dialog over the till, or one a busy moment left
// without activation on the offscreen platform).
template <class T>
T* modal()
{
    if (auto* active = qobject_cast<T*>(QApplication::activeModalWidget()))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

class TestOneSaleJourney : public QObject, private TillJourney {
    Q_OBJECT

    CartNotifier& cart() { return container().read(cartProvider); }
    qsizetype held() { return container().read(pendingOrdersProvider).state().size(); }

    // The selling screen with its catalogue filled and shown.
    PosProductScreen* openSelling(DashboardScreen* dashboard)
    {
        PosProductScreen* screen = TillJourney::openSelling(dashboard);
        if (!screen)
            return nullptr;
        catalogueHolds(QStringLiteral("MNM-001"));
        [&] { QTRY_VERIFY(screen->model()->hasLoaded()); }();
        return screen;
    }

    // The settings hub's log-out: the question's text about the carts (empty when none), then out.
    QString signOut(DashboardScreen* dashboard)
    {
        QAbstractButton* settings = destination(dashboard, {QStringLiteral("Pengaturan"), QStringLiteral("Settings")});
        if (!settings)
            return QStringLiteral("<no settings>");
        settings->click();
        SettingsHub* hub = nullptr;
        [&] { QTRY_VERIFY((hub = visibleChild<SettingsHub>(dashboard))); }();
        if (!hub)
            return QStringLiteral("<no hub>");
        hub->tileCard(HubTile::Logout)->click();
        QPushButton* confirm = nullptr;
        [&] {
            QTRY_VERIFY(QApplication::activeModalWidget()
                        && (confirm = QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("logoutConfirm"))));
        }();
        if (!confirm)
            return QStringLiteral("<no question>");
        auto* carts = QApplication::activeModalWidget()->findChild<QLabel*>(QStringLiteral("logoutCarts"));
        const QString said = carts ? carts->text() : QString();
        confirm->click();
        [&] { QTRY_VERIFY(qobject_cast<LoginScreen*>(root()->navigator()->currentWidget())); }();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return said;
    }

    // Pays the cart in cash through the cash dialog; the success dialog, and the amount due.
    OrderSuccessDialog* payCash(CartView* view, double* due = nullptr)
    {
        auto* pay = view->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        [&] { QTRY_VERIFY(pay && pay->isEnabled()); }();
        pay->click();
        CashInputDialog* cash = nullptr;
        [&] { QTRY_VERIFY((cash = modal<CashInputDialog>())); }();
        if (!cash)
            return nullptr;
        if (due)
            *due = cash->amountDue();
        cash->cashField()->setText(QStringLiteral("50000"));
        cash->confirmButton()->click();
        OrderSuccessDialog* success = nullptr;
        [&] { QTRY_VERIFY((success = modal<OrderSuccessDialog>())); }();
        return success;
    }

    QStringList ids()
    {
        QStringList out;
        for (const QJsonValue& v : demo_checkout::listTransactions(*demo, RecordedRequest()))
            out << v.toObject().value("transaction_id").toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startBackOffice());
        startApp();
    }
    void cleanupTestCase() { quorvel::shutdownApp(); }

    // Kopi Susu Gula Aren in "Split": cash 10.000 and QRIS the rest; the customer declines the
    // invoice and the cashier pays it all in cash. The back office then holds one order to pay
    // (paid, with one payment), the first is cancelled with its invoice expired, and no local copy
    // waits as pending.
    void abandonedQrisPartThenCashLeavesOneOrder()
    {
        DashboardScreen* dashboard = signIn(QStringLiteral("kasir"), QStringLiteral("kasir123"));
        QVERIFY(dashboard);
        PosProductScreen* selling = openSelling(dashboard);
        QVERIFY(selling);
        const QStringList before = ids();
        scan(selling, QStringLiteral("MNM-003"));
        QTRY_COMPARE(cart().state().size(), 1);
        CartView* view = selling->cartView();
        QVERIFY(view);
        QTRY_VERIFY(view->state()->paymentMethods && view->state()->paymentMethods->size() >= 2);

        view->toggleSplit();
        QCOMPARE(view->state()->payments.size(), 2);
        view->choosePaymentMethod(1, 2);  // QRIS
        view->amountField(0)->selectAll();
        QTest::keyClicks(view->amountField(0), QStringLiteral("10000"));
        view->fillRemaining(1);
        auto* pay = view->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QVERIFY(pay);
        pay->click();
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = modal<XenditPaymentDialog>()));
        const QJsonObject invoice = demo_checkout::invoices(*demo).last().toObject();
        const QString first = invoice.value("external_id").toString();
        QVERIFY(!first.isEmpty());
        invoiceDialog->cancelButton()->click();
        QTRY_VERIFY(!modal<XenditPaymentDialog>());
        QTRY_VERIFY(!view->state()->isProcessing);
        QCOMPARE(cart().state().size(), 1);

        // All in cash.
        view->toggleSplit();
        QCOMPARE(view->state()->payments.size(), 1);
        OrderSuccessDialog* success = payCash(view);
        QVERIFY(success);
        success->doneButton()->click();
        QTRY_VERIFY(cart().state().isEmpty());

        // What the back office holds of this sale: one order, paid, with one payment.
        QStringList made = ids();
        for (const QString& id : before)
            made.removeAll(id);
        QStringList payable;
        for (const QString& id : made) {
            const QJsonObject t = demo_checkout::transaction(*demo, id);
            if (t.value("status").toString() != QLatin1String("cancelled"))
                payable << id;
        }
        QCOMPARE(payable.size(), 1);
        QVERIFY(payable.first() != first);
        const QJsonObject paid = demo_checkout::transaction(*demo, payable.first());
        QCOMPARE(paid.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(paid.value("payments").toArray().size(), 1);
        QCOMPARE(demo_checkout::transaction(*demo, first).value("status").toString(), QStringLiteral("cancelled"));
        // Its invoice can no longer be paid, and "Search Kiosk Orders" does not offer it.
        QVERIFY(!demo_checkout::markInvoicePaid(*demo, invoice.value("id").toString()));
        RecordedRequest pending;
        pending.query.addQueryItem(QStringLiteral("status"), QStringLiteral("pending"));
        for (const QJsonValue& v : demo_checkout::listTransactions(*demo, pending))
            QVERIFY(v.toObject().value("transaction_id").toString() != first);
        // Nor does a local copy wait as pending.
        const auto local = QCoro::waitFor(container().read(orderRepositoryProvider)->localTransactions(LocalOrdersQuery{}));
        QVERIFY(local);
        for (const TransactionModel& t : *local)
            QVERIFY2(t.status() != QLatin1String("pending"), qPrintable(t.transactionId()));
        QCOMPARE(signOut(dashboard), QString());
    }

    // The owner holds "Meja 5" and signs out with another line in the cart: the question names
    // both; the cashier of the same store who signs in next finds the held cart, and so does the
    // owner after the cashier signs out.
    void heldCartsStayForTheStoresNextUsers()
    {
        DashboardScreen* dashboard = signIn(QStringLiteral("owner"), QStringLiteral("owner123"));
        QVERIFY(dashboard);
        PosProductScreen* selling = openSelling(dashboard);
        QVERIFY(selling);
        scan(selling, QStringLiteral("MNM-001"));
        QTRY_COMPARE(cart().state().size(), 1);
        CartView* view = selling->cartView();
        auto holding = view->holdOrder();
        HoldOrderDialog* hold = nullptr;
        QTRY_VERIFY((hold = modal<HoldOrderDialog>()));
        hold->field()->setText(QStringLiteral("Meja 5"));
        hold->findChild<QPushButton*>(QStringLiteral("cartDialogSave"))->click();
        QTRY_VERIFY(holding.isReady());
        QCOMPARE(held(), 1);
        scan(selling, QStringLiteral("MKN-001"));
        QTRY_COMPARE(cart().state().size(), 1);

        const QString said = signOut(dashboard);
        QVERIFY2(said.contains(QStringLiteral("1 pesanan ditahan")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("1 baris akan dikosongkan")), qPrintable(said));
        QCOMPARE(held(), 1);

        dashboard = signIn(QStringLiteral("kasir"), QStringLiteral("kasir123"));
        QVERIFY(dashboard);
        selling = openSelling(dashboard);
        QVERIFY(selling);
        QVERIFY(cart().state().isEmpty());
        QCOMPARE(held(), 1);
        QTRY_COMPARE(visibleChild<QLabel>(selling->cartView(), QStringLiteral("cartPendingBadge"))
                         ? visibleChild<QLabel>(selling->cartView(), QStringLiteral("cartPendingBadge"))->text()
                         : QString(),
                     QStringLiteral("1"));
        QVERIFY(signOut(dashboard).contains(QStringLiteral("1 pesanan ditahan")));

        dashboard = signIn(QStringLiteral("owner"), QStringLiteral("owner123"));
        QVERIFY(dashboard);
        QCOMPARE(held(), 1);
        QCOMPARE(container().read(pendingOrdersProvider).state().first().name(), QStringLiteral("Meja 5"));
    }

    // Es Teh Manis was held at Rp 5.000; the price becomes Rp 6.000 and the till refreshes. The
    // resumed cart says which price changed and charges what the back office books. The second
    // click of a double click on "Selesai" lands on the tile beneath and adds nothing.
    void resumedCartIsChargedAsBookedAndDoubleClickStaysInTheDialog()
    {
        DashboardScreen* dashboard = qobject_cast<DashboardScreen*>(root()->navigator()->currentWidget());
        QVERIFY(dashboard);
        PosProductScreen* selling = openSelling(dashboard);
        QVERIFY(selling);
        QCOMPARE(held(), 1);

        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        RequestOptions bearer;
        bearer.headers.set(QStringLiteral("Authorization"),
                           QStringLiteral("Bearer ") + container().read(authTokenProvider).value_or(QString()));
        const HttpResult changed = QCoro::waitFor(client.post(
            QStringLiteral("/products/price-changes"),
            QJsonValue(QJsonObject{{"product_ids", QJsonArray{3}}, {"new_price", 6000}, {"effective_at", QJsonValue::Null}}),
            bearer));
        QVERIFY(changed);
        // The till refreshes (F5); the sign-in's own pull, read before the change, may land after it.
        std::shared_ptr<ProductRepository> products = container().read(productRepositoryProvider);
        const auto refreshedAtSix = [&] {
            return QCoro::waitFor(selling->refreshCatalogue())
                   && QCoro::waitFor(products->getProductBySku(QStringLiteral("MNM-001")))->price() == 6000.0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refreshedAtSix(), 15000);

        CartView* view = selling->cartView();
        auto resuming = view->showPendingOrders();
        PendingOrdersDialog* list = nullptr;
        QTRY_VERIFY((list = modal<PendingOrdersDialog>()));
        list->findChild<QPushButton*>(QStringLiteral("pendingOrderResume"))->click();
        QTRY_VERIFY(resuming.isReady());
        QCOMPARE(cart().state().size(), 1);
        QCOMPARE(cart().state().first().unitPrice(), 6000.0);
        ScaffoldMessenger* messenger = ScaffoldMessenger::of(view);
        QVERIFY(messenger);
        QVERIFY2(messenger->currentText().contains(QStringLiteral("Es Teh Manis Rp 5.000 → Rp 6.000")),
                 qPrintable(messenger->currentText()));

        double due = 0;
        OrderSuccessDialog* success = payCash(view, &due);
        QVERIFY(success);
        const QString sold = ids().first();
        QCOMPARE(demo_checkout::transaction(*demo, sold).value("total_amount").toDouble(), due);

        // "Selesai" over the Es Teh Manis tile; its double click: the first click closes the
        // dialog, the second lands where the tile lies.
        PosProductGridView* grid = selling->grid();
        QModelIndex tea;
        for (int row = 0; row < selling->model()->rowCount(); ++row) {
            const QModelIndex index = selling->model()->index(row, 0);
            if (index.data(ProductListModel::IdRole).toLongLong() == 3)
                tea = index;
        }
        QVERIFY(tea.isValid());
        const QPoint tile = grid->viewport()->mapToGlobal(grid->visualRect(tea).center());
        QPushButton* done = success->doneButton();
        success->move(success->pos() + (tile - done->mapToGlobal(done->rect().center())));
        QCoreApplication::processEvents();
        const QPoint at = done->mapToGlobal(done->rect().center());
        QCOMPARE(grid->indexAt(grid->viewport()->mapFromGlobal(at)), tea);
        QWindow* dialogWindow = success->windowHandle();
        QWindow* tillWindow = root()->window()->windowHandle();
        QVERIFY(dialogWindow && tillWindow);
        QTest::mousePress(dialogWindow, Qt::LeftButton, {}, dialogWindow->mapFromGlobal(at));
        QTest::mouseRelease(dialogWindow, Qt::LeftButton, {}, dialogWindow->mapFromGlobal(at));
        QTRY_VERIFY(!success->isVisible());
        // The rest of the same double click: QTest spaces its clicks apart unless told otherwise.
        QTest::lastMouseTimestamp -= QGuiApplication::styleHints()->mouseDoubleClickInterval() - 20;
        QTest::mousePress(tillWindow, Qt::LeftButton, {}, tillWindow->mapFromGlobal(at));
        QTest::mouseRelease(tillWindow, Qt::LeftButton, {}, tillWindow->mapFromGlobal(at));
        QCoreApplication::processEvents();
        QTRY_VERIFY(!view->state()->isProcessing);
        QVERIFY2(cart().state().isEmpty(), "the second click of the double click added a product");

        // A click of its own afterwards is a tap as ever.
        QTest::mouseClick(tillWindow, Qt::LeftButton, {}, tillWindow->mapFromGlobal(at));
        QTRY_COMPARE(cart().state().size(), 1);
    }
};

QTEST_MAIN(TestOneSaleJourney)
#include "tst_one_sale_journey.moc"
