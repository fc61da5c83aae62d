#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// Qt's own texts (standard buttons, the edit menu of text fields, file dialogs) in the app's
// language: Qt's translation files where the system ships them, and for Indonesian, which
// Debian does not ship, a small table of our own for the texts the app can show.
// Returns what was installed ("qtbase_id", "builtin_id"); installing twice adds nothing.
QStringList installQtTranslations(QCoreApplication& app, const QString& language);
