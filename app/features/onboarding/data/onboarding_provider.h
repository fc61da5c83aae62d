#pragma once

#include "core/providers/provider_container.h"

// True for a signed-in owner whose store has no address, or whose store has no payment method
// (asked only when the address is set). Recomputed when the signed-in user changes.
extern const FutureProvider<bool> needsOnboardingProvider;
