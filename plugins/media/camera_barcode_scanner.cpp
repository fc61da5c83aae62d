/*
 * Turns camera frames into preview images and scanned codes. The video sink delivers each frame to
 * onFrame(), which keeps it as the preview and, at most once per decode interval, reads the part
 * under the scan window and emits detected(). The session and sink last as long as the scanner,
 * while the camera is created by the first start() and replaced by switchCamera(). An error
 * recorded by fail() is not cleared again, so later calls to start() or switchCamera() bring no
 * camera up.
 */
#include "camera_barcode_scanner.h"

#include <QCamera>
#include <QDebug>
#include <QGuiApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Decoding every frame would load the UI thread for nothing: a few reads a second find a code.
constexpr qint64 kCameraDecodeIntervalMs = 150;

} // namespace

CameraBarcodeScanner::CameraBarcodeScanner(QObject* parent) : BarcodeScanner(parent)
{
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraBarcodeScanner::onFrame);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The camera rests while the app is inactive and comes back when it is resumed.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (!m_wanted || !m_camera || m_error)
                return;
            // The flag makes a run of inactive states, such as Inactive then Hidden, stop the
            // camera once, and restricts the restart to a camera that was stopped here.
            if (state == Qt::ApplicationActive && m_suspended) {
                m_suspended = false;
                m_camera->start();
            } else if (state != Qt::ApplicationActive && !m_suspended) {
                m_suspended = true;
                m_camera->stop();
            }
        });
    }
}

CameraBarcodeScanner::~CameraBarcodeScanner()
{
    // The session and sink are child objects and still exist at this point, so the camera stops
    // before its receivers go.
    if (m_camera)
        m_camera->stop();
}

void CameraBarcodeScanner::fail(const QString& message)
{
    m_error = message;
    qDebug().noquote() << "Camera scanner:" << message;
    Q_EMIT stateChanged();
}

// Puts a new camera into the session and leaves it stopped; the caller starts it. The old one is
// deleted only once control is back in the event loop, by which time the session has let go of it.
void CameraBarcodeScanner::useDevice(const QCameraDevice& device)
{
    if (m_camera) {
        m_camera->stop();
        m_camera->deleteLater();
    }
    m_device = device;
    m_camera = new QCamera(device, this);
    m_session->setCamera(m_camera);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
        if (error != QCamera::NoError)
            fail(text);
    });
    // isRunning() and torchState() ask the camera directly, so its own changes have to be passed
    // on for listeners to ask again.
    connect(m_camera, &QCamera::activeChanged, this, &BarcodeScanner::stateChanged);
    connect(m_camera, &QCamera::torchModeChanged, this, &BarcodeScanner::stateChanged);
}

void CameraBarcodeScanner::start()
{
    m_wanted = true;
    if (m_error)
        return;
    if (!m_camera) {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        if (inputs.isEmpty()) {
            fail(QStringLiteral("no camera"));
            return;
        }
        // The back camera first, as phones and tablets hold it; else the system's default.
        QCameraDevice chosen = QMediaDevices::defaultVideoInput();
        // There is no break: with several back cameras the last one listed is taken.
        for (const QCameraDevice& d : inputs)
            if (d.position() == QCameraDevice::BackFace)
                chosen = d;
        // The system may name no default although cameras are listed; the first of them then
        // serves.
        useDevice(chosen.isNull() ? inputs.first() : chosen);
    }
    m_camera->start();
    Q_EMIT stateChanged();
}

void CameraBarcodeScanner::stop()
{
    m_wanted = false;
    if (m_camera)
        m_camera->stop();
    Q_EMIT stateChanged();
}

bool CameraBarcodeScanner::isRunning() const
{
    return m_camera && m_camera->isActive();
}

// Unavailable also covers the time before the first start(), when there is no camera to ask.
TorchState CameraBarcodeScanner::torchState() const
{
    if (!m_camera || !m_camera->isTorchModeSupported(QCamera::TorchOn))
        return TorchState::Unavailable;
    return m_camera->torchMode() == QCamera::TorchOn ? TorchState::On : TorchState::Off;
}

void CameraBarcodeScanner::toggleTorch()
{
    if (!isRunning() || torchState() == TorchState::Unavailable)
        return;
    m_camera->setTorchMode(m_camera->torchMode() == QCamera::TorchOn ? QCamera::TorchOff : QCamera::TorchOn);
}

void CameraBarcodeScanner::switchCamera()
{
    if (!m_camera || m_error)
        return;
    // A camera that does not state its side counts as not facing front, so the front one is looked
    // for.
    const auto wantedSide = m_device.position() == QCameraDevice::FrontFace ? QCameraDevice::BackFace : QCameraDevice::FrontFace;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.size() < 2)
        return;
    QCameraDevice next;
    for (const QCameraDevice& d : inputs)
        if (d.position() == wantedSide)
            next = d;
    if (next.isNull()) {
        // Desktop cameras rarely say which side they face: take the next one.
        const int at = int(inputs.indexOf(m_device));
        // The modulo wraps round: from index 2 of three cameras, (2 + 1) % 3 gives 0. A device no
        // longer listed has index -1 and also leads to 0.
        next = inputs.at((at + 1) % inputs.size());
    }
    if (next == m_device)
        return;
    // Read before useDevice(), which stops the old camera and would make this false every time.
    const bool running = isRunning();
    useDevice(next);
    if (running)
        m_camera->start();
    Q_EMIT stateChanged();
}

void CameraBarcodeScanner::setScanWindow(const QRectF& window, const QSize& viewSize)
{
    m_window = window;
    m_viewSize = viewSize;
}

void CameraBarcodeScanner::onFrame(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    m_frame = frame.toImage();
    Q_EMIT frameChanged();
    // The timer is invalid until the first frame, which is therefore decoded at once. With a frame
    // every 33 ms, the fifth one after a decode is the next to be read, at 165 ms.
    if (m_sinceDecode.isValid() && m_sinceDecode.elapsed() < kCameraDecodeIntervalMs)
        return;
    m_sinceDecode.start();
    const QRect area = frameRectForWindow(m_frame.size(), m_viewSize, m_window);
    // An empty area is let through only when no scan window is set; with a window it means there
    // is nothing to read in this frame.
    if (!m_window.isEmpty() && area.isEmpty())
        return;
    const QList<ScannedCode> codes = decodeBarcodes(m_frame, area);
    if (!codes.isEmpty())
        Q_EMIT detected(codes);
}
