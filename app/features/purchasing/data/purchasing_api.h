#pragma once

// What the purchasing repositories share: the token read at the start of every call, the bearer
// header they set themselves, and how a failure becomes the text a screen shows.

#include <QString>

#include <functional>
#include <optional>

#include "core/network/http_client.h"
#include "core/utils/record_list.h"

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

// A failed exchange: the server's own words, else the operation's fixed text.
QString failureText(const HttpError& error, const char* fixedText);

// Anything else that went wrong inside an operation: "Error: " and what it was.
QString otherFailureText(const QString& description);

// A list answer: absent is none, a record that does not read is named in the list.
template <class T>
Result<RecordList<T>> readList(const QJsonValue& data, const QString& what)
{
    Result<RecordList<T>> list = readRecordAnswer<T>(data, what, AbsentList::IsEmpty);
    if (!list)
        return Err(otherFailureText(QStringLiteral("the %1 answer is not a list").arg(what)));
    return list;
}

} // namespace purchasing
