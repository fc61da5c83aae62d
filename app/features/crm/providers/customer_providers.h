#pragma once

#include <optional>

#include "core/providers/provider_container.h"
#include "features/crm/models/customer.h"

// The customer of the current sale; none at start and after a completed sale.
extern const StateProvider<std::optional<Customer>> selectedCustomerProvider;
