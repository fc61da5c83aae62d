#include "features/payment/providers/xendit_balance_provider.h"

#include <memory>
#include <optional>
#include <utility>

#include "features/auth/providers/auth_providers.h"
#include "features/store/data/store_repository.h"

namespace {

// Who a balance was read for: the user and their store.
std::optional<std::pair<qint64, qint64>> xbBalanceOwner(const std::optional<User>& user)
{
    if (!user)
        return std::nullopt;
    return std::make_pair(user->id(), user->store() ? user->store()->id() : qint64(-1));
}

} // namespace

const FutureProvider<double> xenditBalanceProvider(
    QStringLiteral("xenditBalanceProvider"), [](Ref& ref) -> QCoro::Task<Result<double>> {
        std::shared_ptr<StoreRepository> repository = ref.watch(storeRepositoryProvider);
        ProviderContainer* container = &ref.container();
        const auto owner = xbBalanceOwner(container->read(currentUserProvider));
        // A later sign-in of the same user keeps a fresh session's token; a change of user or a
        // log-out (no token) drops the value, so the next reader asks again.
        ref.listen(currentUserProvider, [container, owner] {
            if (xbBalanceOwner(container->read(currentUserProvider)) != owner)
                container->invalidate(xenditBalanceProvider);
        });
        ref.listen(authTokenProvider, [container] {
            if (!container->read(authTokenProvider))
                container->invalidate(xenditBalanceProvider);
        });
        auto task = repository->getXenditBalance();
        co_return co_await std::move(task);
    });
