#include "features/sync/services/auto_sync_service.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <utility>

#include "core/database/app_database.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/services/server_status.h"
#include "core/utils/clock.h"
#include "core/widgets/snack_bar.h"
#include "l10n/app_localizations.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/order_repository.h"
#include "features/order/data/unsent_sales.h"
#include "features/product/data/product_repository.h"
#include "features/promotion/providers/promotion_providers.h"
#include "features/sync/data/sync_repository.h"

const Provider<std::shared_ptr<AutoSyncService>> autoSyncServiceProvider("autoSyncServiceProvider", [](Ref& ref) {
    auto service = std::make_shared<AutoSyncService>(ref.container());
    service->init();
    ref.onDispose([service] { service->dispose(); });
    return service;
});

namespace {

const L10nTable syncTexts({
    {"syncSalesHeldBack",
     "%1 offline sale(s) are held back until the server accepts these products: %2",
     "%1 penjualan offline ditahan sampai server menerima produk berikut: %2"},
    {"syncUnseenSale", "Sale %1 was on its way when the till stopped or its session ended; it is kept and checked with the server.",
     "Penjualan %1 sedang dikirim saat kasir berhenti atau sesinya berakhir; penjualan disimpan dan diperiksa ke server."},
    {"syncSaleRefused", "Sale #%1 was turned down by the server and is set aside: %2",
     "Penjualan #%1 ditolak server dan disisihkan: %2"},
    {"syncOthersWaiting", "%1 sale(s) of other users on this device wait to be uploaded; each goes up when its user signs in.",
     "%1 penjualan pengguna lain di perangkat ini menunggu dikirim; masing-masing terkirim saat penggunanya masuk."},
});

// Start of the pull window: the last 24 hours, or back to the last successful synchronisation
// when that is older, so a till that was offline longer still receives every change since.
QDateTime pullSince(ProviderContainer& container)
{
    const QDateTime now = appClock().now();
    QDateTime since = now.addSecs(-AutoSyncService::kPullWindowSecs);
    const QVariant stored =
        container.read(preferencesProvider)->value(QLatin1String(AuthRepository::kLastOnlineSyncKey));
    bool ok = false;
    const qint64 lastMs = stored.toLongLong(&ok);
    if (stored.isValid() && ok && lastMs > 0) {
        const QDateTime last = QDateTime::fromMSecsSinceEpoch(lastMs);
        if (last < since)
            since = last;
    }
    return since;
}

// A till that has not yet had the whole catalogue of the signed-in store and branch (a new till,
// another store or branch) asks for everything: a store whose products did not change within the
// window would otherwise give it nothing to sell.
QString wholePullKey(const User& user)
{
    const QString branch = user.branchId() ? QString::number(*user.branchId()) : QStringLiteral("all");
    return QStringLiteral("sync_whole_catalogue_%1_%2").arg(user.storeId().value_or(0)).arg(branch);
}

} // namespace

AutoSyncService::AutoSyncService(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container)
{
}

AutoSyncService::~AutoSyncService()
{
    dispose();
}

void AutoSyncService::init()
{
    // The customer display started on the till's folder shares its database: only the till
    // pushes and pulls it, or two processes would upload the same sales.
    if (m_container.read(isCfdModeProvider)) {
        m_disposed = true;
        return;
    }
    m_lifecycle = m_container.read(appLifecycleProvider);
    connect(m_lifecycle.get(), &AppLifecycle::changed, this,
            [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    checkOfflineLimit();
    // A new till has an empty catalogue: waiting for the first tick would leave it unable to sell
    // for five minutes, so a session that begins (or is already there) starts a run at once.
    m_container.listen(authTokenProvider, this, [this] { onSessionChanged(); });
    m_container.listen(currentUserProvider, this, [this] { onSessionChanged(); });
    onSessionChanged();
    m_syncTimer = appClock().periodic(kSyncIntervalMs, this, [this] { _triggerSync(); });
    m_offlineTimer = appClock().periodic(kOfflineCheckIntervalMs, this, [this] { checkOfflineLimit(); });
}

void AutoSyncService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_lifecycle)
        m_lifecycle->disconnect(this);
    if (m_connectivity)
        m_connectivity->disconnect(this);
    for (auto* timer : {&m_syncTimer, &m_offlineTimer}) {
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    }
}

void AutoSyncService::checkOfflineLimit()
{
    m_container.read(authRepositoryProvider)->checkOfflineLimit();
}

void AutoSyncService::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state == AppLifecycleState::Resumed && !m_disposed)
        checkOfflineLimit();
}

void AutoSyncService::onConnectivityChanged(const QList<ConnectionKind>& kinds)
{
    if (m_disposed)
        return;
    // A till is usually wired: Ethernet counts as much as Wi-Fi or mobile data.
    if (kinds.contains(ConnectionKind::Mobile) || kinds.contains(ConnectionKind::Wifi)
        || kinds.contains(ConnectionKind::Ethernet))
        _triggerSync();
}

void AutoSyncService::onSessionChanged()
{
    if (m_disposed)
        return;
    const auto& token = m_container.read(authTokenProvider);
    const auto& user = m_container.read(currentUserProvider);
    if (!token || !user || user->isSuperAdmin()) {
        m_sessionUserId.reset();
        return;
    }
    // Nothing is synchronised before the first session, so the network watch (which loads the
    // platform's network-information plug-ins) starts with it rather than with the sign-in screen.
    // Changes only: the session's own run below stands for the state it starts in.
    if (!m_connectivity) {
        m_connectivity = m_container.read(connectivityProvider);
        connect(m_connectivity.get(), &ConnectivityMonitor::changed, this,
                [this](const QList<ConnectionKind>& kinds) { onConnectivityChanged(kinds); });
    }
    // A renewed token or a refreshed profile of the same user is not a new session.
    if (m_sessionUserId == user->id())
        return;
    m_sessionUserId = user->id();
    auto announcing = announceTillWork(user->id());
    Q_UNUSED(announcing);
    if (_isSyncing)
        m_sessionRunPending = true;
    else
        _triggerSync();
}

QCoro::Task<bool> AutoSyncService::triggerManualSync()
{
    co_return co_await _triggerSync();
}

QCoro::Task<bool> AutoSyncService::_triggerSync()
{
    if (_isSyncing || m_disposed)
        co_return false;
    {
        const auto& token = m_container.read(authTokenProvider);
        const auto& user = m_container.read(currentUserProvider);
        if (!token || !user)
            co_return false;
        if (user->isSuperAdmin())
            co_return false;
    }

    _isSyncing = true;
    qDebug().noquote() << "Auto-Sync: Triggering...";
    QPointer<AutoSyncService> self(this);
    const bool success = co_await runSteps();
    if (!self)
        co_return false;
    _isSyncing = false;
    Q_EMIT syncFinished(success);
    if (std::exchange(m_sessionRunPending, false) && !m_disposed)
        _triggerSync();
    co_return success;
}

void AutoSyncService::reportHeldBack(const QList<SyncRepository::HeldBackSale>& sales)
{
    // A sale turned down is set aside and never read by a push again: named once, on one line.
    QStringList refusals;
    for (const auto& sale : sales) {
        if (sale.refusal)
            refusals.append(AppLocalizations::forMessages().text("syncSaleRefused").arg(sale.orderId).arg(*sale.refusal));
    }
    if (!refusals.isEmpty()) {
        const QString text = refusals.join(QStringLiteral("; "));
        qDebug().noquote() << "Auto-Sync: " + text;
        Q_EMIT salesHeldBack(text);
        if (isMessageBarMounted())
            showSnackBar(text, SnackBarKind::Error);
    }
    QStringList names;
    for (const auto& sale : sales) {
        for (const QString& name : sale.productNames) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    // Told once per change, not on every run while the same sales wait.
    if (names == m_heldBackNames)
        return;
    m_heldBackNames = names;
    if (names.isEmpty())
        return;
    const QString text = AppLocalizations::forMessages()
                             .text("syncSalesHeldBack")
                             .arg(sales.size())
                             .arg(names.join(QStringLiteral(", ")));
    qDebug().noquote() << "Auto-Sync: " + text;
    Q_EMIT salesHeldBack(text);
    if (isMessageBarMounted())
        showSnackBar(text, SnackBarKind::Error);
}

void AutoSyncService::notice(const QString& text)
{
    qDebug().noquote() << "Auto-Sync: " + text;
    Q_EMIT tillNotice(text);
    if (isMessageBarMounted())
        showSnackBar(text, SnackBarKind::Info);
}

QCoro::Task<> AutoSyncService::announceTillWork(qint64 userId)
{
    QPointer<AutoSyncService> self(this);
    QStringList numbers;
    for (const qint64 id : UnsentSales::takeUnseen(m_container.read(preferencesProvider).get(), userId))
        numbers.append(QLatin1Char('#') + QString::number(id));
    if (!numbers.isEmpty())
        notice(AppLocalizations::forMessages().text("syncUnseenSale").arg(numbers.join(QStringLiteral(", "))));
    QCoro::Task<Result<int>> counting = m_container.read(unsentSalesProvider)->othersWaiting(userId);
    const Result<int> others = co_await std::move(counting);
    if (!self || m_disposed)
        co_return;
    if (!others) {
        qWarning().noquote() << "Counting other users' unsent sales failed: " + others.error();
        co_return;
    }
    if (*others > 0)
        notice(AppLocalizations::forMessages().text("syncOthersWaiting").arg(*others));
}

QCoro::Task<bool> AutoSyncService::runSteps()
{
    QPointer<AutoSyncService> self(this);
    ProviderContainer& container = m_container;

    // Its outcome does not influence the run.
    container.read(serverStatusProvider).checkHealth();

    try {
        if (container.read(authTokenProvider)) {
            std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
            QCoro::Task<> upload = products->syncPendingProducts();
            co_await std::move(upload);
            if (!self)
                co_return false;
        }

        // What this till left open (a sale whose answer never came, a gateway order whose screen
        // went) is ended through the order routes before anything is uploaded.
        if (const std::optional<QString> token = container.read(authTokenProvider)) {
            QCoro::Task<OrderRepository::Settlement> settling =
                container.read(orderRepositoryProvider)->settleOpenOrders(*token, saleMakerOf(container.read(currentUserProvider)));
            const OrderRepository::Settlement settled = co_await std::move(settling);
            if (!self)
                co_return false;
            for (const QString& text : settled.notices)
                notice(text);
        }

        std::shared_ptr<SyncRepository> repository = container.read(syncRepositoryProvider);
        QCoro::Task<Result<QString>> pushing = repository->pushData();
        const Result<QString> push = co_await std::move(pushing);
        if (!self)
            co_return false;
        // Also after a failure part-way: the sales turned down before it are set aside by now.
        reportHeldBack(repository->heldBackSales());
        QDateTime since = pullSince(container);
        QString wholeKey;
        if (const std::optional<User> user = container.read(currentUserProvider)) {
            wholeKey = wholePullKey(*user);
            bool whole = !container.read(preferencesProvider)->value(wholeKey).toBool();
            if (!whole) {
                // The settings outlived the database (a new file): its catalogue is empty again.
                std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
                QCoro::Task<Result<QList<database::QueryRow>>> looking = db->select(
                    QStringLiteral("SELECT 1 FROM \"products\" WHERE \"store_id\" = ?1 LIMIT 1"),
                    database::SqlParams{user->storeId().value_or(0)});
                const Result<QList<database::QueryRow>> any = co_await std::move(looking);
                if (!self)
                    co_return false;
                whole = any && any->isEmpty();
            }
            if (whole)
                since = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
            else
                wholeKey.clear();
        }
        QCoro::Task<Result<QString>> pulling = repository->pullData(since);
        const Result<QString> pull = co_await std::move(pulling);
        if (!self)
            co_return false;
        if (pull && !wholeKey.isEmpty())
            container.read(preferencesProvider)->setValue(wholeKey, true);
        // The promotions too, as the catalogue: one switched off or ended in the back office stops
        // discounting on this till, and one started there applies here.
        // Those who show or apply them read the list anew; the cart keeps the old one until it comes.
        if (container.read(authTokenProvider))
            container.invalidate(promotionsProvider);

        if (!push) {
            qDebug().noquote() << "Auto-Sync Push Failed: " + push.error();
            co_return false;
        }
        if (!pull) {
            qDebug().noquote() << "Auto-Sync Pull Failed: " + pull.error();
            co_return false;
        }
        container.read(authRepositoryProvider)->updateLastSyncTime();
        qDebug().noquote() << "Auto-Sync: Complete";
        co_return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "Auto-Sync Error: " + QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << "Auto-Sync Error: unknown failure";
    }
    co_return false;
}
