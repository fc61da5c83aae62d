#pragma once

// Whether the back office is reachable: GET /health at the API host's root (not under "/api"),
// a plain request without token, 5 s time-out, at creation and every 30 s. Only status 200
// counts as reachable.
//
//   auto& status = container.read(serverStatusProvider);   // ServerStatusNotifier&
//   bool online = status.state();                          // also status.isReachable()
//   container.listen(serverStatusProvider, this, [&] { ... status.state() ... });  // on changes only
//   status.checkHealth();                                  // one check now (e.g. on a tap)

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"

class ConnectivityMonitor;
class WireManager;
class WireReply;
class TimerHandle;

class ServerStatusNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 30 * 1000;
    static constexpr int kTimeoutMs = 5 * 1000;

    ServerStatusNotifier(std::shared_ptr<ConnectivityMonitor> connectivity, QString apiBaseUrl,
                         QObject* parent = nullptr);
    ~ServerStatusNotifier() override;

    bool isReachable() const { return state(); }
    bool isChecking() const { return _isChecking; }
    // The health address for an API base URL (scheme, host and port, path "/health").
    static QUrl healthUrl(const QUrl& apiBaseUrl);

    // One check; completes when it has ended, at once when one is already in flight.
    QCoro::Task<> checkHealth();
    // The first check and the 30-second timer (the provider calls it once).
    void start() { _startPolling(); }
    void dispose();

private:
    QCoro::Task<> _checkServerStatus();
    void _startPolling();
    void setReachable(bool reachable);

    std::shared_ptr<ConnectivityMonitor> m_connectivity;
    QString m_apiBaseUrl;
    WireManager* m_wire = nullptr;
    std::shared_ptr<TimerHandle> m_timer;
    QPointer<WireReply> m_reply; // the check in flight
    bool _isChecking = false;
    bool m_disposed = false;
};

extern const NotifierProvider<ServerStatusNotifier> serverStatusProvider;
