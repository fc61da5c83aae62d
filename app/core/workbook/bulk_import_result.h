#pragma once

#include <QJsonObject>
#include <QStringList>

// The answer of every bulk import endpoint of the back office.
struct BulkImportResult {
    int successCount = 0;  // "success_count"
    int errorCount = 0;    // "error_count"
    QStringList errors;    // "errors", each entry as text

    static BulkImportResult fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

#include <QJsonArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/utils/result.h"

class HttpClient;

// One bulk import request: POST of the rows (a JSON array) to `path`; the answer read as a
// BulkImportResult. A failure gives the server's "error" text where the answer carries one, else
// `failureText` (with the offline sentence when the server could not be reached).
QCoro::Task<Result<BulkImportResult>> postBulkImport(std::shared_ptr<HttpClient> client, QString path,
                                                     QJsonArray rows, QString failureText);
