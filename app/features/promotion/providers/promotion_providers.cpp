#include "features/promotion/providers/promotion_providers.h"

const StateProvider<PromotionDiscount> promotionDiscountProvider("promotionDiscountProvider", PromotionDiscount{});
