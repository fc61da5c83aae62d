#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/utils/result.h"
#include "features/auth/models/user.h"

class HttpClient;
class Preferences;
class ProviderContainer;
class SecureStorage;

// Owns the session: restores it at start, refreshes the profile, renews the token for the HTTP
// client, ends the session and tracks how long the till has been offline.
class AuthRepository : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAuthTokenKey = "auth_token";
    static constexpr const char* kRefreshTokenKey = "refresh_token";
    static constexpr const char* kCachedUserKey = "cached_user_profile";
    static constexpr const char* kLastOnlineSyncKey = "last_online_sync";
    static constexpr qint64 kOfflineLimitHours = 24;

    AuthRepository(ProviderContainer& container, std::shared_ptr<HttpClient> client,
                   std::shared_ptr<SecureStorage> secureStorage, std::shared_ptr<Preferences> preferences);
    ~AuthRepository() override;

    QCoro::Task<> init();
    QCoro::Task<Result<User>> getMe();
    QCoro::Task<> handleAuthSuccess(QString token, std::optional<QString> refreshToken);
    QCoro::Task<> logout();
    void checkOfflineLimit();
    void updateLastSyncTime();
    // Renews the access token with the stored refresh token; the new token or an error text.
    QCoro::Task<Result<QString>> refreshTokenAttempt();

    HttpClient& client() const { return *m_client; }
    SecureStorage& secureStorage() const { return *m_secureStorage; }
    Preferences& preferences() const { return *m_preferences; }
    ProviderContainer& container() const { return m_container; }

private:
    ProviderContainer& m_container;
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<Preferences> m_preferences;
};
