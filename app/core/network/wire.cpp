/*
 * Supplies the object that sends HTTP requests: the network plug-in's manager if the module loads,
 * otherwise a substitute whose replies fail. Callers need no separate path for a missing plug-in,
 * since the failure reaches them through the usual finished() signal and error readings.
 */
#include "core/network/wire.h"

#include <QIODevice>

#include "core/modules/app_modules.h"
#include "core/modules/network_module.h"

namespace {

// In place of the plug-in's replies when it cannot be loaded: a connection failure that says why,
// delivered from the event loop as a real one would be.
class MissingWireReply final : public WireReply {
public:
    MissingWireReply(const QUrl& url, QObject* parent) : WireReply(parent), m_url(url)
    {
        // Queued so that send() returns first and its caller can connect to finished(). With this
        // as context, the call is dropped if the reply is deleted before it runs.
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    }
    void abort() override
    {
        // Cancelling emits finished() at once; the queued call then finds m_finished set and does
        // nothing.
        m_error = QNetworkReply::OperationCanceledError;
        finish();
    }
    bool isFinished() const override { return m_finished; }
    bool isRunning() const override { return !m_finished; }
    QNetworkReply::NetworkError error() const override { return m_finished ? m_error : QNetworkReply::NoError; }
    QString errorString() const override
    {
        return m_error == QNetworkReply::OperationCanceledError
            ? QStringLiteral("Operation canceled")
            : QStringLiteral("The network is not available: its plug-in could not be loaded");
    }
    QVariant statusCode() const override { return {}; }
    RawHeaderList rawHeaders() const override { return {}; }
    QVariant contentLength() const override { return {}; }
    QUrl url() const override { return m_url; }
    bool isOpen() const override { return false; }
    QByteArray read(qint64) override { return {}; }
    QByteArray readAll() override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    qint64 readInto(QByteArray&, qint64) override { return 0; }

private:
    void finish()
    {
        if (m_finished)
            return;
        // Set before the signal, so a slot sees isFinished() as true and an abort() from it cannot
        // emit again.
        m_finished = true;
        Q_EMIT finished();
    }

    QUrl m_url;
    QNetworkReply::NetworkError m_error = QNetworkReply::UnknownNetworkError;
    bool m_finished = false;
};

class MissingWireManager final : public WireManager {
public:
    using WireManager::WireManager;
    WireReply* send(WireRequest request) override
    {
        // The request owns its part devices and nothing will read them, so they are freed here;
        // deleting a null device does nothing.
        if (request.multipart)
            for (const auto& part : std::as_const(*request.multipart))
                delete part.device;
        return new MissingWireReply(request.url, this);
    }
};

} // namespace

WireManager* createWireManager(QObject* parent)
{
    if (auto* module = app_modules::module<NetworkModule>(QStringLiteral("quorvel_network")))
        return module->createWireManager(parent);
    return new MissingWireManager(parent);
}
