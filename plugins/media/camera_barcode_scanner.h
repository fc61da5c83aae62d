#pragma once

#include <QCameraDevice>
#include <QElapsedTimer>
#include <QPointer>

#include "features/product/services/barcode_scanner.h"

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// The machine's camera (QtMultimedia) with zxing-cpp reading its frames. Without a camera it
// stays stopped and reports the error; the screen then shows its failure state.
class CameraBarcodeScanner final : public BarcodeScanner {
    Q_OBJECT
public:
    explicit CameraBarcodeScanner(QObject* parent = nullptr);
    ~CameraBarcodeScanner() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;
    std::optional<QString> error() const override { return m_error; }
    TorchState torchState() const override;
    void toggleTorch() override;
    void switchCamera() override;
    void setScanWindow(const QRectF& window, const QSize& viewSize) override;
    QImage previewFrame() const override { return m_frame; }

private:
    void useDevice(const QCameraDevice& device);
    void onFrame(const QVideoFrame& frame);
    void fail(const QString& message);

    QMediaCaptureSession* m_session = nullptr;
    QVideoSink* m_sink = nullptr;
    QCamera* m_camera = nullptr;
    QCameraDevice m_device;
    QImage m_frame;
    QRectF m_window;
    QSize m_viewSize;
    std::optional<QString> m_error;
    bool m_wanted = false;       // started by the screen (and not stopped)
    bool m_suspended = false;    // stopped while the app is inactive
    QElapsedTimer m_sinceDecode;
};
