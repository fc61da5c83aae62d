#pragma once

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/promotion/models/promotion.h"

// The cashier's own choice of promotion for the current sale; none lets the best automatic one
// apply. It lasts for one sale: it is dropped when the cart becomes empty (sold, cleared or
// held) and when the user signs out.
extern const StateProvider<std::optional<promotion::Promotion>> manualPromotionProvider;

// The promotion that applies to the current cart: the cashier's choice (applied as chosen, its
// minimum tested by the engine), else the best automatic one, else none. Checkout sends its id.
extern const Provider<std::optional<promotion::Promotion>> appliedPromotionProvider;

// Sets and clears the cashier's choice.
class AppliedPromotionNotifier {
public:
    explicit AppliedPromotionNotifier(ProviderContainer& container) : m_container(container) {}
    void setPromotion(promotion::Promotion promotion);
    // Removes the choice; the best automatic promotion, if any, applies at once.
    void clear();

private:
    ProviderContainer& m_container;
};

extern const Provider<std::shared_ptr<AppliedPromotionNotifier>> appliedPromotionActionsProvider;
