#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtDebug>

#include "core/utils/result.h"

// A list read from the back office: every record that could be read, and a line for each one that
// could not ("item 5 (id 12, Dewi Lestari): ..."), so one bad record never hides the others.
template <class T>
struct RecordList : QList<T> {
    using QList<T>::QList;
    RecordList() = default;
    explicit RecordList(QList<T> items) : QList<T>(std::move(items)) {}
    QStringList unreadable;
    // The back office could not be read: the list is what this device holds of its own.
    bool offline = false;
};

// "item 5 (id 12, Dewi Lestari)": the record's place in the answer and what names it.
QString recordName(qsizetype index, const QJsonValue& item);

// Reads every object of `array` with `reader` (giving Result<T>); the others are named in
// `unreadable` with the reader's reason.
template <class T, class Reader>
RecordList<T> readRecordList(const QJsonArray& array, Reader reader)
{
    RecordList<T> items;
    items.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isObject()) {
            items.unreadable.append(recordName(i, item) + QStringLiteral(": not an object"));
            continue;
        }
        Result<T> parsed = reader(item.toObject());
        if (!parsed) {
            items.unreadable.append(recordName(i, item) + QStringLiteral(": ") + parsed.error());
            continue;
        }
        items.append(std::move(*parsed));
    }
    return items;
}

// What a list answer ought to be was not there.
enum class AbsentList { IsEmpty, IsError };

// The records of a list answer `data`: every one `reader` reads, the others named (and logged
// after `what`). Only an answer that is no list at all fails: "the answer is not a list".
template <class T, class Reader>
Result<RecordList<T>> readRecordAnswer(const QJsonValue& data, const QString& what, Reader reader,
                                       AbsentList absent = AbsentList::IsError)
{
    if (!data.isArray()) {
        if (absent == AbsentList::IsEmpty && (data.isNull() || data.isUndefined()))
            return RecordList<T>{};
        return Err(QStringLiteral("the answer is not a list"));
    }
    RecordList<T> items = readRecordList<T>(data.toArray(), reader);
    for (const QString& line : std::as_const(items.unreadable))
        qWarning().noquote() << what + QStringLiteral(": ") + line;
    return items;
}

// The same, each record read with T::fromJson.
template <class T>
Result<RecordList<T>> readRecordAnswer(const QJsonValue& data, const QString& what, AbsentList absent = AbsentList::IsError)
{
    return readRecordAnswer<T>(data, what, [](const QJsonObject& o) { return T::fromJson(o); }, absent);
}

// The line a screen shows under a list it could read only in part: "2 akun tidak dapat dibaca dan
// tidak ditampilkan: item 1 (id 3): ...; item 4: ..."; empty when every record read.
QString unreadableRecordsText(const QString& noun, const QStringList& unreadable);
