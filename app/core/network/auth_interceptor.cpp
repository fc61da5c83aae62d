#include "core/network/auth_interceptor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "config/env.h"
#include "core/session/session_access.h"
#include "l10n/app_localizations.h"

namespace {

// Wakes a request that waits in the renewal queue.
class Waiter : public QObject {
    Q_OBJECT
public:
    std::optional<HttpResult> result;
    void finish(HttpResult r)
    {
        result = std::move(r);
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

QString bearer(const QString& token)
{
    return QStringLiteral("Bearer ") + token;
}

// The token a request was sent with, when it carried a bearer one.
std::optional<QString> sentToken(const RequestOptions& request)
{
    const std::optional<QString> header = request.headers.get(QStringLiteral("Authorization"));
    if (!header || !header->startsWith(QStringLiteral("Bearer ")))
        return std::nullopt;
    return header->mid(7);
}

// The requests of the signed-out app: signing in, registering and resetting a password. Requests
// to another address (absolute URLs) are not the back office's and are never held back.
bool needsNoSession(const RequestOptions& request)
{
    static const QStringList kSignedOutPaths = {
        QStringLiteral("/auth/login"),           QStringLiteral("/auth/google"),
        QStringLiteral("/auth/register"),        QStringLiteral("/auth/forgot-password"),
        QStringLiteral("/auth/reset-password"),
    };
    if (request.path.contains(QStringLiteral("://")))
        return true;
    QString path = request.path;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return kSignedOutPaths.contains(path);
}

const L10nTable signedOutTexts({
    {"httpSignedOut", "Not signed in: the request was not sent", "Belum masuk: permintaan tidak dikirim"},
});

} // namespace

const Provider<std::shared_ptr<AuthInterceptor>> authInterceptorProvider("authInterceptorProvider", [](Ref& ref) {
    return std::make_shared<AuthInterceptor>(ref.container());
});

const Provider<std::shared_ptr<HttpClient>> dioProvider("dioProvider", [](Ref& ref) {
    auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(Env::instance().apiBaseUrl()));
    client->addInterceptor(ref.read(authInterceptorProvider));
    client->addInterceptor(std::make_shared<RequestLogInterceptor>());
    return client;
});

AuthInterceptor::AuthInterceptor(ProviderContainer& container)
    : m_container(container), m_containerAlive(container.aliveFlag())
{
}

AuthInterceptor::~AuthInterceptor()
{
    // A renewal still in flight must not touch the container once it is gone.
    *m_alive = false;
}

QCoro::Task<std::optional<HttpResult>> AuthInterceptor::onRequest(RequestOptions& options)
{
    if (!*m_containerAlive)
        co_return std::nullopt;
    const std::shared_ptr<SessionAccess> session = m_container.read(sessionAccessProvider);
    const std::optional<QString> token = session->accessToken();
    if (token && !options.headers.contains(QStringLiteral("Authorization")))
        options.headers.set(QStringLiteral("Authorization"), bearer(*token));
    if (!token && !options.headers.contains(QStringLiteral("Authorization")) && !needsNoSession(options)
        && session->sessionEnded()) {
        // A screen of the ended session still asks (a page being taken down, a pusher resuming, a
        // provider reloading for the user that just went, a timer): it ends here, unsent, instead
        // of reaching the back office without a token.
        HttpError unsent;
        unsent.kind = HttpError::Kind::Cancel;
        unsent.message = AppLocalizations::forMessages().text("httpSignedOut");
        unsent.request = options;
        co_return HttpResult(std::unexpect, std::move(unsent));
    }
    co_return std::nullopt;
}

QCoro::Task<HttpResult> AuthInterceptor::replay(RequestOptions request, QString token)
{
    request.headers.set(QStringLiteral("Authorization"), bearer(token));
    if (m_replayObserver)
        m_replayObserver(request);
    // A bare client: no default headers, no handlers, so the replay is neither logged nor renewed.
    // It keeps the normal time-outs, so one hung replay cannot hold every queued request forever.
    HttpClientOptions options;
    options.baseUrl = request.baseUrl;
    HttpClient client(options);
    RequestOptions plain;
    plain.method = request.method;
    plain.baseUrl = request.baseUrl;
    plain.path = request.path;
    plain.query = request.query;
    plain.headers = request.headers;
    plain.data = request.data;
    plain.rawBody = request.rawBody;
    plain.multipart = request.multipart;
    plain.decodeAnswer = request.decodeAnswer;
    plain.bounds = request.bounds;
    co_return co_await client.request(std::move(plain));
}

QCoro::Task<HttpResult> AuthInterceptor::onError(HttpError error)
{
    const int status = error.statusCode();
    const LifetimeGuard alive{m_alive, m_containerAlive};
    if (!*alive)
        co_return std::unexpected(error);
    if (error.request.baseUrl.isEmpty())
        error.request.baseUrl = m_container.read(dioProvider)->options().baseUrl;
    if (status == 401) {
        const std::shared_ptr<SessionAccess> session = m_container.read(sessionAccessProvider);
        const std::optional<QString> current = session->accessToken();
        const std::optional<QString> sent = sentToken(error.request);
        if (sent && sent != current) {
            // Sent under a token that has since been renewed or whose session ended: the refusal
            // says nothing of the current session, which is neither renewed nor ended for it. Only
            // a renewal of the same session takes the request on; another user's never does.
            if (!current || !renewedInto(*sent, *current))
                co_return std::unexpected(error);
            QCoro::Task<HttpResult> replaying = replay(error.request, *current);
            HttpResult answer = co_await std::move(replaying);
            if (answer || answer.error().kind != HttpError::Kind::Unknown)
                co_return answer;
            co_return std::unexpected(error);
        }
        if (current && current == m_endingToken)
            co_return std::unexpected(error); // that session is being ended already
        if (!session->hasRefreshToken()) {
            co_await endSession(*session, current);
            co_return std::unexpected(error);
        }
        if (_isRefreshing) {
            auto waiter = std::make_shared<Waiter>();
            RequestOptions request = error.request;
            _pendingRequests.push_back([this, waiter, request, error](std::optional<QString> token) {
                if (!token) {
                    waiter->finish(std::unexpected(error));
                    return;
                }
                [](AuthInterceptor* self, std::shared_ptr<Waiter> w, RequestOptions r, QString t,
                   HttpError initial) -> QCoro::Task<> {
                    QCoro::Task<HttpResult> replaying = self->replay(std::move(r), std::move(t));
                    HttpResult answer = co_await std::move(replaying);
                    if (answer)
                        w->finish(std::move(answer));
                    else if (answer.error().kind == HttpError::Kind::Unknown)
                        w->finish(std::unexpected(initial));
                    else
                        w->finish(std::move(answer));
                }(this, waiter, request, *token, error);
            });
            if (!waiter->result)
                co_await qCoro(waiter.get(), &Waiter::done);
            co_return std::move(*waiter->result);
        }

        _isRefreshing = true;
        Result<QString> renewed = Err(QString());
        try {
            renewed = co_await session->refreshAccessToken();
        } catch (const std::exception& e) {
            renewed = Err(QString::fromUtf8(e.what()));
        }
        if (!*alive)
            co_return std::unexpected(error);
        _isRefreshing = false;
        if (!renewed) {
            // A session signed in while the renewal ran is not the one that failed to renew.
            if (session->accessToken() == current)
                co_await endSession(*session, current);
            if (!*alive)
                co_return std::unexpected(error);
            _processPendingRequests(std::nullopt);
            co_return std::unexpected(error);
        }
        if (current) {
            if (m_renewals.size() >= 8)
                m_renewals.clear();
            m_renewals.insert(*current, *renewed);
        }
        HttpResult answer = co_await replay(error.request, *renewed);
        if (!*alive)
            co_return std::unexpected(error);
        _processPendingRequests(*renewed);
        // The replay's own failure (a lost answer, a 503) is what became of the request: the
        // first 401 would read as a refusal of a write the back office may have taken.
        if (answer || answer.error().kind != HttpError::Kind::Unknown)
            co_return answer;
        co_return std::unexpected(error);
    }

    if (isStoreInactive(error))
        m_container.read(sessionAccessProvider)->markStoreInactive();
    co_return std::unexpected(error);
}

bool AuthInterceptor::renewedInto(const QString& sent, const QString& current) const
{
    QString token = sent;
    for (int step = 0; step < 8 && m_renewals.contains(token); ++step) {
        token = m_renewals.value(token);
        if (token == current)
            return true;
    }
    return false;
}

QCoro::Task<> AuthInterceptor::endSession(SessionAccess& session, std::optional<QString> token)
{
    // Until the sign-out has cleared the token, further 401s of that session must not start
    // another sign-out or a renewal with the refresh token just refused.
    const std::shared_ptr<bool> alive = m_alive;
    m_endingToken = token;
    m_renewals.clear();
    co_await session.signOut();
    if (*alive && m_endingToken == token)
        m_endingToken.reset();
}

void AuthInterceptor::_processPendingRequests(std::optional<QString> token)
{
    auto pending = std::move(_pendingRequests);
    _pendingRequests.clear();
    for (auto& callback : pending)
        callback(token);
}

bool isStoreInactive(const HttpError& error)
{
    if (error.statusCode() != 403 || !error.response || !error.response->data.isObject())
        return false;
    const QJsonValue message = error.response->data.toObject().value(QStringLiteral("error"));
    QString text;
    if (message.isString())
        text = message.toString();
    else if (message.isObject())
        text = QString::fromUtf8(QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact));
    else
        text = message.toVariant().toString();
    return text.contains(QStringLiteral("Store is inactive"));
}

#include "auth_interceptor.moc"
