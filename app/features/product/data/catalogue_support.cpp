#include "features/product/data/catalogue_support.h"

#include "core/database/app_database.h"
#include "core/database/local_ids.h"
#include "core/network/http_client.h"
#include "core/network/http_error_text.h"

Q_LOGGING_CATEGORY(lcCatalogue, "quorvel.product")

namespace product::detail {

bool isRefusal(const HttpError& error)
{
    if (error.kind != HttpError::Kind::BadResponse)
        return false;
    const int status = error.statusCode();
    if (status < 400 || status >= 500)
        return false;
    // Session expiry, an unknown id, and the server asking us to come back later are not verdicts
    // on the record itself.
    return status != 401 && status != 404 && status != 408 && status != 429;
}

QString serverErrorText(const HttpError& error)
{
    return http_error_text::reason(error);
}

Result<qint64> unusedNegativeId(database::Transaction& tx, qint64 candidate, const QStringList& columns)
{
    return database::unusedNegativeId(tx, candidate, columns);
}

} // namespace product::detail
