#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <utility>

// One WebSocket connection as it comes from the web socket plug-in (Qt WebSockets, for ws:// and
// wss://); without the plug-in every channel ends as soon as it is opened. It only carries frames:
// the deadlines, the caps and the write bound are RealtimeChannel's, above it.
class SocketChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Incoming messages and frames longer than this end the connection. Set before open().
    virtual void setIncomingLimit(qint64 bytes) = 0;
    // Opens the connection to `url` with those request headers.
    virtual void open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers) = 0;
    virtual void sendTextMessage(const QString& text) = 0;
    virtual void ping() = 0;
    // Bytes written to the connection that the system has not taken yet.
    virtual qint64 bytesToWrite() const = 0;
    // A closing handshake, then the connection goes.
    virtual void close() = 0;
    // The connection goes at once.
    virtual void abort() = 0;
    virtual bool isConnected() const = 0;
    virtual QString errorString() const = 0;

Q_SIGNALS:
    void connected();
    void textMessageReceived(const QString& text);
    // Anything came from the server (frames, pings, pongs), after it was taken in.
    void bytesArrived();
    // One frame of a text or binary message came; the last one completes the message.
    void frameArrived(bool lastOfMessage);
    // The connection failed or closed; may come more than once for one channel.
    void ended();
};

// The web socket plug-in's channel for a connection to that URL, loaded at the first call.
SocketChannel* createSocketChannel(const QUrl& url, QObject* parent);
