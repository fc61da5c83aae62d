#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"

// One code of a detection; a code the decoder could not turn into text has none.
struct ScannedCode {
    std::optional<QString> rawValue;
    QString format;
};

enum class TorchState { Off, On, Unavailable };

// A camera that reads barcodes and QR codes inside a scan window. Detections arrive as lists of
// codes; the preview is the latest frame. Created per scanner screen and released with it.
class BarcodeScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Why the camera could not be started (no camera, no access); none while it works.
    virtual std::optional<QString> error() const = 0;
    virtual TorchState torchState() const = 0;
    // Only while the camera runs and has a torch.
    virtual void toggleTorch() = 0;
    // Back to front and front to back; nothing when only one camera is known.
    virtual void switchCamera() = 0;
    // Detection is limited to `window`, given in the coordinates of a preview of `viewSize` that
    // covers the view (cropped, aspect kept).
    virtual void setScanWindow(const QRectF& window, const QSize& viewSize) = 0;
    virtual QImage previewFrame() const = 0;

Q_SIGNALS:
    void detected(const QList<ScannedCode>& codes);
    void stateChanged();
    void frameChanged();
};

// The scanner of a machine without the camera plug-in: it never starts and says why.
class UnavailableCameraScanner final : public BarcodeScanner {
    Q_OBJECT
public:
    using BarcodeScanner::BarcodeScanner;
    void start() override;
    void stop() override {}
    bool isRunning() const override { return false; }
    std::optional<QString> error() const override { return m_error; }
    TorchState torchState() const override { return TorchState::Unavailable; }
    void toggleTorch() override {}
    void switchCamera() override {}
    void setScanWindow(const QRectF&, const QSize&) override {}
    QImage previewFrame() const override { return {}; }

private:
    std::optional<QString> m_error;
};

using BarcodeScannerFactory = std::function<std::unique_ptr<BarcodeScanner>()>;

// Makes the camera scanner of each scanner screen; tests put a scripted one in its place.
extern const Provider<BarcodeScannerFactory> barcodeScannerFactoryProvider;

// Where `window` (in a view of `viewSize`) falls on a frame of `frameSize` shown to cover the view.
QRect frameRectForWindow(const QSize& frameSize, const QSize& viewSize, const QRectF& window);
// The codes of an image (every barcode and QR symbology), read only inside `area` when valid.
QList<ScannedCode> decodeBarcodes(const QImage& image, const QRect& area = QRect());
