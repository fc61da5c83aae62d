#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/order/data/transaction_model.h"

// The cashier's search of pending self-order (kiosk) orders, opened over `parent`: resolves to the
// order whose card was tapped, or nothing. Until the search screen is built the default shows a
// placeholder and resolves to nothing; the search screen sets its own.
using KioskOrderSearch = std::function<QCoro::Task<std::optional<TransactionModel>>(QWidget* parent)>;
extern const StateProvider<KioskOrderSearch> kioskOrderSearchProvider;
