#pragma once

#include "core/providers/provider_container.h"

// The store's gateway balance in rupiah, read once and kept until a reader invalidates it (the
// dashboard's refresh, 2 s after a payout). It belongs to the signed-in user: it is dropped on
// log-out and whenever another user signs in, so nobody sees the previous user's store balance.
extern const FutureProvider<double> xenditBalanceProvider;
