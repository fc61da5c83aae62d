/*
 * Publishes the camera scanner, the chime and barcode decoding as one Qt plugin; decoding a still
 * image needs no scanner to be created first.
 */
#pragma once

#include <QObject>

#include "core/modules/media_module.h"
#include "features/product/services/barcode_scanner.h"

class MediaPlugin final : public QObject, public MediaModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_MEDIA_MODULE_IID)
    Q_INTERFACES(MediaModule)
public:
    std::unique_ptr<BarcodeScanner> createCameraScanner() override;
    std::unique_ptr<NotificationSound> createChime() override;
    QList<ScannedCode> decodeBarcodes(const QImage& image, const QRect& area) override;
};
