#pragma once

// AutoSyncService: when synchronisation runs. A run starts when a session begins (a sign-in, or
// the app starting with a stored session), every 300 s, when the connectivity monitor reports a
// mobile, Wi-Fi or wired connection (also the one found when subscribing), and on demand
// (triggerManualSync, from the forced-synchronisation screen). It is skipped while another run is under way, without a token
// or signed-in user, and for the platform administrator. In order: a health check (not awaited),
// the catalogue's pending products, the push, then the pull (also after a failed push); the time
// of the last synchronisation is recorded only when push and pull both succeeded. The offline
// limit is re-checked at start, every 60 s and on resume.

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/sync/data/sync_repository.h"

class AppLifecycle;
class ConnectivityMonitor;
class TimerHandle;
enum class AppLifecycleState;
enum class ConnectionKind;

class AutoSyncService : public QObject {
    Q_OBJECT
public:
    static constexpr int kSyncIntervalMs = 300 * 1000;
    static constexpr int kOfflineCheckIntervalMs = 60 * 1000;
    static constexpr qint64 kPullWindowSecs = 24 * 3600;

    explicit AutoSyncService(ProviderContainer& container, QObject* parent = nullptr);
    ~AutoSyncService() override;

    // Observers, the connectivity subscription and both timers (the provider calls it once).
    void init();
    void dispose();
    void didChangeAppLifecycleState(AppLifecycleState state);

    // Runs one complete synchronisation; true when it succeeded and the time was recorded.
    QCoro::Task<bool> triggerManualSync();
    bool isSyncing() const { return _isSyncing; }

Q_SIGNALS:
    // A run ended (whatever started it) with its outcome.
    void syncFinished(bool success);
    // Offline sales wait because they sell products the server has not accepted; the text names
    // them. Sent when that list changes (also shown in the message bar).
    void salesHeldBack(const QString& text);
    // At a session's start: the sales whose outcome the cashier never saw (the till stopped while
    // their request was under way), and the other users' sales waiting on this till, one line each.
    void tillNotice(const QString& text);

private:
    QCoro::Task<bool> _triggerSync();
    QCoro::Task<bool> runSteps();
    void onConnectivityChanged(const QList<ConnectionKind>& kinds);
    void onSessionChanged();
    void checkOfflineLimit();
    void reportHeldBack(const QList<SyncRepository::HeldBackSale>& sales);
    QCoro::Task<> announceTillWork(qint64 userId);
    void notice(const QString& text);

    ProviderContainer& m_container;
    std::shared_ptr<ConnectivityMonitor> m_connectivity;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    std::shared_ptr<TimerHandle> m_syncTimer;
    std::shared_ptr<TimerHandle> m_offlineTimer;
    bool _isSyncing = false;
    bool m_disposed = false;
    // The user whose session last started a run; a new session (sign-in) starts one again.
    std::optional<qint64> m_sessionUserId;
    // A session began while an earlier session's run was under way: run once more after it.
    bool m_sessionRunPending = false;
    QStringList m_heldBackNames;
};

extern const Provider<std::shared_ptr<AutoSyncService>> autoSyncServiceProvider;
