/*
 * Gives the commission screens their own small entry to the tier operations, all of which
 * PayrollRepository carries out. The list provider watches the signed-in user and the repository,
 * so a change in either fetches the tiers again. Results and errors pass through unchanged.
 */
#include "features/commission/data/commission_repository.h"

#include "features/auth/providers/auth_providers.h"
#include "features/commission/data/payroll_repository.h"

const Provider<std::shared_ptr<CommissionRepository>> commissionRepositoryProvider(
    QStringLiteral("commissionRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<CommissionRepository>(ref.watch(payrollRepositoryProvider)); });

namespace {

// The repository is taken by value: the coroutine then owns a share of it until the list has
// arrived, even if the provider is rebuilt meanwhile.
QCoro::Task<Result<RecordList<employee::CommissionTier>>> commissionLoadTiers(std::shared_ptr<CommissionRepository> repository)
{
    auto task = repository->getTiers();
    Result<RecordList<employee::CommissionTier>> tiers = co_await std::move(task);
    co_return tiers;
}

} // namespace

const FutureProvider<RecordList<employee::CommissionTier>> commissionTiersProvider(
    QStringLiteral("commissionTiersProvider"), [](Ref& ref) -> QCoro::Task<Result<RecordList<employee::CommissionTier>>> {
        // Another user's list must not outlive a sign-out.
        ref.watch(currentUserProvider);
        // The lambda returns the task without awaiting it, so `ref` is used only before the first
        // suspension and not after it.
        return commissionLoadTiers(ref.watch(commissionRepositoryProvider));
    });

CommissionRepository::CommissionRepository(std::shared_ptr<PayrollRepository> repository)
    : m_repository(std::move(repository))
{
}

QCoro::Task<Result<RecordList<employee::CommissionTier>>> CommissionRepository::getTiers()
{
    auto task = m_repository->getCommissionTiers();
    Result<RecordList<employee::CommissionTier>> r = co_await std::move(task);
    co_return r;
}

// The write is handed down whole; sending its key and noting a failure happen in
// PayrollRepository, so nothing is noted twice here.
QCoro::Task<Result<employee::CommissionTier>> CommissionRepository::createTier(employee::CommissionTier tier, KeyedWrite write)
{
    auto task = m_repository->createCommissionTier(std::move(tier), std::move(write));
    Result<employee::CommissionTier> r = co_await std::move(task);
    co_return r;
}

// The request path is built from `id`, whatever id the tier itself holds.
QCoro::Task<Result<employee::CommissionTier>> CommissionRepository::updateTier(qint64 id, employee::CommissionTier tier,
                                                                             KeyedWrite write)
{
    auto task = m_repository->updateCommissionTier(id, std::move(tier), std::move(write));
    Result<employee::CommissionTier> r = co_await std::move(task);
    co_return r;
}

QCoro::Task<VoidResult> CommissionRepository::deleteTier(qint64 id, KeyedWrite write)
{
    auto task = m_repository->deleteCommissionTier(id, std::move(write));
    VoidResult r = co_await std::move(task);
    co_return r;
}
