#pragma once

#include <QString>
#include <QStringList>

#include "core/utils/record_list.h"

class QLabel;
class QWidget;

// The line under a list that names the records it could not read (hidden while there are none).
// `noun` names them as the line counts them: "akun", "pemasok", ...
QLabel* makeUnreadableLabel(const QString& objectName, QWidget* parent);
void showUnreadable(QLabel* label, const QString& noun, const UnreadableRecords& unreadable);
// A load that read nothing: "Daftar <list> tidak dapat dimuat: <error>".
void showLoadFailure(QLabel* label, const QString& list, const QString& error);

// What a list load left out: the records it could not read, or why it read none.
template <class T>
void showListOutcome(QLabel* label, const QString& noun, const QString& list, const Result<RecordList<T>>& result)
{
    if (result)
        showUnreadable(label, noun, result->unreadable);
    else
        showLoadFailure(label, list, result.error());
}
