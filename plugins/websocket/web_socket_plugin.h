/*
 * Plug-in entry point through which the app gets its realtime socket channels, each created under
 * the given parent.
 */
#pragma once

#include <QObject>

#include "core/modules/web_socket_module.h"

class WebSocketPlugin final : public QObject, public WebSocketModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_WEB_SOCKET_MODULE_IID)
    Q_INTERFACES(WebSocketModule)
public:
    SocketChannel* createChannel(const QUrl& url, QObject* parent) override;
};
