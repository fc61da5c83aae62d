/*
 * Supplies the camera scanner, the chime and the barcode reading. The two factories hand a new
 * object to the caller and keep no reference to it. Decoding works on its arguments alone: it cuts
 * out the wanted area, turns it into 8-bit grey and lists the valid codes that ZXing finds.
 */
#include "media_plugin.h"

#include <QSoundEffect>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#undef ZX_USE_UTF8
#include <QUrl>

#include "camera_barcode_scanner.h"
#include "features/kitchen/services/notification_sound.h"

namespace {

// QSoundEffect, created on the first chime so that screens that never chime open no audio device.
class SoundEffectChime final : public NotificationSound {
public:
    void play() override
    {
        // Without a sound file the effect stays unset, so the next call asks for the path again.
        if (!m_effect) {
            const QString path = notificationChimePath();
            if (path.isEmpty())
                return;
            m_effect = std::make_unique<QSoundEffect>();
            m_effect->setSource(QUrl::fromLocalFile(path));
            m_effect->setVolume(0.8f);
        }
        m_effect->play();
    }

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

} // namespace

std::unique_ptr<BarcodeScanner> MediaPlugin::createCameraScanner()
{
    return std::make_unique<CameraBarcodeScanner>();
}

std::unique_ptr<NotificationSound> MediaPlugin::createChime()
{
    return std::make_unique<SoundEffectChime>();
}

QList<ScannedCode> MediaPlugin::decodeBarcodes(const QImage& image, const QRect& area)
{
    QList<ScannedCode> codes;
    if (image.isNull())
        return codes;
    // An invalid area means the whole image. Cutting first keeps the grey conversion to the pixels
    // that are read.
    QImage gray = (area.isValid() ? image.copy(area) : image).convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull() || gray.width() < 8 || gray.height() < 8)
        return codes;
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // The view borrows the pixels of gray, which must outlive it. The row length is passed because
    // QImage pads rows to four bytes: 101 grey pixels take 104.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid())
            continue;
        const std::string text = r.text();
        ScannedCode code;
        // A valid code without text is still listed, with its format and rawValue left as
        // constructed.
        if (!text.empty())
            code.rawValue = QString::fromStdString(text);
        code.format = QString::fromLatin1(ZXing::ToString(r.format()));
        codes.append(code);
    }
    return codes;
}
