#pragma once

// What the purchasing repositories share: the token read at the start of every call, the bearer
// header they set themselves, and how a failure becomes the text a screen shows.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include "core/network/http_client.h"

class ProviderContainer;

namespace purchasing {

// The access token at this moment; none while nobody is signed in.
using TokenSource = std::function<std::optional<QString>()>;

// Reads (never watches) the sign-in cell of `container`.
TokenSource tokenSourceOf(ProviderContainer& container);

inline QString noTokenText()
{
    return QStringLiteral("No token found");
}

// Options carrying "Authorization: Bearer <token>", and "Idempotency-Key" when a key is given.
RequestOptions bearerOptions(const QString& token, const QString& idempotencyKey = {});

// The key of a write whose answer may be lost after the back office acted (a time-out, a 504):
// a repeat of the same body goes under the same key, so it is held once; a changed body is a new
// write and gets a new key.
class RepeatKey {
public:
    QString forBody(const QJsonObject& body);

private:
    QString m_key;
    QByteArray m_body;
};

// A failed exchange: the server's own words, else the operation's fixed text.
QString failureText(const HttpError& error, const char* fixedText);

// Anything else that went wrong inside an operation: "Error: " and what it was.
QString otherFailureText(const QString& description);

} // namespace purchasing
