#include "features/promotion/providers/applied_promotion_provider.h"

#include "core/session/user_choices.h"
#include "features/cart/providers/cart_provider.h"
#include "features/promotion/providers/promotion_providers.h"

using promotion::Promotion;

const StateProvider<std::optional<Promotion>> manualPromotionProvider(
    QStringLiteral("manualPromotionProvider"), [](Ref& ref) {
        ProviderContainer* container = &ref.container();
        // A choice made for one sale must not carry over to the next one, nor to the next user.
        // A finished sale may leave lines scanned meanwhile: those are the next customer's.
        auto freshStarts = std::make_shared<quint64>(container->read(cartProvider).freshStarts());
        ref.listen(cartProvider, [container, freshStarts] {
            const CartNotifier& cart = container->read(cartProvider);
            const bool begunAfresh = cart.freshStarts() != *freshStarts;
            *freshStarts = cart.freshStarts();
            if (begunAfresh || cart.state().isEmpty())
                setState(*container, manualPromotionProvider, std::optional<Promotion>());
        });
        (void)ref.read(userChoicesProvider);
        return std::optional<Promotion>();
    });

static const UserChoice manualPromotionChoice(manualPromotionProvider);

const Provider<std::optional<Promotion>> appliedPromotionProvider(
    QStringLiteral("appliedPromotionProvider"), [](Ref& ref) -> std::optional<Promotion> {
        const std::optional<Promotion>& manual = ref.watch(manualPromotionProvider);
        if (manual)
            return manual;
        return ref.watch(bestAutomaticPromotionProvider);
    });

void AppliedPromotionNotifier::setPromotion(Promotion promotion)
{
    setState(m_container, manualPromotionProvider, std::optional<Promotion>(std::move(promotion)));
}

void AppliedPromotionNotifier::clear()
{
    setState(m_container, manualPromotionProvider, std::optional<Promotion>());
}

const Provider<std::shared_ptr<AppliedPromotionNotifier>> appliedPromotionActionsProvider(
    QStringLiteral("appliedPromotionActionsProvider"),
    [](Ref& ref) { return std::make_shared<AppliedPromotionNotifier>(ref.container()); });
