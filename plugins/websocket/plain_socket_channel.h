#pragma once

#include <QTcpSocket>

#include "core/services/socket_channel.h"

// A ws:// connection over a plain TCP socket (RFC 6455, client side, no extensions). QWebSocket
// reads the default TLS configuration when it is made, which loads the TLS backend and OpenSSL
// (about 4 MB resident) even for a socket that never encrypts; it serves wss:// alone.
class PlainSocketChannel final : public SocketChannel {
public:
    // A message longer than this ends the connection rather than the till's memory.
    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

    explicit PlainSocketChannel(QObject* parent);

    void open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers) override;
    void sendTextMessage(const QString& text) override;
    void close() override;
    void abort() override;
    bool isConnected() const override { return m_state == State::Open; }
    QString errorString() const override { return m_error; }

private:
    enum class State { Idle, Connecting, Handshake, Open, Closing, Ended };

    void sendHandshake();
    void readIncoming();
    bool readHandshake();
    // False once the connection has failed.
    bool readFrames();
    bool handleFrame(quint8 opcode, bool final, const QByteArray& payload);
    void writeFrame(quint8 opcode, const QByteArray& payload);
    void fail(const QString& reason);
    void end();

    QTcpSocket m_socket;
    State m_state = State::Idle;
    QUrl m_url;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_key;
    QByteArray m_buffer;
    // The message being put together from its fragments, and whether it is text.
    QByteArray m_message;
    bool m_messageIsText = false;
    bool m_inMessage = false;
    QString m_error;
};
