#include "features/kitchen/services/notification_sound.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace {

void appendLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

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

QByteArray notificationChimeWav()
{
    // Two soft bell tones, 0.25 s each, fading out: recognisable across a noisy kitchen.
    constexpr int rate = 22050;
    constexpr double tones[] = {880.0, 1318.5};
    constexpr int toneSamples = rate / 4;
    QByteArray samples;
    samples.reserve(2 * toneSamples * 2);
    for (double frequency : tones) {
        for (int i = 0; i < toneSamples; ++i) {
            const double t = double(i) / rate;
            const double envelope = std::exp(-6.0 * t) * std::min(1.0, i / 200.0);
            const double value = 0.45 * envelope * (std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(4 * M_PI * frequency * t));
            appendLe(samples, quint32(quint16(qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767)))), 2);
        }
    }
    QByteArray wav("RIFF");
    appendLe(wav, quint32(36 + samples.size()), 4);
    wav.append("WAVEfmt ");
    appendLe(wav, 16, 4);
    appendLe(wav, 1, 2);          // PCM
    appendLe(wav, 1, 2);          // mono
    appendLe(wav, rate, 4);
    appendLe(wav, rate * 2, 4);   // bytes per second
    appendLe(wav, 2, 2);          // block align
    appendLe(wav, 16, 2);         // bits per sample
    wav.append("data");
    appendLe(wav, quint32(samples.size()), 4);
    wav.append(samples);
    return wav;
}

QString notificationChimePath()
{
    static QString written;
    if (!written.isEmpty() && QFile::exists(written))
        return written;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("notification.wav"));
    const QByteArray wav = notificationChimeWav();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wav) {
        written = path;
        return written;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.commit()) {
        qDebug() << "Notification sound could not be written to" << path;
        return {};
    }
    written = path;
    return written;
}

const Provider<NotificationSoundFactory> notificationSoundFactoryProvider(
    QStringLiteral("notificationSoundFactoryProvider"),
    [](Ref&) -> NotificationSoundFactory { return [] { return std::make_shared<SoundEffectChime>(); }; });
