/*
 * Installs a factory that builds session access from the given Ref's container, so no single
 * container is fixed here.
 */
#include "startup/core_wiring.h"

#include "core/session/session_access.h"
#include "features/auth/providers/auth_session_access.h"

namespace quorvel {

void registerCoreInterfaces()
{
    setSessionAccessFactory([](Ref& ref) -> std::shared_ptr<SessionAccess> {
        return std::make_shared<AuthSessionAccess>(ref.container());
    });
}

} // namespace quorvel
