#pragma once

#include <QString>

#include "core/providers/provider_container.h"

// Which product screen owners and managers see on the "POS" destination.
enum class ProductViewMode { management, pos };

// "ProductViewMode.management" / "ProductViewMode.pos".
QString toString(ProductViewMode mode);

// Kept in memory for the program's run (across sign-outs); never stored.
extern const StateProvider<ProductViewMode> productViewModeProvider;
