#pragma once

#include <QtPlugin>

#include <QImage>
#include <QList>
#include <QRect>

#include <memory>

class BarcodeScanner;
struct ScannedCode;
class NotificationSound;

// The camera and sound plug-in (QtMultimedia, zxing-cpp): the camera's barcode scanner, the
// barcode decoder and the chime player.
class MediaModule {
public:
    virtual ~MediaModule() = default;
    virtual std::unique_ptr<BarcodeScanner> createCameraScanner() = 0;
    virtual std::unique_ptr<NotificationSound> createChime() = 0;
    // The codes of an image (zxing-cpp), read only inside `area` when valid.
    virtual QList<ScannedCode> decodeBarcodes(const QImage& image, const QRect& area) = 0;
};

#define QUORVEL_MEDIA_MODULE_IID "id.quorvel.MediaModule/2"
Q_DECLARE_INTERFACE(MediaModule, QUORVEL_MEDIA_MODULE_IID)

// The loaded plug-in, or null (no camera, silent chimes).
MediaModule* mediaModule();
