#pragma once

// A till driven through its real screens as its users drive it: the app started as the program
// does against the demo back office, a user signed in through the sign-in form, the selling screen
// opened from the dashboard, codes scanned into it. A journey test derives from it beside QObject.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/providers/app_container.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/product/data/product_repository.h"
#include "my_app.h"
#include "startup/app_startup.h"
#include "support/app_start.h"
#include "support/demo_back_office.h"

class TillJourney {
protected:
    QTemporaryDir dir;
    StandInServer server;
    DemoBackOffice* demo = nullptr;

    // The demo back office up, the app's files in `dir`; the app is started by startApp(), so a
    // test can change the demo's data before the app first reads it.
    bool startBackOffice()
    {
        if (!dir.isValid())
            return false;
        qputenv("QUORVEL_DOCUMENTS_DIR", dir.path().toUtf8());
        qputenv("QUORVEL_CACHE_DIR", dir.filePath(QStringLiteral("cache")).toUtf8());
        if (!server.start())
            return false;
        demo = server.enableDemoData();
        return true;
    }

    void startApp()
    {
        startAppAgainst(server);
        root()->window()->resize(1366, 768);
    }

    static MyApp* root() { return quorvel::rootView(); }
    static ProviderContainer& container() { return *quorvel::appContainer(); }

    template <class T>
    static T* visibleChild(QWidget* root, const QString& name = {})
    {
        if (!root)
            return nullptr;
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    static QAbstractButton* destination(DashboardScreen* dashboard, const QStringList& labels)
    {
        for (QAbstractButton* b : dashboard->navigationButtons())
            for (const QString& label : labels)
                if (b->text() == label)
                    return b;
        return nullptr;
    }

    // Through the sign-in form, as typed; the dashboard once it shows the main view to this user.
    DashboardScreen* signIn(const QString& username, const QString& password)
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

    // The selling screen of the signed-in user (its catalogue may still be filling).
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

    // The catalogue the till fills at sign-in holds the product.
    void catalogueHolds(const QString& sku)
    {
        std::shared_ptr<ProductRepository> products = container().read(productRepositoryProvider);
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(products->getProductBySku(sku)).has_value(), 15000);
    }

    void scan(PosProductScreen* screen, const QString& code)
    {
        screen->setFocus();
        QTest::keyClicks(screen, code);
        QTest::keyClick(screen, Qt::Key_Return);
    }
};
