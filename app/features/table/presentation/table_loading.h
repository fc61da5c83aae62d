#pragma once

// The loads the table screens and dialogs share: a branch's tables, its floors and its own record
// (for the map's size). Tables and floors need the signed-in token; without one nothing is asked
// and the answer is empty (the caller keeps its loading face).

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/utils/result.h"
#include "features/branch/data/branch.h"
#include "features/table/models/table_model.h"

class ProviderContainer;

namespace table_ui {

QCoro::Task<std::optional<Result<QList<TableModel>>>> fetchTables(ProviderContainer& container, qint64 branchId);
QCoro::Task<std::optional<Result<QList<FloorModel>>>> fetchFloors(ProviderContainer& container, qint64 branchId);
// The branch among the store's branches; nothing when the list fails or lacks it.
QCoro::Task<std::optional<Branch>> fetchBranch(ProviderContainer& container, qint64 branchId);

// Keeps a load's list, or its failure text.
template <class T>
void keepLoaded(Result<T>&& loaded, std::optional<T>& value, std::optional<QString>& error)
{
    if (loaded)
        value = std::move(*loaded);
    else
        error = loaded.error();
}

} // namespace table_ui
