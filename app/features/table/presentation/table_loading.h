#pragma once

// The loads the table screens and dialogs share: a branch's tables, its floors and its own record
// (for the map's size). Tables and floors need the signed-in token; without one nothing is asked
// and the answer is empty (the caller keeps its loading face). Each answers nothing once `owner`
// (the screen or dialog that asked) has gone.

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/branch/data/branch.h"
#include "features/table/models/table_model.h"

class ProviderContainer;

namespace table_ui {

QCoro::Task<std::optional<Result<RecordList<TableModel>>>> fetchTables(QObject* owner, ProviderContainer& container, qint64 branchId);
QCoro::Task<std::optional<Result<RecordList<FloorModel>>>> fetchFloors(QObject* owner, ProviderContainer& container, qint64 branchId);
// The branch among the store's branches; nothing when the list fails or lacks it.
QCoro::Task<std::optional<Branch>> fetchBranch(QObject* owner, ProviderContainer& container, qint64 branchId);

// Keeps a load's list, or its failure text.
template <class T>
void keepLoaded(Result<T>&& loaded, std::optional<T>& value, std::optional<QString>& error)
{
    if (loaded)
        value = std::move(*loaded);
    else
        error = loaded.error();
}

// Awaits one of the fetches above and keeps its list, or its failure text. False when nothing came.
template <class T>
QCoro::Task<bool> keepFetched(QCoro::Task<std::optional<Result<T>>> fetching, std::optional<T>& value,
                              std::optional<QString>& error)
{
    std::optional<Result<T>> fetched = co_await std::move(fetching);
    if (!fetched)
        co_return false;
    keepLoaded(std::move(*fetched), value, error);
    co_return true;
}

} // namespace table_ui
