#include "features/promotion/providers/applied_promotion_provider.h"

#include "features/promotion/providers/promotion_providers.h"

const StateProvider<std::optional<promotion::Promotion>> manualPromotionProvider(
    "manualPromotionProvider", std::optional<promotion::Promotion>());

const Provider<std::optional<promotion::Promotion>> appliedPromotionProvider(
    "appliedPromotionProvider", [](Ref& ref) -> std::optional<promotion::Promotion> {
        const std::optional<promotion::Promotion>& manual = ref.watch(manualPromotionProvider);
        if (manual)
            return manual;
        const PromotionDiscount& discount = ref.watch(promotionDiscountProvider);
        if (!discount.appliedPromotions.isEmpty())
            return discount.appliedPromotions.first();
        return std::nullopt;
    });

void AppliedPromotionNotifier::setPromotion(promotion::Promotion promotion)
{
    setState(m_container, manualPromotionProvider, std::optional<promotion::Promotion>(std::move(promotion)));
}

void AppliedPromotionNotifier::clear()
{
    setState(m_container, manualPromotionProvider, std::optional<promotion::Promotion>());
}

const Provider<std::shared_ptr<AppliedPromotionNotifier>> appliedPromotionActionsProvider(
    "appliedPromotionActionsProvider",
    [](Ref& ref) { return std::make_shared<AppliedPromotionNotifier>(ref.container()); });
