/*
 * Tests the start-at-login service against a fake of the system facility and preferences held in
 * memory. The service is reached through static functions, so its state outlives a single test,
 * and init() puts in new fakes before each one. Calls are coroutines, run to their end with
 * QCoro::waitFor(). Most tests initialize the service first, then make the fake fail or change its
 * state, and compare three things: the returned value, the facility's registration and the stored
 * choice.
 */
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/platform/launch_at_login.h"
#include "core/platform/preferences.h"
#include "core/services/startup_service.h"

namespace {

// The service writes to the debug log, which the test environment filters out.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
// Runs for each logging category. The earlier filter goes first and keeps its effect on the other
// categories; in the reverse order it could switch the debug messages off again.
void enableDefaultDebug(QLoggingCategory* category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    // "default" is the category of a plain qDebug() call.
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtDebugMsg, true);
}

} // namespace

class TestStartupService : public QObject {
    Q_OBJECT
private:
    // Shared with the service, so a test can script failures and inspect calls on the same object
    // the service uses.
    std::shared_ptr<FakeLaunchAtLogin> m_facility;
    std::shared_ptr<MemoryPreferences> m_preferences;

    // A failed QVERIFY here returns from this helper only; the test is marked as failed but its
    // remaining lines still run.
    void initialize()
    {
        QCoro::waitFor(StartupService::initialize());
        QVERIFY(StartupService::isInitialized());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Needed by the tests that use ignoreMessage(): Qt fails a test whose expected message
        // never comes, and a filtered message never does.
        g_previousFilter = QLoggingCategory::installFilter(enableDefaultDebug);
        QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    }

    void init()
    {
        m_facility = std::make_shared<FakeLaunchAtLogin>();
        m_preferences = std::make_shared<MemoryPreferences>();
        // Besides isolating the fakes, this is what the tests rely on to find the service
        // uninitialised again after an earlier test has initialized it.
        StartupService::setLaunchAtLogin(m_facility);
        StartupService::setPreferences(m_preferences);
    }

    void nothingHappensBeforeInitialize()
    {
        QVERIFY(!StartupService::isInitialized());
        // Registered on purpose: a service that asked the facility would answer true, so the false
        // below shows that it did not ask.
        m_facility->setRegistered(true);
        QCOMPARE(QCoro::waitFor(StartupService::isEnabled()), false);
        QCOMPARE(QCoro::waitFor(StartupService::enable()), false);
        QCOMPARE(QCoro::waitFor(StartupService::setEnabled(false)), false);
        QCOMPARE(m_facility->callCount(), 0);
        QVERIFY(!m_preferences->contains(StartupService::autoLaunchEnabledKey));
    }

    void initializePreparesWithoutSwitching()
    {
        initialize();
        QCOMPARE(m_facility->appName(), QStringLiteral("Quorvel"));
        QCOMPARE(m_facility->appPath(), QCoreApplication::applicationFilePath());
        QVERIFY(!m_facility->packageName().isEmpty());
        QVERIFY(!m_facility->isRegistered());
        QVERIFY(!m_preferences->contains(StartupService::autoLaunchEnabledKey));
        // Only once.
        QCoro::waitFor(StartupService::initialize());
        // The one call is the set-up by the first initialize(); the second made none, and the
        // test's own reads above do not count.
        QCOMPARE(m_facility->callCount(), 1);
    }

    void failedSetUpStaysUninitialised()
    {
        m_facility->setFailure(QStringLiteral("no autostart folder"));
        // Has to be announced before the call that logs it.
        QTest::ignoreMessage(QtDebugMsg, "StartupService initialization error: no autostart folder");
        QCoro::waitFor(StartupService::initialize());
        QVERIFY(!StartupService::isInitialized());
        // A later attempt that works moves it on.
        m_facility->setFailure({});
        initialize();
    }

    void isEnabledFallsBackToTheStoredChoice_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        // An invalid QVariant stands for a key that was never written, which the test below leaves
        // absent.
        QTest::newRow("nothing stored") << QVariant() << false;
        QTest::newRow("stored true") << QVariant(true) << true;
        QTest::newRow("stored false") << QVariant(false) << false;
    }
    void isEnabledFallsBackToTheStoredChoice()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        initialize();
        if (stored.isValid())
            m_preferences->setValue(StartupService::autoLaunchEnabledKey, stored);
        // Set only after initialize(), because a failing facility would make the set-up itself
        // fail.
        m_facility->setFailure(QStringLiteral("registry unavailable"));
        QTest::ignoreMessage(QtDebugMsg, "Error checking startup status: registry unavailable");
        QCOMPARE(QCoro::waitFor(StartupService::isEnabled()), expected);
    }

    void isEnabledAsksTheFacility()
    {
        initialize();
        // The facility's answer wins over a stale stored value.
        m_preferences->setValue(StartupService::autoLaunchEnabledKey, false);
        m_facility->setRegistered(true);
        QCOMPARE(QCoro::waitFor(StartupService::isEnabled()), true);
    }

    void enableAndDisableStoreTheChoice()
    {
        initialize();
        QCOMPARE(QCoro::waitFor(StartupService::setEnabled(true)), true);
        QVERIFY(m_facility->isRegistered());
        QCOMPARE(m_preferences->value(StartupService::autoLaunchEnabledKey), QVariant(true));

        // True means that the change succeeded, not that the service is now enabled.
        QCOMPARE(QCoro::waitFor(StartupService::disable()), true);
        QVERIFY(!m_facility->isRegistered());
        QCOMPARE(m_preferences->value(StartupService::autoLaunchEnabledKey), QVariant(false));
    }

    void failedChangesStoreNothing_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QString>("log");
        QTest::newRow("enable") << true << "Error enabling startup: access denied";
        QTest::newRow("disable") << false << "Error disabling startup: access denied";
    }
    void failedChangesStoreNothing()
    {
        QFETCH(bool, enable);
        QFETCH(QString, log);
        initialize();
        // Starts from the opposite of the requested state, so a change made despite the failure
        // would show: for "enable" the facility begins unregistered and must stay so.
        m_facility->setRegistered(!enable);
        m_facility->setFailure(QStringLiteral("access denied"));
        QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
        QCOMPARE(QCoro::waitFor(StartupService::setEnabled(enable)), false);
        QCOMPARE(m_facility->isRegistered(), !enable);
        // The preferences are new for each row, so a key found here could only come from the
        // failed call.
        QVERIFY(!m_preferences->contains(StartupService::autoLaunchEnabledKey));
    }
};

QTEST_GUILESS_MAIN(TestStartupService)
#include "tst_startup_service.moc"
