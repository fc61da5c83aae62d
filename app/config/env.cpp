/*
 * Picks the API and web addresses from environment variables or compiled-in defaults, and lets an
 * API address through only if web_address::isSafeApiUrl accepts it. The object behind
 * Env::instance() reads the variables anew on each call; apiOrigin() trims what apiBaseUrl()
 * returned, and refusals go through warnOnce().
 */
#include "config/env.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "core/network/web_address.h"

namespace {

class ProductionEnv final : public Env {
public:
    QString apiBaseUrl() const override
    {
        return resolveApiBaseUrl(qEnvironmentVariable("QUORVEL_API_BASE_URL"),
                                 QStringLiteral(QUORVEL_DEFAULT_API_BASE_URL));
    }
    QString webBaseUrl() const override
    {
        // A variable that is set but empty counts as unset, so clearing it brings back the
        // default.
        const QString v = qEnvironmentVariable("QUORVEL_WEB_BASE_URL");
        return v.isEmpty() ? QStringLiteral(QUORVEL_DEFAULT_WEB_BASE_URL) : v;
    }
};

// Each refused address is reported once, not at every request.
void warnOnce(const QString& refused, const QString& message)
{
    // Guards the list, which is shared by all calling threads and kept until the program ends.
    static QMutex mutex;
    static QStringList reported;
    QMutexLocker lock(&mutex);
    if (reported.contains(refused))
        return;
    reported << refused;
    qWarning().noquote() << message;
}

// Strips user name and password, so credentials inside an address do not reach the log.
QString shown(const QString& address)
{
    return QUrl(address).toString(QUrl::RemoveUserInfo);
}

} // namespace

const Env& Env::instance()
{
    static const ProductionEnv instance;
    return instance;
}

QString Env::resolveApiBaseUrl(const QString& configured, const QString& builtIn)
{
    const bool builtInSafe = web_address::isSafeApiUrl(QUrl(builtIn));
    if (!configured.isEmpty()) {
        if (web_address::isSafeApiUrl(QUrl(configured)))
            return configured;
        warnOnce(configured,
                 QStringLiteral("API address refused: %1 is not an https address (plain http is allowed only to "
                                "this computer); %2")
                     .arg(shown(configured),
                          builtInSafe ? QStringLiteral("using the built-in address %1 instead").arg(shown(builtIn))
                                      : QStringLiteral("no request will be sent")));
    }
    if (builtInSafe)
        return builtIn;
    // With a configured address, the warning above has already said that no request will be sent.
    if (configured.isEmpty())
        warnOnce(builtIn, QStringLiteral("API address refused: the built-in address %1 is not an https address; "
                                         "no request will be sent")
                              .arg(shown(builtIn)));
    // Empty: every request fails as an invalid address instead of going out in the clear.
    return QString();
}

QUrl Env::apiOrigin()
{
    // For host:8443/v1?a=1 the scheme and host:8443 remain; an empty base address gives an empty
    // QUrl.
    QUrl url(instance().apiBaseUrl());
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
