#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <utility>

// One WebSocket connection as the realtime service uses it. The web socket plug-in (Qt
// WebSockets) makes the real one; without it every channel ends as soon as it is opened.
class SocketChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the connection to `url` with those request headers.
    virtual void open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers) = 0;
    virtual void sendTextMessage(const QString& text) = 0;
    // A closing handshake, then the connection goes.
    virtual void close() = 0;
    // The connection goes at once.
    virtual void abort() = 0;
    virtual bool isConnected() const = 0;
    virtual QString errorString() const = 0;

Q_SIGNALS:
    void connected();
    void textMessageReceived(const QString& text);
    // The connection failed or closed; may come more than once for one channel.
    void ended();
};

// The web socket plug-in's channel for a connection to that URL, loaded at the first call.
SocketChannel* createSocketChannel(const QUrl& url, QObject* parent);
