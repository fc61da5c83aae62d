/*
 * Loads the store's promotions for the signed-in user and derives from them and the cart first the
 * best automatic promotion, then the discount. The steps are tied by watching: a token change
 * reloads the list, a changed list or cart picks the promotion anew, and the discount follows
 * whichever promotion applies, the cashier's choice coming before the automatic one. The last good
 * list sits in a shared record that is changed in place and emptied at sign-out.
 */
#include "features/promotion/providers/promotion_providers.h"

#include "core/utils/clock.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/providers/cart_provider.h"
#include "features/promotion/data/promotion_engine.h"
#include "features/promotion/data/promotion_repository.h"
#include "features/promotion/providers/applied_promotion_provider.h"

using promotion::Promotion;

namespace {

QCoro::Task<Result<QList<Promotion>>> loadStorePromotions(std::shared_ptr<PromotionRepository> repository, bool signedIn)
{
    // Signed out counts as a loaded empty list, not as an error, and no request is made.
    if (!signedIn)
        co_return QList<Promotion>();
    QCoro::Task<Result<QList<Promotion>>> loading = repository->getPromotions();
    co_return co_await std::move(loading);
}

// The list the store's promotions last loaded to in this session.
struct LastLoadedPromotions {
    // No value means there is nothing to choose from yet; an empty list is an answer that held no
    // promotions.
    std::optional<QList<Promotion>> list;
};

const Provider<std::shared_ptr<LastLoadedPromotions>> lastLoadedPromotionsProvider(
    QStringLiteral("lastLoadedPromotionsProvider"), [](Ref& ref) {
        auto last = std::make_shared<LastLoadedPromotions>();
        ProviderContainer* container = &ref.container();
        // Another session's list is never applied to this one's cart.
        ref.listen(authTokenProvider, [container, last] {
            // Only the loss of the token empties the record. A renewed token also lands here and
            // leaves the list in use while the reload runs.
            if (!container->read(authTokenProvider))
                last->list.reset();
        });
        return last;
    });

} // namespace

const FutureProvider<QList<Promotion>> promotionsProvider(
    QStringLiteral("promotionsProvider"), [](Ref& ref) -> QCoro::Task<Result<QList<Promotion>>> {
        // Both watches run in this plain lambda, before the coroutine exists. The coroutine gets
        // its own copies, so it does not depend on ref after it suspends.
        const bool signedIn = ref.watch(authTokenProvider).has_value();
        std::shared_ptr<PromotionRepository> repository = ref.watch(promotionRepositoryProvider);
        return loadStorePromotions(std::move(repository), signedIn);
    });

const Provider<std::optional<Promotion>> bestAutomaticPromotionProvider(
    QStringLiteral("bestAutomaticPromotionProvider"), [](Ref& ref) -> std::optional<Promotion> {
        const AsyncValue<QList<Promotion>>& promotions = ref.watch(promotionsProvider);
        const CartNotifier& cart = ref.watch(cartProvider);
        // A reload (a renewed token, a refreshed list screen) keeps the list it replaces until its
        // answer comes: the cart's discount does not drop out for the length of a request.
        const std::shared_ptr<LastLoadedPromotions> last = ref.read(lastLoadedPromotionsProvider);
        // A value replaces the kept list, an error drops it, and plain loading matches neither
        // branch, so the earlier list goes on being used.
        if (promotions.hasValue())
            last->list = promotions.value();
        else if (promotions.hasError())
            last->list.reset();
        if (!last->list)
            return std::nullopt;
        return promotion_engine::bestAutomaticPromotion(*last->list, cart.state(), appClock().now());
    });

const Provider<PromotionDiscount> promotionDiscountProvider(
    QStringLiteral("promotionDiscountProvider"), [](Ref& ref) {
        const std::optional<Promotion>& applied = ref.watch(appliedPromotionProvider);
        // Watched as well as the promotion: the same promotion can stay applied while a changed
        // cart gives another amount.
        const CartNotifier& cart = ref.watch(cartProvider);
        return promotion_engine::discountFor(applied, cart.state());
    });
