#include "features/purchasing/data/purchasing_api.h"

#include <QJsonDocument>
#include <QUuid>

#include "core/providers/provider_container.h"
#include "features/auth/providers/auth_providers.h"

namespace purchasing {

TokenSource tokenSourceOf(ProviderContainer& container)
{
    ProviderContainer* c = &container;
    return [c]() -> std::optional<QString> { return c->read(authTokenProvider); };
}

RequestOptions bearerOptions(const QString& token, const QString& idempotencyKey)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    if (!idempotencyKey.isEmpty())
        options.headers.set(QStringLiteral("Idempotency-Key"), idempotencyKey);
    return options;
}

QString RepeatKey::forBody(const QJsonObject& body)
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Random, not from the clock: two writes in the same second get two keys.
    if (m_key.isEmpty() || bytes != m_body) {
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_body = bytes;
    }
    return m_key;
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
