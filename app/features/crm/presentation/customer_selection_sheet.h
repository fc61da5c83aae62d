#pragma once

#include <qcoro/qcorotask.h>

class ProviderContainer;
class QWidget;

// The cashier's customer picker: sets selectedCustomerProvider itself and closes. Until the
// customer issue lands it is a named placeholder that changes nothing.
class CustomerSelectionSheet {
public:
    static QCoro::Task<void> show(ProviderContainer& container, QWidget* parent);
};
