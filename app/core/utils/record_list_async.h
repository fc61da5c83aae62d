#pragma once

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "core/utils/background_pool.h"
#include "core/utils/record_list.h"

// More records than a screen shows are read on a worker: a stock list of 100,000 products held
// the window still for half a second on every load.
inline constexpr qsizetype kRecordsReadOnUiThread = 500;

// readRecordAnswer, the records of a long list read off the UI thread (the answer is only read
// there, never changed, so it may be shared with the worker).
template <class T, class Reader>
QCoro::Task<Result<RecordList<T>>> readRecordAnswerOffUi(QJsonValue data, QString what, Reader reader,
                                                        AbsentList absent = AbsentList::IsError)
{
    if (!data.isArray() || data.toArray().size() <= kRecordsReadOnUiThread)
        co_return readRecordAnswer<T>(data, what, reader, absent);
    QFuture<Result<RecordList<T>>> read = QtConcurrent::run(backgroundPool(), [data, what, reader, absent] {
        return readRecordAnswer<T>(data, what, reader, absent);
    });
    Result<RecordList<T>> records = co_await std::move(read);
    co_return records;
}

template <class T>
QCoro::Task<Result<RecordList<T>>> readRecordAnswerOffUi(QJsonValue data, QString what,
                                                        AbsentList absent = AbsentList::IsError)
{
    return readRecordAnswerOffUi<T>(std::move(data), std::move(what),
                                    [](const QJsonObject& o) { return T::fromJson(o); }, absent);
}
