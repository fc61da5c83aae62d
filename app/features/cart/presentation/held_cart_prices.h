#pragma once

// A held cart taken back is charged at the catalogue's prices as they stand now, as the back
// office books the sale: each line takes its product and unit as the till holds them today (a
// price typed at the till stays). The lines whose price changed since the hold are named, so the
// cashier can tell the customer.

#include <QList>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/cart/models/cart_item.h"

struct HeldCartAtTodaysPrices {
    QList<CartItem> lines;
    // "Es Teh Manis Rp 5.000 → Rp 6.000", one per line whose price changed.
    QStringList changed;
};

QCoro::Task<HeldCartAtTodaysPrices> heldCartAtTodaysPrices(ProviderContainer& container, QList<CartItem> held);
