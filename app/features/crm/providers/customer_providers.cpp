#include "features/crm/providers/customer_providers.h"

const StateProvider<std::optional<Customer>> selectedCustomerProvider("selectedCustomerProvider",
                                                                      std::optional<Customer>());
