/*
 * Drives sign-in, the security page and the log page against one server with its demo data
 * switched on, so what one step stores is what the next one reads. Sign-ins call the repository
 * directly and block in QCoro::waitFor, while the pages are worked by mouse and keys. The
 * two-factor change has to be complete before the second sign-in, or that would not be refused.
 */
#include <QtTest>

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include <qcoro/qcorotask.h>

#include "core/utils/clock.h"
#include "features/auth/data/auth_repository.h"
#include "features/profile/presentation/security_logs_screen.h"
#include "features/profile/presentation/security_settings_screen.h"
#include "features/profile/presentation/two_factor_setup_dialog.h"
#include "features/profile/screen_test_host.h"
#include "support/demo_back_office.h"

// The demo back office end to end: a cashier turns two-factor sign-in on from the security page,
// the next sign-in asks for the code, and the security log lists the change.
class TestSecurityDemoJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;

    // The repository comes from the host's container, so the reference must not be kept beyond the
    // host.
    AuthRepository& auth() { return *host->container->read(authRepositoryProvider); }

private Q_SLOTS:
    void init()
    {
        setAppClock(std::make_shared<FakeClock>());
        host = std::make_unique<ScreenTestHost>();
        QVERIFY(host->start());
        // Needs the server that start() creates.
        host->server->enableDemoData();
    }
    void cleanup()
    {
        host.reset();
        setAppClock(nullptr);
    }

    void turningTwoFactorOnGuardsTheNextSignIn()
    {
        const Result<QString> token = QCoro::waitFor(auth().login(QStringLiteral("kasir"), QStringLiteral("kasir123")));
        // The message may be evaluated even when the check passes, so error() is read only on a
        // failure.
        QVERIFY2(token, token ? "" : qPrintable(token.error()));

        auto* screen = host->push(new SecuritySettingsScreen(*host->container));
        QTRY_VERIFY(screen->hasFetchedProfile());
        QVERIFY(!screen->isTwoFactorEnabled());
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("twoFactorButton")), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<TwoFactorSetupDialog*>());
        auto* dialog = screen->findChild<TwoFactorSetupDialog*>();
        QTest::keyClicks(dialog->codeInput(), QStringLiteral("246810"));
        QTest::keyClick(dialog->codeInput(), Qt::Key_Return);
        QTRY_VERIFY(screen->isTwoFactorEnabled());

        // Same name and password as the first time, so the refusal comes from the switch alone.
        const Result<QString> refused = QCoro::waitFor(auth().login(QStringLiteral("kasir"), QStringLiteral("kasir123")));
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("2FA code required"));
        const Result<QString> again = QCoro::waitFor(
            auth().login(QStringLiteral("kasir"), QStringLiteral("kasir123"), QStringLiteral("246810")));
        QVERIFY(again);

        // Opened again, the page reads the switch from the profile.
        auto* reopened = host->push(new SecuritySettingsScreen(*host->container));
        QTRY_VERIFY(reopened->hasFetchedProfile());
        QVERIFY(reopened->isTwoFactorEnabled());
        // Takes the reopened page away, so that the first one, which screen points to, is on top
        // again for the next click.
        host->navigator->pop();

        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("securityLogsButton")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<SecurityLogsScreen*>(host->navigator->top()));
        auto* logs = qobject_cast<SecurityLogsScreen*>(host->navigator->top());
        QTRY_VERIFY(!logs->rows().isEmpty() && !logs->isLoading());
        QStringList types;
        for (const auto& event : logs->rows())
            types << event.eventType;
        // Looks for the entry anywhere in the list, as other events may be logged beside it. The
        // joined types are printed on failure.
        QVERIFY2(types.contains(QStringLiteral("2FA_ENABLED")), qPrintable(types.join(QLatin1Char(','))));
    }
};

QTEST_MAIN(TestSecurityDemoJourney)
#include "tst_security_demo_journey.moc"
