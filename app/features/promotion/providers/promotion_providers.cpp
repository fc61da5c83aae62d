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
    if (!signedIn)
        co_return QList<Promotion>();
    QCoro::Task<Result<QList<Promotion>>> loading = repository->getPromotions();
    co_return co_await std::move(loading);
}

} // namespace

const FutureProvider<QList<Promotion>> promotionsProvider(
    QStringLiteral("promotionsProvider"), [](Ref& ref) -> QCoro::Task<Result<QList<Promotion>>> {
        const bool signedIn = ref.watch(authTokenProvider).has_value();
        std::shared_ptr<PromotionRepository> repository = ref.watch(promotionRepositoryProvider);
        return loadStorePromotions(std::move(repository), signedIn);
    });

const Provider<std::optional<Promotion>> bestAutomaticPromotionProvider(
    QStringLiteral("bestAutomaticPromotionProvider"), [](Ref& ref) -> std::optional<Promotion> {
        const AsyncValue<QList<Promotion>>& promotions = ref.watch(promotionsProvider);
        const CartNotifier& cart = ref.watch(cartProvider);
        if (!promotions.hasValue())
            return std::nullopt;
        return promotion_engine::bestAutomaticPromotion(
            promotions.value(), promotion_engine::cartSubtotal(cart.state()), appClock().now());
    });

const Provider<PromotionDiscount> promotionDiscountProvider(
    QStringLiteral("promotionDiscountProvider"), [](Ref& ref) {
        const std::optional<Promotion>& applied = ref.watch(appliedPromotionProvider);
        const CartNotifier& cart = ref.watch(cartProvider);
        return promotion_engine::discountFor(applied, cart.state());
    });
