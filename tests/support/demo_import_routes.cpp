// Demo back office: the bulk import paths that answer a BulkImportResult. The product import
// needs none of its own (it writes through /products); each bulk import installs its path with
// the installer below from its own route file.

#include "support/demo_import_routes.h"

#include <QJsonArray>
#include <QJsonObject>

#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

void installDemoBulkImport(DemoBackOffice& demo, const QString& path, const QString& area,
                           const QStringList& requiredKeys)
{
    DemoBackOffice* d = &demo;
    d->server()->on("POST", QStringLiteral("/api") + path, [d, area, requiredKeys](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (!request.json.isArray())
            return StandInAnswer::error(400, QStringLiteral("Expected an array of rows"));
        QJsonObject& state = d->state(area);
        QJsonArray imported = state.value(QStringLiteral("imported")).toArray();
        int ok = 0;
        QJsonArray errors;
        const QJsonArray rows = request.json.toArray();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            QString missing;
            for (const QString& key : requiredKeys)
                if (row.value(key).toString().trimmed().isEmpty()) {
                    missing = key;
                    break;
                }
            if (!missing.isEmpty()) {
                errors.append(QStringLiteral("Row %1: %2 is required").arg(i + 1).arg(missing));
                continue;
            }
            imported.append(row);
            ++ok;
        }
        state[QStringLiteral("imported")] = imported;
        return StandInAnswer{200, QJsonObject{{"success_count", ok}, {"error_count", int(errors.size())}, {"errors", errors}}};
    });
}
