// Start-up with a stored USB printer that is not plugged in: the window shows at once and the
// printer is looked for in the background; closing the app during the search is safe.

#include <QtTest>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/printer/printer_test_support.h"
#include "features/printer/services/receipt_printer_service.h"
#include "my_app.h"
#include "startup/app_startup.h"

class TestPrinterStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWindowDoesNotWaitForAnAbsentPrinter_data()
    {
        QTest::addColumn<bool>("closeDuringSearch");
        QTest::newRow("search runs out") << false;
        QTest::newRow("app closed during the search") << true;
    }
    void theWindowDoesNotWaitForAnAbsentPrinter()
    {
        QFETCH(bool, closeDuringSearch);
        auto clock = std::make_shared<FakeClock>();
        setAppClock(clock);
        auto prefs = std::make_shared<MemoryPreferences>();
        prefs->setValue(QStringLiteral("receipt_printer_config"),
                        encodePrinterConfig(PrinterConfig(PrinterConnectionType::usb, QStringLiteral("usb:0416:5011:1-4"),
                                                          QStringLiteral("POS-80"))));
        auto transport = std::make_shared<FakeThermalTransport>();
        QCoro::waitFor(quorvel::startApp({}, {
            secureStorageProvider.overrideWithValue(std::static_pointer_cast<SecureStorage>(std::make_shared<MemorySecureStorage>())),
            preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(prefs)),
            thermalPrinterTransportProvider.overrideWithValue(std::static_pointer_cast<ThermalPrinterTransport>(transport)),
        }));
        // Shown before any time has passed; discovery for the stored printer's link has begun.
        QVERIFY(quorvel::rootView() && quorvel::rootView()->isVisible());
        QCOMPARE(transport->scans, (QList<QList<PrinterKind>>{{PrinterKind::usb}}));
        QCOMPARE(transport->stops, 0);
        if (closeDuringSearch) {
            for (int i = 0; i < 120; ++i) {
                clock->advance(10);
                QCoreApplication::processEvents();
            }
            quorvel::shutdownApp();
            // The search resumes into a closed app and ends quietly.
            for (int i = 0; i < 2000; ++i) {
                clock->advance(10);
                QCoreApplication::processEvents();
            }
            QCOMPARE(transport->stops, 0);
        } else {
            for (int i = 0; i < 1600; ++i) {
                clock->advance(10);
                QCoreApplication::processEvents();
            }
            QCOMPARE(transport->stops, 1);
            QVERIFY(!quorvel::appContainer()->read(receiptPrinterProvider)->isConnected());
            quorvel::shutdownApp();
        }
        setAppClock(nullptr);
    }
};

QTEST_MAIN(TestPrinterStartup)
#include "tst_printer_startup.moc"
