#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/utils/result.h"
#include "features/auth/models/user.h"

class HttpClient;
struct HttpError;
class Preferences;
class ProviderContainer;
class SecureStorage;

// The values of a store registration, as the form holds them.
struct RegisterRequest {
    bool acceptedTerms = false;
    QString email;
    QString fullName;
    std::optional<QString> googleToken;  // only when the form came from a Google account
    QString password;
    QString storeName;
    QString username;
};

// A profile change; absent values are sent as null ("otp" and "avatar_url" are left out).
struct ProfileUpdate {
    std::optional<QString> avatarUrl;
    std::optional<QString> email;
    std::optional<QString> fullName;
    std::optional<QString> otp;
    std::optional<QString> username;
};

// Owns the session: restores it at start, refreshes the profile, renews the token for the HTTP
// client, ends the session and tracks how long the till has been offline.
class AuthRepository : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAuthTokenKey = "auth_token";
    static constexpr const char* kRefreshTokenKey = "refresh_token";
    static constexpr const char* kCachedUserKey = "cached_user_profile";
    // The cached profile's HMAC-SHA256 (settings file) and its key (secure store). A profile that
    // does not verify is ignored: the role it names decides which screens open while offline.
    static constexpr const char* kCachedUserMacKey = "cached_user_profile_mac";
    static constexpr const char* kProfileKeyKey = "cached_profile_key";
    static constexpr const char* kLastOnlineSyncKey = "last_online_sync";
    // False (settings file) once the till is known to hold no session in the secure store: a
    // signed-out till then starts without asking the OS key store, which means D-Bus and perhaps
    // an unlock prompt on Linux. Absent counts as "maybe", so nothing stored before it is lost.
    static constexpr const char* kSessionStoredKey = "session_in_secure_store";
    static constexpr qint64 kOfflineLimitHours = 24;

    AuthRepository(ProviderContainer& container, std::shared_ptr<HttpClient> client,
                   std::shared_ptr<SecureStorage> secureStorage, std::shared_ptr<Preferences> preferences);
    ~AuthRepository() override;

    QCoro::Task<> init();
    QCoro::Task<Result<User>> getMe();
    QCoro::Task<> handleAuthSuccess(QString token, std::optional<QString> refreshToken);
    QCoro::Task<> logout();
    // Changes with every sign-in and sign-out: work begun in one session checks it before going on.
    quint64 sessionNumber() const { return m_session; }
    // A log-out has ended a session here (whatever came after it).
    bool hasSignedOut() const { return m_signedOut; }
    void checkOfflineLimit();
    void updateLastSyncTime();
    // Renews the access token with the stored refresh token; the new token or an error text.
    QCoro::Task<Result<QString>> refreshTokenAttempt();

    // Account operations. Each never throws: an error text fit to show, or the value.
    // Build arguments into locals before co_await-ing these (g++ 12 and braced lists).
    // Signs in; the access token. The exact text "2FA code required" asks for a code.
    QCoro::Task<Result<QString>> login(QString username, QString password,
                                       std::optional<QString> totpCode = std::nullopt);
    // The token; "register_required" comes back as an error holding a JSON object.
    QCoro::Task<Result<QString>> googleLogin(bool loginOnly);
    // The token, or the back office's message when it opened no session.
    QCoro::Task<Result<QString>> registerAccount(RegisterRequest request);
    QCoro::Task<Result<QString>> forgotPassword(QString email);
    QCoro::Task<Result<QString>> resetPassword(QString token, QString password);
    QCoro::Task<VoidResult> acceptTerms();
    QCoro::Task<Result<User>> updateProfile(ProfileUpdate update);
    // Shrinks the picture and uploads it; the URL of the stored picture.
    QCoro::Task<Result<QString>> uploadAvatar(QString filePath);
    QCoro::Task<Result<QString>> requestChangeOTP();
    QCoro::Task<VoidResult> deleteAccount();

    HttpClient& client() const { return *m_client; }
    SecureStorage& secureStorage() const { return *m_secureStorage; }
    Preferences& preferences() const { return *m_preferences; }
    ProviderContainer& container() const { return m_container; }

private:
    // Stores and publishes the token pair of a sign-in answer, then fetches the profile.
    QCoro::Task<Result<QString>> completeSignIn(QJsonObject answer);
    void cacheUser(const User& user);
    // The profile and its MAC into the settings file; a key is made first when none is loaded.
    void writeCachedProfile(const User& user);
    void forgetCachedProfile();
    // The cached profile, when its MAC verifies under the loaded key.
    std::optional<User> verifiedCachedProfile() const;
    // Loads the key from the secure store (making one when absent), or with renew makes a new one
    // (a new session: a profile cached in an earlier one no longer verifies).
    QCoro::Task<> loadProfileKey(bool renew);
    QCoro::Task<> saveProfileKey();
    // Whether the session a renewal was for (its count and the token it renewed) still holds.
    bool renewalStillCurrent(quint64 session, const std::optional<QString>& renewedToken) const;

    ProviderContainer& m_container;
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<Preferences> m_preferences;
    QByteArray m_profileKey;
    // Counts sessions begun and ended: an answer asked for in one is not applied in another.
    quint64 m_session = 0;
    bool m_signedOut = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Taken at construction: the container may be gone by the time a late answer arrives.
    std::shared_ptr<const bool> m_containerAlive;
};
