#pragma once

#include <QString>
#include <QStringList>

class DemoBackOffice;

// A bulk import path of the demo back office: takes a JSON array of row objects, accepts every row
// whose `requiredKeys` are non-empty texts, keeps the accepted rows in the area's state
// ("imported") and answers a BulkImportResult with one "Row {n}: {key} is required" per
// refused row. The bulk imports of the other features install theirs with it.
void installDemoBulkImport(DemoBackOffice& demo, const QString& path, const QString& area,
                           const QStringList& requiredKeys);
