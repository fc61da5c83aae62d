#pragma once

#include <QString>

// The application documents folder (holds db.sqlite). QUORVEL_DOCUMENTS_DIR overrides it, so tests
// and the demo use their own folder.
QString documentsDirectory();
void setDocumentsDirectory(const QString& path);
