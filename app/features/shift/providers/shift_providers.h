#pragma once

#include <optional>

#include "core/providers/provider_container.h"
#include "features/shift/models/shift_model.h"

// The signed-in cashier's open shift, none for owners and managers (never asked) and whenever the
// back office gives none or fails; an error only when the answer's shift cannot be read.
// The shift screen invalidates it after opening or closing a shift.
extern const FutureProvider<std::optional<ShiftModel>> currentShiftProvider;
