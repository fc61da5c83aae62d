#pragma once

#include <optional>

#include "core/providers/provider_container.h"
#include "features/promotion/models/promotion.h"

// The cashier's own choice of promotion for the current cart; none lets the best automatic one
// apply.
extern const StateProvider<std::optional<promotion::Promotion>> manualPromotionProvider;

// The promotion that applies to the current cart: the cashier's choice, else the best automatic
// one (the first the promotion engine applied), else none.
extern const Provider<std::optional<promotion::Promotion>> appliedPromotionProvider;

// Sets and clears the cashier's choice.
class AppliedPromotionNotifier {
public:
    explicit AppliedPromotionNotifier(ProviderContainer& container) : m_container(container) {}
    void setPromotion(promotion::Promotion promotion);
    void clear();

private:
    ProviderContainer& m_container;
};

extern const Provider<std::shared_ptr<AppliedPromotionNotifier>> appliedPromotionActionsProvider;
