#include "features/onboarding/data/onboarding_provider.h"

#include "features/auth/providers/auth_providers.h"
#include "features/payment/data/payment_repository.h"

namespace {

QCoro::Task<Result<bool>> answer(bool value)
{
    co_return value;
}

QCoro::Task<Result<bool>> hasNoPaymentMethod(std::shared_ptr<PaymentRepository> repository, QString token)
{
    auto task = repository->getPaymentMethods(token);
    const auto methods = co_await std::move(task);
    // An unreachable back office without a stored list never opens the wizard.
    if (!methods)
        co_return false;
    // A method that could not be read is still a method.
    co_return methods->isEmpty() && methods->unreadable.isEmpty();
}

} // namespace

const FutureProvider<bool> needsOnboardingProvider("needsOnboardingProvider", [](Ref& ref) -> QCoro::Task<Result<bool>> {
    const auto user = ref.watch(currentUserProvider);
    if (!user || !user->isOwner())
        return answer(false);
    const auto& store = user->store();
    if (!store || !store->address() || store->address()->isEmpty())
        return answer(true);
    const auto token = ref.read(authTokenProvider);
    if (!token)
        return answer(false);
    return hasNoPaymentMethod(ref.read(paymentRepositoryProvider), *token);
});
