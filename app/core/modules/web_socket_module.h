#pragma once

#include <QtPlugin>

class QObject;
class QUrl;
class SocketChannel;

// The web socket plug-in (Qt WebSockets, for ws:// and wss://): the realtime channels.
class WebSocketModule {
public:
    virtual ~WebSocketModule() = default;
    // A channel for a connection to that URL (ws or wss).
    virtual SocketChannel* createChannel(const QUrl& url, QObject* parent) = 0;
};

#define QUORVEL_WEB_SOCKET_MODULE_IID "id.quorvel.WebSocketModule/3"
Q_DECLARE_INTERFACE(WebSocketModule, QUORVEL_WEB_SOCKET_MODULE_IID)
