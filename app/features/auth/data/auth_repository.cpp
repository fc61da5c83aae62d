/*
 * Signs users in and out, restores a stored session at start, renews tokens, and runs the account
 * calls for registration, passwords, terms, profile and avatar. Tokens go to secure storage, while
 * the profile goes to preferences with a keyed MAC, and the providers defined here publish both to
 * the rest of the program. Operations that span a request compare a session counter before and
 * after it where a late answer could otherwise change another session's profile or tokens. A
 * sign-in stores the tokens, publishes them and then fetches the profile, which needs the
 * published token. Failures come back as error texts in the Result instead of being thrown.
 */
#include "features/auth/data/auth_repository.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/network/repeat_key.h"
#include "core/network/request_log.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/utils/clock.h"
#include "core/utils/image_utils.h"
#include "core/widgets/snack_bar.h"
#include "config/env.h"
#include "features/auth/data/google_sign_in.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

namespace {

// Rows hold the lookup key, the English text and the Indonesian text. A text ending in a colon and
// a space is a prefix: getMe appends the reason to "Failed to fetch profile: ".
const L10nTable authSessionTexts({
    {"authSessionExpired", "Session expired. Please login again.", "Sesi berakhir. Silakan login kembali."},
    {"authNoTokenFound", "No token found", "Token tidak ditemukan"},
    {"authFailedToFetchProfile", "Failed to fetch profile: ", "Gagal mengambil profil: "},
    {"authNoRefreshToken", "No refresh token", "Tidak ada token penyegaran"},
    {"authLoginFailed", "Login failed", "Gagal masuk"},
    {"authForgotPasswordFailed", "Failed to request password reset", "Gagal meminta reset password"},
    {"authForgotPasswordSent", "Instructions sent to your email", "Instruksi telah dikirim ke email Anda"},
});

QString text(const char* k)
{
    return AppLocalizations::forMessages().text(k);
}

// "Failed to reset password" and friends have one text in both languages.
QString fixed(const char* k)
{
    return QString::fromLatin1(k);
}

// A body that is not an object converts to an empty one, so a missing body, a missing "message"
// and a message of another type all give the fallback. An empty string message is still a string
// and is returned as it is.
QString messageOr(const HttpResponse& answer, const QString& fallback)
{
    const QJsonValue message = answer.data.toObject().value(QString::fromLatin1("message"));
    return message.isString() ? message.toString() : fallback;
}

// Failures of the HTTP client become the answer's "error" text, else the operation's fallback.
QString failureText(const HttpError& error, const QString& fallback)
{
    return errorTextOf(error, fallback);
}

// Joins the headers into one log line, for example "a: 1, b: 2". It masks nothing itself, so
// callers pass headers that have already been masked.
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

// Absent, null and non-string values all become nullopt. An empty string stays a value, so callers
// that cannot use one must test for it themselves.
std::optional<QString> optionalText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// An unset value is sent as an explicit JSON null, which keeps the field in the request body
// instead of dropping it.
QJsonValue nullable(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The values of a "register_required" answer that the registration form takes over.
void copyKeys(const QJsonObject& from, QJsonObject& to)
{
    // A field missing from the answer reads as undefined, and inserting undefined into a
    // QJsonObject adds no key, so the copy holds just the fields that came.
    for (const char* field : {"email", "full_name", "google_token"})
        to.insert(key(field), from.value(key(field)));
}

QByteArray newProfileKey()
{
    // The bytes may start uninitialised because the fill covers the whole array: 32 / 4 = 8 words
    // of 32 bits. A new length must stay a multiple of 4, or the tail would keep random memory
    // contents, and loadProfileKey checks for the same 32.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// HMAC-SHA256 over the UTF-8 bytes of the profile text, in Base64 so that it can be stored as a
// string. A change of one character in the text, even of spacing, gives another MAC.
QString profileMac(const QString& profile, const QByteArray& profileKey)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(profile.toUtf8(), profileKey, QCryptographicHash::Sha256).toBase64());
}

// Compared in constant time, so the comparison tells nothing about how much of a forged MAC matched.
bool sameMac(const QString& a, const QString& b)
{
    const QByteArray x = a.toLatin1(), y = b.toLatin1();
    if (x.size() != y.size())
        return false;
    // Differing bits are gathered with OR and no early exit: 'A' (0x41) against 'C' (0x43) leaves
    // 0x02 in diff, and later equal bytes cannot clear it.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

// An answer that arrived after the session it was asked for had ended.
QString sessionChanged()
{
    return QString::fromLatin1("The session changed before the answer arrived");
}

// The last segment of a path, backslashes counted as separators too.
QString lastPathSegment(const QString& path)
{
    // "a\b\c.jpg" becomes "a/b/c.jpg" and yields "c.jpg". A path without separators is returned
    // whole, and one ending in a separator gives an empty name.
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normalised.section(QLatin1Char('/'), -1);
}

} // namespace

// These providers are the session as the rest of the program sees it. An empty auth token means
// signed out to getMe, whereas a token without a current user is a valid state: signed in, profile
// not yet known.
const StateProvider<std::optional<QString>> authTokenProvider("authTokenProvider", std::optional<QString>{});
const StateProvider<std::optional<QString>> refreshTokenProvider("refreshTokenProvider", std::optional<QString>{});
const StateProvider<std::optional<User>> currentUserProvider("currentUserProvider", std::optional<User>{});
const StateProvider<bool> isStoreDisabledProvider("isStoreDisabledProvider", false);
// Raised or lowered by checkOfflineLimit from the stored time of the last sync, and lowered by
// updateLastSyncTime.
const StateProvider<bool> isOfflineLimitExceededProvider("isOfflineLimitExceededProvider", false);
const StateProvider<bool> isCfdModeProvider("isCfdModeProvider", false);

const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider("authRepositoryProvider", [](Ref& ref) {
    return std::make_shared<AuthRepository>(ref.container(), ref.read(dioProvider), ref.read(secureStorageProvider),
                                            ref.read(preferencesProvider));
});

// Construction reads no storage, so a stored session stays unseen until init runs. The container
// is held by reference, which is why its own alive flag is kept beside the repository's.
AuthRepository::AuthRepository(ProviderContainer& container, std::shared_ptr<HttpClient> client,
                               std::shared_ptr<SecureStorage> secureStorage, std::shared_ptr<Preferences> preferences)
    : m_container(container), m_client(std::move(client)), m_secureStorage(std::move(secureStorage)),
      m_preferences(std::move(preferences)), m_containerAlive(container.aliveFlag())
{
}

AuthRepository::~AuthRepository()
{
    // Coroutines still waiting on a request end quietly instead of touching a dead container.
    *m_alive = false;
}

// Restores the session in stages: tokens from secure storage, then the cached profile if its MAC
// verifies, then a fresh profile from the server. The cached one is published first so that a
// start without a connection still has a user.
QCoro::Task<> AuthRepository::init()
{
    // The repository or its container may be destroyed while a coroutine is suspended. The guard
    // is therefore tested again after a co_await and before members are touched; a new co_await in
    // these methods needs the same test behind it.
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return;
    // The flag has three states. A stored false ends the start here without asking secure storage;
    // true or no value at all goes on to read the tokens, so a missing flag does not lose an
    // existing session.
    const QVariant stored = m_preferences->value(key(kSessionStoredKey));
    if (stored.isValid() && !stored.toBool()) {
        forgetCachedProfile();
        co_return;
    }
    const auto token = co_await m_secureStorage->read(key(kAuthTokenKey));
    if (!*alive)
        co_return;
    const auto refresh = co_await m_secureStorage->read(key(kRefreshTokenKey));
    if (!*alive)
        co_return;
    if (!token || token->isEmpty()) {
        qDebug() << "AuthRepository: No token found in storage during init";
        // Records the absence, so the next start returns at the flag without reading secure
        // storage.
        m_preferences->setValue(key(kSessionStoredKey), false);
        forgetCachedProfile();
        co_return;
    }
    setState(m_container, authTokenProvider, std::optional<QString>(*token));
    if (refresh)
        setState(m_container, refreshTokenProvider, std::optional<QString>(*refresh));

    // The key must be in memory before verifiedCachedProfile runs, since without one it returns
    // nothing. If no usable key was stored, a new one is made here and the old cached profile
    // fails its check.
    co_await loadProfileKey(false);
    if (!*alive)
        co_return;
    if (const std::optional<User> user = verifiedCachedProfile())
        setState(m_container, currentUserProvider, user);
    co_await getMe();
    if (!*alive)
        co_return;
}

// Fetches the profile, publishes it and caches it. On failure it returns the profile already in
// state as a success, so a successful result does not prove that the server answered. An error
// comes back when there is no token, no known user to fall back on, or the repository has gone.
QCoro::Task<Result<User>> AuthRepository::getMe()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const auto& l10n = AppLocalizations::forMessages();
    if (!m_container.read(authTokenProvider))
        co_return Err(l10n.text("authNoTokenFound"));

    auto fallback = [this, &l10n](const QString& error) -> Result<User> {
        if (const auto& user = m_container.read(currentUserProvider))
            return *user;
        return Err(l10n.text("authFailedToFetchProfile") + error);
    };

    // Taken before the request and compared after it. Without this, an answer for a user who has
    // signed out meanwhile would be published and cached as the current profile.
    const quint64 session = m_session;
    const HttpResult answer = co_await m_client->get(QString::fromLatin1("/auth/me"));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (m_session != session)
        co_return fallback(sessionChanged());
    if (!answer)
        co_return fallback(http_error_text::reason(answer.error()));
    if (!answer->data.isObject())
        co_return fallback(QString::fromLatin1("The profile answer is not an object"));
    auto user = User::fromJson(answer->data.toObject());
    if (!user)
        co_return fallback(user.error());

    setState(m_container, currentUserProvider, std::optional<User>(*user));
    // A profile answer that parses clears the store-disabled state. The fallback paths leave that
    // state as it was.
    setState(m_container, isStoreDisabledProvider, false);
    writeCachedProfile(*user);
    co_return *user;
}

// Publishes the tokens before storing them, so they are usable while the writes are still waiting.
// registerAccount relies on the token being in state when it goes on to getMe.
QCoro::Task<> AuthRepository::handleAuthSuccess(QString token, std::optional<QString> refreshToken)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return;
    // Raised before the first co_await, so answers still under way for the earlier session no
    // longer match once they arrive.
    ++m_session;
    setState(m_container, authTokenProvider, std::optional<QString>(token));
    setState(m_container, refreshTokenProvider, refreshToken);
    // A new key for the new session: a profile cached under the previous key no longer verifies,
    // even if its text is still in preferences.
    co_await loadProfileKey(true);
    if (!*alive)
        co_return;
    // Set before the token is written. If the program ends between the two, the next start finds
    // no token and corrects the flag; in the reverse order, a stored token could sit behind a
    // false flag and be skipped by init.
    m_preferences->setValue(key(kSessionStoredKey), true);
    co_await m_secureStorage->write(key(kAuthTokenKey), token);
    if (!*alive)
        co_return;
    if (refreshToken) {
        co_await m_secureStorage->write(key(kRefreshTokenKey), *refreshToken);
        if (!*alive)
            co_return;
    }
}

// Ends the session in memory, secure storage and preferences. The counter goes up first and the
// published state is cleared last, after the removals, so between the two the old token can still
// be read from the provider.
QCoro::Task<> AuthRepository::logout()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return;
    ++m_session;
    if (isMessageBarMounted())
        showSnackBar(AppLocalizations::forMessages().text("authSessionExpired"), SnackBarKind::Error);
    co_await m_secureStorage->remove(key(kAuthTokenKey));
    if (!*alive)
        co_return;
    co_await m_secureStorage->remove(key(kRefreshTokenKey));
    if (!*alive)
        co_return;
    co_await m_secureStorage->remove(key(kProfileKeyKey));
    if (!*alive)
        co_return;
    m_profileKey.clear();
    m_preferences->setValue(key(kSessionStoredKey), false);
    // The cached profile goes together with the key that verified it, and with the flag now false
    // the next start ends before reading any token.
    forgetCachedProfile();
    m_signedOut = true;
    setState(m_container, authTokenProvider, std::optional<QString>{});
    setState(m_container, refreshTokenProvider, std::optional<QString>{});
    setState(m_container, currentUserProvider, std::optional<User>{});
}

void AuthRepository::checkOfflineLimit()
{
    const QVariant stored = m_preferences->value(key(kLastOnlineSyncKey));
    bool ok = false;
    const qint64 last = stored.toLongLong(&ok);
    // With no readable time of the last sync there is nothing to measure from, so the offline
    // period starts counting now and the limit counts as not exceeded.
    if (!stored.isValid() || !ok) {
        updateLastSyncTime();
        return;
    }
    // Integer division drops the started hour: 5,400,000 ms (90 minutes) counts as 1. Because the
    // comparison is strict, a span of exactly kOfflineLimitHours, or that plus 59 minutes, does
    // not yet exceed the limit.
    const qint64 elapsedHours = (appClock().msSinceEpoch() - last) / (3600 * 1000);
    setState(m_container, isOfflineLimitExceededProvider, elapsedHours > kOfflineLimitHours);
}

void AuthRepository::updateLastSyncTime()
{
    m_preferences->setValue(key(kLastOnlineSyncKey), appClock().msSinceEpoch());
    setState(m_container, isOfflineLimitExceededProvider, false);
}

// Both tests are needed. The counter catches a logout still waiting on its removals, when the old
// token is still published; the token catches another renewal that finished first, since renewals
// do not raise the counter.
bool AuthRepository::renewalStillCurrent(quint64 session, const std::optional<QString>& renewedToken) const
{
    // A sign-out or another sign-in meanwhile: the renewed tokens must not bring the ended session
    // back, nor be handed to the one signed in since (the waiting requests were not theirs).
    return m_session == session && m_container.read(authTokenProvider) == renewedToken;
}

// Trades the refresh token for a new auth token, storing the result first and publishing it
// afterwards. The session is checked again after each storage write, because a sign-out can happen
// during those waits. The counter is left alone, as a renewal continues the same session and
// requests under way stay valid.
QCoro::Task<Result<QString>> AuthRepository::refreshTokenAttempt()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const auto refreshToken = m_container.read(refreshTokenProvider);
    if (!refreshToken)
        co_return Err(AppLocalizations::forMessages().text("authNoRefreshToken"));
    const quint64 session = m_session;
    // The token being replaced, remembered for comparison with the published one after the waits.
    const std::optional<QString> renewedToken = m_container.read(authTokenProvider);

    // A client of its own, without the authorisation interceptor, so the renewal is never renewed.
    HttpClient renewal(HttpClient::jsonOptions(m_client->options().baseUrl));
    renewal.addInterceptor(std::make_shared<RequestLogInterceptor>());
    // Built outside the co_await: g++ 12 cannot keep an initializer list in a coroutine frame.
    QJsonObject body;
    body.insert(QString::fromLatin1("refresh_token"), *refreshToken);
    const HttpResult answer = co_await renewal.post(QString::fromLatin1("/auth/refresh"), QJsonValue(body));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer) {
        const HttpError& error = answer.error();
        qCDebug(lcHttp).noquote() << "Refresh Token Failed: " + error.message;
        if (error.response) {
            // The reply body and both sets of headers pass through the masking helpers before they
            // are logged, since a token exchange can carry credentials in either.
            qCDebug(lcHttp).noquote() << "Refresh Token Response Data: "
                               << maskJsonForLog(error.response->data, error.request.path, false);
            qCDebug(lcHttp).noquote() << "Refresh Token Response Headers: "
                               << headersText(maskHeadersForLog(error.response->headers));
            qCDebug(lcHttp).noquote() << "Refresh Token Request Headers: "
                               << headersText(maskHeadersForLog(error.request.headers));
        }
        co_return Err(prefixedHttpErrorText(QString::fromLatin1("Refresh failed: "), error));
    }
    const QJsonObject reply = answer->data.toObject();
    const QJsonValue token = reply.value(QString::fromLatin1("token"));
    if (!token.isString())
        co_return Err(QString::fromLatin1("Refresh failed: the answer holds no token"));

    // Checked before the first write too, so that an answer arriving after the session ended
    // leaves storage untouched.
    if (!renewalStillCurrent(session, renewedToken))
        co_return Err(QString::fromLatin1("Refresh failed: the session ended meanwhile"));
    co_await m_secureStorage->write(key(kAuthTokenKey), token.toString());
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!renewalStillCurrent(session, renewedToken))
        co_return Err(QString::fromLatin1("Refresh failed: the session ended meanwhile"));
    const QJsonValue newRefresh = reply.value(QString::fromLatin1("refresh_token"));
    // The server may answer without a new refresh token; the current one then stays in use, in
    // storage and in state.
    if (newRefresh.isString()) {
        co_await m_secureStorage->write(key(kRefreshTokenKey), newRefresh.toString());
        if (!*alive)
            co_return Err(QString::fromLatin1("Cancelled"));
        if (!renewalStillCurrent(session, renewedToken))
            co_return Err(QString::fromLatin1("Refresh failed: the session ended meanwhile"));
        setState(m_container, refreshTokenProvider, std::optional<QString>(newRefresh.toString()));
    }
    // Must come last: renewalStillCurrent compares the published token with the one being
    // replaced, so publishing the new one earlier would make the remaining check fail on this
    // renewal's own change.
    setState(m_container, authTokenProvider, std::optional<QString>(token.toString()));
    co_return token.toString();
}

// ---- account operations

void AuthRepository::forgetCachedProfile()
{
    // Without a token the session cannot be resumed, so the profile it cached (bank and identity
    // numbers included) has no reader left: it goes.
    m_preferences->remove(key(kCachedUserKey));
    // The MAC is of no use without its profile text, so the two entries are removed as a pair,
    // just as writeCachedProfile writes them as a pair.
    m_preferences->remove(key(kCachedUserMacKey));
}

// Gives the published profile and the cached copy the same user. Callers check the session first,
// as this method does not.
void AuthRepository::cacheUser(const User& user)
{
    setState(m_container, currentUserProvider, std::optional<User>(user));
    writeCachedProfile(user);
}

void AuthRepository::writeCachedProfile(const User& user)
{
    // A profile may arrive before a key has been loaded. The key is then made here and its saving
    // is started but not awaited, since this is no coroutine; the MAC below needs just the copy in
    // memory.
    if (m_profileKey.isEmpty()) {
        m_profileKey = newProfileKey();
        saveProfileKey();
    }
    // The MAC is computed from the very string that is stored. Verification works on that string
    // as well, so it does not depend on the JSON being written the same way twice.
    const QString profile = QString::fromUtf8(QJsonDocument(user.toJson()).toJson(QJsonDocument::Compact));
    m_preferences->setValue(key(kCachedUserKey), profile);
    m_preferences->setValue(key(kCachedUserMacKey), profileMac(profile, m_profileKey));
}

// Returns the cached user if there is a key, the MAC matches and the text parses as a user;
// otherwise nothing, which leaves init to the server's answer. The MAC is tested before parsing,
// so altered text does not reach the JSON parser.
std::optional<User> AuthRepository::verifiedCachedProfile() const
{
    const QString cached = m_preferences->string(key(kCachedUserKey));
    if (cached.isEmpty() || m_profileKey.isEmpty())
        return std::nullopt;
    if (!sameMac(profileMac(cached, m_profileKey), m_preferences->string(key(kCachedUserMacKey)))) {
        qWarning().noquote() << "AuthRepository: the cached profile does not verify and is ignored";
        return std::nullopt;
    }
    QJsonParseError parseError;
    const auto doc = QJsonDocument::fromJson(cached.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    auto user = User::fromJson(doc.object());
    if (!user)
        return std::nullopt;
    return *user;
}

// With renew false the stored key is reused if it is intact; with renew true storage is not read
// and a new key replaces the old one. Either way a key is in memory when the task completes,
// unless the repository went away during the read.
QCoro::Task<> AuthRepository::loadProfileKey(bool renew)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!renew) {
        auto storage = m_secureStorage;
        const std::optional<QString> stored = co_await storage->read(key(kProfileKeyKey));
        if (!*alive)
            co_return;
        const QByteArray loaded = stored ? QByteArray::fromBase64(stored->toLatin1()) : QByteArray();
        // A missing key decodes to zero bytes and a damaged one usually to another length. Both
        // fall through to a new key, which overwrites the stored one.
        if (loaded.size() == 32) {
            m_profileKey = loaded;
            co_return;
        }
    }
    // Where no OS key store answers, the key lives in memory only: the cached profile then does
    // not verify after a restart, and an offline start waits for the server's profile.
    m_profileKey = newProfileKey();
    auto saving = saveProfileKey();
    co_await std::move(saving);
}

QCoro::Task<> AuthRepository::saveProfileKey()
{
    // The storage pointer and the encoded key are copied into locals before the wait, so the write
    // does not depend on the repository, or on m_profileKey staying unchanged, once it has
    // started.
    auto storage = m_secureStorage;
    const QString value = QString::fromLatin1(m_profileKey.toBase64());
    co_await storage->write(key(kProfileKeyKey), value);
}

// The shared end of password and Google sign-in: checks the answer, stores the tokens, publishes
// them and fetches the profile. Unlike handleAuthSuccess it stores first, so the program does not
// appear signed in until the writes have finished.
QCoro::Task<Result<QString>> AuthRepository::completeSignIn(QJsonObject answer)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const QJsonValue token = answer.value(QString::fromLatin1("token"));
    // An empty token would show the till signed in with nothing to send (a start reads it as none).
    if (!token.isString() || token.toString().isEmpty())
        co_return Err(QString::fromLatin1("The sign-in answer holds no token"));
    const std::optional<QString> refresh = optionalText(answer.value(QString::fromLatin1("refresh_token")));

    co_await loadProfileKey(true);
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    // Set ahead of the token for the same reason as in handleAuthSuccess: a true flag without a
    // token corrects itself at the next start.
    m_preferences->setValue(key(kSessionStoredKey), true);
    co_await m_secureStorage->write(key(kAuthTokenKey), token.toString());
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (refresh) {
        co_await m_secureStorage->write(key(kRefreshTokenKey), *refresh);
        if (!*alive)
            co_return Err(QString::fromLatin1("Cancelled"));
    }
    // The counter and both tokens change with no co_await between them, so no other coroutine can
    // resume and see the new counter with the old tokens. getMe below then records the new counter
    // value.
    ++m_session;
    setState(m_container, authTokenProvider, std::optional<QString>(token.toString()));
    setState(m_container, refreshTokenProvider, refresh);
    // A failed profile request leaves the user signed in without a profile.
    co_await getMe();
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    co_return token.toString();
}

QCoro::Task<Result<QString>> AuthRepository::login(QString username, QString password,
                                                   std::optional<QString> totpCode)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    QJsonObject body;
    body.insert(QString::fromLatin1("username"), username);
    body.insert(QString::fromLatin1("password"), password);
    // The field is left out when no code was given, unlike the nullable fields elsewhere that are
    // sent as null.
    if (totpCode)
        body.insert(QString::fromLatin1("totp_code"), *totpCode);
    const HttpResult answer = co_await m_client->post(QString::fromLatin1("/auth/login"), QJsonValue(body));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer)
        co_return Err(failureText(answer.error(), text("authLoginFailed")));
    // An answer that is not an object turns into an empty one here, and completeSignIn rejects it
    // for lacking a token.
    co_return co_await completeSignIn(answer->data.toObject());
}

// Gets an ID token from Google, then exchanges it at the server for this program's own tokens. An
// unknown user is not signed in but comes back as a "register_required" error for the registration
// form.
QCoro::Task<Result<QString>> AuthRepository::googleLogin(bool loginOnly)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const std::shared_ptr<GoogleSignIn> google = m_container.read(googleSignInProvider);
    QStringList scopes;
    scopes.append(QString::fromLatin1("email"));
    scopes.append(QString::fromLatin1("profile"));
    const Result<std::optional<GoogleAccount>> account = co_await google->signIn(scopes);
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!account)
        co_return Err(account.error());
    // Sign-in has three outcomes: an error, a success without an account, which is treated as
    // aborted, and an account. The optional must be tested before it is dereferenced for the ID
    // token.
    if (!account->has_value())
        co_return Err(QString::fromLatin1("Google Sign-In aborted"));
    const std::optional<QString> idToken = (*account)->idToken;
    if (!idToken)
        co_return Err(QString::fromLatin1("Failed to retrieve Google ID Token"));

    QJsonObject body;
    body.insert(QString::fromLatin1("token"), *idToken);
    body.insert(QString::fromLatin1("login_only"), loginOnly);
    const HttpResult answer = co_await m_client->post(QString::fromLatin1("/auth/google"), QJsonValue(body));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer) {
        const QString fallback = isMessageBarMounted() ? text("authLoginFailed") : fixed("Google Login failed");
        co_return Err(failureText(answer.error(), fallback));
    }
    const QJsonObject reply = answer->data.toObject();
    // The error text is itself compact JSON here, with "error" set to "register_required" beside
    // the copied form values. A caller has to parse it before showing it, while the other errors
    // from this method are plain text.
    if (reply.value(QString::fromLatin1("status")).toString() == QLatin1String("register_required")) {
        QJsonObject signUp;
        signUp.insert(QString::fromLatin1("error"), QString::fromLatin1("register_required"));
        copyKeys(reply, signUp);
        co_return Err(QString::fromUtf8(QJsonDocument(signUp).toJson(QJsonDocument::Compact)));
    }
    co_return co_await completeSignIn(reply);
}

// Success takes two forms. With a token in the answer the user is signed in and the token is
// returned; with just a message, that message is returned and no session is started. An answer
// with neither is an error.
QCoro::Task<Result<QString>> AuthRepository::registerAccount(RegisterRequest request)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    QJsonObject body;
    body.insert(QString::fromLatin1("store_name"), request.storeName);
    body.insert(QString::fromLatin1("username"), request.username);
    body.insert(QString::fromLatin1("password"), request.password);
    body.insert(QString::fromLatin1("full_name"), request.fullName);
    body.insert(QString::fromLatin1("email"), request.email);
    body.insert(QString::fromLatin1("google_token"), nullable(request.googleToken));
    body.insert(QString::fromLatin1("accepted_terms"), request.acceptedTerms);
    const HttpResult answer = co_await m_client->post(QString::fromLatin1("/auth/register"), QJsonValue(body));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer) {
        const HttpError& error = answer.error();
        co_return Err(failureText(error, fixed("Registration failed")));
    }
    const QJsonObject reply = answer->data.toObject();
    const QJsonValue token = reply.value(QString::fromLatin1("token"));
    if (!token.isString() || token.toString().isEmpty()) {
        const QJsonValue message = reply.value(QString::fromLatin1("message"));
        if (message.isString())
            co_return message.toString();
        co_return Err(QString::fromLatin1("The registration answer holds neither a token nor a message"));
    }
    // Has to come before the profile step: getMe refuses to run without a published token, and
    // cacheUser needs the new session's key for its MAC.
    co_await handleAuthSuccess(token.toString(), optionalText(reply.value(QString::fromLatin1("refresh_token"))));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const QJsonValue userValue = reply.value(QString::fromLatin1("user"));
    std::optional<User> user;
    // A user sent along with the token saves a second request. If it is missing or does not parse,
    // getMe fetches it, and a failure there does not undo the registration: the token is still
    // returned.
    if (userValue.isObject()) {
        auto built = User::fromJson(userValue.toObject());
        if (built)
            user = *built;
    }
    if (user)
        cacheUser(*user);
    else
        co_await getMe();
        if (!*alive)
            co_return Err(QString::fromLatin1("Cancelled"));
    co_return token.toString();
}

QCoro::Task<Result<QString>> AuthRepository::forgotPassword(QString email)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    QJsonObject body;
    body.insert(QString::fromLatin1("email"), email);
    const HttpResult answer =
        co_await m_client->post(QString::fromLatin1("/auth/forgot-password"), QJsonValue(body));
        if (!*alive)
            co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer)
        co_return Err(failureText(answer.error(), text("authForgotPasswordFailed")));
    // Success needs no particular body: the server's own message is shown if there is one, else
    // the localised text.
    co_return messageOr(*answer, text("authForgotPasswordSent"));
}

// The token is the caller's reset token and goes into the body. The session's tokens and counter
// are not touched, so a successful reset signs nobody in.
QCoro::Task<Result<QString>> AuthRepository::resetPassword(QString token, QString password)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    QJsonObject body;
    body.insert(QString::fromLatin1("token"), token);
    body.insert(QString::fromLatin1("password"), password);
    const HttpResult answer = co_await m_client->post(QString::fromLatin1("/auth/reset-password"), QJsonValue(body));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer)
        co_return Err(failureText(answer.error(), fixed("Failed to reset password")));
    co_return messageOr(*answer, fixed("Password reset successful"));
}

// Reports the acceptance to the server, then stamps the local profile with the device's current
// time. With no profile in state there is nothing to stamp, and the call still succeeds.
QCoro::Task<VoidResult> AuthRepository::acceptTerms()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const quint64 session = m_session;
    const HttpResult answer = co_await m_client->post(QString::fromLatin1("/auth/terms"));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer)
        co_return Err(failureText(answer.error(), fixed("Failed to accept terms")));
    // The profile read below would belong to whoever signed in since, and the acceptance would be
    // recorded on the wrong user.
    if (m_session != session)
        co_return Err(sessionChanged());
    // The main screen's terms gate lets the user through without a new profile request.
    if (const auto& user = m_container.read(currentUserProvider))
        cacheUser(user->copyWith(appClock().now()));
    co_return VoidResult{};
}

// Sends the change and settles on one profile to cache, taken from the best source at hand: the
// server's answer, else a new profile request, else the old profile with the sent values laid over
// it. After a time-out it first finds out whether the change took effect before reporting failure.
QCoro::Task<Result<User>> AuthRepository::updateProfile(ProfileUpdate update)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    // A copy from before the request: it supplies the id for the path and is the base for the
    // overlay at the end.
    const std::optional<User> current = m_container.read(currentUserProvider);
    if (!current)
        co_return Err(fixed("User not data found"));
    QJsonObject body;
    body.insert(QString::fromLatin1("username"), nullable(update.username));
    body.insert(QString::fromLatin1("full_name"), nullable(update.fullName));
    body.insert(QString::fromLatin1("email"), nullable(update.email));
    if (update.otp)
        body.insert(QString::fromLatin1("otp"), *update.otp);
    if (update.avatarUrl)
        body.insert(QString::fromLatin1("avatar_url"), *update.avatarUrl);
    const QString path = QString::fromLatin1("/users/") + QString::number(current->id());
    const quint64 session = m_session;
    const HttpResult answer = co_await m_client->put(path, QJsonValue(body));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    // Tested ahead of both success and failure, because either branch may go on to cache a
    // profile.
    if (m_session != session)
        co_return Err(sessionChanged());
    if (!answer) {
        // A time-out after the server acted: the profile it now holds decides. Told "failed", the
        // user would try again with a code the first request already used.
        if (outcomeUnknown(answer.error())) {
            const HttpResult now = co_await m_client->get(QString::fromLatin1("/auth/me"));
            if (!*alive)
                co_return Err(QString::fromLatin1("Cancelled"));
            if (m_session != session)
                co_return Err(sessionChanged());
            if (now && now->data.isObject()) {
                const QJsonObject held = now->data.toObject();
                bool applied = true;
                // Compares just the strings that were sent. Nulls are skipped as fields without a
                // new value, and the code is skipped as it is not compared with the profile. Sent
                // full_name "A" with email null: a held "A" counts as applied, while a held "B" or
                // a missing full_name does not, and the failure is reported.
                for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
                    if (it.key() != QLatin1String("otp") && it.value().isString() && held.value(it.key()) != it.value())
                        applied = false;
                }
                if (applied) {
                    if (auto user = User::fromJson(held)) {
                        cacheUser(*user);
                        co_return *user;
                    }
                }
            }
        }
        co_return Err(failureText(answer.error(), fixed("Gagal memperbarui profil")));
    }
    if (answer->data.isObject()) {
        if (auto user = User::fromJson(answer->data.toObject())) {
            cacheUser(*user);
            co_return *user;
        }
    }
    // Stored, but not sent back (an empty 2xx, a bare message): calling it a failure would invite
    // a second change with a code already used. The profile as the server now has it, else as sent.
    const HttpResult again = co_await m_client->get(QString::fromLatin1("/auth/me"));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (m_session != session)
        co_return Err(sessionChanged());
    std::optional<User> stored;
    if (again && again->data.isObject())
        if (auto user = User::fromJson(again->data.toObject()))
            stored = *user;
    if (!stored) {
        // Old values stay where null was sent: with an old name "A" and email "x", sending name
        // "B" and a null email gives "B" and "x". The code is left out so that it does not end up
        // in the cached profile.
        QJsonObject sent = current->toJson();
        for (auto it = body.constBegin(); it != body.constEnd(); ++it)
            if (it.key() != QLatin1String("otp") && it.value().isString())
                sent.insert(it.key(), it.value());
        if (auto user = User::fromJson(sent))
            stored = *user;
    }
    if (!stored)
        co_return Err(QString::fromLatin1("The profile answer is not an object"));
    cacheUser(*stored);
    co_return *stored;
}

// Uploads a compressed copy of the picture and returns its url. The profile itself is not changed
// here; updateProfile is what sends an avatarUrl to the server.
QCoro::Task<Result<QString>> AuthRepository::uploadAvatar(QString filePath)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const Result<QString> compressed = co_await ImageUtils::compressImage(filePath, 512, 85);
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!compressed)
        co_return Err(compressed.error());
    MultipartFile file;
    file.field = QString::fromLatin1("image");
    file.filePath = *compressed;
    file.fileName = lastPathSegment(*compressed);
    MultipartForm form;
    form.files.append(file);
    const HttpResult answer = co_await m_client->upload(QString::fromLatin1("/upload"), form);
    // The shrunk copy has served its purpose whatever the answer.
    ImageUtils::removeCompressed(filePath, *compressed);
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer)
        co_return Err(failureText(answer.error(), fixed("Gagal mengupload foto")));
    const QJsonValue url = answer->data.toObject().value(QString::fromLatin1("url"));
    if (!url.isString())
        co_return Err(QString::fromLatin1("The upload answer holds no url"));
    co_return url.toString();
}

QCoro::Task<Result<QString>> AuthRepository::requestChangeOTP()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const HttpResult answer = co_await m_client->post(QString::fromLatin1("/auth/request-change-otp"));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer)
        co_return Err(failureText(answer.error(), fixed("Gagal meminta OTP")));
    co_return messageOr(*answer, fixed("Kode verifikasi terkirim"));
}

// The local session ends after the server has confirmed the deletion. On a failed request the user
// stays signed in and can try again.
QCoro::Task<VoidResult> AuthRepository::deleteAccount()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    const HttpResult answer = co_await m_client->del(QString::fromLatin1("/auth/me"));
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!answer)
        co_return Err(failureText(answer.error(), fixed("Failed to delete account")));
    // Clears the tokens, the profile key and the cached profile, since the account they belonged
    // to is gone.
    co_await logout();
    if (!*alive)
        co_return Err(QString::fromLatin1("Cancelled"));
    co_return VoidResult{};
}
