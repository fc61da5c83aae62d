// HTTP, raw TCP printing and the OS's network state through Qt Network.

#include "network_plugin.h"

#include <algorithm>

#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>

#include "core/network/test_certificates.h"
#include "core/network/wire.h"
#include "core/platform/network_information_connectivity.h"
#include "core/utils/clock.h"
#include "features/printer/data/print_waiter.h"

namespace {

// Twice what the client takes in one turn of the event loop.
constexpr qint64 kReadAheadBytes = qint64(2) << 20;

// Passes on the signals of a QNetworkReply and answers from it for as long as it exists. Once it
// is gone, the wrapper reports a finished, cancelled request with no data, so callers need no
// check of their own.
class QtWireReply final : public WireReply {
public:
    QtWireReply(QNetworkReply* reply, QObject* parent) : WireReply(parent), m_reply(reply)
    {
        // The reply starts out as a child of the network manager; moving it here makes it go with
        // the wrapper.
        reply->setParent(this);
        connect(reply, &QNetworkReply::metaDataChanged, this, &WireReply::metaDataChanged);
        connect(reply, &QNetworkReply::readyRead, this, &WireReply::readyRead);
        connect(reply, &QNetworkReply::uploadProgress, this, &WireReply::uploadProgress);
        connect(reply, &QNetworkReply::downloadProgress, this, &WireReply::downloadProgress);
        connect(reply, &QNetworkReply::finished, this, &WireReply::finished);
    }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    bool isFinished() const override { return !m_reply || m_reply->isFinished(); }
    bool isRunning() const override { return m_reply && m_reply->isRunning(); }
    QNetworkReply::NetworkError error() const override
    {
        return m_reply ? m_reply->error() : QNetworkReply::OperationCanceledError;
    }
    QString errorString() const override { return m_reply ? m_reply->errorString() : QString(); }
    QVariant statusCode() const override
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    }
    RawHeaderList rawHeaders() const override
    {
        RawHeaderList out;
        if (m_reply)
            for (const auto& [name, value] : m_reply->rawHeaderPairs())
                out.append({name, value});
        return out;
    }
    QVariant contentLength() const override
    {
        return m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    }
    QUrl url() const override { return m_reply ? m_reply->url() : QUrl(); }
    bool isOpen() const override { return m_reply && m_reply->isOpen(); }
    QByteArray read(qint64 maxSize) override { return m_reply ? m_reply->read(maxSize) : QByteArray(); }
    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }
    qint64 bytesAvailable() const override { return m_reply ? m_reply->bytesAvailable() : 0; }
    qint64 readInto(QByteArray& to, qint64 maxSize) override
    {
        // Limits the growth of the buffer to what has arrived: with a maxSize of 65536 and 1000
        // bytes available, it grows by 1000.
        const qint64 wanted = m_reply ? std::min(maxSize, m_reply->bytesAvailable()) : 0;
        if (wanted <= 0)
            return 0;
        const qsizetype at = to.size();
        // Grows the buffer's capacity geometrically when it was not reserved.
        to.resize(at + wanted);
        // A read may bring fewer bytes than asked, or -1 on failure, so the second resize cuts off
        // the unused tail. From 100 bytes with 50 wanted, 20 read leave 120, and a failure leaves
        // the original 100.
        const qint64 got = m_reply->read(to.data() + at, wanted);
        to.resize(at + std::max<qint64>(0, got));
        return std::max<qint64>(0, got);
    }

private:
    // Becomes null by itself when the reply is deleted, which is what the checks in each method
    // rely on.
    QPointer<QNetworkReply> m_reply;
};

class QtWireManager final : public WireManager {
public:
    explicit QtWireManager(QObject* parent) : WireManager(parent), m_nam(new QNetworkAccessManager(this)) {}
    ~QtWireManager() override
    {
        // The replies go before their network manager.
        qDeleteAll(findChildren<WireReply*>(Qt::FindDirectChildrenOnly));
        // Deleted by hand although it is a child, since QObject's own clean-up would not promise
        // to take the replies first.
        delete m_nam;
    }

    // Copies the options into a Qt request, chooses the Qt call from the multipart data, the body
    // and the method, and returns a wrapper that belongs to this manager. Multipart data comes
    // first: when it is present, the plain body is not looked at.
    WireReply* send(WireRequest wire) override
    {
        QNetworkRequest request(wire.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, wire.redirectPolicy);
        // A negative count leaves Qt's own limit in place, while 0 is passed on as a limit of
        // none.
        if (wire.maximumRedirects >= 0)
            request.setMaximumRedirectsAllowed(wire.maximumRedirects);
        // Zero or less sets no time-out on the request.
        if (wire.transferTimeoutMs > 0)
            request.setTransferTimeout(wire.transferTimeoutMs);
        if (!wire.cookies) {
            // Two attributes are needed: one keeps stored cookies out of the request, the other
            // keeps those of the answer from being stored.
            request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        }
        if (wire.alwaysNetwork)
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        for (const auto& [name, value] : std::as_const(wire.headers))
            request.setRawHeader(name, value);

        QNetworkReply* reply = nullptr;
        if (wire.multipart) {
            auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            for (const WireRequest::Part& from : std::as_const(*wire.multipart)) {
                QHttpPart part;
                for (const auto& [name, value] : from.headers)
                    part.setRawHeader(name, value);
                if (from.device) {
                    // Qt reads the device during the upload and does not take ownership of it, so
                    // it is tied to the multipart object and lives as long as that does.
                    from.device->setParent(multiPart);
                    part.setBodyDevice(from.device);
                } else {
                    part.setBody(from.body);
                }
                multiPart->append(part);
            }
            // Qt's boundaries hold '/' and '+', so the parameter is quoted (RFC 2046).
            request.setRawHeader("Content-Type", wire.multipartType + "; boundary=\"" + multiPart->boundary() + '"');
            // sendCustomRequest() serves every multipart method alike, with the method name passed
            // as it is.
            reply = m_nam->sendCustomRequest(request, wire.method, multiPart);
            // Possible only now that the reply exists. It completes the chain of ownership from
            // wrapper to reply to multipart to devices, so deleting the wrapper frees them all,
            // and not before the upload is over with.
            multiPart->setParent(reply);
        } else if (!wire.body && wire.method == "GET") {
            reply = m_nam->get(request);
        } else if (!wire.body && wire.method == "DELETE") {
            reply = m_nam->deleteResource(request);
        } else if (!wire.body && wire.method == "HEAD") {
            reply = m_nam->head(request);
        } else if (wire.method == "POST") {
            // A POST without a body is sent with an empty one; PUT below does the same.
            reply = m_nam->post(request, wire.body.value_or(QByteArray()));
        } else if (wire.method == "PUT") {
            reply = m_nam->put(request, wire.body.value_or(QByteArray()));
        } else {
            // Takes other methods, such as PATCH, and also GET, DELETE or HEAD with a body: a
            // DELETE with a body fails the test above and keeps its body here.
            reply = m_nam->sendCustomRequest(request, wire.method, wire.body.value_or(QByteArray()));
        }
        // Qt's network thread otherwise reads on as fast as the peer sends, ahead of what we take:
        // an endless answer then piles up in memory and, on a fast link, keeps that thread in its
        // read loop so an abort and every other request wait behind it.
        reply->setReadBufferSize(kReadAheadBytes);
        // As a direct child of this manager, the wrapper is found by the destructor and deleted
        // there if it still exists.
        return new QtWireReply(reply, this);
    }

private:
    QNetworkAccessManager* m_nam;
};

// Merges changes of reachability and of the medium into the single changed() signal. It carries no
// values, so listeners read the current ones through the two getters.
class QtNetworkInformationSource final : public NetworkInformationSource {
public:
    QtNetworkInformationSource(QNetworkInformation* info, QObject* parent) : NetworkInformationSource(parent), m_info(info)
    {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationSource::changed);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationSource::changed);
    }
    QNetworkInformation::Reachability reachability() const override { return m_info->reachability(); }
    QNetworkInformation::TransportMedium transportMedium() const override { return m_info->transportMedium(); }

private:
    // Qt's process-wide instance, borrowed and therefore not deleted here.
    QNetworkInformation* m_info;
};

} // namespace

WireManager* NetworkPlugin::createWireManager(QObject* parent)
{
    trustTestCertificates();
    return new QtWireManager(parent);
}

// Connects, writes all the bytes and closes, suspended until the socket disconnects, fails or runs
// out of time. Success means that the connection was made and the socket's buffer was emptied; it
// does not tell whether the printer has printed anything.
QCoro::Task<VoidResult> NetworkPlugin::sendRawTcp(QString host, quint16 port, QByteArray bytes, int timeoutMs)
{
    QTcpSocket socket;
    PrintWaiter waiter;
    QString error;
    bool connected = false;
    // The handlers capture by reference. The socket, the waiter and the flags all live in the
    // coroutine's frame, which stays in place while it is suspended.
    QObject::connect(&socket, &QTcpSocket::connected, &waiter, [&] {
        connected = true;
        socket.write(bytes);
        socket.flush();
        // Qt closes only after the pending bytes are written, so what flush() could not hand over
        // still goes out. The disconnected signal that follows ends the wait.
        socket.disconnectFromHost();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &waiter, [&] { waiter.settle(); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &waiter, [&](QAbstractSocket::SocketError) {
        // Keeps the first message, which is nearest to the cause, should further errors follow.
        if (error.isEmpty())
            error = socket.errorString();
        waiter.settle();
    });
    // The printer may be off or the address wrong: never wait longer than the time-out.
    auto timer = appClock().singleShot(timeoutMs, &waiter, [&] {
        error = QStringLiteral("No answer from %1:%2 within %3 ms").arg(host).arg(port).arg(timeoutMs);
        waiter.settle();
    });
    socket.connectToHost(host, port);
    // The connection may fail within connectToHost(); the waiter is then done already and its
    // signal would not come again.
    if (!waiter.isDone())
        co_await qCoro(&waiter, &PrintWaiter::settled);
    timer->cancel();
    // Must come before abort(), which can emit disconnected and would run the handlers once more.
    QObject::disconnect(&socket, nullptr, &waiter, nullptr);
    // Taken before abort(), which throws the write buffer away: read afterwards, the count would
    // be 0 even for data that was never sent.
    const bool allWritten = socket.bytesToWrite() == 0;
    socket.abort();
    if (!error.isEmpty())
        co_return Err(error);
    // Catches a connection that ended without an error but too early: with 1000 of 4096 bytes
    // still in the buffer, the job counts as failed.
    if (!connected || !allWritten)
        co_return Err(QStringLiteral("Connection to %1:%2 closed before the data was sent").arg(host).arg(port));
    co_return VoidResult();
}

// Returns null when no backend can report even reachability, so the caller must be ready to do
// without a source. With a backend that knows reachability alone, the medium reads as unknown.
NetworkInformationSource* NetworkPlugin::loadNetworkInformation(QObject* parent)
{
    using Feature = QNetworkInformation::Feature;
    // Prefer a backend that also knows the medium; the glib one only reports reachability.
    if (!QNetworkInformation::loadBackendByFeatures(Feature::Reachability | Feature::TransportMedium)
        && !QNetworkInformation::loadBackendByFeatures(Feature::Reachability))
        return nullptr;
    QNetworkInformation* info = QNetworkInformation::instance();
    return info ? new QtNetworkInformationSource(info, parent) : nullptr;
}
