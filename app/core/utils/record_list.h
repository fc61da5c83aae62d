#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/utils/result.h"

// A list read from the back office: every record that could be read, and a line for each one that
// could not ("item 5 (id 12, Dewi Lestari): ..."), so one bad record never hides the others.
template <class T>
struct RecordList : QList<T> {
    using QList<T>::QList;
    QStringList unreadable;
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
