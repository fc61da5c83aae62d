#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtDebug>

#include "core/utils/result.h"

// The records of a list that could not be read: the first few named ("item 5 (id 12, Dewi
// Lestari): ..."), every one counted. An answer of millions of non-records costs a count, not a
// line each, in memory, on screen and in the log.
class UnreadableRecords {
public:
    static constexpr qsizetype kNamed = 5;

    UnreadableRecords() = default;
    UnreadableRecords(const QStringList& lines)  // NOLINT: a plain list of lines reads as one
    {
        for (const QString& line : lines)
            append(line);
    }

    void append(const QString& line)
    {
        if (m_named.size() < kNamed)
            m_named.append(line);
        ++m_count;
    }
    // The record at `index` of the answer, its line made only while there is room to name it.
    template <class MakeLine>
    void add(qsizetype index, MakeLine makeLine)
    {
        if (m_count == 0)
            m_firstIndex = index;
        if (m_named.size() < kNamed)
            m_named.append(makeLine());
        ++m_count;
    }
    void append(const UnreadableRecords& more)
    {
        if (m_count == 0)
            m_firstIndex = more.m_firstIndex;
        for (const QString& line : more.m_named)
            if (m_named.size() < kNamed)
                m_named.append(line);
        m_count += more.m_count;
    }
    UnreadableRecords& operator+=(const UnreadableRecords& more)
    {
        append(more);
        return *this;
    }
    void clear()
    {
        m_named.clear();
        m_count = 0;
        m_firstIndex = -1;
    }

    // How many could not be read, named or not.
    qsizetype size() const { return m_count; }
    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The named ones, first found first.
    const QStringList& named() const { return m_named; }
    // Where the first of them stood in the answer it was read from (-1: not known).
    qsizetype firstIndex() const { return m_firstIndex; }
    const QString& first() const { return m_named.first(); }
    const QString& at(qsizetype i) const { return m_named.at(i); }
    QString join(const QString& separator) const { return m_named.join(separator); }
    QStringList::const_iterator begin() const { return m_named.cbegin(); }
    QStringList::const_iterator end() const { return m_named.cend(); }

    bool operator==(const UnreadableRecords&) const = default;

private:
    QStringList m_named;
    qsizetype m_count = 0;
    qsizetype m_firstIndex = -1;
};

// A list read from the back office: every record that could be read, and the ones that could not
// named (the first few) and counted, so one bad record never hides the others.
template <class T>
struct RecordList : QList<T> {
    using QList<T>::QList;
    RecordList() = default;
    explicit RecordList(QList<T> items) : QList<T>(std::move(items)) {}
    UnreadableRecords unreadable;
    // The back office could not be read: the list is what this device holds of its own.
    bool offline = false;
};

// "item 5 (id 12, Dewi Lestari)": the record's place in the answer and what names it.
QString recordName(qsizetype index, const QJsonValue& item);

// One log line for the records of a list that could not be read (none: no line).
void logUnreadable(const QString& what, const UnreadableRecords& unreadable);

// Reads every object of `array` with `reader` (giving Result<T>); the others are named in
// `unreadable` with the reader's reason.
template <class T, class Reader>
RecordList<T> readRecordList(const QJsonArray& array, Reader reader)
{
    // No room is made ahead: an answer of a million non-records gives no records.
    RecordList<T> items;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isObject()) {
            items.unreadable.add(i, [&] { return recordName(i, item) + QStringLiteral(": not an object"); });
            continue;
        }
        Result<T> parsed = reader(item.toObject());
        if (!parsed) {
            items.unreadable.add(i, [&] { return recordName(i, item) + QStringLiteral(": ") + parsed.error(); });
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
    logUnreadable(what, items.unreadable);
    return items;
}

// The same, each record read with T::fromJson.
template <class T>
Result<RecordList<T>> readRecordAnswer(const QJsonValue& data, const QString& what, AbsentList absent = AbsentList::IsError)
{
    return readRecordAnswer<T>(data, what, [](const QJsonObject& o) { return T::fromJson(o); }, absent);
}

// The line a screen shows under a list it could read only in part: "2 akun tidak dapat dibaca dan
// tidak ditampilkan: item 1 (id 3): ...; item 4: ...", the ones not named counted ("… dan
// 2.621.430 lainnya"); empty when every record read.
QString unreadableRecordsText(const QString& noun, const UnreadableRecords& unreadable);
