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

namespace {

template <class T>
T* visibleChild(QWidget* root, const QString& name = {})
{
    if (!root)
        return nullptr;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

QAbstractButton* destination(DashboardScreen* dashboard, const QStringList& labels)
{
    for (QAbstractButton* b : dashboard->navigationButtons())
        for (const QString& label : labels)
            if (b->text() == label)
                return b;
    return nullptr;
}

} // namespace

class TestUserChangeJourney : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    StandInServer server;
    DemoBackOffice* demo = nullptr;

    MyApp* root() { return quorvel::rootView(); }
    ProviderContainer& container() { return *quorvel::appContainer(); }

    DashboardScreen* signInThroughTheForm(const QString& username, const QString& password)
    {
        LoginScreen* login = nullptr;
        [&] { QTRY_VERIFY((login = qobject_cast<LoginScreen*>(root()->navigator()->currentWidget()))); }();
        if (!login)
            return nullptr;
        QTest::keyClicks(login->usernameField()->lineEdit(), username);
        QTest::keyClicks(login->passwordField()->lineEdit(), password);
        QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
        DashboardScreen* dashboard = nullptr;
        [&] {
            QTRY_VERIFY((dashboard = qobject_cast<DashboardScreen*>(root()->navigator()->currentWidget()))
                        && container().read(currentUserProvider)
                        && container().read(currentUserProvider)->username() == username
                        && dashboard->view() == DashboardScreen::View::Main);
        }();
        return dashboard;
    }

    // The selling screen of the signed-in user, its catalogue filled at sign-in.
    PosProductScreen* openSelling(DashboardScreen* dashboard)
    {
        QAbstractButton* pos = destination(dashboard, {QStringLiteral("POS")});
        if (!pos)
            return nullptr;
        pos->click();
        QCoreApplication::processEvents();
        if (auto* toPos = visibleChild<QPushButton>(dashboard, QStringLiteral("posModeButton")))
            toPos->click();
        PosProductScreen* screen = nullptr;
        [&] { QTRY_VERIFY((screen = visibleChild<PosProductScreen>(dashboard))); }();
        return screen;
    }

    // The catalogue the till fills at sign-in holds the scanned product.
    void catalogueFilled()
    {
        std::shared_ptr<ProductRepository> products = container().read(productRepositoryProvider);
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(products->getProductBySku(QStringLiteral("MKN-001"))).has_value(), 15000);
    }

    void scan(PosProductScreen* screen, const QString& code)
    {
        screen->setFocus();
        QTest::keyClicks(screen, code);
        QTest::keyClick(screen, Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qputenv("QUORVEL_DOCUMENTS_DIR", dir.path().toUtf8());
        qputenv("QUORVEL_CACHE_DIR", dir.filePath(QStringLiteral("cache")).toUtf8());
        QVERIFY(server.start());
        demo = server.enableDemoData();
        // Members get their level's discount in this store (Budi: Gold, 10 %).
        QJsonObject store = demo->store();
        store.insert(QStringLiteral("is_membership_enabled"), true);
        demo->setStore(store);
        startAppAgainst(server);
        root()->window()->resize(1366, 768);
    }
    void cleanupTestCase() { quorvel::shutdownApp(); }

    void theNextUsersSaleHasNoCustomerOfTheLast()
    {
        // The owner starts a sale for Budi.
        DashboardScreen* dashboard = signInThroughTheForm(QStringLiteral("owner"), QStringLiteral("owner123"));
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
        catalogueFilled();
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
        dashboard = signInThroughTheForm(QStringLiteral("kasir"), QStringLiteral("kasir123"));
        QVERIFY(dashboard);
        QVERIFY(!container().read(selectedCustomerProvider));
        selling = openSelling(dashboard);
        QVERIFY(selling);
        QVERIFY(container().read(cartProvider).state().isEmpty());
        catalogueFilled();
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
