#include "features/auth/data/auth_repository.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/utils/clock.h"
#include "core/widgets/snack_bar.h"
#include "config/env.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable authSessionTexts({
    {"authSessionExpired", "Session expired. Please login again.", "Sesi berakhir. Silakan login kembali."},
    {"authNoTokenFound", "No token found", "Token tidak ditemukan"},
    {"authFailedToFetchProfile", "Failed to fetch profile: ", "Gagal mengambil profil: "},
    {"authNoRefreshToken", "No refresh token", "Tidak ada token penyegaran"},
});

QString headersText(const HttpHeaders& headers)
{
    QStringList parts;
    for (const auto& [name, value] : headers.entries())
        parts << name + QString::fromLatin1(": ") + value;
    return parts.join(QString::fromLatin1(", "));
}

QString key(const char* k)
{
    return QString::fromLatin1(k);
}

} // namespace

const StateProvider<std::optional<QString>> authTokenProvider("authTokenProvider", std::optional<QString>{});
const StateProvider<std::optional<QString>> refreshTokenProvider("refreshTokenProvider", std::optional<QString>{});
const StateProvider<std::optional<User>> currentUserProvider("currentUserProvider", std::optional<User>{});
const StateProvider<bool> isStoreDisabledProvider("isStoreDisabledProvider", false);
const StateProvider<bool> isOfflineLimitExceededProvider("isOfflineLimitExceededProvider", false);
const StateProvider<bool> isCfdModeProvider("isCfdModeProvider", false);

const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider("authRepositoryProvider", [](Ref& ref) {
    return std::make_shared<AuthRepository>(ref.container(), ref.read(dioProvider), ref.read(secureStorageProvider),
                                            ref.read(preferencesProvider));
});

AuthRepository::AuthRepository(ProviderContainer& container, std::shared_ptr<HttpClient> client,
                               std::shared_ptr<SecureStorage> secureStorage, std::shared_ptr<Preferences> preferences)
    : m_container(container), m_client(std::move(client)), m_secureStorage(std::move(secureStorage)),
      m_preferences(std::move(preferences))
{
}

AuthRepository::~AuthRepository() = default;

QCoro::Task<> AuthRepository::init()
{
    const auto token = co_await m_secureStorage->read(key(kAuthTokenKey));
    const auto refresh = co_await m_secureStorage->read(key(kRefreshTokenKey));
    if (!token || token->isEmpty()) {
        qDebug() << "AuthRepository: No token found in storage during init";
        co_return;
    }
    setState(m_container, authTokenProvider, std::optional<QString>(*token));
    if (refresh)
        setState(m_container, refreshTokenProvider, std::optional<QString>(*refresh));

    const QString cached = m_preferences->string(key(kCachedUserKey));
    if (!cached.isEmpty()) {
        QJsonParseError parseError;
        const auto doc = QJsonDocument::fromJson(cached.toUtf8(), &parseError);
        if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
            auto user = User::fromJson(doc.object());
            if (user)
                setState(m_container, currentUserProvider, std::optional<User>(*user));
        }
    }
    co_await getMe();
}

QCoro::Task<Result<User>> AuthRepository::getMe()
{
    const auto& l10n = AppLocalizations::forMessages();
    if (!m_container.read(authTokenProvider))
        co_return Err(l10n.text("authNoTokenFound"));

    auto fallback = [this, &l10n](const QString& error) -> Result<User> {
        if (const auto& user = m_container.read(currentUserProvider))
            return *user;
        return Err(l10n.text("authFailedToFetchProfile") + error);
    };

    const HttpResult answer = co_await m_client->get(QString::fromLatin1("/auth/me"));
    if (!answer)
        co_return fallback(answer.error().toString());
    if (!answer->data.isObject())
        co_return fallback(QString::fromLatin1("The profile answer is not an object"));
    auto user = User::fromJson(answer->data.toObject());
    if (!user)
        co_return fallback(user.error());

    setState(m_container, currentUserProvider, std::optional<User>(*user));
    setState(m_container, isStoreDisabledProvider, false);
    m_preferences->setValue(key(kCachedUserKey),
                            QString::fromUtf8(QJsonDocument(user->toJson()).toJson(QJsonDocument::Compact)));
    co_return *user;
}

QCoro::Task<> AuthRepository::handleAuthSuccess(QString token, std::optional<QString> refreshToken)
{
    setState(m_container, authTokenProvider, std::optional<QString>(token));
    setState(m_container, refreshTokenProvider, refreshToken);
    co_await m_secureStorage->write(key(kAuthTokenKey), token);
    if (refreshToken)
        co_await m_secureStorage->write(key(kRefreshTokenKey), *refreshToken);
}

QCoro::Task<> AuthRepository::logout()
{
    if (isMessageBarMounted())
        showSnackBar(AppLocalizations::forMessages().text("authSessionExpired"), SnackBarKind::Error);
    co_await m_secureStorage->remove(key(kAuthTokenKey));
    co_await m_secureStorage->remove(key(kRefreshTokenKey));
    m_preferences->remove(key(kCachedUserKey));
    setState(m_container, authTokenProvider, std::optional<QString>{});
    setState(m_container, refreshTokenProvider, std::optional<QString>{});
    setState(m_container, currentUserProvider, std::optional<User>{});
}

void AuthRepository::checkOfflineLimit()
{
    const QVariant stored = m_preferences->value(key(kLastOnlineSyncKey));
    bool ok = false;
    const qint64 last = stored.toLongLong(&ok);
    if (!stored.isValid() || !ok) {
        updateLastSyncTime();
        return;
    }
    const qint64 elapsedHours = (appClock().msSinceEpoch() - last) / (3600 * 1000);
    setState(m_container, isOfflineLimitExceededProvider, elapsedHours > kOfflineLimitHours);
}

void AuthRepository::updateLastSyncTime()
{
    m_preferences->setValue(key(kLastOnlineSyncKey), appClock().msSinceEpoch());
    setState(m_container, isOfflineLimitExceededProvider, false);
}

QCoro::Task<Result<QString>> AuthRepository::refreshTokenAttempt()
{
    const auto refreshToken = m_container.read(refreshTokenProvider);
    if (!refreshToken)
        co_return Err(AppLocalizations::forMessages().text("authNoRefreshToken"));

    // A client of its own, without the authorisation interceptor, so the renewal is never renewed.
    HttpClient renewal(HttpClient::jsonOptions(m_client->options().baseUrl));
    renewal.addInterceptor(std::make_shared<RequestLogInterceptor>());
    // Built outside the co_await: g++ 12 cannot keep an initializer list in a coroutine frame.
    QJsonObject body;
    body.insert(QString::fromLatin1("refresh_token"), *refreshToken);
    const HttpResult answer = co_await renewal.post(QString::fromLatin1("/auth/refresh"), QJsonValue(body));
    if (!answer) {
        const HttpError& error = answer.error();
        qDebug().noquote() << "Refresh Token Failed: " + error.message;
        if (error.response) {
            qDebug().noquote() << "Refresh Token Response Data: "
                               << maskJsonForLog(error.response->data, error.request.path, false);
            qDebug().noquote() << "Refresh Token Response Headers: "
                               << headersText(maskHeadersForLog(error.response->headers));
            qDebug().noquote() << "Refresh Token Request Headers: "
                               << headersText(maskHeadersForLog(error.request.headers));
        }
        co_return Err(errorTextOf(error, QString::fromLatin1("Refresh failed: ") + error.message));
    }
    const QJsonObject reply = answer->data.toObject();
    const QJsonValue token = reply.value(QString::fromLatin1("token"));
    if (!token.isString())
        co_return Err(QString::fromLatin1("Refresh failed: the answer holds no token"));

    co_await m_secureStorage->write(key(kAuthTokenKey), token.toString());
    const QJsonValue newRefresh = reply.value(QString::fromLatin1("refresh_token"));
    if (newRefresh.isString()) {
        co_await m_secureStorage->write(key(kRefreshTokenKey), newRefresh.toString());
        setState(m_container, refreshTokenProvider, std::optional<QString>(newRefresh.toString()));
    }
    setState(m_container, authTokenProvider, std::optional<QString>(token.toString()));
    co_return token.toString();
}
