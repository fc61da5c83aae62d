#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/promotion/models/promotion.h"

class ProviderContainer;
class QWidget;

// The cashier's promotion picker for a cart subtotal: the promotion picked, or nothing. Until
// the promotion issue lands it is a named placeholder that answers nothing.
class PromotionSelectionSheet {
public:
    static QCoro::Task<std::optional<promotion::Promotion>> show(ProviderContainer& container, QWidget* parent,
                                                                 double subtotal);
};
