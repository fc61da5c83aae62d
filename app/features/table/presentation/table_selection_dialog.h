#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/table/models/table_model.h"

class ProviderContainer;
class QWidget;

// The cashier's table picker over a branch's tables: the table tapped, or nothing. Until the
// tables issue lands it is a named placeholder that answers nothing.
class TableSelectionDialog {
public:
    static QCoro::Task<std::optional<TableModel>> show(ProviderContainer& container, QWidget* parent, qint64 branchId);
};
