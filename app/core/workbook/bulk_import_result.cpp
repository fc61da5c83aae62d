/*
 * Sends rows to a bulk import endpoint and converts its answer between JSON and a plain struct.
 * postBulkImport() awaits the POST, then returns either an error text or the result that
 * fromJson() reads from the body.
 */
#include "core/workbook/bulk_import_result.h"

#include <QJsonArray>
#include <QJsonDocument>

BulkImportResult BulkImportResult::fromJson(const QJsonObject& json)
{
    // Counts that are missing or not numbers become 0, and a missing "errors" gives an empty list.
    BulkImportResult r;
    r.successCount = json.value(QLatin1String("success_count")).toInt();
    r.errorCount = json.value(QLatin1String("error_count")).toInt();
    for (const QJsonValue& v : json.value(QLatin1String("errors")).toArray()) {
        // Entries that are not strings are kept as text, so {"row": 3} becomes {"row":3}. toJson()
        // writes every entry as a string, so such an entry does not return to its first type.
        if (v.isString())
            r.errors.append(v.toString());
        else if (v.isObject())
            r.errors.append(QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)));
        else if (v.isArray())
            r.errors.append(QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)));
        else if (v.isDouble())
            r.errors.append(QString::number(v.toDouble()));
        else if (v.isBool())
            r.errors.append(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else
            r.errors.append(QStringLiteral("null"));
    }
    return r;
}

QJsonObject BulkImportResult::toJson() const
{
    return QJsonObject{{"success_count", successCount},
                       {"error_count", errorCount},
                       {"errors", QJsonArray::fromStringList(errors)}};
}

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"

// Parameters are taken by value because the coroutine suspends during the request and still needs
// failureText afterwards; a reference could dangle by then.
QCoro::Task<Result<BulkImportResult>> postBulkImport(std::shared_ptr<HttpClient> client, QString path,
                                                     QJsonArray rows, QString failureText)
{
    std::optional<QJsonValue> body(QJsonValue(std::move(rows)));
    auto task = client->post(path, body);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(httpErrorText(answer.error(), failureText));
    co_return BulkImportResult::fromJson(answer->data.toObject());
}
