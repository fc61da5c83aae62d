#include "features/promotion/providers/applied_promotion_provider.h"

#include <algorithm>

#include "core/session/user_choices.h"
#include "core/utils/clock.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/providers/cart_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "l10n/app_localizations.h"

using promotion::Promotion;

namespace {

const L10nTable appliedPromotionTexts({
    {"promoChoiceWithdrawn", "Promotion \"%1\" no longer applies (switched off, ended or removed) and was taken off the cart.",
     "Promo \"%1\" tidak berlaku lagi (dinonaktifkan, berakhir, atau dihapus) dan dilepas dari keranjang."},
});

// The cashier's choice is a copy taken when it was picked: each list read anew (a save here, a
// synchronisation run, a refresh) says whether it still holds. Switched off, ended or gone, it
// leaves the cart and the cashier is told; still there, it follows the list's own copy.
void recheckManualPromotion(ProviderContainer& container)
{
    const std::optional<Promotion> manual = container.read(manualPromotionProvider);
    if (!manual || !container.read(authTokenProvider))
        return;
    const AsyncValue<QList<Promotion>>& promotions = container.read(promotionsProvider);
    if (!promotions.hasValue())
        return;  // loading or failed: nothing to judge by
    const QList<Promotion>& list = promotions.value();
    const auto current = std::find_if(list.cbegin(), list.cend(), [&](const Promotion& p) { return p.id == manual->id; });
    if (current != list.cend() && current->isActive && current->isValidAt(appClock().now())) {
        if (!(*current == *manual))
            setState(container, manualPromotionProvider, std::optional<Promotion>(*current));
        return;
    }
    setState(container, manualPromotionProvider, std::optional<Promotion>());
    showSnackBar(SnackBarOptions{
        .text = AppLocalizations::forMessages().text("promoChoiceWithdrawn").arg(manual->name),
        .durationMs = 8000,
    });
}

} // namespace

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
        ref.listen(promotionsProvider, [container] { recheckManualPromotion(*container); });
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
