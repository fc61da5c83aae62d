// The printer settings page: what it shows for the stored settings, scanning and choosing a
// printer, and saving, with the thermal transport and the print service replaced by fakes.

#include <QtTest>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include "core/platform/preferences.h"
#include "core/widgets/snack_bar.h"
#include "features/printer/data/print_waiter.h"
#include "features/printer/printer_test_support.h"
#include "features/printer/services/receipt_printer_service.h"
#include "features/profile/screen_test_host.h"
#include "features/settings/presentation/printer_settings_screen.h"
#include "support/till_sizes.h"

namespace {

// The printer that the USB tests store or tap. Its address contains colons, which appear as %3A in
// the stored settings.
const PrinterEntry kUsbPrinter{QStringLiteral("usb:0416:5011:1-4"), QStringLiteral("POS-80"), PrinterKind::usb, std::nullopt};
// No test chooses this one: it serves as the unmarked neighbour, reported ahead of kUsbPrinter so
// that the right row is not simply the first.
const PrinterEntry kOtherPrinter{QStringLiteral("usb:1fc9:2016:1-2"), QStringLiteral("Gudang"), PrinterKind::usb, std::nullopt};

// A link that takes two seconds of the app's clock to connect, as a Bluetooth printer does.
struct SlowConnectingTransport final : ThermalPrinterTransport {
    // Succeeds without finding anything; rows appear only when the test calls report.
    VoidResult startScan(const QList<PrinterKind>&) override { return {}; }
    VoidResult stopScan() override { return {}; }
    QList<PrinterEntry> printers() const override { return {}; }
    // Waits on the app's clock, so under the fake clock the connection stays open until the test
    // advances it by 2000 ms. The entry is taken by value and therefore lives in the coroutine
    // across the wait.
    QCoro::Task<VoidResult> connectPrinter(PrinterEntry) override
    {
        co_await clockDelay(2000);
        co_return VoidResult();
    }
    QCoro::Task<VoidResult> write(PrinterEntry, QByteArray, bool) override { co_return VoidResult(); }
    // Plays the discovery: the test decides when the page learns of printers and which ones.
    void report(const QList<PrinterEntry>& printers) { Q_EMIT printersChanged(printers); }
};

} // namespace

// The tests operate the page through its widgets' object names and read the effects from three
// places: the fakes, the snack bar and the stored setting. The fakes are shared with the provider
// overrides, so they can be inspected while the page uses them and passed on to a second host.
class TestPrinterSettingsScreen : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeThermalTransport> transport;
    std::shared_ptr<FakePrintService> printService;
    std::unique_ptr<ScreenTestHost> host;

    PrinterSettingsScreen* open()
    {
        // The English texts are passed in explicitly, so labels can be compared whatever the
        // machine's language.
        auto* screen = host->push(new PrinterSettingsScreen(*host->container, nullptr, &english()));
        // Loading needs turns of the event loop. The limit of 100 turns keeps a load that never
        // ends from hanging here; the caller's checks then fail instead.
        for (int i = 0; i < 100 && screen->isLoading(); ++i)
            QCoreApplication::processEvents();
        return screen;
    }
    // Searches at any depth by type and object name and gives null when nothing matches, so the
    // names used here must stay in step with those the page sets.
    template <class W>
    static W* child(QWidget* screen, const char* name)
    {
        return screen->findChild<W*>(QString::fromLatin1(name));
    }
    // The button's directly connected slots have run when this returns, but work that continues in
    // a coroutine may still need the event loop, hence the polling after saves.
    static void click(QWidget* screen, const char* name) { QTest::mouseClick(child<QPushButton>(screen, name), Qt::LeftButton); }
    // Returns the raw text without decoding it, so the comparisons fix the saved format itself:
    // key order, escaping and the number of each type.
    QString stored() const { return host->prefs->string(QStringLiteral("receipt_printer_config")); }
    // Leaves out entries that the page has hidden. Call it again after each report, because a
    // report can change which entries exist.
    static QList<QPushButton*> entries(QWidget* screen)
    {
        QList<QPushButton*> out;
        for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("printerEntry")))
            if (b->isVisibleTo(screen))
                out << b;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_shared<FakeClock>();
        // Set before the page is built, so that its scan limit runs on this clock and passes only
        // when a test advances it.
        setAppClock(clock);
        transport = std::make_shared<FakeThermalTransport>();
        printService = std::make_shared<FakePrintService>();
        host = std::make_unique<ScreenTestHost>();
        // The fakes are cast to their interface types for the providers, while the members above
        // keep the concrete types with the recording fields.
        QVERIFY(host->start({
            thermalPrinterTransportProvider.overrideWithValue(std::static_pointer_cast<ThermalPrinterTransport>(transport)),
            documentPrintServiceProvider.overrideWithValue(std::static_pointer_cast<DocumentPrintService>(printService)),
        }));
    }
    void cleanup()
    {
        // The page goes before the clock it may still be waiting on.
        host.reset();
        setAppClock(nullptr);
    }

    void firstStartShowsOnlyTheTypeChoice()
    {
        auto* screen = open();
        QCOMPARE(screen->connectionType(), PrinterConnectionType::none);
        QVERIFY(child<QPushButton>(screen, "printerTypeNone")->isChecked());
        QCOMPARE(child<QPushButton>(screen, "printerTypeNone")->text(), QStringLiteral("Disabled"));
        // isVisibleTo asks whether the page itself hides the widget, regardless of whether the
        // window is on screen. The name is passed as the message, so a failure tells which widget
        // was showing.
        for (const char* hidden : {"printerAddressField", "printerScanButton", "copiesSlider", "paper58", "drawerPin5"})
            QVERIFY2(!child<QWidget>(screen, hidden)->isVisibleTo(screen), hidden);
    }

    void savingANetworkPrinter()
    {
        auto* screen = open();
        click(screen, "printerTypeNetwork");
        auto* address = child<QLineEdit>(screen, "printerAddressField");
        QVERIFY(address->isVisibleTo(screen));
        QCOMPARE(address->placeholderText(), QStringLiteral("192.168.1.xxx:9100"));
        // Typed key by key, as a cashier would, so the field's own input handling takes part.
        QTest::keyClicks(address, QStringLiteral("192.168.1.50:9100"));
        click(screen, "drawerPin5");
        click(screen, "paper58");
        // The chosen options carry the check; the others none.
        QVERIFY(!child<QPushButton>(screen, "paper58")->icon().isNull());
        QVERIFY(child<QPushButton>(screen, "paper80")->icon().isNull());
        QVERIFY(!child<QPushButton>(screen, "drawerPin5")->icon().isNull());
        QVERIFY(child<QPushButton>(screen, "drawerPin2")->icon().isNull());
        // Gives the repaint after the last click a turn before the picture is taken.
        QCoreApplication::processEvents();
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("printer_settings_network"));
        click(screen, "printerSaveButton");
        // Saving finishes asynchronously, so the message is polled; the checks below rely on it
        // having appeared.
        QTRY_COMPARE(host->snackText(), QStringLiteral("Settings saved successfully"));
        QCOMPARE(host->snackBar()->kind(), SnackBarKind::Success);
        // The stored type numbers seen in these tests are 0 for USB, 1 for Bluetooth, 2 for
        // network and 3 for system. The colon before the port becomes %3A, the blank in the
        // default name becomes a plus, and copies stays at its default of 1.
        QCOMPARE(stored(), QStringLiteral("type=2&printerAddress=192.168.1.50%3A9100&name=Receipt+Printer&paperSize=58&copies=1&drawerPin=5"));
        // Saved network printers are connected at once.
        QCOMPARE(transport->connects.size(), 1);
        QCOMPARE(transport->connects.first().kind, PrinterKind::network);
        QVERIFY(!screen->isSaving());
        QCOMPARE(child<QPushButton>(screen, "printerSaveButton")->text(), QStringLiteral("Save"));
    }

    // After receipts went out, the page still shows the stored printer, and saving it keeps it.
    void theStoredAddressSurvivesPrinting()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.start());
        // The name "Bar" and the 58 mm paper differ from the defaults "Receipt Printer" and 80, so
        // a save that rebuilt the settings from defaults would fail the last comparison.
        const QString saved = encodePrinterConfig(
            PrinterConfig(PrinterConnectionType::network, printer.address(), QStringLiteral("Bar"), ReceiptPaperSize::mm58));
        host->prefs->setValue(QStringLiteral("receipt_printer_config"), saved);
        auto service = host->container->read(receiptPrinterProvider);
        QVERIFY(driveVoid(service->init(), *clock));
        // Two receipts, so the stored address is checked after repeated printing and not just
        // after the first connection.
        for (int i = 0; i < 2; ++i) {
            const auto outcome = drive(service->printReceipt(sampleReceipt()), *clock);
            QVERIFY(outcome && outcome->printed());
        }
        // The data arrives in real time, which the fake clock cannot shorten, so the wait is given
        // up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(printer.received.size(), 2, 30000);
        auto* screen = open();
        QCOMPARE(screen->connectionType(), PrinterConnectionType::network);
        QCOMPARE(child<QLineEdit>(screen, "printerAddressField")->text(), printer.address());
        QVERIFY(child<QPushButton>(screen, "paper58")->isChecked());
        click(screen, "printerSaveButton");
        QTRY_COMPARE(host->snackText(), QStringLiteral("Settings saved successfully"));
        // The whole text must match, including the name, which this test never enters on the page.
        QCOMPARE(stored(), saved);
    }

    void aStoredUsbPrinterIsMarkedWhenTheScanFindsIt()
    {
        // 58 mm, 2 copies and pin 5 all differ from the defaults of 80, 1 and 5's counterpart 2,
        // so the checks below pass only with stored values.
        host->prefs->setValue(QStringLiteral("receipt_printer_config"),
                              encodePrinterConfig(PrinterConfig(PrinterConnectionType::usb, kUsbPrinter.address,
                                                                QStringLiteral("POS-80"), ReceiptPaperSize::mm58, 2, 5)));
        auto* screen = open();
        QVERIFY(child<QPushButton>(screen, "printerTypeUsb")->isChecked());
        QVERIFY(child<QPushButton>(screen, "paper58")->isChecked());
        QVERIFY(child<QPushButton>(screen, "drawerPin5")->isChecked());
        QCOMPARE(child<QLabel>(screen, "copiesText")->text(), QStringLiteral("2 Copies"));
        // The stored printer alone does not fill the list; it has to be found by a scan first.
        QCOMPARE(child<QLabel>(screen, "printerEmptyTitle")->text(), QStringLiteral("No Printers Found"));

        auto* scan = child<QPushButton>(screen, "printerScanButton");
        QTest::mouseClick(scan, Qt::LeftButton);
        QVERIFY(screen->isScanning());
        QVERIFY(!scan->isEnabled());
        QCOMPARE(scan->text(), QStringLiteral("Scanning..."));
        // One scan, asking for a single kind: the chosen type limits what is searched for.
        QCOMPARE(transport->scans, (QList<QList<PrinterKind>>{{PrinterKind::usb}}));
        transport->report({kOtherPrinter, kUsbPrinter});
        // Lets the page build its rows from the report before they are collected.
        QCoreApplication::processEvents();
        const auto rows = entries(screen);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->findChild<QLabel*>(QStringLiteral("printerEntryState"))->text(), QStringLiteral("Connect"));
        // The check mark falls on the second row, so the stored printer is recognised by what it
        // is and not by its position.
        QCOMPARE(rows[1]->findChild<QLabel*>(QStringLiteral("printerEntryState"))->text(), QStringLiteral("\u2713"));
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("printer_settings_usb_scan"));

        // Discovery stops after ten seconds, whatever was found.
        clock->advance(9990);
        // 9990 ms have passed and the scan still runs; the next 10 ms reach exactly 10000, which
        // places the limit within that last step.
        QVERIFY(screen->isScanning());
        clock->advance(10);
        QTRY_VERIFY(!screen->isScanning());
        QVERIFY(scan->isEnabled());
        // The transport is told to stop exactly once.
        QCOMPARE(transport->stops, 1);
    }

    void tappingAPrinterConnectsAndSaves_data()
    {
        QTest::addColumn<QString>("failure");
        // An empty failure leaves the fake's connect hook unset, so the connection succeeds.
        QTest::newRow("connects") << "";
        QTest::newRow("fails") << "device busy";
    }
    void tappingAPrinterConnectsAndSaves()
    {
        QFETCH(QString, failure);
        if (!failure.isEmpty())
            transport->onConnect = [failure](const PrinterEntry&) { return VoidResult(Err(failure)); };
        auto* screen = open();
        click(screen, "printerTypeUsb");
        click(screen, "printerScanButton");
        transport->report({kOtherPrinter, kUsbPrinter});
        QCoreApplication::processEvents();
        // Index 1 is kUsbPrinter, as the rows keep the order of the report.
        QTest::mouseClick(entries(screen).at(1), Qt::LeftButton);
        if (failure.isEmpty()) {
            QTRY_COMPARE(host->snackText(), QStringLiteral("Settings saved successfully"));
            // The tap stores the printer without the save button being pressed. Address and name
            // come from the entry, while paper, copies and drawer pin keep their defaults.
            QCOMPARE(stored(), QStringLiteral("type=0&printerAddress=usb%3A0416%3A5011%3A1-4&name=POS-80&paperSize=80&copies=1&drawerPin=2"));
            QCOMPARE(screen->selectedPrinter()->address, kUsbPrinter.address);
        } else {
            QTRY_COMPARE(host->snackText(), QStringLiteral("Failed: device busy"));
            QCOMPARE(host->snackBar()->kind(), SnackBarKind::Error);
            // The connection is tried before anything is stored, so a failed one leaves neither a
            // setting nor a selection behind.
            QVERIFY(!host->prefs->contains(QStringLiteral("receipt_printer_config")));
            QVERIFY(!screen->selectedPrinter());
        }
        // Runs the scan to its ten second limit, so that no wait is left open when the host is
        // destroyed.
        clock->advance(10000);
    }

    void aSystemPrinterIsSavedWhenTapped()
    {
        printService->installed = {QStringLiteral("Kasir Thermal"), QStringLiteral("Kantor A4")};
        auto* screen = open();
        click(screen, "printerTypeSystem");
        // Installed printers are listed on request, so this type offers a refresh button in place
        // of the scan.
        QVERIFY(child<QPushButton>(screen, "printerRefreshButton")->isVisibleTo(screen));
        QVERIFY(!child<QPushButton>(screen, "printerScanButton")->isVisibleTo(screen));
        click(screen, "printerRefreshButton");
        QCoreApplication::processEvents();
        QCOMPARE(entries(screen).size(), 2);
        QTest::mouseClick(entries(screen).at(0), Qt::LeftButton);
        QTRY_COMPARE(host->snackText(), QStringLiteral("Settings saved successfully"));
        // A system printer has no separate address: its name is stored in both fields, with the
        // blank written as a plus.
        QCOMPARE(stored(), QStringLiteral("type=3&printerAddress=Kasir+Thermal&name=Kasir+Thermal&paperSize=80&copies=1&drawerPin=2"));
        // The thermal transport is not used for this type, so saving must not open a connection.
        QVERIFY(transport->connects.isEmpty());
    }

    void longPrinterNamesFitTheTill_data() { addTillSizeRows(); }
    // Long printer names and addresses (many words, or one long word) are cut with "…" and whole
    // in the tooltip and accessible name: the page does not scroll sideways and the save button
    // and each entry's state stay in view.
    void longPrinterNamesFitTheTill()
    {
        QFETCH(QSize, size);
        const QString words = QStringLiteral("EPSON TM-T82X Receipt Printer Kasir Depan Lantai Dua Dekat Pintu Masuk Utama Toko");
        const QString oneWord = QStringLiteral("KASIRDEPANLANTAIDUADEKATPINTUMASUKUTAMATOKOSEMBAKOSUMBERREJEKIMAKMUR");
        const QString longAddress = QStringLiteral("usb:0416:5011:1-4.3.2.1:") + oneWord;
        // Resized before the page is opened, so its first layout already happens at this size.
        host->window->resize(size);
        auto* screen = open();
        click(screen, "printerTypeUsb");
        click(screen, "printerScanButton");
        // The scan ends with the test, whatever it finds.
        const auto endScan = qScopeGuard([this] { clock->advance(10000); });
        transport->report({PrinterEntry{longAddress, words, PrinterKind::usb, std::nullopt},
                           PrinterEntry{kUsbPrinter.address, oneWord, PrinterKind::usb, std::nullopt}});
        // Delivers the layout requests queued by the new rows; the measurements below need the
        // final geometry.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ScreenTestHost::screenshot(host->window.get(),
                                   QStringLiteral("printer_settings_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* scroll = screen->findChild<QScrollArea*>();
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // Maps the widget into the viewport's coordinates and demands that its whole rectangle
        // lies inside, so one cut at an edge fails.
        const auto inView = [scroll](QWidget* w) {
            return scroll->viewport()->rect().contains(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
        };
        QVERIFY(inView(child<QPushButton>(screen, "printerSaveButton")));
        const auto rows = entries(screen);
        QCOMPARE(rows.size(), 2);
        const QStringList names{words, oneWord};
        // Some label of the row shows the text whole where it fits, else cut and whole in its
        // tooltip and accessible name.
        const auto cutIn = [](QWidget* row, const QString& whole) {
            const auto labels = row->findChildren<QLabel*>();
            return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
                // Measured with the label's own font. A text wider than its label would be clipped
                // without an ellipsis, so it fails even when it equals the whole name.
                const bool fits = l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width();
                return fits && (l->text() == whole || cutButWhole(l, whole));
            });
        };
        for (int i = 0; i < 2; ++i) {
            QVERIFY(inView(rows[i]->findChild<QLabel*>(QStringLiteral("printerEntryState"))));
            QVERIFY2(cutIn(rows[i], names.at(i)), qPrintable(names.at(i)));
            // The entry carries the full name for screen readers even where the visible label is
            // cut.
            QCOMPARE(rows[i]->accessibleName(), names.at(i));
        }
        QVERIFY(cutIn(rows[0], longAddress));
    }

    // A connection that ends after the cashier chose another type belongs to the old choice: it
    // neither selects the printer nor stores it under the new type.
    void aConnectionOutlivedByAnotherTypeIsNotSaved_data()
    {
        // Holds the type buttons to press while the connection is open, separated by commas and
        // clicked in order.
        QTest::addColumn<QString>("chip");
        QTest::newRow("another type") << "printerTypeUsb";
        QTest::newRow("disabled") << "printerTypeNone";
        // Ends on the type it began with, so comparing only the type before and after the
        // connection would not reveal that the choice changed.
        QTest::newRow("away and back") << "printerTypeUsb,printerTypeBluetooth";
    }
    void aConnectionOutlivedByAnotherTypeIsNotSaved()
    {
        QFETCH(QString, chip);
        // The host from init uses the transport that needs no clock time, so it is replaced by one
        // with the slow transport.
        host.reset();
        auto slow = std::make_shared<SlowConnectingTransport>();
        host = std::make_unique<ScreenTestHost>();
        QVERIFY(host->start({thermalPrinterTransportProvider.overrideWithValue(
            std::static_pointer_cast<ThermalPrinterTransport>(slow))}));
        auto* screen = open();
        click(screen, "printerTypeBluetooth");
        click(screen, "printerScanButton");
        // Runs when the function returns, also after a failed check, and thus before cleanup takes
        // the clock away.
        const auto endScan = qScopeGuard([this] { clock->advance(10000); });
        slow->report({kUsbPrinter});
        QCoreApplication::processEvents();
        QTest::mouseClick(entries(screen).at(0), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The ellipsis marks a connection in progress, which proves that it is still open when the
        // type is changed below.
        QCOMPARE(entries(screen).at(0)->findChild<QLabel*>(QStringLiteral("printerEntryState"))->text(), QStringLiteral("\u2026"));
        for (const QString& name : chip.split(QLatin1Char(',')))
            click(screen, name.toLatin1().constData());
        const PrinterConnectionType chosen = screen->connectionType();
        // Exactly the time the slow transport waits, so the connection now succeeds, but for a
        // choice that is gone. It is also well short of the scan's ten seconds.
        clock->advance(2000);
        QCoreApplication::processEvents();
        QVERIFY(!host->prefs->contains(QStringLiteral("receipt_printer_config")));
        QVERIFY(!screen->selectedPrinter());
        QCOMPARE(screen->connectionType(), chosen);
        // The late result is dropped silently, with neither a success nor a failure message.
        QVERIFY(host->snackText().isEmpty());
        QVERIFY(!screen->isSaving());
        // The page is free for the next printer.
        if (chosen != PrinterConnectionType::none) {
            slow->report({kOtherPrinter});
            QCoreApplication::processEvents();
            // The new entry offers "Connect" and not the ellipsis, so the abandoned attempt no
            // longer marks the list as busy.
            QCOMPARE(entries(screen).at(0)->findChild<QLabel*>(QStringLiteral("printerEntryState"))->text(),
                     QStringLiteral("Connect"));
        }
    }

    // A pasted address often brings blanks or a line end along: the printer is reached at the
    // address itself, and blanks alone count as no address.
    void blanksAroundTheNetworkAddressAreNotStored_data()
    {
        QTest::addColumn<QString>("typed");
        // The address as it appears in the stored text, with the colon already escaped.
        QTest::addColumn<QString>("stored");
        QTest::newRow("pasted with blanks") << "  192.168.1.50:9100 \t" << "192.168.1.50%3A9100";
        QTest::newRow("blanks only") << "   " << "";
    }
    void blanksAroundTheNetworkAddressAreNotStored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto* screen = open();
        click(screen, "printerTypeNetwork");
        child<QLineEdit>(screen, "printerAddressField")->setText(typed);
        click(screen, "printerSaveButton");
        QTRY_COMPARE(host->snackText(), QStringLiteral("Settings saved successfully"));
        // The fetched variable has the same name as the method and hides it, hence the explicit
        // this.
        QCOMPARE(this->stored(), QStringLiteral("type=2&printerAddress=%1&name=Receipt+Printer&paperSize=80&copies=1&drawerPin=2").arg(stored));
        if (stored.isEmpty()) {
            // An empty address is saved like any other, but no connection is tried with it.
            QVERIFY(transport->connects.isEmpty());
        } else {
            QCOMPARE(transport->connects.size(), 1);
            // The transport receives the trimmed address in plain form; the escaping belongs to
            // the stored text alone.
            QCOMPARE(transport->connects.first().address, std::optional<QString>(QStringLiteral("192.168.1.50:9100")));
        }
    }

    // What is saved is what the page shows after the app starts again over the same settings file.
    void theSavedChoiceSurvivesARestart()
    {
        // Declared first and so destroyed last, after the objects that use the file inside it.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("quorvel.ini"));
        // Mixes characters with a meaning in the stored text (&, =, %), characters that matter in
        // an ini file (quotes, @) and a letter outside ASCII, so each layer of escaping must
        // restore the name.
        const QString name = QStringLiteral("HP LaserJet (Lantai 2) & Dapur, 100% \u00dcber=\"@Variant\"");
        printService->installed = {name};
        auto settings = std::make_shared<SettingsPreferences>(file);
        host.reset();
        host = std::make_unique<ScreenTestHost>();
        QVERIFY(host->start({
            thermalPrinterTransportProvider.overrideWithValue(std::static_pointer_cast<ThermalPrinterTransport>(transport)),
            documentPrintServiceProvider.overrideWithValue(std::static_pointer_cast<DocumentPrintService>(printService)),
            preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(settings)),
        }));
        auto* screen = open();
        click(screen, "printerTypeSystem");
        click(screen, "paper58");
        click(screen, "drawerPin5");
        // Set before the printer is tapped, because the tap saves all the options shown at that
        // moment.
        child<QSlider>(screen, "copiesSlider")->setValue(2);
        click(screen, "printerRefreshButton");
        QCoreApplication::processEvents();
        QTest::mouseClick(entries(screen).at(0), Qt::LeftButton);
        QTRY_COMPARE(host->snackText(), QStringLiteral("Settings saved successfully"));
        // Twice within the same second: the second save is the one kept.
        click(screen, "drawerPin2");
        click(screen, "printerSaveButton");
        // The snack bar already shows the same success text from the first save, so it cannot
        // signal the second one; a turn of the event loop is given instead.
        QCoreApplication::processEvents();
        host.reset();
        // Gives up the test's own reference after the host's, so that the settings below are read
        // from the file and not from a live object.
        settings.reset();

        ProviderContainer restarted({preferencesProvider.overrideWithValue(
            std::static_pointer_cast<Preferences>(std::make_shared<SettingsPreferences>(file)))});
        // Stands alone without host or window, which is enough to read its state. It is declared
        // after the container it uses and is therefore destroyed before it.
        PrinterSettingsScreen again(restarted, nullptr, &english());
        QTRY_VERIFY(!again.isLoading());
        QCOMPARE(again.connectionType(), PrinterConnectionType::system);
        QVERIFY(again.selectedPrinter());
        QCOMPARE(again.selectedPrinter()->address, std::optional<QString>(name));
        QCOMPARE(again.selectedPrinter()->name, std::optional<QString>(name));
        QVERIFY(child<QPushButton>(&again, "paper58")->isChecked());
        // Pin 2 comes from the second save; the first one stored pin 5.
        QVERIFY(child<QPushButton>(&again, "drawerPin2")->isChecked());
        QCOMPARE(child<QLabel>(&again, "copiesText")->text(), QStringLiteral("2 Copies"));
    }

    // Another chip clears the chosen printer: the save keeps the type alone.
    void switchingTypeForgetsThePrinter()
    {
        host->prefs->setValue(QStringLiteral("receipt_printer_config"),
                              encodePrinterConfig(PrinterConfig(PrinterConnectionType::usb, kUsbPrinter.address, QStringLiteral("POS-80"))));
        auto* screen = open();
        click(screen, "printerTypeBluetooth");
        auto* slider = child<QSlider>(screen, "copiesSlider");
        // The slider keeps values within its range: 0 becomes 1 and, below, 7 becomes 3. The label
        // also switches between singular and plural.
        slider->setValue(0);
        QCOMPARE(child<QLabel>(screen, "copiesText")->text(), QStringLiteral("1 Copy"));
        slider->setValue(7);
        QCOMPARE(child<QLabel>(screen, "copiesText")->text(), QStringLiteral("3 Copies"));
        click(screen, "printerSaveButton");
        QTRY_COMPARE(host->snackText(), QStringLiteral("Settings saved successfully"));
        // The address is empty and the name is back at its default instead of "POS-80", while the
        // type and the copies are those chosen on the page.
        QCOMPARE(stored(), QStringLiteral("type=1&printerAddress=&name=Receipt+Printer&paperSize=80&copies=3&drawerPin=2"));
    }
};

// The macro's main creates the QApplication before the first init runs; widgets cannot be built
// without one.
QTEST_MAIN(TestPrinterSettingsScreen)
#include "tst_printer_settings_screen.moc"
