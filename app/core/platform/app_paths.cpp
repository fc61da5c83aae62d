/*
 * Resolves the documents folder anew on each call: the path set in the process wins, then the
 * environment variable, then the system's documents location.
 */
#include "core/platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString g_override;
}

QString documentsDirectory()
{
    QString dir = g_override;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("QUORVEL_DOCUMENTS_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(dir);
    return dir;
}

void setDocumentsDirectory(const QString& path)
{
    g_override = path;
}
