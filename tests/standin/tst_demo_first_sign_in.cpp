// A new till against the demo back office: sign in on an empty database and the selling grid
// fills by itself, without the refresh button.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "features/auth/auth_fixture.h"
#include "features/sync/services/auto_sync_service.h"
#include "core/widgets/form_field.h"
#include "features/cart/presentation/selling/pos_product_grid.h"
#include "features/product/presentation/models/product_list_model.h"
#include "my_app.h"
#include "support/demo_back_office.h"

class TestDemoFirstSignIn : public QObject {
    Q_OBJECT

    AuthFixture f;

private slots:
    void cleanup() { f.tearDown(); }

    void theSellingGridFillsAtSignInWithoutAPress()
    {
        QVERIFY(f.setUp());
        f.server->enableDemoData();
        f.clock->setNow(QDateTime::currentDateTime());
        // A wired till: no Wi-Fi event would ever start a run.
        f.connectivity->setKinds({ConnectionKind::Ethernet});
        MyApp app(*f.container);
        app.resize(1280, 720);
        app.show();

        auto* user = app.findChild<FormField*>("usernameField");
        auto* password = app.findChild<FormField*>("passwordField");
        auto* login = app.findChild<QAbstractButton*>("loginButton");
        QVERIFY(user && password && login);
        QTest::keyClicks(user->lineEdit(), "kasir");
        QTest::keyClicks(password->lineEdit(), "kasir123");
        QTest::mouseClick(login, Qt::LeftButton);

        QWidget* selling = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((selling = app.findChild<QWidget*>("PosProductScreen")) != nullptr, 30000);
        auto* grid = selling->findChild<PosProductGridView*>();
        QVERIFY(grid);
        // The six goods and the delivery service; the recipe's materials are not sold.
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 7, 30000);
        QStringList names;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            names << grid->model()->index(row, 0).data(ProductListModel::NameRole).toString();
        QVERIFY2(names.join(',').contains("Es Teh Manis"), qPrintable(names.join(',')));
        // No refresh was asked for: the products came by the synchronisation alone.
        QVERIFY(f.server->requestsTo("GET", "/api/sync").size() >= 1);
        QCOMPARE(f.server->requestsTo("GET", "/api/products").size(), 0);

        // A product written to the catalogue elsewhere (an import, another screen) shows up too.
        QTRY_VERIFY_WITH_TIMEOUT(!f.container->read(autoSyncServiceProvider)->isSyncing(), 30000);
        const auto added = QCoro::waitFor(f.db->execute(
            "INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced) "
            "VALUES (-7, 1, 'Kerupuk Udang', 'IMP-1', 7500, 1, 0)"));
        QVERIFY(added);
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 8, 30000);
    }
};

QTEST_MAIN(TestDemoFirstSignIn)
#include "tst_demo_first_sign_in.moc"
