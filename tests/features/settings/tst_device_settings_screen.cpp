/*
 * Drives the device settings screen with mouse and keyboard while fakes replace the login
 * registration, the preferences and the clock. StartupService keeps its collaborators in static
 * state, so init() installs fresh fakes before the host starts and cleanup() takes them out again
 * after each test. A test first decides whether to run setUpService(), then opens the screen, acts
 * on its widgets and compares what they show with what the fake facility or the preferences now
 * hold.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QPushButton>
#include <QSpinBox>

#include <qcoro/qcorotask.h>

#include "core/platform/launch_at_login.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/services/startup_service.h"
#include "core/utils/clock.h"
#include "features/profile/screen_test_host.h"
#include "features/settings/presentation/device_settings_screen.h"
#include "features/self_order/presentation/self_order_screen.h"
#include "features/settings/presentation/printer_settings_screen.h"

class TestDeviceSettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;
    // Shared with StartupService: the test presets or breaks the registration here and reads the
    // result from the same object.
    std::shared_ptr<FakeLaunchAtLogin> facility;

    DeviceSettingsScreen* open() { return host->push(new DeviceSettingsScreen(*host->container)); }
    void setUpService()
    {
        // initialize() is a coroutine; waitFor() runs an event loop until it ends, so a test
        // carries on with the service ready.
        auto task = StartupService::initialize();
        QCoro::waitFor(task);
        QVERIFY(StartupService::isInitialized());
    }

private Q_SLOTS:
    void init()
    {
        // The fakes go in before the host starts, so whatever start() builds finds them in place.
        setAppClock(std::make_shared<FakeClock>());
        facility = std::make_shared<FakeLaunchAtLogin>();
        StartupService::setLaunchAtLogin(facility);
        StartupService::setPreferences(std::make_shared<MemoryPreferences>());
        host = std::make_unique<ScreenTestHost>();
        QVERIFY(host->start());
    }
    void cleanup()
    {
        // The host goes first, while the fakes its screens may still use are installed.
        host.reset();
        StartupService::setLaunchAtLogin(nullptr);
        StartupService::setPreferences(nullptr);
        setAppClock(nullptr);
    }

    void anExistingRegistrationShowsTheSwitchOn()
    {
        // Registered before the service is initialized, as on a computer where an earlier run
        // switched it on.
        facility->setRegistered(true);
        setUpService();
        auto* screen = open();
        QTRY_VERIFY(screen->isAutoLaunchOn());
        QVERIFY(screen->autoLaunchSwitch()->isChecked());
        QCOMPARE(screen->autoLaunchSwitch()->accessibleName(), QStringLiteral("Luncurkan Otomatis"));
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("device_settings"));
    }

    // The kiosk's idle time is set here in minutes (2 until set) and kept for this computer.
    void kioskIdleTimeIsSetInMinutes()
    {
        setUpService();
        auto* screen = open();
        QSpinBox* field = screen->kioskIdleField();
        QCOMPARE(field->value(), 2);
        QCOMPARE(field->accessibleName(), QStringLiteral("Kembali ke awal setelah tidak disentuh selama"));
        field->setFocus();
        // Without the selection the typed 5 would join the 2 already there instead of replacing
        // it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("5"));
        // Minutes are stored as seconds: 5 * 60 = 300.
        QCOMPARE(host->container->read(preferencesProvider)->value(QLatin1String(SelfOrderScreen::kKioskIdlePreference)).toInt(),
                 300);
        // A second screen shares no widgets with the first, so its 5 must come from the stored
        // 300.
        auto* again = open();
        QCOMPARE(again->kioskIdleField()->value(), 5);
    }

    void turningTheSwitchRegistersAndUnregisters()
    {
        setUpService();
        auto* screen = open();
        QVERIFY(!screen->autoLaunchSwitch()->isChecked());
        QTest::mouseClick(screen->autoLaunchSwitch(), Qt::LeftButton);
        QTRY_VERIFY(screen->autoLaunchSwitch()->isChecked());
        QVERIFY(facility->isRegistered());
        // Switched on by mouse and off by Space, so both ways of using it are covered.
        QTest::keyClick(screen->autoLaunchSwitch(), Qt::Key_Space);
        QTRY_VERIFY(!screen->autoLaunchSwitch()->isChecked());
        QVERIFY(!facility->isRegistered());
    }

    void aRefusedChangeLeavesTheSwitchWhereItWas_data()
    {
        QTest::addColumn<bool>("setUp");
        QTest::newRow("service not set up") << false;
        QTest::newRow("registration fails") << true;
    }
    void aRefusedChangeLeavesTheSwitchWhereItWas()
    {
        QFETCH(bool, setUp);
        if (setUp) {
            setUpService();
            // The failure is set after setup, so that initialization succeeds and only the later
            // change is refused.
            facility->setFailure(QStringLiteral("access denied"));
        }
        auto* screen = open();
        QTest::mouseClick(screen->autoLaunchSwitch(), Qt::LeftButton);
        // The click gets its chance to take effect first; a QTRY for "unchecked" would pass at
        // once, before anything had happened.
        QCoreApplication::processEvents();
        QVERIFY(!screen->autoLaunchSwitch()->isChecked());
        QVERIFY(!screen->isAutoLaunchOn());
        QVERIFY(!facility->isRegistered());
        QVERIFY(host->snackText().isEmpty());
    }

    void thePrinterRowOpensThePrinterSettings()
    {
        auto* screen = open();
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("printerSettingsRow")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<PrinterSettingsScreen*>(host->navigator->top()));
    }
};

QTEST_MAIN(TestDeviceSettingsScreen)
#include "tst_device_settings_screen.moc"
