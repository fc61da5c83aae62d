/*
 * Builds the synchronisation service from a provider, handing it the container that reads the
 * provider; the service keeps a reference and must not outlive it.
 */
#include "core/services/auto_sync_service.h"

const Provider<std::shared_ptr<AutoSyncService>> autoSyncServiceProvider("autoSyncServiceProvider", [](Ref& ref) {
    return std::make_shared<AutoSyncService>(ref.container());
});

AutoSyncService::AutoSyncService(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container)
{
}

AutoSyncService::~AutoSyncService() = default;

QCoro::Task<bool> AutoSyncService::triggerManualSync()
{
    co_return false;
}
