#include "features/product/services/barcode_scanner.h"

#include <QDebug>

#include <cmath>

#include "core/modules/app_modules.h"
#include "core/modules/media_module.h"

QRect frameRectForWindow(const QSize& frameSize, const QSize& viewSize, const QRectF& window)
{
    if (frameSize.isEmpty() || viewSize.isEmpty())
        return QRect();
    // Cover: the frame is scaled so that it fills the view; the overflow is cut off evenly.
    const double scale = std::max(double(viewSize.width()) / frameSize.width(), double(viewSize.height()) / frameSize.height());
    const double offsetX = (viewSize.width() - frameSize.width() * scale) / 2;
    const double offsetY = (viewSize.height() - frameSize.height() * scale) / 2;
    const QRectF mapped((window.x() - offsetX) / scale, (window.y() - offsetY) / scale, window.width() / scale,
                        window.height() / scale);
    return mapped.toAlignedRect().intersected(QRect(QPoint(0, 0), frameSize));
}

QList<ScannedCode> decodeBarcodes(const QImage& image, const QRect& area)
{
    // The decoder lives with the camera in the media plug-in; without it nothing is read.
    if (MediaModule* media = mediaModule())
        return media->decodeBarcodes(image, area);
    return {};
}

MediaModule* mediaModule()
{
    return app_modules::module<MediaModule>(QStringLiteral("quorvel_media"));
}

void UnavailableCameraScanner::start()
{
    // The screen shows its "camera not available" state for any error.
    m_error = QStringLiteral("no camera");
    Q_EMIT stateChanged();
}

const Provider<BarcodeScannerFactory> barcodeScannerFactoryProvider(
    QStringLiteral("barcodeScannerFactoryProvider"), [](Ref&) -> BarcodeScannerFactory {
        return []() -> std::unique_ptr<BarcodeScanner> {
            if (MediaModule* media = mediaModule())
                return media->createCameraScanner();
            return std::make_unique<UnavailableCameraScanner>();
        };
    });
