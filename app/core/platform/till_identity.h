#pragma once

#include <QString>

// The id of the till whose local data lives in `documentsDir`: made once and kept there (the file
// "till_id"), so the till and the customer display started on the same folder know the same id,
// and a second till of the branch (another folder) has its own. Where the folder cannot be
// written, an id for this run only.
QString tillIdIn(const QString& documentsDir);
