// The receipt printer service: its stored settings, start-up reconnection and connections, and
// every print route (raw TCP to a loopback printer, USB and Bluetooth through a recording
// transport, PDF through the print service's fake, read back by poppler).

#include <QtTest>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/services/document_print_service.h"
#include "core/services/network_image_cache.h"
#include "features/printer/data/esc_pos_builder.h"
#include "features/printer/data/printer_links.h"
#include "features/printer/printer_test_support.h"
#include "features/printer/services/receipt_printer_service.h"
#include "support/log_capture.h"

namespace {

// A finished receipt closes with five line feeds and then GS V with '0' (1D 56 30), the ESC/POS
// paper cut. The feeds come before the cut so that the last printed lines have moved past the
// blade.
const QByteArray kCut = QByteArray(5, '\n') + QByteArray("\x1D\x56\x30");
// The USB printer the fake transport is asked for. Tests compare whole entries with it, so
// address, name and kind all have to come back unchanged from the service.
const PrinterEntry kUsb{QStringLiteral("usb:0416:5011:1-4"), QStringLiteral("POS-80"), PrinterKind::usb, std::nullopt};
// The Bluetooth counterpart, of the low energy kind. Its kind is what start-up has to ask
// discovery for when the stored connection type is Bluetooth.
const PrinterEntry kBle{QStringLiteral("66:22:B3:10:AA:01"), QStringLiteral("MPT-II"), PrinterKind::bluetoothLe, std::nullopt};

// Gives a port on which a connection is refused at once. Listening on port 0 lets the system pick
// a free one, and closing the probe leaves nobody behind it. The number is not reserved
// afterwards, so callers use it straight away.
quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Most tests share one pattern: store() writes the settings, restart() builds a service that has
// not read any yet, connectTo() attaches a printer where the route needs one, and the print
// helpers run the job. The result is then read from what the fakes recorded or what the loopback
// printer received. Coroutines run through drive() on the fake clock, and an empty result from it
// means that the call never ended.
class TestReceiptPrinterService : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeClock> clock;
    // The preferences and the fakes live outside the container. restart() replaces the container
    // and its service, while the stored text, the recorded writes and the armed failures stay as
    // they were.
    std::shared_ptr<MemoryPreferences> prefs;
    std::shared_ptr<FakeThermalTransport> transport;
    std::shared_ptr<FakePrintService> printService;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QTemporaryDir> cacheDir;

    // Asks the current container each time instead of keeping a pointer, so that after restart()
    // the tests reach the new service and not the one from the previous container.
    std::shared_ptr<ReceiptPrinterService> service() { return container->read(receiptPrinterProvider); }
    // Writes the settings directly to the preferences, past the service. A service that has
    // already read its settings need not notice, so callers follow this with restart(). Tests that
    // change the settings of a running service go through saveConfig() instead.
    void store(const PrinterConfig& config)
    {
        prefs->setValue(QStringLiteral("receipt_printer_config"), encodePrinterConfig(config));
    }
    // A fresh container over the same preferences: a restarted app.
    void restart()
    {
        // The raw TCP sender is the real one, with a time-out of 5000 ms, so the network tests go
        // through actual sockets. The other three values are fakes. The casts give each value the
        // interface type its provider deals in. The connection made by the previous service does
        // not carry over, which is why tests connect again after a restart.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(prefs)),
            thermalPrinterTransportProvider.overrideWithValue(std::static_pointer_cast<ThermalPrinterTransport>(transport)),
            rawTcpSenderProvider.overrideWithValue(std::static_pointer_cast<RawTcpSender>(std::make_shared<SocketRawTcpSender>(5000))),
            documentPrintServiceProvider.overrideWithValue(std::static_pointer_cast<DocumentPrintService>(printService)),
        });
    }
    // The result is nested: the outer level is empty when the call never ended, the inner one
    // holds the error text when the connection failed. True therefore needs an outer value with
    // nothing inside.
    bool connectTo(const PrinterEntry& entry)
    {
        const auto result = drive(service()->connectPrinter(entry), *clock);
        return result && !result->has_value();
    }
    // Turns a print that never ends into a failed outcome with its own text, so that a hang shows
    // up as a failed check and not as a read of an empty optional. When elapsed is given, drive()
    // fills it with the time the print took.
    PrintOutcome printOutcome(const ReceiptPrintRequest& request, qint64* elapsed = nullptr)
    {
        const auto outcome = drive(service()->printReceipt(request), *clock, elapsed);
        return outcome ? *outcome : PrintOutcome::failure(QStringLiteral("the print never ended"));
    }
    bool print(const ReceiptPrintRequest& request, qint64* elapsed = nullptr) { return printOutcome(request, elapsed).printed(); }
    PrintOutcome printTicket(const KioskTicketRequest& request)
    {
        const auto outcome = drive(service()->printKioskTicket(request), *clock);
        return outcome ? *outcome : PrintOutcome::failure(QStringLiteral("the print never ended"));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no settings,
    // writes or armed failures pass from one row to the next. The clock and cache directory are
    // set first, so that they are in place before the container can create a service.
    void init()
    {
        clock = std::make_shared<FakeClock>();
        setAppClock(clock);
        cacheDir = std::make_unique<QTemporaryDir>();
        setAppCacheDirectory(cacheDir->path());
        prefs = std::make_shared<MemoryPreferences>();
        transport = std::make_shared<FakeThermalTransport>();
        printService = std::make_shared<FakePrintService>();
        restart();
    }
    // The container goes first, while the application clock is still set, so that nothing it owns
    // is torn down after its clock has been taken away.
    void cleanup()
    {
        container.reset();
        setAppClock(nullptr);
    }

    // ---- stored settings

    void settingsRoundTrip_data()
    {
        // The names are chosen to break a careless encoding: '&' and '=' separate pairs, '+'
        // stands for a blank and '%' opens an escape. A name such as 80 or null must also come
        // back as text, not as a number or a missing value.
        QTest::addColumn<QString>("name");
        QTest::newRow("reserved characters") << "Kasir & Dapur = 1+1 100%";
        QTest::newRow("digits only") << "80";
        QTest::newRow("blanks and accents") << "Imprimante caf\u00E9 2";
        QTest::newRow("the word null") << "null";
    }
    void settingsRoundTrip()
    {
        QFETCH(QString, name);
        // Paper, copies and pin all differ from the defaults of 80 mm, 1 and 2. A field lost on
        // the way would come back as its default and fail the comparison.
        const PrinterConfig saved(PrinterConnectionType::bluetooth, kBle.address, name, ReceiptPaperSize::mm58, 3, 5);
        driveVoid(service()->saveConfig(saved), *clock);
        // Without a new service, getConfig() could answer from settings still held in memory, and
        // the stored text would never be read.
        restart();
        const auto read = drive(service()->getConfig(), *clock);
        QVERIFY(read && read->has_value());
        QCOMPARE(**read, saved);
    }

    void theStoredTextIsTheFormEncodedPairs()
    {
        driveVoid(service()->saveConfig(PrinterConfig(PrinterConnectionType::network, QStringLiteral("192.168.1.100:9100"),
                                                      QStringLiteral("Receipt Printer"))),
                  *clock);
        // Pins the exact text, since settings already stored on a device must stay readable: the
        // key names, their order, type 2 for network, the colon as %3A and the blank as '+'. The
        // three fields not passed to the constructor are written out as well, with their defaults
        // 80, 1 and 2.
        QCOMPARE(prefs->string(QStringLiteral("receipt_printer_config")),
                 QStringLiteral("type=2&printerAddress=192.168.1.100%3A9100&name=Receipt+Printer&paperSize=80&copies=1&drawerPin=2"));
    }

    void storedTextsRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("pin");
        // The readable rows show how lenient reading is. Missing keys take defaults, so
        // "printerAddress=usb:1" alone gives type 0, the name "Default Printer", 80 mm, one copy
        // and pin 2. A plain blank in a name is kept, and a paper size of 57 falls back to 80.
        QTest::newRow("network without address") << "type=2&printerAddress=&name=X&paperSize=58&copies=2&drawerPin=5" << true << 2 << "" << "X" << 58 << 2 << 5;
        QTest::newRow("defaults") << "printerAddress=usb:1" << true << 0 << "usb:1" << "Default Printer" << 80 << 1 << 2;
        QTest::newRow("written without encoding") << "type=1&name=Kasir 1&paperSize=80" << true << 1 << "" << "Kasir 1" << 80 << 1 << 2;
        QTest::newRow("odd paper size") << "type=4&paperSize=57" << true << 4 << "" << "Default Printer" << 80 << 1 << 2;
        // Here the whole text is rejected, not just the bad field: a type outside the known range,
        // a word where a number belongs, or a '%' without its two hex digits. The remaining
        // columns are fillers, as the test returns before it compares them.
        QTest::newRow("type out of range") << "type=7&name=X" << false << 0 << "" << "" << 0 << 0 << 0;
        QTest::newRow("type not a number") << "type=usb&name=X" << false << 0 << "" << "" << 0 << 0 << 0;
        QTest::newRow("copies not a number") << "type=0&copies=two" << false << 0 << "" << "" << 0 << 0 << 0;
        QTest::newRow("broken escape") << "type=0&name=100%" << false << 0 << "" << "" << 0 << 0 << 0;
    }
    void storedTextsRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        LogCapture log("default");
        prefs->setValue(QStringLiteral("receipt_printer_config"), text);
        const auto read = drive(service()->getConfig(), *clock);
        // The outer optional tells that the read ended, the inner one whether there were usable
        // settings. Both unreadable text and absent settings give an empty inner value, so the log
        // line is what tells them apart.
        QVERIFY(read);
        QCOMPARE(read->has_value(), readable);
        if (!readable) {
            QVERIFY(log.text().contains(QStringLiteral("Error loading printer config: ")));
            QCOMPARE(prefs->string(QStringLiteral("receipt_printer_config")), text);  // left untouched
            return;
        }
        const PrinterConfig& c = **read;
        QTEST(int(c.type()), "type");
        // A missing address and an empty one both end up as an empty string here, so this check
        // does not tell them apart.
        QTEST(c.printerAddress().value_or(QString()), "address");
        QTEST(c.name(), "name");
        QTEST(paperSizeMillimetres(c.paperSize()), "paper");
        QTEST(c.copies(), "copies");
        QTEST(c.drawerPin(), "pin");
    }

    // ---- connections and start-up

    // Any connection error is an error, whatever words it holds.
    void aFailedConnectionLeavesThePrinterAsItWas()
    {
        QVERIFY(connectTo(kBle));
        // From here on each connection attempt fails with this text. The Bluetooth printer was
        // connected before, so the test can see whether a failed switch to USB drops it.
        transport->onConnect = [](const PrinterEntry&) { return VoidResult(Err(QStringLiteral("WindowBluetoothManager: device busy"))); };
        LogCapture log("default");
        const auto result = drive(service()->connectPrinter(kUsb), *clock);
        QCOMPARE(result->value_or(QString()), QStringLiteral("WindowBluetoothManager: device busy"));
        QCOMPARE(service()->connectedPrinter(), std::optional<PrinterEntry>(kBle));
        QVERIFY(log.text().contains(QStringLiteral("Error connecting to printer: WindowBluetoothManager")));
    }

    void startUpReconnects_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("reportAtMs");  // when discovery reports the stored printer; -1 never
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("scans");
        // A type of -1 means that nothing is stored at all, which is different from a stored type
        // of none. Only the USB and Bluetooth rows expect a scan: network connects straight from
        // its stored address, and system needs no connection.
        QTest::newRow("nothing stored") << -1 << -1 << false << 0;
        QTest::newRow("switched off") << int(PrinterConnectionType::none) << -1 << false << 0;
        QTest::newRow("network") << int(PrinterConnectionType::network) << -1 << true << 0;
        QTest::newRow("system") << int(PrinterConnectionType::system) << -1 << false << 0;
        // With reports every 700 ms, the first one at or after 2600 ms is the fourth, at 2800 ms.
        // The stored printer is thus missing from the first three reports, and start-up has to
        // keep looking.
        QTest::newRow("usb found after some looks") << int(PrinterConnectionType::usb) << 2600 << true << 1;
        QTest::newRow("bluetooth never found") << int(PrinterConnectionType::bluetooth) << -1 << false << 1;
    }
    void startUpReconnects()
    {
        QFETCH(int, type);
        QFETCH(int, reportAtMs);
        QFETCH(bool, connected);
        QFETCH(int, scans);
        const PrinterEntry stored = type == int(PrinterConnectionType::bluetooth) ? kBle : kUsb;
        if (type >= 0) {
            // A network printer needs a host as its address. The other types take the address of
            // the entry that discovery reports later, since that is how the stored printer is
            // recognised.
            const QString address = type == int(PrinterConnectionType::network) ? QStringLiteral("10.0.0.5") : *stored.address;
            store(PrinterConfig(PrinterConnectionType(type), address, QStringLiteral("Kasir")));
            restart();
        }
        // Discovery keeps reporting other printers; the stored one appears at reportAtMs.
        const PrinterEntry other{QStringLiteral("usb:9999:0001:2-1"), QStringLiteral("Other"), stored.kind, std::nullopt};
        // The start time is captured when the timer is made, just before init() runs, so
        // reportAtMs counts from about the beginning of start-up. The other printer has the same
        // kind as the stored one, so connecting to the first printer of the right kind would pick
        // the wrong one.
        auto reporter = clock->periodic(700, transport.get(), [this, other, stored, reportAtMs, start = clock->msSinceEpoch()] {
            const bool due = reportAtMs >= 0 && clock->msSinceEpoch() - start >= reportAtMs;
            transport->report(due ? QList<PrinterEntry>{other, stored} : QList<PrinterEntry>{other});
        });
        qint64 elapsed = 0;
        QVERIFY(driveVoid(service()->init(), *clock, &elapsed));
        // Stopped before the checks, because a failing check returns from the function at once and
        // would leave the timer reporting.
        reporter->cancel();
        QCOMPARE(service()->isConnected(), connected);
        QCOMPARE(int(transport->scans.size()), scans);
        if (scans) {
            // One scan and one stop, whether the printer was found or not: a search that gives up
            // must end its discovery too. The scan also asks for the stored kind alone.
            QCOMPARE(transport->stops, 1);
            QCOMPARE(transport->scans.first(), QList<PrinterKind>{stored.kind});
        }
        if (type == int(PrinterConnectionType::network))
            QCOMPARE(transport->connects.first().kind, PrinterKind::network);
        // With the printer never reported, the search runs to its end: at least 10 x 500 = 5000
        // ms, and at most 10 x 1500 = 15000 ms, with 50 ms of slack.
        if (reportAtMs < 0 && scans)  // ten looks of 0.5 s plus up to 1 s each
            QVERIFY2(elapsed >= 10 * 500 && elapsed <= 10 * 1500 + 50, qPrintable(QString::number(elapsed)));
    }

    // ---- network route

    void networkReceiptReachesTheRawPrinter()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.start());
        // Two copies are set although one receipt is expected, and pin 5 is used so that the pulse
        // differs from the one for the default pin.
        store(PrinterConfig(PrinterConnectionType::network, printer.address(), QStringLiteral("Bar"), ReceiptPaperSize::mm80, 2, 5));
        restart();
        QVERIFY(print(sampleReceipt()));
        QTRY_COMPARE(printer.received.size(), 1);  // one receipt whatever the copies
        const QByteArray bytes = printer.received.first();
        // ESC @ (1B 40) resets the printer, so settings left by an earlier job cannot affect this
        // one. It has to be the first thing sent.
        QVERIFY(bytes.startsWith(QByteArray("\x1B\x40")));
        QVERIFY(bytes.contains("Trx: TRX-2024\n"));
        // The drawer pulse is ESC p followed by the connector and two timing bytes. Pin 5 gives
        // the connector byte 31, where pin 2 gives 30. It comes after the receipt text and before
        // the feed and cut.
        QVERIFY(bytes.endsWith(QByteArray("\x1B\x70\x31\x33\x30") + kCut));
    }

    // The service keeps its settings after handing them out: a second receipt, after start-up
    // has read them, reaches the printer too, and the settings still name it.
    void everyNetworkReceiptReachesThePrinter()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.start());
        store(PrinterConfig(PrinterConnectionType::network, printer.address(), QStringLiteral("Bar"), ReceiptPaperSize::mm58));
        restart();
        // Start-up reads the settings first, so both prints below work from a service that has
        // already used them once.
        QVERIFY(driveVoid(service()->init(), *clock));
        ReceiptPrintRequest first = sampleReceipt();
        ReceiptPrintRequest second = sampleReceipt();
        OrderFields f = second.order.fields();
        // The receipt shows a shortened number, here "TRX-2025", which is enough to tell the
        // second receipt from the first one's "TRX-2024".
        f.transactionId = QStringLiteral("TRX-2025-01-02-07");
        second.order = OrderModel(f);
        QVERIFY(print(first));
        QVERIFY(print(second));
        // The bytes travel through a real socket and reach the loopback printer while the event
        // loop runs, so the count is polled and not checked once.
        QTRY_COMPARE_WITH_TIMEOUT(printer.received.size(), 2, 30000);
        QStringList trx;
        for (const QByteArray& bytes : printer.received) {
            const auto paper = readPaper(bytes, 384);
            QVERIFY2(paper, "unknown command in what the printer got");
            for (const QString& line : paperTexts(*paper))
                if (line.startsWith(QStringLiteral("Trx: ")))
                    trx << line;
        }
        // Sorted so that the check is about both receipts having arrived, each once, and does not
        // depend on the order in which the printer's connections finished.
        trx.sort();
        QCOMPARE(trx, (QStringList{QStringLiteral("Trx: TRX-2024"), QStringLiteral("Trx: TRX-2025")}));
        const auto config = drive(service()->getConfig(), *clock);
        QVERIFY(config && config->has_value());
        QCOMPARE((*config)->printerAddress().value_or(QString()), printer.address());
        QCOMPARE((*config)->name(), QStringLiteral("Bar"));
    }

    void networkFailuresGiveFalseWithinTheTimeOut()
    {
        LogCapture log("default");
        store(PrinterConfig(PrinterConnectionType::network, QStringLiteral("127.0.0.1:%1").arg(deadPort()), QStringLiteral("Bar")));
        restart();
        qint64 elapsed = 0;
        QVERIFY(!print(sampleReceipt(), &elapsed));
        // A refused connection is reported right away. Reaching 5000 ms would mean that the
        // refusal was missed and the time-out ended the print instead.
        QVERIFY(elapsed < 5000);
        QVERIFY(log.text().contains(QStringLiteral("Network Print Error: ")));

        // A printer that takes the connection but never the data: the time-out ends it.
        LoopbackPrinter stalled;
        stalled.read = false;
        QVERIFY(stalled.start());
        SocketRawTcpSender sender(5000);
        // 64 << 20 is 67,108,864 bytes, far more than the socket buffers on both sides usually
        // hold. A small receipt would fit into them and count as sent even though the printer
        // reads nothing. The sender is called directly, since no receipt is that large.
        const auto sent = drive(sender.send(QStringLiteral("127.0.0.1"), stalled.server.serverPort(), QByteArray(64 << 20, 'x')),
                                *clock, &elapsed);
        QVERIFY2(sent, "the send never ended");
        QVERIFY2(!*sent, "a stalled printer took 64 MB");
        QVERIFY(sent->error().contains(QStringLiteral("within 5000 ms")));
        // The lower bound shows that the sender waited its full time, the upper one that it gave
        // up within a second after it.
        QVERIFY(elapsed >= 5000 && elapsed < 6000);
    }

    void networkAddressesDefaultTo9100_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // Port 9100, the usual raw printing port, is used both when no port is given and when the
        // text after the colon is not a number. In the second case the host part is still kept.
        QTest::newRow("no port") << "192.168.1.100" << "192.168.1.100" << 9100;
        QTest::newRow("port") << "192.168.1.100:9101" << "192.168.1.100" << 9101;
        QTest::newRow("unreadable port") << "printer.local:abc" << "printer.local" << 9100;
    }
    void networkAddressesDefaultTo9100()
    {
        QFETCH(QString, address);
        const auto parsed = NetworkPrinterAddress::parse(address);
        QTEST(parsed.host, "host");
        QTEST(int(parsed.port), "port");
    }

    // ---- USB and Bluetooth

    void copiesPulseTheDrawerOnlyOnTheFirst_data()
    {
        QTest::addColumn<bool>("openDrawer");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("sent");
        QTest::newRow("sale") << true << -1 << true << 3;
        QTest::newRow("reprint") << false << -1 << true << 3;
        // failAt counts writes from zero, so 1 is the second copy. The fake records a refused
        // write as well, which gives two entries, and the third copy is not tried after the
        // failure.
        QTest::newRow("second copy fails") << true << 1 << false << 2;
    }
    void copiesPulseTheDrawerOnlyOnTheFirst()
    {
        QFETCH(bool, openDrawer);
        QFETCH(int, failAt);
        store(PrinterConfig(PrinterConnectionType::usb, kUsb.address, QStringLiteral("POS-80"), ReceiptPaperSize::mm58, 3, 2));
        restart();
        QVERIFY(connectTo(kUsb));
        transport->failWriteAt = failAt;
        LogCapture log("default");
        ReceiptPrintRequest request = sampleReceipt();
        request.openCashDrawer = openDrawer;
        qint64 elapsed = 0;
        QTEST(print(request, &elapsed), "result");
        QTEST(int(transport->writes.size()), "sent");
        const QByteArray pulse("\x1B\x70\x30\x33\x30");
        for (int i = 0; i < transport->writes.size(); ++i) {
            const auto& w = transport->writes[i];
            // On USB each copy goes out as one long write, so the index of a write is also the
            // index of its copy. The checks below rely on that.
            QVERIFY(w.longData);
            QCOMPARE(w.printer, kUsb);
            // The pulse belongs to the first copy of a sale. Repeating it would open the drawer
            // again for each copy, and a reprint must not open it at all.
            QCOMPARE(w.bytes.count(pulse), openDrawer && i == 0 ? 1 : 0);
            QVERIFY(w.bytes.endsWith(kCut));
            QVERIFY(w.bytes.contains("Trx: TRX-2024"));
        }
        if (failAt < 0)
            QVERIFY(elapsed >= 2 * 500);  // half a second between copies
        else
            QVERIFY(log.text().contains(QStringLiteral("Thermal print error: paper out")));
    }

    void bluetoothTakesSlicesOf128Bytes()
    {
        QVERIFY(connectTo(kBle));
        qint64 elapsed = 0;
        // Calls the slicing step directly with plain bytes, so that the expected sizes do not
        // depend on how long a receipt happens to be.
        const auto sent = drive(service()->_printChunkedBluetooth(QByteArray(1000, 'x')), *clock, &elapsed);
        QVERIFY(sent.value_or(false));
        QList<int> sizes;
        for (const auto& w : transport->writes) {
            sizes << int(w.bytes.size());
            QVERIFY(!w.longData);
        }
        // 1000 = 7 x 128 + 104: seven full slices and a shorter last one, with nothing padded or
        // dropped.
        QCOMPARE(sizes, (QList<int>{128, 128, 128, 128, 128, 128, 128, 104}));
        // The eight slices take at least 60 ms each, the last one included, so 480 ms in all. The
        // pauses give a slow Bluetooth printer time to empty its buffer.
        QVERIFY(elapsed >= 8 * 60);

        // A whole receipt arrives in order, slice by slice.
        transport->writes.clear();
        store(PrinterConfig(PrinterConnectionType::bluetooth, kBle.address, QStringLiteral("MPT-II")));
        restart();
        QVERIFY(connectTo(kBle));
        QVERIFY(print(sampleReceipt()));
        QByteArray joined;
        for (const auto& w : transport->writes)
            joined += w.bytes;
        QVERIFY(joined.startsWith(QByteArray("\x1B\x40")));
        QVERIFY(joined.endsWith(kCut));
    }

    // A receipt, or the drawer button, asked for while another receipt is still going out waits
    // for it: the printer gets each job whole, one after the other, and both say they went out.
    void jobsInFlightGoOutOneAfterTheOther_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("drawer");     // the second job is the drawer pulse
        QTest::addColumn<bool>("firstFails");  // the printer refuses the first job's first write
        QTest::newRow("two bluetooth receipts") << int(PrinterConnectionType::bluetooth) << 1 << false << false;
        QTest::newRow("a receipt between usb copies") << int(PrinterConnectionType::usb) << 2 << false << false;
        QTest::newRow("the drawer during a bluetooth receipt") << int(PrinterConnectionType::bluetooth) << 1 << true << false;
        QTest::newRow("a receipt after one that failed") << int(PrinterConnectionType::bluetooth) << 1 << false << true;
    }
    void jobsInFlightGoOutOneAfterTheOther()
    {
        QFETCH(int, type);
        QFETCH(int, copies);
        QFETCH(bool, drawer);
        QFETCH(bool, firstFails);
        const PrinterConnectionType route = PrinterConnectionType(type);
        const PrinterEntry entry = route == PrinterConnectionType::bluetooth ? kBle : kUsb;
        store(PrinterConfig(route, entry.address, QStringLiteral("Kasir"), ReceiptPaperSize::mm80, copies, 2));
        restart();
        QVERIFY(connectTo(entry));
        const ReceiptPrintRequest first = sampleReceipt();
        ReceiptPrintRequest second = sampleReceipt();
        OrderFields f = second.order.fields();
        f.transactionId = QStringLiteral("TRX-2025-01-02-07");
        second.order = OrderModel(f);

        const QByteArray pulse = EscPosBuilder::drawerPulseBytes(2);
        auto job = [&](const ReceiptPrintRequest& r) {
            // Builds the expected bytes with the service's own generator, so the test is about the
            // order of the jobs and not about the receipt's content.
            const QByteArray bytes = *drive(service()->_generateEscPosReceipt(r, ReceiptPaperSize::mm80, route, true), *clock);
            QByteArray plain = bytes;
            // Copies after the first carry no drawer pulse. The last match is the one removed,
            // because the pulse stands near the end, just before the feed and cut.
            plain.remove(plain.lastIndexOf(pulse), pulse.size());
            QByteArray all = bytes;
            for (int i = 1; i < copies; ++i)
                all += plain;
            return all;
        };
        // When the first write is refused, the fake has still recorded that slice, so the first
        // job leaves exactly its opening 128 bytes. The second job must then follow whole: a
        // failure may not block the queue or let the rest of the first receipt through.
        const QByteArray expected = (firstFails ? job(first).left(ReceiptPrinterService::kBluetoothSliceBytes) : job(first))
                                    + (drawer ? pulse : job(second));
        transport->failWriteAt = firstFails ? 0 : -1;

        // Both asked for at once: the second starts while the first waits between slices or copies.
        auto printSecond = [&]() -> QCoro::Task<bool> { co_return (co_await service()->printReceipt(second)).printed(); };
        // A QCoro task starts when it is called, so both jobs are under way before the first is
        // awaited. Awaiting a before creating b would run them one after the other and prove
        // nothing. The lambdas are named variables because a coroutine reads its captures from the
        // lambda object, which must live until drive() returns.
        auto both = [&]() -> QCoro::Task<std::pair<bool, bool>> {
            auto a = service()->printReceipt(first);
            QCoro::Task<bool> b = drawer ? service()->openDrawer() : printSecond();
            const bool printedA = (co_await std::move(a)).printed();
            const bool printedB = co_await std::move(b);
            co_return std::pair{printedA, printedB};
        };
        const auto outcomes = drive(both(), *clock);
        QVERIFY2(outcomes, "the prints never ended");
        QCOMPARE(outcomes->first, !firstFails);
        QVERIFY(outcomes->second);
        QByteArray paper;
        for (const auto& w : transport->writes)
            paper += w.bytes;
        // The sizes are compared first because a mismatch there prints both numbers, which says
        // more than the plain failure of the full comparison.
        QCOMPARE(paper.size(), expected.size());
        QVERIFY2(paper == expected, "the two jobs were mixed on the paper");
    }

    // Switched off prints nothing and opens nothing, even with a printer still connected.
    void nothingPrintsWhenSwitchedOffOrUnconnected()
    {
        QVERIFY(print(sampleReceipt()) == false);  // no settings, no printer
        // The printer stays connected for all the checks below, so it is the type none that holds
        // the jobs back and not a missing connection.
        QVERIFY(connectTo(kUsb));
        driveVoid(service()->saveConfig(PrinterConfig(PrinterConnectionType::none, std::nullopt, QStringLiteral("Receipt Printer"))),
                  *clock);
        QVERIFY(!print(sampleReceipt()));
        // value_or(true) makes a call that never ended count as a failure of this check, where
        // value_or(false) would let a hang pass as the expected refusal.
        QVERIFY(!drive(service()->openDrawer(), *clock).value_or(true));
        QVERIFY(!printTicket(sampleTicket()).printed());
        QVERIFY(transport->writes.isEmpty());
    }

    // A receipt or ticket that does not print says why, on every route.
    void printOutcomesSayWhy_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // The setup text selects the branch in the test below. "none stored" matches none of them,
        // so nothing is written to the preferences.
        QTest::newRow("nothing set up") << "none stored" << int(PrintOutcome::Status::notConfigured) << "";
        QTest::newRow("switched off") << "off" << int(PrintOutcome::Status::notConfigured) << "";
        QTest::newRow("network without address") << "network empty" << int(PrintOutcome::Status::notConfigured) << "";
        QTest::newRow("network address of blanks") << "network blanks" << int(PrintOutcome::Status::notConfigured) << "";
        QTest::newRow("printer refuses the connection") << "network dead" << int(PrintOutcome::Status::failed) << "refused";
        // The outcome separates two cases: notConfigured when the settings name no usable printer,
        // and notConnected when they do but no connection is open. An address of blanks counts as
        // no address.
        QTest::newRow("usb not connected") << "usb" << int(PrintOutcome::Status::notConnected) << "";
        QTest::newRow("usb out of paper") << "usb paper out" << int(PrintOutcome::Status::failed) << "paper out";
        QTest::newRow("print dialog closed") << "system cancelled" << int(PrintOutcome::Status::cancelled) << "";
        QTest::newRow("printed") << "usb connected" << int(PrintOutcome::Status::printed) << "";
    }
    void printOutcomesSayWhy()
    {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString bar = QStringLiteral("Bar");
        if (setup == QLatin1String("off"))
            store(PrinterConfig(PrinterConnectionType::none, std::nullopt, bar));
        else if (setup == QLatin1String("network empty"))
            store(PrinterConfig(PrinterConnectionType::network, std::nullopt, bar));
        else if (setup == QLatin1String("network blanks"))
            store(PrinterConfig(PrinterConnectionType::network, QStringLiteral("  "), bar));
        else if (setup == QLatin1String("network dead"))
            store(PrinterConfig(PrinterConnectionType::network, QStringLiteral("127.0.0.1:%1").arg(deadPort()), bar));
        else if (setup.startsWith(QLatin1String("usb")))
            store(PrinterConfig(PrinterConnectionType::usb, kUsb.address, bar));
        else if (setup == QLatin1String("system cancelled"))
            store(PrinterConfig(PrinterConnectionType::system, std::nullopt, bar));
        restart();
        // Set for each row, although it matters just for the system route, the one row here that
        // reaches the print dialog.
        printService->accept = false;
        if (setup == QLatin1String("usb paper out") || setup == QLatin1String("usb connected"))
            QVERIFY(connectTo(kUsb));
        if (setup == QLatin1String("usb paper out"))
            transport->failWriteAt = 0;
        const PrintOutcome receipt = printOutcome(sampleReceipt());
        // failWriteAt counts all writes since the transport was made, and the refused receipt was
        // recorded too. The index therefore moves from 0 to 1, or the ticket would print.
        if (setup == QLatin1String("usb paper out"))
            transport->failWriteAt = int(transport->writes.size());
        const PrintOutcome ticket = printTicket(sampleTicket());
        for (const PrintOutcome& outcome : {receipt, ticket}) {
            QCOMPARE(int(outcome.status), status);
            QVERIFY2(outcome.error.contains(error, Qt::CaseInsensitive), qPrintable(outcome.error));
        }
    }

    void theDrawerGetsItsPinAlone()
    {
        LogCapture log("default");
        store(PrinterConfig(PrinterConnectionType::network, QStringLiteral("10.0.0.5"), QStringLiteral("Bar")));
        restart();
        // Any attempt to connect fails, so the drawer request on the network route ends without a
        // printer, and it has to say so in the log.
        transport->onConnect = [](const PrinterEntry&) { return VoidResult(Err(QStringLiteral("unreachable"))); };
        QVERIFY(!drive(service()->openDrawer(), *clock).value_or(true));
        QVERIFY(log.text().contains(QStringLiteral("No printer connected for drawer opening")));

        transport->onConnect = nullptr;
        // Saved through the running service, without a restart: the drawer must use the new pin 5
        // straight away.
        driveVoid(service()->saveConfig(PrinterConfig(PrinterConnectionType::usb, kUsb.address, QStringLiteral("POS"),
                                                      ReceiptPaperSize::mm80, 1, 5)),
                  *clock);
        QVERIFY(connectTo(kUsb));
        QVERIFY(drive(service()->openDrawer(), *clock).value_or(false));
        // The last write is the pulse and nothing else. A reset, feed or cut in it would move
        // paper each time the drawer is opened.
        QCOMPARE(transport->writes.last().bytes, QByteArray("\x1B\x70\x31\x33\x30"));
        // Arms the failure for the very next write, whatever number of writes has been recorded so
        // far.
        transport->failWriteAt = int(transport->writes.size());
        QVERIFY(!drive(service()->openDrawer(), *clock).value_or(true));
        QVERIFY(log.text().contains(QStringLiteral("Error opening drawer: paper out")));
    }

    // ---- PDF through the print service

    void pdfReceipt_data()
    {
        QTest::addColumn<ReceiptPaperSize>("paper");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("installed");
        // The widths are in points, 72 to the inch: 80 / 25.4 x 72 = 226.77, and 57 / 25.4 x 72 =
        // 161.57. The page for 58 mm paper is thus 57 mm wide.
        QTest::newRow("80 mm on the chosen printer") << ReceiptPaperSize::mm80 << 226.77 << true;
        QTest::newRow("58 mm, printer gone: dialog") << ReceiptPaperSize::mm58 << 161.57 << false;
    }
    void pdfReceipt()
    {
        QFETCH(ReceiptPaperSize, paper);
        QFETCH(double, width);
        QFETCH(bool, installed);
        // Another printer is listed first, so picking the first installed one would be noticed. In
        // the other row the list is left alone, and the stored name is not found in it.
        if (installed)
            printService->installed = {QStringLiteral("Other"), QStringLiteral("Kasir Thermal")};
        store(PrinterConfig(PrinterConnectionType::system, QStringLiteral("Kasir Thermal"), QStringLiteral("Kasir Thermal"), paper));
        restart();
        QVERIFY(print(sampleReceipt(english())));
        QCOMPARE(printService->dialogs, installed ? 0 : 1);
        QCOMPARE(printService->directPrinter, installed ? QStringLiteral("Kasir Thermal") : QString());
        QCOMPARE(printService->jobName, QStringLiteral("Receipt_TRX-2024"));
        // The PDF is read back with poppler's tools, so the text is checked as a reader would find
        // it, with -layout keeping label and value near each other.
        const QString text = popplerOutput(QStringLiteral("pdftotext"), printService->pdf, {QStringLiteral("-layout")});
        for (const char* expected : {"TOTAL", "Powered by Quorvel", "Toko Maju", "Trx:", "TRX-2024", "Rp 58.165", "Kopi Susu",
                                     "Spes...", "Unknown", "Change", "Rp 41.835", "Date:", "2024-03-05 09:07", "Table:", "A3"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(!text.contains(QStringLiteral("less sugar")));  // notes are not on the PDF
        const QString info = popplerOutput(QStringLiteral("pdfinfo"), printService->pdf);
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY2(qAbs(size.captured(1).toDouble() - width) < 0.5, qPrintable(info));  // 57 or 80 mm
        QVERIFY(size.captured(2).toDouble() > 300);  // as long as the content
        // The receipt is one long page. A fixed page height would split longer receipts, and a
        // thermal printer would leave a gap or cut in the middle.
        QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(info).hasMatch(), qPrintable(info));
    }

    void pdfLogoFailureFallsBackToText()
    {
        LogCapture log("default");
        store(PrinterConfig(PrinterConnectionType::system, std::nullopt, QStringLiteral("Receipt Printer")));
        restart();
        ReceiptPrintRequest request = sampleReceipt();
        // The logo's host refuses the connection, so loading fails quickly and the print does not
        // wait for a time-out.
        request.logoUrl = QStringLiteral("http://127.0.0.1:%1/logo.png").arg(deadPort());
        QVERIFY(print(request));
        QVERIFY(log.text().contains(QStringLiteral("Error loading resources for PDF: ")));
        QVERIFY(popplerOutput(QStringLiteral("pdftotext"), printService->pdf).contains(QStringLiteral("Toko Maju")));
        const QString images = popplerOutput(QStringLiteral("pdfimages"), printService->pdf, {QStringLiteral("-list")});
        // pdfimages -list prints two heading lines and then one line for each image. Exactly two
        // lines therefore mean that no image got into the PDF.
        QCOMPARE(images.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);  // the heading only

        // The ESC/POS receipt goes on without its logo as well.
        log.clear();
        const auto bytes = drive(service()->_generateEscPosReceipt(request, ReceiptPaperSize::mm80, PrinterConnectionType::usb, true), *clock);
        // ESC * (1B 2A) starts a bit image, so its absence shows that no part of a logo was sent.
        QVERIFY(bytes && !bytes->contains(QByteArray("\x1B\x2A")));
        QVERIFY(log.text().contains(QStringLiteral("Failed to print logo: ")));
    }

    void cancellingTheDialogGivesFalse()
    {
        printService->accept = false;
        store(PrinterConfig(PrinterConnectionType::system, std::nullopt, QStringLiteral("Receipt Printer")));
        restart();
        QVERIFY(!print(sampleReceipt()));
        // The dialog was really shown once, so the failure comes from the user closing it and not
        // from the print stopping earlier.
        QCOMPARE(printService->dialogs, 1);
    }

    // ---- kiosk ticket

    void kioskTicketRoutes()
    {
        store(PrinterConfig(PrinterConnectionType::system, std::nullopt, QStringLiteral("Receipt Printer")));
        restart();
        KioskTicketRequest ticket = sampleTicket();
        ticket.tableName = QStringLiteral("A3");
        QVERIFY(printTicket(ticket).printed());
        QCOMPARE(printService->jobName, QStringLiteral("Order_TRX-ABC1"));
        // simplified() turns line breaks and runs of blanks into single blanks, so a phrase is
        // found even where the ticket's layout wraps or spaces it out.
        const QString text = popplerOutput(QStringLiteral("pdftotext"), printService->pdf).simplified();
        for (const char* expected : {"ORDER TICKET", "#TRX-ABC1", "PLEASE PAY AT CASHIER", "TAKE AWAY", "Table Name / Number: A3",
                                     "2.0x", "Donat Coklat (Box)", "TOTAL", "Rp 48.000", "Show this ticket to the cashier",
                                     "Powered by Quorvel", "2024-03-05 09:07"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // Two copies on USB, one over the network.
        store(PrinterConfig(PrinterConnectionType::usb, kUsb.address, QStringLiteral("POS"), ReceiptPaperSize::mm80, 2));
        restart();
        QVERIFY(connectTo(kUsb));
        QVERIFY(printTicket(ticket).printed());
        QCOMPARE(transport->writes.size(), 2);
        // Unlike a sale's receipt, the ticket has the same bytes in each copy: the first one
        // carries no extra drawer pulse.
        QCOMPARE(transport->writes[0].bytes, transport->writes[1].bytes);
        LoopbackPrinter printer;
        QVERIFY(printer.start());
        store(PrinterConfig(PrinterConnectionType::network, printer.address(), QStringLiteral("Bar"), ReceiptPaperSize::mm80, 2));
        restart();
        QVERIFY(printTicket(ticket).printed());
        // The copies setting is 2 here as well, but the network route sends the ticket once, as it
        // does with receipts.
        QTRY_COMPARE(printer.received.size(), 1);
        QVERIFY(printer.received.first().contains("#TRX-ABC1"));
    }

    // The USB link lives in its plug-in, loaded with libusb at the first use; a printer that is
    // not there is refused by libusb's side, not as a missing plug-in.
    void theUsbLinkComesFromItsPlugin()
    {
        std::unique_ptr<PrinterLink> link = createUsbPrinterLink();
        // The spy is attached before the scan starts, so that an early signal is not missed.
        QSignalSpy found(link.get(), &PrinterLink::foundChanged);
        QVERIFY(link->startScan().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), 30000);
        link->stopScan();
        // Linux lists the libraries mapped into the running process here, which shows that libusb
        // was really loaded and not just that the calls returned.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(maps.readAll().contains("libusb-1.0"));
        // This test uses the real link, so it waits in the event loop with QCoro::waitFor() and
        // not through the fake clock.
        const VoidResult connected = QCoro::waitFor(link->connectPrinter(kUsb));
        QVERIFY(!connected.has_value());
        QVERIFY2(!connected.error().contains(QStringLiteral("plug-in")), qPrintable(connected.error()));
    }

    // The system print service comes from its plug-in with Qt Print Support, loaded at the first use.
    void theSystemPrintServiceComesFromItsPlugin()
    {
        // A container without overrides gives the real print service, where the other tests get
        // the fake.
        ProviderContainer plain;
        // Asking for the printer names is there for its side effect: the first use loads the
        // plug-in. The names themselves depend on the machine and are not checked.
        auto printing = plain.read(documentPrintServiceProvider);
        (void)printing->printerNames();
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(maps.readAll().contains("libQt6PrintSupport"));
        // The process id makes the name unlikely to match a printer installed on the machine
        // running the test, which would otherwise receive a job.
        const QString absent = QStringLiteral("no-such-printer-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(!printing->printerDetails(absent).has_value());
        // The layout reports success without drawing, so a false result can come just from the
        // missing printer.
        const DocumentLayout layout = [](QPagedPaintDevice&) { return true; };
        QVERIFY(!QCoro::waitFor(printing->printDocumentTo(absent, QStringLiteral("Struk"), layout)));
    }
};

// Supplies main() and the application object. The class with Q_OBJECT is declared in a source
// file, so the generated moc code has to be included after it, or the link step fails.
QTEST_MAIN(TestReceiptPrinterService)
#include "tst_receipt_printer_service.moc"
