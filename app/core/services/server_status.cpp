#include "core/services/server_status.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/wire.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/utils/clock.h"

const NotifierProvider<ServerStatusNotifier> serverStatusProvider(
    QStringLiteral("serverStatusProvider"), [](Ref& ref) {
        // The shared client carries the API base URL; the probe itself does not go through it.
        auto notifier = std::make_shared<ServerStatusNotifier>(ref.read(connectivityProvider),
                                                               ref.read(dioProvider)->options().baseUrl);
        ref.onDispose([notifier] { notifier->dispose(); });
        notifier->start();
        return notifier;
    });

ServerStatusNotifier::ServerStatusNotifier(std::shared_ptr<ConnectivityMonitor> connectivity, QString apiBaseUrl,
                                           QObject* parent)
    : m_connectivity(std::move(connectivity)), m_apiBaseUrl(std::move(apiBaseUrl))
{
    setParent(parent);
}

ServerStatusNotifier::~ServerStatusNotifier()
{
    dispose();
}

QUrl ServerStatusNotifier::healthUrl(const QUrl& apiBaseUrl)
{
    if (apiBaseUrl.host().isEmpty())
        return {};
    QUrl url;
    url.setScheme(apiBaseUrl.scheme());
    url.setHost(apiBaseUrl.host());
    url.setPort(apiBaseUrl.port());
    url.setPath(QStringLiteral("/health"));
    return url;
}

void ServerStatusNotifier::setReachable(bool reachable)
{
    // Watchers hear of changes only.
    if (state() != reachable)
        setState(reachable);
}

QCoro::Task<> ServerStatusNotifier::checkHealth()
{
    co_await _checkServerStatus();
}

QCoro::Task<> ServerStatusNotifier::_checkServerStatus()
{
    if (_isChecking)
        co_return;
    _isChecking = true;
    QPointer<ServerStatusNotifier> self(this);
    std::shared_ptr<ConnectivityMonitor> connectivity = m_connectivity;

    const QList<ConnectionKind> kinds = co_await connectivity->currentKinds();
    if (!self || m_disposed)
        co_return;
    if (kinds.contains(ConnectionKind::None)) {
        setReachable(false);
        _isChecking = false;
        co_return;
    }
    const QUrl url = healthUrl(QUrl(m_apiBaseUrl));
    if (!url.isValid() || url.host().isEmpty()) {
        setReachable(false);
        _isChecking = false;
        co_return;
    }

    WireRequest request;
    request.url = url;
    request.alwaysNetwork = true;
    // Made at the first check: it loads the network plug-in, which start-up does not need.
    if (!m_wire)
        m_wire = createWireManager(this);
    WireReply* reply = m_wire->send(std::move(request));
    m_reply = reply;
    // The 5 s limit runs on the app clock, so it is testable and follows a fake clock.
    auto timeout = appClock().singleShot(kTimeoutMs, reply, [reply] { reply->abort(); });
    if (!reply->isFinished())
        co_await qCoro(reply, &WireReply::finished);
    // dispose() aborts the reply to end this wait; nothing more is reported then.
    if (!self || m_disposed)
        co_return;
    timeout->cancel();
    const int status = reply->statusCode().toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    reply->deleteLater();
    setReachable(ok);
    _isChecking = false;
}

void ServerStatusNotifier::_startPolling()
{
    _checkServerStatus();
    m_timer = appClock().periodic(kPollIntervalMs, this, [this] { _checkServerStatus(); });
}

void ServerStatusNotifier::dispose()
{
    m_disposed = true;
    if (m_reply) {
        // End the check in flight now: its wait resumes through a queued call on the reply,
        // delivered here so it neither outlives us nor waits for an event loop that may be gone.
        m_reply->abort();
        QCoreApplication::sendPostedEvents(m_reply, QEvent::MetaCall);
    }
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}
