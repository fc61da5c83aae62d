#pragma once

// Follows the server's price announcements on the kitchen WebSocket and refreshes the local
// catalogue when one arrives. Announcements that come in quick succession give one refresh.

#include <QMetaObject>

#include <memory>

#include "core/providers/provider_container.h"

class QJsonObject;
class TimerHandle;

// State: false while being built, true once subscribed.
class ProductSyncNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    // Announcements arriving within this window (and during a refresh) share one refresh.
    static constexpr int kCoalesceMs = 300;

    explicit ProductSyncNotifier(ProviderContainer& container);
    ~ProductSyncNotifier() override;

    // Asks for a refresh of the signed-in user's branch (none without a session).
    void refreshProducts();
    void dispose();

    // A refresh is waiting for its window or running.
    bool isRefreshPending() const;

Q_SIGNALS:
    // A refresh started here has ended (successfully or not; failures go to the debug log).
    void refreshFinished();

private:
    void _listen();
    void onMessage(const QJsonObject& message);
    void startRefresh();

    ProviderContainer& m_container;
    QMetaObject::Connection m_subscription;
    std::shared_ptr<TimerHandle> m_window;
    bool m_running = false;
    bool m_again = false;
    bool m_disposed = false;
};

// Watched by the screens that show the catalogue; kept for the container's life once built.
extern const NotifierProvider<ProductSyncNotifier> productSyncProvider;
