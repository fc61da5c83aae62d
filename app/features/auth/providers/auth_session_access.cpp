/*
 * Answers questions about the session by reading the provider container at each call, so nothing
 * is cached here and a change of token or user shows at once. Renewal and log-out are passed to
 * the auth repository, whose shared pointer is kept in the coroutine until the work ends.
 */
#include "features/auth/providers/auth_session_access.h"

#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"

std::optional<QString> AuthSessionAccess::accessToken() const
{
    return m_container.read(authTokenProvider);
}

bool AuthSessionAccess::sessionEnded() const
{
    // A present token, or a repository the container does not hold yet, means no ended session;
    // only then is the repository asked.
    if (m_container.read(authTokenProvider) || !m_container.exists(authRepositoryProvider))
        return false;
    return m_container.read(authRepositoryProvider)->hasSignedOut();
}

bool AuthSessionAccess::hasRefreshToken() const
{
    return m_container.read(refreshTokenProvider).has_value();
}

QCoro::Task<Result<QString>> AuthSessionAccess::refreshAccessToken()
{
    // Held here: the repository outlives the renewal even if the container drops it meanwhile.
    const std::shared_ptr<AuthRepository> repository = m_container.read(authRepositoryProvider);
    QCoro::Task<Result<QString>> renewing = repository->refreshTokenAttempt();
    Result<QString> renewed = co_await std::move(renewing);
    co_return renewed;
}

QCoro::Task<> AuthSessionAccess::signOut()
{
    const std::shared_ptr<AuthRepository> repository = m_container.read(authRepositoryProvider);
    QCoro::Task<> leaving = repository->logout();
    co_await std::move(leaving);
}

std::optional<qint64> AuthSessionAccess::currentBranchId() const
{
    const auto& user = m_container.read(currentUserProvider);
    if (!user)
        return std::nullopt;
    return user->branchId();
}

const User* AuthSessionAccess::signedInUser() const
{
    // The pointer is for immediate use: the callers here read it without suspending in between.
    const auto& user = m_container.read(currentUserProvider);
    return user ? &*user : nullptr;
}

std::optional<qint64> AuthSessionAccess::currentUserId() const
{
    const User* user = signedInUser();
    return user ? std::optional<qint64>(user->id()) : std::nullopt;
}

std::optional<qint64> AuthSessionAccess::currentStoreId() const
{
    const User* user = signedInUser();
    if (!user)
        return std::nullopt;
    // The user's own store id wins over the nested store's. With no store id and a nested store 7
    // the answer is 7; with neither it is empty.
    if (user->storeId())
        return user->storeId();
    if (user->store())
        return user->store()->id();
    return std::nullopt;
}

void AuthSessionAccess::markStoreInactive()
{
    setState(m_container, isStoreDisabledProvider, true);
}

void AuthSessionAccess::listen(QObject* context, std::function<void()> fn)
{
    // Token and user are watched separately, with the same callback. The move comes last because
    // the first registration still needs fn.
    m_container.listen(authTokenProvider, context, fn);
    m_container.listen(currentUserProvider, context, std::move(fn));
}
