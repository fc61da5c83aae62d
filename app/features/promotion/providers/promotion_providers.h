#pragma once

#include <QList>

#include <optional>

#include "core/providers/provider_container.h"
#include "features/promotion/models/promotion.h"

// The store's promotions through PromotionRepository::getPromotions (the local copy when the
// server cannot be reached); an empty list while nobody is signed in. Reloads when the access
// token changes or a screen invalidates it.
extern const FutureProvider<QList<promotion::Promotion>> promotionsProvider;

// The best promotion that applies by itself to the current cart (see
// promotion_engine::bestAutomaticPromotion); none while the session's first list loads or when
// the list failed. A reload keeps the list it replaces until its answer comes.
extern const Provider<std::optional<promotion::Promotion>> bestAutomaticPromotionProvider;

// The discount of the applied promotion for the current cart; the cart's fees read
// discountAmount. Recomputed when the cart or the applied promotion changes.
extern const Provider<PromotionDiscount> promotionDiscountProvider;
