/*
 * Builds what the purchasing repositories need around a request: a token reader bound to the
 * container, the request headers, and the error texts.
 */
#include "features/purchasing/data/purchasing_api.h"

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "features/auth/providers/auth_providers.h"

namespace purchasing {

TokenSource tokenSourceOf(ProviderContainer& container)
{
    // The closure holds a bare pointer and does not keep the container alive, so the container
    // must outlive each TokenSource made from it.
    ProviderContainer* c = &container;
    return [c]() -> std::optional<QString> { return c->read(authTokenProvider); };
}

RequestOptions bearerOptions(const QString& token, const QString& idempotencyKey)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    setRepeatKey(options, idempotencyKey);
    return options;
}

QString failureText(const HttpError& error, const char* fixedText)
{
    return errorTextOf(error, QString::fromLatin1(fixedText));
}

QString otherFailureText(const QString& description)
{
    return QStringLiteral("Error: ") + description;
}

} // namespace purchasing
