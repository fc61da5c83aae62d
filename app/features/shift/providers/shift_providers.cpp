/*
 * Works out which shift the signed-in cashier has open and keeps that answer in a provider. The
 * provider's own read and the later recheck both go through one helper that decides from token and
 * user whether the back office is asked at all. Two functions then write into the provider's
 * element from outside: one clears a shown shift at once, the other replaces the value after a new
 * request. Both leave a provider that does not exist yet alone.
 */
#include "features/shift/providers/shift_providers.h"

#include "features/auth/providers/auth_providers.h"
#include "features/shift/data/shift_repository.h"

namespace {

using ShiftAnswer = Result<std::optional<ShiftModel>>;

QCoro::Task<ShiftAnswer> loadCurrentShift(std::shared_ptr<ShiftRepository> repository, QString token,
                                          std::optional<qint64> userId)
{
    auto task = repository->getCurrentShift(token, userId);
    const auto answer = co_await std::move(task);
    if (!answer || !*answer)
        co_return std::optional<ShiftModel>{};
    const QJsonValue shift = (*answer)->value(QString::fromLatin1("shift"));
    if (!shift.isObject())
        co_return std::optional<ShiftModel>{};
    auto model = ShiftModel::fromJson(shift.toObject());
    if (!model)
        co_return Err(model.error());
    co_return std::optional<ShiftModel>(*model);
}

QCoro::Task<ShiftAnswer> noShift()
{
    co_return std::optional<ShiftModel>{};
}

QCoro::Task<ShiftAnswer> shiftOf(std::shared_ptr<ShiftRepository> repository, const std::optional<QString>& token,
                                 const std::optional<User>& user)
{
    if (!token)
        return noShift();
    if (user && (user->isOwner() || user->isManager()))
        return noShift();
    // A token without a loaded user still leads to a request, with userId left empty.
    std::optional<qint64> userId;
    if (user)
        userId = user->id();
    return loadCurrentShift(std::move(repository), *token, userId);
}

} // namespace

const FutureProvider<std::optional<ShiftModel>> currentShiftProvider(
    "currentShiftProvider", [](Ref& ref) -> QCoro::Task<ShiftAnswer> {
        // Watching token and user makes a change of either run this read again; the repository is
        // only read, so it triggers nothing.
        const auto token = ref.watch(authTokenProvider);
        const auto user = ref.watch(currentUserProvider);
        return shiftOf(ref.read(shiftRepositoryProvider), token, user);
    });

void noteNoOpenShift(ProviderContainer& container)
{
    if (container.isDestroying() || !container.exists(currentShiftProvider))
        return;
    auto& element = container.elementFor(currentShiftProvider);
    const AsyncValue<std::optional<ShiftModel>>& shown = element.get();
    // An error, or a value that is already empty, stays as it is; only a shown shift is replaced.
    if (shown.hasValue() && shown.value())
        element.setValue(AsyncValue<std::optional<ShiftModel>>::data(std::nullopt));
}

QCoro::Task<void> recheckCurrentShift(ProviderContainer& container)
{
    if (!container.exists(currentShiftProvider) || container.read(currentShiftProvider).isLoading())
        co_return;
    // Taken before the wait, because the container may be gone when the answer comes.
    const std::shared_ptr<const bool> alive = container.aliveFlag();
    const std::optional<QString> token = container.read(authTokenProvider);
    QCoro::Task<ShiftAnswer> asking =
        shiftOf(container.read(shiftRepositoryProvider), token, container.read(currentUserProvider));
    const ShiftAnswer answer = co_await std::move(asking);
    // The flag has to be tested first, since the other checks use the container. A changed token
    // means the answer belongs to an earlier sign-in, so it is dropped.
    if (!*alive || !container.exists(currentShiftProvider) || container.read(authTokenProvider) != token)
        co_return;
    auto& element = container.elementFor(currentShiftProvider);
    // Invalidated meanwhile (a sign-in, an opened shift): that read is the newer one.
    if (element.get().isLoading())
        co_return;
    element.setValue(answer ? AsyncValue<std::optional<ShiftModel>>::data(*answer)
                            : AsyncValue<std::optional<ShiftModel>>::error(answer.error()));
}
