// The camera scanner screen over a scripted scanner: the first code of a detection is the result,
// a code without text does not close it, closing returns nothing and the SKU field keeps its
// text; the failure state without a camera; and zxing reading only inside the scan window.

#include <QLabel>
#include <QLineEdit>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QToolButton>

#include "features/product/catalogue_fixture.h"

#include "features/product/presentation/screens/add_product_screen.h"
#include "features/product/presentation/screens/mobile_scanner_screen.h"
#include "features/product/services/barcode_labels.h"
#include "features/product/services/barcode_scanner.h"
#include "core/modules/media_module.h"
#include "core/widgets/form_field.h"
#include "features/store/settings_test_host.h"

namespace {

class ScriptedScanner final : public BarcodeScanner {
public:
    bool running = false;
    std::optional<QString> failure;
    TorchState torch = TorchState::Off;
    int starts = 0;
    int stops = 0;

    void start() override
    {
        ++starts;
        running = !failure;
        Q_EMIT stateChanged();
    }
    void stop() override
    {
        ++stops;
        running = false;
        Q_EMIT stateChanged();
    }
    bool isRunning() const override { return running; }
    std::optional<QString> error() const override { return failure; }
    TorchState torchState() const override { return torch; }
    void toggleTorch() override
    {
        if (!running || torch == TorchState::Unavailable)
            return;
        torch = torch == TorchState::On ? TorchState::Off : TorchState::On;
        Q_EMIT stateChanged();
    }
    void switchCamera() override {}
    void setScanWindow(const QRectF&, const QSize&) override {}
    QImage previewFrame() const override { return {}; }

    void detect(QList<std::optional<QString>> texts)
    {
        QList<ScannedCode> codes;
        for (const auto& t : texts)
            codes.append(ScannedCode{t, QStringLiteral("QRCode")});
        Q_EMIT detected(codes);
    }
};

// A Code 128 symbol drawn at `module` pixels a module, 80 pixels tall, at `at` on a white frame.
QImage frameWithCode(const QString& text, QPoint at, QSize size = QSize(640, 480), int module = 2)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const auto code = barcode_labels::encodeCode128(text);
    if (!code)
        return image;
    QPainter p(&image);
    for (const auto& [x, w] : code->bars)
        p.fillRect(QRectF(at.x() + x * module, at.y(), w * module, 80), Qt::black);
    return image;
}

} // namespace

class TestCameraScanner : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    std::unique_ptr<SettingsTestHost> host;
    QPointer<ScriptedScanner> scanner;
    std::optional<QString> nextFailure;
    // What the pushed scanner resolved to; outlives each test, as a page left open resolves
    // when the host goes.
    std::optional<std::optional<QString>> result;

    void useScriptedScanner()
    {
        f->useServer(false, false,
                     {barcodeScannerFactoryProvider.overrideWithValue(BarcodeScannerFactory([this]() -> std::unique_ptr<BarcodeScanner> {
                         auto s = std::make_unique<ScriptedScanner>();
                         s->failure = nextFailure;
                         scanner = s.get();
                         return s;
                     }))});
    }

    // Pushes the scanner from the host's home page; the result lands in `out`.
    MobileScannerScreen* openScanner()
    {
        result.reset();
        host = std::make_unique<SettingsTestHost>();
        auto run = [](ProviderContainer& c, QWidget* from, std::optional<std::optional<QString>>& out) -> QCoro::Task<> {
            auto task = scanCodeWithCamera(c, from);
            out = co_await std::move(task);
        };
        run(*f->container, host->nav->home(), result);
        auto* screen = qobject_cast<MobileScannerScreen*>(host->nav->top());
        if (screen)
            settle([&] { return screen->isVisible(); });
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        nextFailure.reset();
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
        useScriptedScanner();
    }
    void cleanup()
    {
        host.reset();
        f->stop();
        f.reset();
    }

    void theFirstCodeOfADetectionIsReturnedOnce()
    {
        auto* screen = openScanner();
        QVERIFY(screen);
        QVERIFY(scanner && scanner->running);  // the camera starts with the view
        QCOMPARE(screen->findChild<QLabel*>("scannerTitle")->text(), QStringLiteral("Notifikasi Scan"));
        QVERIFY(!screen->errorView()->isVisibleTo(screen));
        QCOMPARE(screen->scanWindow().size(), QSizeF(250, 250));
        QCOMPARE(screen->scanWindow().center(), QRectF(screen->rect()).center());

        // Nothing, then a first code without text: the screen stays.
        scanner->detect({});
        scanner->detect({std::nullopt, QStringLiteral("later")});
        QCoreApplication::processEvents();
        QVERIFY(!result);
        QCOMPARE(host->nav->top(), screen);
        QVERIFY(!screen->hasReturned());

        QPointer<MobileScannerScreen> guard(screen);
        scanner->detect({QStringLiteral("8991234567890"), QStringLiteral("SECOND")});
        scanner->detect({QStringLiteral("THIRD")});  // before the page has gone: dropped
        QVERIFY(settle([&] { return result.has_value(); }));
        QCOMPARE(*result, std::optional<QString>("8991234567890"));
        QVERIFY(settle([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return guard.isNull();
        }));
        QVERIFY(!scanner);  // released with the screen
    }

    void theTorchIconFollowsTheTorch()
    {
        auto* screen = openScanner();
        QVERIFY(!screen->torchButton()->property("torchOn").toBool());
        screen->torchButton()->click();
        QVERIFY(screen->torchButton()->property("torchOn").toBool());
        screen->torchButton()->click();
        QVERIFY(!screen->torchButton()->property("torchOn").toBool());
        saveScreenshot(host->window, "camera_scanner");
    }

    void withoutACameraTheScreenShowsItsFailureAndCloses()
    {
        nextFailure = QStringLiteral("no camera");
        auto* screen = openScanner();
        QVERIFY(screen->errorView()->isVisibleTo(screen));
        QCOMPARE(screen->errorView()->text(), QStringLiteral("Kamera tidak tersedia"));
        QVERIFY(screen->closeButton()->isVisibleTo(screen));
        screen->torchButton()->click();  // does nothing
        QCOMPARE(scanner->torch, TorchState::Off);
        saveScreenshot(host->window, "camera_scanner_no_camera");
        screen->closeButton()->click();
        QVERIFY(settle([&] { return result.has_value(); }));
        QCOMPARE(*result, std::nullopt);
    }

    // The machine's own camera: without one the real scanner (from the media plug-in, as the app
    // makes it) reports the failure instead of starting; so does the stand-in of a machine without
    // the plug-in.
    void theRealScannerWithoutACameraFails()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        MediaModule* media = mediaModule();
        QVERIFY(media);
        std::unique_ptr<BarcodeScanner> real = media->createCameraScanner();
        UnavailableCameraScanner absent;
        for (BarcodeScanner* camera : {real.get(), static_cast<BarcodeScanner*>(&absent)}) {
            QSignalSpy changed(camera, &BarcodeScanner::stateChanged);
            camera->start();
            QVERIFY(camera->error().has_value());
            QVERIFY(!camera->isRunning());
            QCOMPARE(camera->torchState(), TorchState::Unavailable);
            QVERIFY(!changed.isEmpty());
            // A second start stays failed.
            camera->start();
            QVERIFY(camera->error().has_value());
            QVERIFY(!camera->isRunning());
        }
    }

    // The product editor's scan button: closing keeps the SKU, a code replaces it.
    void theSkuFieldTakesTheScannedCode()
    {
        host = std::make_unique<SettingsTestHost>();
        auto* editor = new AddProductScreen(*f->container);
        host->nav->push(editor);
        editor->skuField()->setText(QStringLiteral("OLD-1"));
        QAction* scan = editor->skuField()->lineEdit()->findChild<QAction*>("scanSkuAction");
        QVERIFY(scan);
        QCOMPARE(scan->text(), QStringLiteral("Pindai dengan kamera"));

        scan->trigger();
        MobileScannerScreen* screen = nullptr;
        QVERIFY(settle([&] { return (screen = qobject_cast<MobileScannerScreen*>(host->nav->top())) != nullptr; }));
        screen->closeButton()->click();
        QVERIFY(settle([&] { return host->nav->top() == editor; }));
        QCoreApplication::processEvents();
        QCOMPARE(editor->skuField()->text(), QStringLiteral("OLD-1"));

        scan->trigger();
        QVERIFY(settle([&] { return qobject_cast<MobileScannerScreen*>(host->nav->top()) != nullptr && scanner; }));
        scanner->detect({QStringLiteral("NEW-2")});
        QVERIFY(settle([&] { return editor->skuField()->text() == QLatin1String("NEW-2"); }));
    }

    // zxing reads the frame only inside the window that the screen shows.
    void onlyCodesInsideTheScanWindowAreRead()
    {
        const QSize view(640, 480);
        const QRectF window(view.width() / 2.0 - 125, view.height() / 2.0 - 125, 250, 250);
        const QRect area = frameRectForWindow(view, view, window);
        QCOMPARE(area, window.toRect());

        const QImage centred = frameWithCode("MKN-001", QPoint(220, 200));
        const auto inside = decodeBarcodes(centred, area);
        QCOMPARE(inside.size(), 1);
        QCOMPARE(inside.first().rawValue, std::optional<QString>("MKN-001"));

        const QImage corner = frameWithCode("MKN-001", QPoint(10, 10));
        QCOMPARE(decodeBarcodes(corner).size(), 1);  // readable at all
        QVERIFY(decodeBarcodes(corner, area).isEmpty());

        // A 1280x720 frame covering a 640x480 view: the sides are cut off.
        const QRect wide = frameRectForWindow(QSize(1280, 720), view, window);
        QVERIFY2(qAbs(wide.width() - 375) <= 1 && qAbs(wide.height() - 375) <= 1, qPrintable(QString::number(wide.width())));
        QVERIFY(qAbs(wide.center().x() - 640) <= 1 && qAbs(wide.center().y() - 360) <= 1);
    }
};

QTEST_MAIN(TestCameraScanner)
#include "tst_camera_scanner.moc"
