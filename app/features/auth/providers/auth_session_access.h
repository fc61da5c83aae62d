#pragma once

#include "core/session/session_access.h"

class User;

// The session as the auth feature keeps it: the token and user cells, renewal and log-out through
// the auth repository, the deactivated-store gate.
class AuthSessionAccess final : public SessionAccess {
public:
    explicit AuthSessionAccess(ProviderContainer& container) : m_container(container) {}

    std::optional<QString> accessToken() const override;
    bool sessionEnded() const override;
    bool hasRefreshToken() const override;
    QCoro::Task<Result<QString>> refreshAccessToken() override;
    QCoro::Task<> signOut() override;
    std::optional<qint64> currentBranchId() const override;
    std::optional<qint64> currentUserId() const override;
    std::optional<qint64> currentStoreId() const override;
    void markStoreInactive() override;
    void listen(QObject* context, std::function<void()> fn) override;

private:
    // The user of the session: none when signed out (a log-out clears it with the tokens) or while
    // the profile is not known.
    const User* signedInUser() const;

    ProviderContainer& m_container;
};
