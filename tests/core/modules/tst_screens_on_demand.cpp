// The program's way in: it links the app library only, and the signed-in screens' library is
// loaded when a session (or the customer display) first needs it, not for the sign-in screen.

#include <QtTest>

#include <QFile>
#include <QJsonObject>
#include <QLineEdit>

#include "core/modules/screens_module.h"
#include "core/providers/provider_container.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"
#include "my_app.h"
#include "startup/app_startup.h"
#include "support/app_start.h"
#include "support/stand_in_server.h"

namespace {

// Linux lists every file mapped into the process here, so the library counts however it was
// loaded. A map that can't be opened also gives false, so the later check for true is what shows
// that the search works.
bool screensLibraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libquorvel_screens");
}

// Compares by class name, so the test needs no dashboard type from the library it does not link.
// Without a home widget the name is empty and matches no screen.
QString homeClass(MyApp* root)
{
    QWidget* home = root->navigator()->home();
    return home ? QString::fromLatin1(home->metaObject()->className()) : QString();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and both share one started app. The
// sign-in check must stay first, because the library remains mapped once a session has loaded it.
class TestScreensOnDemand : public QObject {
    Q_OBJECT

    std::unique_ptr<StartedApp> m_app;

private Q_SLOTS:
    void initTestCase()
    {
        m_app = std::make_unique<StartedApp>();
        QVERIFY(m_app->start());
    }

    void cleanupTestCase() { m_app.reset(); }

    void theSignInScreenStartsWithoutTheScreensLibrary()
    {
        MyApp* root = quorvel::rootView();
        QVERIFY(root && root->isVisible());
        QCOMPARE(homeClass(root), QStringLiteral("LoginScreen"));
        // Gives work queued during the start a chance to run, so that a deferred load would show
        // up in the check below.
        QCoreApplication::processEvents();
        QVERIFY(!screensLibraryMapped());
    }

    // Signing in through the form, out, and in again: the dashboard comes from the library loaded
    // at the first sign-in.
    void aSessionLoadsItOnceAndKeepsIt()
    {
        MyApp* root = quorvel::rootView();
        ProviderContainer& container = *quorvel::appContainer();
        StandInServer& server = m_app->server();
        server.on(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                  StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("t-kasir")},
                                                 {QStringLiteral("refresh_token"), QStringLiteral("r-kasir")}}});
        server.on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                  StandInAnswer{200, QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("username"), QStringLiteral("kasir")},
                                                 {QStringLiteral("role"), QStringLiteral("cashier")}}});
        // Round 0 signs in through the form; round 1 sets the token "token-1" directly on the
        // provider. Both must reach the same dashboard.
        for (int session = 0; session < 2; ++session) {
            if (session == 0) {
                auto* login = qobject_cast<LoginScreen*>(root->navigator()->home());
                QVERIFY(login);
                QTest::keyClicks(login->usernameField()->lineEdit(), QStringLiteral("kasir"));
                QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("rahasia"));
                QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
                // The sign-in waits for server answers, so this polls. After setState in the other
                // branch nothing polls: the home has to change before the call returns.
                QTRY_COMPARE(QString::fromLatin1(root->navigator()->currentWidget()->metaObject()->className()),
                             QStringLiteral("DashboardScreen"));
            } else {
                setState(container, authTokenProvider, std::optional<QString>(QStringLiteral("token-%1").arg(session)));
            }
            QCOMPARE(homeClass(root), QStringLiteral("DashboardScreen"));
            QCOMPARE(root->navigator()->depth(), 1);
            // Its texts arrived with it (the key index was built before the library loaded).
            QCOMPARE(AppLocalizations::current().text("dashboardOffline"), QStringLiteral("Luring (Offline)"));
            QVERIFY(screensLibraryMapped());
            QVERIFY(screens_module::lastError().isEmpty());
            root->navigator()->pushNamed(QStringLiteral("/cfd"));
            QCOMPARE(QString::fromLatin1(root->navigator()->currentWidget()->metaObject()->className()),
                     QStringLiteral("CfdScreen"));
            // Takes the customer display off again, so the next round can find a depth of 1.
            root->navigator()->pop();
            // An empty token ends the session, and the sign-in screen must be home at once.
            setState(container, authTokenProvider, std::optional<QString>{});
            QCOMPARE(homeClass(root), QStringLiteral("LoginScreen"));
        }
    }
};

QTEST_MAIN(TestScreensOnDemand)
#include "tst_screens_on_demand.moc"
