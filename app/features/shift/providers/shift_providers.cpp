#include "features/shift/providers/shift_providers.h"

#include "features/auth/providers/auth_providers.h"
#include "features/shift/data/shift_repository.h"

namespace {

QCoro::Task<Result<std::optional<ShiftModel>>> loadCurrentShift(std::shared_ptr<ShiftRepository> repository,
                                                                QString token, std::optional<qint64> userId)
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

} // namespace

const FutureProvider<std::optional<ShiftModel>> currentShiftProvider(
    "currentShiftProvider", [](Ref& ref) -> QCoro::Task<Result<std::optional<ShiftModel>>> {
        const auto token = ref.watch(authTokenProvider);
        const auto user = ref.watch(currentUserProvider);
        if (!token)
            return []() -> QCoro::Task<Result<std::optional<ShiftModel>>> { co_return std::optional<ShiftModel>{}; }();
        if (user && (user->isOwner() || user->isManager()))
            return []() -> QCoro::Task<Result<std::optional<ShiftModel>>> { co_return std::optional<ShiftModel>{}; }();
        std::optional<qint64> userId;
        if (user)
            userId = user->id();
        return loadCurrentShift(ref.read(shiftRepositoryProvider), *token, userId);
    });
