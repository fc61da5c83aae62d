#pragma once

#include "core/providers/provider_container.h"
#include "features/promotion/models/promotion.h"

// The discount of the promotions applied to the current cart; the cart's fees read
// discountAmount. Set by the promotion engine; no discount until one applies.
extern const StateProvider<PromotionDiscount> promotionDiscountProvider;
