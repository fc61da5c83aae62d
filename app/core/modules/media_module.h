#pragma once

#include <QtPlugin>

#include <memory>

class BarcodeScanner;
class NotificationSound;

// The camera and sound plug-in (QtMultimedia): the camera's barcode scanner and the chime player.
class MediaModule {
public:
    virtual ~MediaModule() = default;
    virtual std::unique_ptr<BarcodeScanner> createCameraScanner() = 0;
    virtual std::unique_ptr<NotificationSound> createChime() = 0;
};

#define QUORVEL_MEDIA_MODULE_IID "id.quorvel.MediaModule/1"
Q_DECLARE_INTERFACE(MediaModule, QUORVEL_MEDIA_MODULE_IID)

// The loaded plug-in, or null (no camera, silent chimes).
MediaModule* mediaModule();
