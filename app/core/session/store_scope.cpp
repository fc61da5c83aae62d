/*
 * Limits reads to the signed-in store through a callable that may outlive its container.
 */
#include "core/session/store_scope.h"

#include "core/session/session_access.h"

StoreScope sessionStoreScope(ProviderContainer& container)
{
    ProviderContainer* c = &container;
    std::shared_ptr<const bool> alive = container.aliveFlag();
    return [c, alive]() -> std::optional<qint64> {
        // Checked before c is used, because the raw pointer does not keep the container alive.
        if (!*alive)
            return std::nullopt;
        return c->read(sessionAccessProvider)->currentStoreId();
    };
}

std::optional<qint64> scopedStore(const StoreScope& scope)
{
    if (!scope)
        return std::nullopt;
    return scope();
}
