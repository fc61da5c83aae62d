#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "core/providers/provider_container.h"

// The short chime of the kitchen feed and the order status board. Playing never waits and never
// fails loudly: a machine without audio simply stays silent.
class NotificationSound {
public:
    virtual ~NotificationSound() = default;
    virtual void play() = 0;
};

// A new player each call (every feed and board owns its own).
using NotificationSoundFactory = std::function<std::shared_ptr<NotificationSound>()>;
extern const Provider<NotificationSoundFactory> notificationSoundFactoryProvider;

// The chime as a 16-bit mono WAV file (QSoundEffect plays WAV, not MP3).
QByteArray notificationChimeWav();
// Where the chime is written for the player: the cache folder, written once.
QString notificationChimePath();
