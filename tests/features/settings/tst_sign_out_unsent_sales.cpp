// A sale made offline, then a sign-out and another store's user at the same till, through the
// real screens: the log-out dialog says the sale is not yet uploaded and offers to wait; the next
// user's sign-in starts a synchronisation that sends nothing of it; the sale goes up when its own
// cashier signs in again, under that cashier's token. "Wait for upload" logs out once it is sent.

#include <QtTest>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <qcoro/qcorotask.h>

#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/widgets/form_field.h"
#include "features/auth/presentation/force_sync_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/store_disabled_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/settings/presentation/settings_hub.h"
#include "features/sync/services/auto_sync_service.h"
#include "support/sqlite_shell.h"

namespace {

QDialog* modalDialog()
{
    QCoreApplication::processEvents();
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// A user of another store (its own branch).
User otherStoreUser()
{
    UserFields u;
    u.id = 21;
    u.username = QStringLiteral("lain");
    u.fullName = QStringLiteral("Kasir Toko Lain");
    u.role = QStringLiteral("cashier");
    u.storeId = 2;
    u.branchId = 8;
    u.branch = Branch({.id = 8, .storeId = 2, .name = QStringLiteral("Toko Lain")});
    auth::StoreFields s;
    s.id = 2;
    s.name = QStringLiteral("Toko Lain");
    s.systemType = QStringLiteral("retail");
    u.store = auth::Store(s);
    u.acceptedTermsAt = QDateTime::fromSecsSinceEpoch(1767225600);
    return User(u);
}

} // namespace

class TestSignOutUnsentSales : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;
    std::unique_ptr<QWidget> panel;
    AutoSyncService* sync = nullptr;
    QDialog* dialog = nullptr;
    const User kasir = testUser(QStringLiteral("cashier"));

    QString shell(const QString& sql) const { return shellValue(f->dataDir.filePath(QStringLiteral("db.sqlite")), sql); }
    // The sale uploads (POST /sync with at least one order) as "token: n orders".
    QStringList uploads() const
    {
        QStringList out;
        for (const RecordedRequest& r : f->server->requestsTo("POST", "/api/sync")) {
            const qsizetype n = r.jsonObject().value("orders").toArray().size();
            if (n > 0)
                out << QStringLiteral("%1: %2").arg(r.header("Authorization")).arg(n);
        }
        return out;
    }

    // kasir signed in at a till whose back office takes no order (503), with the synchronisation
    // service running as the app runs it; one sale paid by card is kept for the upload.
    void startWithAnUnsentSale()
    {
        f->server->on("POST", "/api/orders", StandInAnswer::error(503, QStringLiteral("Service Unavailable")));
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        f->server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->server->on("POST", "/api/auth/login", [](const RecordedRequest& request) {
            return StandInAnswer{200, QJsonObject{{"token", QStringLiteral("tok-") + request.jsonObject().value("username").toString()}}};
        });
        f->server->on("GET", "/api/auth/me", [this](const RecordedRequest& request) {
            const bool other = request.header("Authorization") == QLatin1String("Bearer tok-lain");
            return StandInAnswer{200, (other ? otherStoreUser() : kasir).toJson()};
        });
        f->makeContainer({connectivityProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>()),
                          appLifecycleProvider.overrideWithValue(std::make_shared<FakeAppLifecycle>())});
        f->signIn(kasir, QStringLiteral("tok-kasir"));
        sync = f->container->read(autoSyncServiceProvider).get();
        QTRY_VERIFY(!sync->isSyncing());
        sellOffline();
    }

    // One sale paid by card, kept for the upload while the back office takes no order.
    void sellOffline()
    {
        panel = std::make_unique<QWidget>();
        panel->show();
        auto* state = new CartViewState(*f->container, panel.get());
        state->orderType = QStringLiteral("take_away");
        order::OrderPaymentOptions card;
        card.paymentMethod = PaymentMethod(2, 1, QStringLiteral("Debit"), QStringLiteral("card"), true);
        state->payments = {order::OrderPayment(2, 0, card)};
        const product::Product product({.id = 1, .storeId = 1, .name = QStringLiteral("Nasi"), .sku = QStringLiteral("N1"),
                                        .price = 15000, .productType = QStringLiteral("finished_good")});
        QVERIFY(QCoro::waitFor(f->container->read(cartProvider).addToCart(product)));
        auto paying = state->checkout();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((success = panel->findChild<OrderSuccessDialog*>()) && success->isVisible(), 10000);
        success->doneButton()->click();
        QTRY_VERIFY(paying.isReady());
        panel.reset();
    }

    // The log-out dialog of the settings hub, with its unsent-sales line shown.
    void openLogoutDialog()
    {
        f->makeWindow(1280, 800);
        auto* hub = f->showHome(new SettingsHub(*f->container, kasir, true));
        hub->tileCard(HubTile::Logout)->click();
        dialog = modalDialog();
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLabel*>("logoutUnsent")->isVisible(), 5000);
    }

private Q_SLOTS:
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup()
    {
        panel.reset();
        f.reset();
        sync = nullptr;
        dialog = nullptr;
    }

    void anotherStoresUserSendsNothingOfTheSale()
    {
        startWithAnUnsentSale();
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(shell(QStringLiteral("SELECT status, user_id, store_id, branch_id FROM orders")),
                 QStringLiteral("pending_sync|7|1|3"));

        openLogoutDialog();
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(dialog->findChild<QLabel*>("logoutUnsent")->text(),
                 QStringLiteral("1 penjualan offline Anda belum terkirim ke server. Penjualan tetap tersimpan di "
                                "perangkat ini dan dikirim saat Anda masuk lagi di sini."));
        QVERIFY(dialog->findChild<QPushButton*>("logoutWait")->isVisible());
        QVERIFY(dialog->accessibleDescription().contains(QStringLiteral("1 penjualan offline")));
        dialog->findChild<QPushButton*>("logoutConfirm")->click();
        LoginScreen* login = nullptr;
        QTRY_VERIFY((login = qobject_cast<LoginScreen*>(f->navigator->top())));

        // The other store's user signs in on the sign-in screen: the session's synchronisation
        // runs and sends nothing of kasir's sale.
        QSignalSpy runs(sync, &AutoSyncService::syncFinished);
        QTest::keyClicks(login->usernameField()->lineEdit(), QStringLiteral("lain"));
        QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("rahasia"));
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(runs.count() >= 1, 10000);
        QCOMPARE(f->container->read(currentUserProvider)->id(), 21);
        QVERIFY(!f->server->requestsTo("GET", "/api/sync").isEmpty());  // the run did happen
        QCOMPARE(uploads(), QStringList());
        QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL")), QStringLiteral("1"));

        // kasir again: the sale goes up under kasir's token, once.
        f->signIn(kasir, QStringLiteral("tok-kasir"));
        QTRY_VERIFY_WITH_TIMEOUT(runs.count() >= 2, 10000);
        QCOMPARE(uploads(), QStringList{QStringLiteral("Bearer tok-kasir: 1")});
        QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL")), QStringLiteral("0"));
    }

    // Every control that signs a user out on purpose asks the one question, with the user's
    // unsent sales and "Tunggu Terkirim"; "Batal" keeps the session, "Logout" ends it and the sale
    // waits for its own cashier. The main screen's view for a session whose profile never came
    // cannot know whose sales they are: it asks without a count.
    void everyLogOutControlAsksTheSameQuestion_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("settings hub") << QStringLiteral("hub");
        QTest::newRow("forced synchronisation gate") << QStringLiteral("sync");
        QTest::newRow("store switched off gate") << QStringLiteral("store");
        QTest::newRow("main screen without a profile") << QStringLiteral("profile");
    }
    void everyLogOutControlAsksTheSameQuestion()
    {
        QFETCH(QString, control);
        startWithAnUnsentSale();
        QVERIFY(!QTest::currentTestFailed());
        f->makeWindow(1280, 800);
        QAbstractButton* button = nullptr;
        if (control == QLatin1String("hub")) {
            button = f->showHome(new SettingsHub(*f->container, kasir, true))->tileCard(HubTile::Logout);
        } else if (control == QLatin1String("sync")) {
            button = f->showHome(new ForceSyncScreen(*f->container))->logoutButton();
        } else if (control == QLatin1String("store")) {
            button = f->showHome(new StoreDisabledScreen(*f->container))->returnButton();
        } else {
            setState(*f->container, currentUserProvider, std::optional<User>());
            button = f->showHome(new DashboardScreen(*f->container))->findChild<QPushButton*>("forcedLogoutButton");
        }
        QVERIFY(button);
        const bool known = control != QLatin1String("profile");
        for (const bool leave : {false, true}) {
            button->click();
            QTRY_VERIFY((dialog = modalDialog()) && dialog->objectName() == QLatin1String("logoutDialog"));
            QCOMPARE(dialog->findChild<QLabel*>("logoutQuestion")->text(), QStringLiteral("Apakah Anda yakin ingin keluar?"));
            auto* unsent = dialog->findChild<QLabel*>("logoutUnsent");
            auto* wait = dialog->findChild<QPushButton*>("logoutWait");
            QCOMPARE(wait->text(), QStringLiteral("Tunggu Terkirim"));
            if (known) {
                QTRY_VERIFY(unsent->isVisible());
                QVERIFY(unsent->text().startsWith(QStringLiteral("1 penjualan offline Anda belum terkirim ke server.")));
                QVERIFY(wait->isVisible());
            } else {
                QCoreApplication::processEvents();
                QVERIFY(!unsent->isVisible() && !wait->isVisible());
            }
            dialog->findChild<QPushButton*>(leave ? "logoutConfirm" : "logoutCancel")->click();
            if (!leave) {
                QTRY_VERIFY(!modalDialog());
                QVERIFY(f->container->read(authTokenProvider));
            }
        }
        QTRY_VERIFY(!f->container->read(authTokenProvider));
        QTRY_VERIFY(qobject_cast<LoginScreen*>(f->navigator->top()));
        QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL AND user_id = 7")),
                 QStringLiteral("1"));
    }

    // A sale the back office turned down at its upload is set aside and never sent again: the
    // question counts only the sales still to go, and "Wait for upload" logs out once they are.
    void aSaleSetAsideIsNotWaitingToBeSent()
    {
        startWithAnUnsentSale();
        QVERIFY(!QTest::currentTestFailed());
        f->server->on("POST", "/api/sync", StandInAnswer::error(400, QStringLiteral("Product not found")));
        QCoro::waitFor(sync->triggerManualSync());
        QCOMPARE(shell(QStringLiteral("SELECT ifnull(upload_error, '-') FROM orders")), QStringLiteral("Product not found"));
        f->server->on("POST", "/api/sync", StandInAnswer::error(503, QStringLiteral("Service Unavailable")));
        sellOffline();
        QVERIFY(!QTest::currentTestFailed());

        openLogoutDialog();
        QVERIFY(!QTest::currentTestFailed());
        auto* pending = dialog->findChild<QLabel*>("logoutUnsent");
        QVERIFY2(pending->text().startsWith(QStringLiteral("1 penjualan offline Anda belum terkirim")), qPrintable(pending->text()));
        f->server->clearRequests();
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        dialog->findChild<QPushButton*>("logoutWait")->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen*>(f->navigator->top()), 10000);
        QCOMPARE(uploads(), QStringList{QStringLiteral("Bearer tok-kasir: 1")});
        QCOMPARE(shell(QStringLiteral("SELECT group_concat(ifnull(upload_error, '-') || ':' || (synced_at IS NULL), ' ') FROM "
                                      "(SELECT * FROM orders ORDER BY id)")),
                 QStringLiteral("Product not found:1 -:0"));
    }

    // "Wait for upload": with the back office unreachable for the upload the dialog stays and
    // says the sale is still unsent; once the upload goes through the log-out goes on.
    void waitingForTheUploadLogsOutOnceItIsSent()
    {
        startWithAnUnsentSale();
        QVERIFY(!QTest::currentTestFailed());
        f->server->on("POST", "/api/sync", StandInAnswer::error(503, QStringLiteral("Service Unavailable")));
        openLogoutDialog();
        QVERIFY(!QTest::currentTestFailed());
        auto* wait = dialog->findChild<QPushButton*>("logoutWait");
        wait->click();
        auto* pending = dialog->findChild<QLabel*>("logoutUnsent");
        QTRY_COMPARE_WITH_TIMEOUT(pending->text(),
                                  QStringLiteral("1 penjualan masih belum terkirim. Periksa koneksi lalu coba lagi."), 10000);
        QVERIFY(wait->isEnabled());
        QVERIFY(f->container->read(authTokenProvider));

        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        wait->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen*>(f->navigator->top()), 10000);
        QVERIFY(!f->container->read(authTokenProvider));
        // The refused attempt and the one taken, both under kasir's token.
        QCOMPARE(uploads(), (QStringList{QStringLiteral("Bearer tok-kasir: 1"), QStringLiteral("Bearer tok-kasir: 1")}));
        QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestSignOutUnsentSales)
#include "tst_sign_out_unsent_sales.moc"
