#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/utils/record_edit.h"
#include "core/utils/result.h"

class QWidget;

// How an editor names its fields and their values in the question about a clash.
struct EditFieldNames {
    std::function<QString(const QString& key)> label;
    std::function<QString(const QString& key, const QJsonValue& value)> value; // empty: the value as text
};

struct EditToSend {
    std::optional<QJsonObject> body; // what to send; none when nothing goes
    QString refusal;                 // why nothing goes (the record could not be read); empty when the user chose
};

// The one road of every editor's save: the user's changes (`mine` against `opened`) laid over
// `current`, the back office's record read at save time, asking when both sides changed one
// field. A record that could not be read sends nothing: the form is never sent whole. The
// dialog's parent is `parent`; nothing else of it is touched after the question.
QCoro::Task<EditToSend> editToSend(QWidget* parent, QJsonObject opened, QJsonObject mine, Result<QJsonObject> current,
                                   EditFieldNames names, QJsonObject loaded = {});

// The refusal of an edit whose record could not be read, with the reason.
QString editUnreadText(const QString& reason);

// The question about clashes, for an editor that merges on its own road; true to send the user's values.
QCoro::Task<bool> askAboutClashes(QWidget* parent, QList<FieldClash> clashes, EditFieldNames names);
