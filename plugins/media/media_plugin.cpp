#include "media_plugin.h"

#include <QSoundEffect>
#include <QUrl>

#include "camera_barcode_scanner.h"
#include "features/kitchen/services/notification_sound.h"

namespace {

// QSoundEffect, created on the first chime so that screens that never chime open no audio device.
class SoundEffectChime final : public NotificationSound {
public:
    void play() override
    {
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
