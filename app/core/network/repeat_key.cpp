/*
 * Gives a repeated write the key of its first try and judges from a failure whether the write may
 * have been applied. KeyedWrite ties the two together: its options carry the key out, and
 * noteFailure records a doubtful outcome in the flag its copies share.
 */
#include "core/network/repeat_key.h"

#include <QJsonDocument>
#include <QUuid>

#include "core/network/http_client.h"

QString RepeatKey::forBody(const QJsonObject& body)
{
    // QJsonObject keeps its names sorted, so the order in which a form fills the body does not
    // change the key.
    return forContent(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString RepeatKey::forContent(const QByteArray& content)
{
    // Random, not from the clock: two writes in the same second get two keys.
    if (m_key.isEmpty() || content != m_content) {
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Only the latest content is remembered: sending A, B, then A again gives three keys.
        m_content = content;
    }
    return m_key;
}

bool outcomeUnknown(const HttpError& error)
{
    // An answer decides before the kind is looked at: 500 counts as a known outcome, 504 does not.
    if (error.response)
        return error.response->statusCode == 504;
    if (error.kind == HttpError::Kind::ConnectionTimeout || error.kind == HttpError::Kind::ReceiveTimeout)
        return true;
    // The server took the request; its answer could not be read (too large, refused decoding).
    if (error.kind == HttpError::Kind::AnswerTooLarge
        || (error.kind == HttpError::Kind::Unknown && error.networkError != QNetworkReply::NoError))
        return true;
    if (error.kind == HttpError::Kind::ConnectionError)
        return error.networkError != QNetworkReply::ConnectionRefusedError
               && error.networkError != QNetworkReply::HostNotFoundError;
    return false;
}

void setRepeatKey(RequestOptions& options, const QString& key)
{
    if (!key.isEmpty())
        options.headers.set(QStringLiteral("Idempotency-Key"), key);
}

RequestOptions KeyedWrite::options() const
{
    RequestOptions options;
    setRepeatKey(options, key);
    return options;
}

void KeyedWrite::noteFailure(const HttpError& error) const
{
    // The flag is only ever raised, so a later failure with a known outcome leaves it set. The
    // leading :: picks the free function over the member of the same name.
    if (unknown && ::outcomeUnknown(error))
        *unknown = true;
}
