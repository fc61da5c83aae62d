/*
 * Starts the loads behind the table screens and guards their answers against a closed screen.
 * fetchTables and fetchFloors are plain functions: they read the token and start the request at
 * once, then hand the waiting to awaitTokenLoad. fetchBranch is a coroutine that loads the whole
 * branch list and picks one entry. An empty answer means no token, no match or an owner that has
 * gone, while a failed table or floor request arrives as a Result with its error.
 */
#include "features/table/presentation/table_loading.h"

#include <QPointer>

#include "core/providers/provider_container.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/table/data/table_repository.h"

namespace table_ui {

namespace {

// Awaits a load that needed the token (none when there was no token), keeping its repository.
template <class T>
QCoro::Task<std::optional<Result<T>>> awaitTokenLoad(QPointer<QObject> owner, std::shared_ptr<void> repository,
                                                     std::optional<QCoro::Task<Result<T>>> loading)
{
    if (!loading)
        co_return std::nullopt;
    Result<T> loaded = co_await std::move(*loading);
    // The QPointer turns null when the owner is destroyed during the wait, so the caller never
    // resumes work with a late answer.
    if (!owner)
        co_return std::nullopt;
    co_return std::optional<Result<T>>(std::move(loaded));
}

} // namespace

// The container is read before the first suspension only: a screen may close while these wait.

QCoro::Task<std::optional<Result<RecordList<TableModel>>>> fetchTables(QObject* owner, ProviderContainer& container, qint64 branchId)
{
    const std::optional<QString> token = container.read(authTokenProvider);
    if (!token)
        return awaitTokenLoad<RecordList<TableModel>>(owner, nullptr, std::nullopt);
    auto repository = container.read(tableRepositoryProvider);
    // The repository is passed along only so that the coroutine frame keeps it alive until its
    // request ends.
    return awaitTokenLoad<RecordList<TableModel>>(owner, repository, repository->getTables(*token, branchId));
}

QCoro::Task<std::optional<Result<RecordList<FloorModel>>>> fetchFloors(QObject* owner, ProviderContainer& container, qint64 branchId)
{
    const std::optional<QString> token = container.read(authTokenProvider);
    if (!token)
        return awaitTokenLoad<RecordList<FloorModel>>(owner, nullptr, std::nullopt);
    auto repository = container.read(floorRepositoryProvider);
    return awaitTokenLoad<RecordList<FloorModel>>(owner, repository, repository->getFloors(*token, branchId));
}

QCoro::Task<std::optional<Branch>> fetchBranch(QObject* owner, ProviderContainer& container, qint64 branchId)
{
    // Taken before the wait, since a raw pointer could not tell afterwards whether the owner still
    // exists.
    QPointer<QObject> self(owner);
    auto repository = container.read(branchRepositoryProvider);
    QCoro::Task<Result<QList<Branch>>> loading = repository->getBranches();
    const Result<QList<Branch>> branches = co_await loading;
    if (!self || !branches)
        co_return std::nullopt;
    for (const Branch& b : *branches)
        if (b.id() == branchId)
            co_return b;
    co_return std::nullopt;
}

} // namespace table_ui
