// A shared till through its real screens: the owner chooses a member customer on a sale and signs
// out from the settings hub; the cashier who signs in next scans a product and takes the cash. The
// cashier's sale carries no customer and no member discount, and the panel offers no balance.

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/providers/app_container.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cash_input_dialog.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/providers/customer_providers.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/product/data/product_repository.h"
#include "features/settings/presentation/settings_hub.h"
#include "my_app.h"
#include "startup/app_startup.h"
#include "support/app_start.h"
#include "support/demo_back_office.h"

#include "till_journey.h"

class TestUserChangeJourney : public QObject, private TillJourney {
    Q_OBJECT


private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startBackOffice());
        // Members get their level's discount in this store (Budi: Gold, 10 %).
        QJsonObject store = demo->store();
        store.insert(QStringLiteral("is_membership_enabled"), true);
        demo->setStore(store);
        startApp();
    }
    void cleanupTestCase() { quorvel::shutdownApp(); }

    void theNextUsersSaleHasNoCustomerOfTheLast()
    {
        // The owner starts a sale for Budi.
        DashboardScreen* dashboard = signIn(QStringLiteral("owner"), QStringLiteral("owner123"));
        QVERIFY(dashboard);
        // The books were open this session: their lists reload for whoever is signed in.
        QAbstractButton* books = destination(dashboard, {QStringLiteral("Akuntansi"), QStringLiteral("Accounting")});
        QVERIFY(books);
        books->click();
        auto booksAsked = [this] {
            for (const RecordedRequest& r : server.requests())
                if (r.path.startsWith(QStringLiteral("/api/accounting")))
                    return true;
            return false;
        };
        QTRY_VERIFY(booksAsked());
        PosProductScreen* selling = openSelling(dashboard);
        QVERIFY(selling);
        catalogueHolds(QStringLiteral("MKN-001"));
        scan(selling, QStringLiteral("MKN-001"));
        QTRY_COMPARE(container().read(cartProvider).state().size(), 1);
        auto* cart = visibleChild<CartView>(dashboard);
        QVERIFY(cart);
        auto* search = cart->findChild<QLineEdit*>(QStringLiteral("cartCustomerSearch"));
        QVERIFY(search);
        QTRY_VERIFY(search->isVisible());
        // Put in at once, as a paste: four keys in a row faster than a hand types would be a scan.
        search->setFocus();
        search->setText(QStringLiteral("Budi"));
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_VERIFY(container().read(selectedCustomerProvider).has_value());
        QTRY_VERIFY(visibleChild<QWidget>(cart, QStringLiteral("cartBalanceToggle")));

        // And signs out from the settings hub, the sale unfinished.
        QAbstractButton* settings = destination(dashboard, {QStringLiteral("Pengaturan"), QStringLiteral("Settings")});
        QVERIFY(settings);
        settings->click();
        SettingsHub* hub = nullptr;
        QTRY_VERIFY((hub = visibleChild<SettingsHub>(dashboard)));
        hub->tileCard(HubTile::Logout)->click();
        QPushButton* confirm = nullptr;
        QTRY_VERIFY(QApplication::activeModalWidget()
                    && (confirm = QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("logoutConfirm"))));
        const int beforeSignOut = server.requests().size();
        confirm->click();
        QTRY_VERIFY(!container().read(authTokenProvider));
        QTRY_VERIFY(qobject_cast<LoginScreen*>(root()->navigator()->currentWidget()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Nothing of the ended session went out without a token.
        const QList<RecordedRequest> seen = server.requests();
        for (qsizetype i = beforeSignOut; i < seen.size(); ++i)
            QVERIFY2(seen.at(i).hasHeader(QStringLiteral("Authorization")),
                     qPrintable(seen.at(i).method + QLatin1Char(' ') + seen.at(i).path));

        // The cashier signs in, scans and takes the cash.
        dashboard = signIn(QStringLiteral("kasir"), QStringLiteral("kasir123"));
        QVERIFY(dashboard);
        QVERIFY(!container().read(selectedCustomerProvider));
        selling = openSelling(dashboard);
        QVERIFY(selling);
        QVERIFY(container().read(cartProvider).state().isEmpty());
        catalogueHolds(QStringLiteral("MKN-001"));
        scan(selling, QStringLiteral("MKN-001"));
        QTRY_COMPARE(container().read(cartProvider).state().size(), 1);
        cart = visibleChild<CartView>(dashboard);
        QVERIFY(cart);
        QTRY_VERIFY(visibleChild<QLineEdit>(cart, QStringLiteral("cartCustomerSearch")));
        QVERIFY(!visibleChild<QWidget>(cart, QStringLiteral("cartCustomerCard")));
        QVERIFY(!visibleChild<QWidget>(cart, QStringLiteral("cartBalanceToggle")));

        const int ordersBefore = server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/orders")).size();
        auto* pay = cart->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QVERIFY(pay);
        pay->click();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = qobject_cast<CashInputDialog*>(QApplication::activeModalWidget())));
        cash->cashField()->setText(QStringLiteral("25000"));
        cash->confirmButton()->click();
        QTRY_COMPARE(server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/orders")).size(), ordersBefore + 1);
        const QJsonObject body = server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/orders")).last().jsonObject();
        QVERIFY2(!body.contains(QStringLiteral("customer_id")) || body.value(QStringLiteral("customer_id")).isNull(),
                 QJsonDocument(body).toJson().constData());
        QCOMPARE(body.value(QStringLiteral("membership_discount")).toDouble(0), 0.0);
        QCOMPARE(server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/orders")).last().header(QStringLiteral("Authorization")),
                 QStringLiteral("Bearer ") + container().read(authTokenProvider).value_or(QString()));
    }
};

QTEST_MAIN(TestUserChangeJourney)
#include "tst_user_change_journey.moc"
