/*
 * Fetches the products again when a price_update message arrives on the web socket. The first
 * message opens a window of kCoalesceMs, and further ones within it share its single fetch. A
 * message during a running fetch leads to one more window afterwards. No fetch starts without an
 * auth token or after dispose.
 */
#include "features/product/providers/product_sync_provider.h"

#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "core/services/web_socket_service.h"
#include "core/utils/clock.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/data/product_repository.h"

const NotifierProvider<ProductSyncNotifier> productSyncProvider(
    QStringLiteral("productSyncProvider"), [](Ref& ref) {
        auto notifier = std::make_shared<ProductSyncNotifier>(ref.container());
        ref.onDispose([notifier] { notifier->dispose(); });
        return notifier;
    });

namespace {

// The fetch can outlast the notifier, and done holds a plain pointer to it, so done is called only
// while the guarded pointer is still set.
QCoro::Task<> runRefresh(QPointer<ProductSyncNotifier> self, std::shared_ptr<ProductRepository> repository,
                         std::optional<qint64> branchId, std::function<void()> done)
{
    co_await repository->fetchAndStoreProducts(branchId);
    if (self)
        done();
}

} // namespace

ProductSyncNotifier::ProductSyncNotifier(ProviderContainer& container)
    : StateNotifier<bool>(false), m_container(container)
{
    _listen();
}

ProductSyncNotifier::~ProductSyncNotifier()
{
    dispose();
}

void ProductSyncNotifier::_listen()
{
    // Drops the earlier connection first; otherwise each message would be handled twice.
    if (m_subscription)
        QObject::disconnect(m_subscription);
    auto service = m_container.read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
    m_subscription = connect(service.get(), &WebSocketService::messageReceived, this,
                             [this](const QJsonObject& message) { onMessage(message); });
    setState(true);
}

void ProductSyncNotifier::onMessage(const QJsonObject& message)
{
    if (message.value(QLatin1String("type")).toString() == QLatin1String("price_update"))
        refreshProducts();
}

void ProductSyncNotifier::refreshProducts()
{
    if (m_disposed || !m_container.read(authTokenProvider))
        return;
    if (m_running) {
        // Prices may have changed after the running refresh read them: one more afterwards.
        m_again = true;
        return;
    }
    if (m_window && m_window->isActive())
        return;
    m_window = appClock().singleShot(kCoalesceMs, this, [this] { startRefresh(); });
}

bool ProductSyncNotifier::isRefreshPending() const
{
    return m_running || (m_window && m_window->isActive());
}

void ProductSyncNotifier::startRefresh()
{
    m_window.reset();
    if (m_disposed || !m_container.read(authTokenProvider))
        return;
    const auto& user = m_container.read(currentUserProvider);
    const std::optional<qint64> branchId = user ? user->branchId() : std::nullopt;
    // Set before the call, because the coroutine starts at once: if it finished without waiting,
    // setting the flag afterwards would leave it true for good.
    m_running = true;
    runRefresh(QPointer<ProductSyncNotifier>(this), m_container.read(productRepositoryProvider), branchId, [this] {
        // Cleared before refreshProducts, which would otherwise only set m_again once more and
        // open no window.
        m_running = false;
        if (m_again) {
            m_again = false;
            refreshProducts();
        }
        Q_EMIT refreshFinished();
    });
}

void ProductSyncNotifier::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_subscription)
        QObject::disconnect(m_subscription);
    if (m_window)
        m_window->cancel();
    m_window.reset();
}
