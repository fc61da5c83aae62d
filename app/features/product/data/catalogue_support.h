#pragma once

// What the catalogue's repositories share: how they judge server failures, their debug log, and
// the choice of ids for records that exist only on this device.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "core/utils/result.h"

struct HttpError;

namespace database {
class Transaction;
}

Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)

// upload_error (and the refusal signals) of an edit some of whose fields lost to newer head
// office values: this prefix, then a JSON object {body key: {"theirs": head office's value,
// "mine": this device's}}.
inline const QString kLostEditPrefix = QStringLiteral("lost-to-head-office:");

namespace product::detail {

// The server answered and turned the request down for good (a 4xx other than 401, 404, 408 and
// 429): sending the same request again would get the same answer.
bool isRefusal(const HttpError& error);
// The server's "error" text, else the client's description of the failure.
QString serverErrorText(const HttpError& error);

// A negative id that none of the given columns ("table.column") holds: the candidate when it is
// below every id in use, else one below the lowest. Run inside a transaction body, so that the
// choice and the insert that follows are one step.
Result<qint64> unusedNegativeId(database::Transaction& tx, qint64 candidate, const QStringList& columns);

} // namespace product::detail
