/*
 * Makes the kitchen chime in memory as a WAV file, keeps a copy on disk for a player that needs a
 * path, and provides players that load the media plug-in on their first chime.
 * notificationChimePath writes what notificationChimeWav returns and leaves a file with the same
 * bytes alone. The provider hands out a factory, and each call of that factory makes a separate
 * player.
 */
#include "features/kitchen/services/notification_sound.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

#include "core/modules/media_module.h"

namespace {

void appendLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// The player of the media plug-in, loaded on the first chime so that screens that never chime
// load no audio at all; without the plug-in the chime stays silent.
class PluggedChime final : public NotificationSound {
public:
    void play() override
    {
        // Set before the attempt, so a missing plug-in is looked for once and not at every chime.
        if (!m_tried) {
            m_tried = true;
            if (MediaModule* media = mediaModule())
                m_player = media->createChime();
        }
        if (m_player)
            m_player->play();
    }

private:
    bool m_tried = false;
    std::unique_ptr<NotificationSound> m_player;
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
            // The first 200 samples (about 9 ms) rise from zero to avoid a click, and the
            // exponential brings the tone down to about 0.22 by its end at 0.25 s.
            const double envelope = std::exp(-6.0 * t) * std::min(1.0, i / 200.0);
            const double value = 0.45 * envelope * (std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(4 * M_PI * frequency * t));
            // The step through quint16 keeps the two's complement bits of a negative sample: -2 is
            // stored as FE FF.
            appendLe(samples, quint32(quint16(qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767)))), 2);
        }
    }
    QByteArray wav("RIFF");
    // RIFF counts what follows this field: 36 header bytes plus the samples. Two tones of 5512
    // samples at 2 bytes make 22048, so 22084 is written.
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
    // QSaveFile puts the file in place at commit(), so a failed write leaves no half chime under
    // this name, and the next call tries again.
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
    [](Ref&) -> NotificationSoundFactory { return [] { return std::make_shared<PluggedChime>(); }; });
