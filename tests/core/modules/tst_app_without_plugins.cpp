// The app with none of its plug-ins to be found (one of them a damaged file): it still reaches its
// sign-in screen without loading QtWebEngine, QtCharts, QtMultimedia, QtBluetooth, Qt Print Support, libusb, zint or the .xlsx and
// barcode libraries, and each screen that would use one shows its plain fallback. (This test
// program links Qt Network itself; that the program starts without it is checked by ldd.)

#include <QtTest>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "core/modules/app_modules.h"
#include "core/modules/media_module.h"
#include "core/modules/workbook_module.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/network_information_connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/services/document_print_service.h"
#include "core/services/socket_channel.h"
#include "features/product/services/barcode_labels.h"
#include "startup/app_startup.h"
#include "core/widgets/navigator.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/presentation/login_screen.h"
#include "features/dashboard/presentation/chart_module.h"
#include "features/dashboard/presentation/sales_chart.h"
#include "features/kitchen/services/notification_sound.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "features/printer/data/printer_links.h"
#include "features/printer/data/thermal_printer_transport.h"
#include "features/product/services/barcode_scanner.h"
#include "features/support/presentation/chat_web_view.h"
#include "my_app.h"
#include "support/app_start.h"
#include "support/stand_in_server.h"

namespace {

// Which of `names` are mapped into this process.
QStringList librariesLoaded(std::initializer_list<const char*> names)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    const QByteArray text = maps.readAll();
    QStringList found;
    for (const char* name : names) {
        if (text.contains(name))
            found.append(QString::fromLatin1(name));
    }
    return found;
}

// The heavy Qt libraries, the .xlsx and barcode-decoding libraries.
QStringList heavyLibrariesLoaded()
{
    return librariesLoaded({"libQt6WebEngine", "libQt6Charts", "libQt6Multimedia", "libQt6Bluetooth", "libzip.so",
                            "libxlsxwriter", "libZXing", "libusb-1.0", "libQt6PrintSupport", "libzint", "libqt6keychain"});
}

} // namespace

class TestAppWithoutPlugins : public QObject {
    Q_OBJECT

    QTemporaryDir m_pluginDir;
    std::unique_ptr<StartedApp> m_app;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_pluginDir.isValid());
        // A damaged chart plug-in fails to load like an absent one; the others are not there.
        QFile damaged(m_pluginDir.filePath(QStringLiteral("libquorvel_charts.so")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a library");
        damaged.close();
        qputenv("QUORVEL_PLUGIN_DIR", m_pluginDir.path().toLocal8Bit());
        QCOMPARE(app_modules::searchDirs(), QStringList{m_pluginDir.path()});

        m_app = std::make_unique<StartedApp>();
        QVERIFY(m_app->start());
    }

    void cleanupTestCase() { m_app.reset(); }

    void reachesTheSignInScreenWithoutTheHeavyModules()
    {
        MyApp* root = quorvel::rootView();
        QVERIFY(root);
        QVERIFY(root->isVisible());
        QVERIFY(qobject_cast<LoginScreen*>(root->navigator()->home()));
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
        // Nothing is synchronised before a session: the network watch (and the GLib network
        // plug-in it loads) waits for one.
        QCOMPARE(librariesLoaded({"libgio-2.0", "/networkinformation/"}), QStringList{});
    }

    // Reading or writing an .xlsx file fails with a text that says why (and writes nothing); a
    // picture's codes are simply not read.
    void workbooksAndPicturesWithoutTheirModules()
    {
        QVERIFY(!workbookModule());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString xlsx = dir.filePath(QStringLiteral("produk.xlsx"));
        QFile file(xlsx);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'));
        file.close();
        const QList<WorkbookSheet> sheets{{QStringLiteral("Produk"), {workbookTextRow({"Nama", "Harga"})}}};
        const QString written = dir.filePath(QStringLiteral("ekspor.xlsx"));
        for (int use = 0; use < 2; ++use) {
            const auto read = readWorkbook(xlsx);
            QVERIFY(!read.has_value());
            QCOMPARE(read.error(), kWorkbookSupportMissing);
            const auto encoded = encodeWorkbook(sheets);
            QVERIFY(!encoded.has_value());
            QCOMPARE(encoded.error(), kWorkbookSupportMissing);
            const auto saved = writeWorkbook(written, sheets);
            QVERIFY(!saved.has_value());
            QCOMPARE(saved.error(), kWorkbookSupportMissing);
            QVERIFY(!QFileInfo::exists(written));
        }
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(decodeBarcodes(picture).isEmpty());
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
    }

    // The invoice and chat pages fall back to the system browser's view.
    void webPagesUseTheSystemBrowser()
    {
        QWidget host;
        for (const ChatWebViewFactory& factory : {quorvel::appContainer()->read(chatWebViewFactoryProvider),
                                                  quorvel::appContainer()->read(paymentWebViewFactoryProvider)}) {
            for (int use = 0; use < 2; ++use) {
                ChatWebView* view = factory(&host);
                QVERIFY(qobject_cast<ExternalBrowserChatView*>(view));
                delete view;
            }
        }
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
    }

    // The chart's entries as a plain list, each "label - value", with no scale beside them.
    void theSalesChartIsAPlainList()
    {
        QVERIFY(!chartModule());
        const QJsonArray week{QJsonObject{{"label", "Sen"}, {"value", 1250000.5}},
                              QJsonObject{{"label", "Sel"}, {"value", 0}},
                              QJsonObject{{"label", "Rab"}, {"value", 987}}};
        for (int use = 0; use < 2; ++use) {
            SalesChart chart(week, QStringLiteral("Tren penjualan"));
            chart.resize(600, 260);
            chart.show();
            auto* list = chart.findChild<QListWidget*>(QStringLiteral("salesChartList"));
            QVERIFY(list);
            QCOMPARE(list->accessibleName(), QStringLiteral("Tren penjualan"));
            QStringList rows;
            for (int i = 0; i < list->count(); ++i)
                rows.append(list->item(i)->text());
            QCOMPARE(rows, (QStringList{chart.barTooltip(0), chart.barTooltip(1), chart.barTooltip(2)}));
            QVERIFY(rows.first().startsWith(QStringLiteral("Sen - Rp ")));
            QVERIFY(!chart.findChild<QWidget*>(QStringLiteral("salesChartView")));
            QVERIFY(!chart.findChild<QLabel*>(QStringLiteral("salesChartMax"))->isVisible());
            QVERIFY(chart.axisLabelsFit());
        }
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
    }

    // The camera scanner says the camera is not available; the chime stays silent.
    void noCameraAndASilentChime()
    {
        QVERIFY(!mediaModule());
        std::unique_ptr<BarcodeScanner> scanner = quorvel::appContainer()->read(barcodeScannerFactoryProvider)();
        QVERIFY(scanner);
        QSignalSpy changed(scanner.get(), &BarcodeScanner::stateChanged);
        scanner->start();
        QVERIFY(scanner->error().has_value());
        QVERIFY(!scanner->isRunning());
        QCOMPARE(scanner->torchState(), TorchState::Unavailable);
        QCOMPARE(changed.count(), 1);
        scanner->toggleTorch();
        QCOMPARE(scanner->torchState(), TorchState::Unavailable);

        std::shared_ptr<NotificationSound> chime = quorvel::appContainer()->read(notificationSoundFactoryProvider)();
        chime->play();
        chime->play();
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
    }

    // No Bluetooth or USB printers: a scan finds nothing (and says so), a connection or a print
    // is refused with the reason.
    void noBluetoothOrUsbPrinters_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("Bluetooth") << false << QStringLiteral("No Bluetooth adapter");
        QTest::newRow("USB") << true << QStringLiteral("USB is not available: its plug-in could not be loaded");
    }
    void noBluetoothOrUsbPrinters()
    {
        QFETCH(bool, usb);
        QFETCH(QString, refusal);
        std::unique_ptr<PrinterLink> link = usb ? createUsbPrinterLink() : createBlePrinterLink();
        QSignalSpy found(link.get(), &PrinterLink::foundChanged);
        QVERIFY(link->startScan().has_value());
        QCOMPARE(found.count(), 1);
        QVERIFY(link->found().isEmpty());
        link->stopScan();
        const PrinterEntry printer{QStringLiteral("66:22:B3:10:AA:01"), QStringLiteral("MPT-II"), PrinterKind::bluetoothLe, false};
        const VoidResult connected = QCoro::waitFor(link->connectPrinter(printer));
        QVERIFY(!connected.has_value());
        QCOMPARE(connected.error(), refusal);
        const VoidResult written = QCoro::waitFor(link->write(printer, QByteArray("\x1b@", 2), false));
        QVERIFY(!written.has_value());
        QCOMPARE(written.error(), refusal);
        QVERIFY(link->startScan().has_value());
        QCOMPARE(found.count(), 2);
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
    }

    // Without the print plug-in nothing prints, and each print says so by resolving to false.
    void nothingPrintsWithoutThePrintModule()
    {
        auto printing = quorvel::appContainer()->read(documentPrintServiceProvider);
        QVERIFY(printing->printerNames().isEmpty());
        QVERIFY(!printing->printerDetails(QStringLiteral("Kasir")).has_value());
        const DocumentLayout layout = [](QPagedPaintDevice&) { return true; };
        QVERIFY(!QCoro::waitFor(printing->printDocumentTo(QStringLiteral("Kasir"), QStringLiteral("Struk"), layout)));
        QVERIFY(!QCoro::waitFor(printing->printPdf(nullptr, QStringLiteral("Kasir"), QStringLiteral("Struk"),
                                                   QByteArray("%PDF-1.4"), layout)));
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
    }

    // Without the label barcode plug-in no label is drawn, rather than labels without their bars.
    void noPriceLabelsWithoutTheBarcodeModule()
    {
        product::ProductFields f;
        f.id = 5;
        f.storeId = 1;
        f.name = QStringLiteral("Kopi Susu");
        f.sku = QStringLiteral("KS-001");
        f.price = 18500;
        QVERIFY(!barcode_labels::encodeCode128(f.sku));
        QVERIFY(barcode_labels::pdf(product::Product(f), 3, 2).isEmpty());
        QCOMPARE(heavyLibrariesLoaded(), QStringList{});
    }

    // Without the web socket plug-in a realtime channel ends as soon as it is opened, with the
    // reason; the service then retries as after any ended connection.
    void realtimeChannelsEndWithoutTheirModule()
    {
        const QUrl url(QStringLiteral("ws://127.0.0.1:1/ws"));
        std::unique_ptr<SocketChannel> channel(createSocketChannel(url, nullptr));
        QSignalSpy ended(channel.get(), &SocketChannel::ended);
        channel->open(url, {});
        QVERIFY(ended.wait(5000));
        QVERIFY(!channel->isConnected());
        QCOMPARE(channel->errorString(), QStringLiteral("the web socket plug-in could not be loaded"));
    }

    // Without the network plug-in every request fails as a connection failure that names the
    // cause: the till then works offline, as when the server is out of reach. The same client
    // answers the same way the second time.
    void requestsFailWithoutTheNetworkModule()
    {
        HttpClient client(HttpClient::jsonOptions(QStringLiteral("http://127.0.0.1:1/api")));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const HttpResult result = QCoro::waitFor(client.post(QStringLiteral("/orders"), QJsonObject{{"total", 12345.67}}));
            QVERIFY(!result);
            QCOMPARE(result.error().kind, HttpError::Kind::ConnectionError);
            QVERIFY(result.error().isOffline());
            QVERIFY2(result.error().message.contains(QLatin1String("plug-in could not be loaded")),
                     qPrintable(result.error().message));
        }
        QVERIFY(!client.endWorkInFlight());

        SocketRawTcpSender sender(1000);
        const VoidResult printed = QCoro::waitFor(sender.send(QStringLiteral("127.0.0.1"), 9100, QByteArray("receipt")));
        QVERIFY(!printed);
        QCOMPARE(printed.error(),
                 QStringLiteral("Network printers are not available: the network plug-in could not be loaded"));

        NetworkInformationConnectivity connectivity;
        QVERIFY(!connectivity.hasBackend());
        QCOMPARE(QCoro::waitFor(connectivity.currentKinds()), QList<ConnectionKind>{ConnectionKind::Other});
    }
};

QTEST_MAIN(TestAppWithoutPlugins)
#include "tst_app_without_plugins.moc"
