#include "features/product/services/barcode_scanner.h"

#include <QDebug>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#undef ZX_USE_UTF8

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
    QList<ScannedCode> codes;
    if (image.isNull())
        return codes;
    QImage gray = (area.isValid() ? image.copy(area) : image).convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull() || gray.width() < 8 || gray.height() < 8)
        return codes;
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid())
            continue;
        const std::string text = r.text();
        ScannedCode code;
        if (!text.empty())
            code.rawValue = QString::fromStdString(text);
        code.format = QString::fromLatin1(ZXing::ToString(r.format()));
        codes.append(code);
    }
    return codes;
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
