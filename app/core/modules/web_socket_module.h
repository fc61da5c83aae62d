#pragma once

#include <QtPlugin>

class QObject;
class SocketChannel;

// The web socket plug-in (Qt WebSockets): the realtime channels.
class WebSocketModule {
public:
    virtual ~WebSocketModule() = default;
    virtual SocketChannel* createChannel(QObject* parent) = 0;
};

#define QUORVEL_WEB_SOCKET_MODULE_IID "id.quorvel.WebSocketModule/1"
Q_DECLARE_INTERFACE(WebSocketModule, QUORVEL_WEB_SOCKET_MODULE_IID)
