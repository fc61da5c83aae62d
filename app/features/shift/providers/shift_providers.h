#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/shift/models/shift_model.h"

// The signed-in cashier's open shift, none for owners and managers (never asked) and whenever the
// back office gives none or fails; an error only when the answer's shift cannot be read.
// The shift screen invalidates it after opening or closing a shift.
extern const FutureProvider<std::optional<ShiftModel>> currentShiftProvider;

// An answer of the back office showed that the signed-in cashier has no open shift (closed on
// another device, say): the gate follows at once, without asking again.
void noteNoOpenShift(ProviderContainer& container);

// Asks again for the cashier's shift (offline: the local mirror) and puts the answer in place
// when it comes; meanwhile the gate keeps what it shows. Nothing while a read is under way.
QCoro::Task<void> recheckCurrentShift(ProviderContainer& container);
