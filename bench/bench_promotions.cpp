// The promotion engine against a cart of 200 lines (100 products, each as two lines) and 50
// active promotions with item rules. Each round changes one line's quantity, then times what the
// till does for that change: the subtotal, the choice of the best automatic promotion among the
// 50 and the discount of the applied one. A second figure evaluates all 50 promotions' discounts
// per change, the worst a future "best discount" choice could ask. Prints the CPU-time median and
// p95 beside the wall clock's; the goal is a CPU-time median under 1 ms per change. There is no
// floor: the engine is the app's own work.
//
//   bench_promotions [changes=5000]

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "features/promotion/data/promotion_engine.h"

using promotion::Promotion;
using promotion::PromotionRule;

namespace {

constexpr int kProducts = 100;
constexpr int kCategories = 10;
constexpr int kPromotions = 50;

using BenchStats = BenchTimes;

product::Product benchProduct(int id)
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Barang %1").arg(id),
                             .sku = QStringLiteral("SKU%1").arg(id), .price = 1000.0 * (1 + id % 17),
                             .categoryId = 1 + id % kCategories});
}

QList<CartItem> benchCart()
{
    QList<CartItem> lines;
    for (int p = 1; p <= kProducts; ++p) {
        lines.append(CartItem(benchProduct(p), 1 + p % 5));
        lines.append(CartItem(benchProduct(p), 2, std::nullopt, std::nullopt, std::nullopt, 900.0 * (1 + p % 7)));
    }
    return lines;
}

PromotionRule benchRule(int id, std::optional<qint64> product, std::optional<qint64> category, qint64 minQty,
                        bool trigger, std::optional<QString> reward = std::nullopt, double value = 0,
                        std::optional<qint64> rewardProduct = std::nullopt)
{
    return PromotionRule{.id = id, .promotionId = 0, .productId = product, .categoryId = category, .minQty = minQty,
                         .isTrigger = trigger, .rewardType = reward, .rewardValue = value,
                         .rewardProductId = rewardProduct};
}

QList<Promotion> benchPromotions()
{
    const QStringList types{"percentage", "fixed_amount", "bundle", "buy_x_get_y", "buy_x_get_discount", "happy_hour"};
    QList<Promotion> out;
    int ruleId = 1;
    for (int i = 1; i <= kPromotions; ++i) {
        Promotion p;
        p.id = i;
        p.storeId = 1;
        p.name = QStringLiteral("Promo %1").arg(i);
        p.type = types.at(i % types.size());
        p.value = p.type == QLatin1String("percentage") ? 5 + i % 10 : 1000.0 * i;
        p.priority = i % 7;
        p.maxApplications = i % 3;
        p.startDate = QDate(2025, 1, 1).startOfDay();
        p.endDate = QDate(2030, 1, 1).startOfDay();
        const qint64 a = 1 + (i * 7) % kProducts;
        const qint64 b = 1 + (i * 13) % kProducts;
        const qint64 cat = 1 + i % kCategories;
        if (p.type == QLatin1String("bundle")) {
            p.rules = {benchRule(ruleId++, a, {}, 1, true), benchRule(ruleId++, b, {}, 1, true),
                       benchRule(ruleId++, {}, cat, 2, true), benchRule(ruleId++, {}, {}, 1, false, "discount_fixed", 2500)};
        } else if (p.type == QLatin1String("buy_x_get_y")) {
            p.rules = {benchRule(ruleId++, a, {}, 2, true), benchRule(ruleId++, a, {}, 1, false, "free_product", 1),
                       benchRule(ruleId++, {}, cat, 3, true), benchRule(ruleId++, {}, cat, 1, false, "free_product", 1, b)};
        } else if (p.type == QLatin1String("buy_x_get_discount")) {
            p.rules = {benchRule(ruleId++, {}, cat, 2, true),
                       benchRule(ruleId++, {}, cat, 1, false, "discount_percentage", 20),
                       benchRule(ruleId++, b, {}, 1, false, "discount_percentage", 50)};
        } else if (p.type == QLatin1String("happy_hour")) {
            p.rules = {benchRule(ruleId++, a, {}, 1, true), benchRule(ruleId++, {}, {}, 1, false, "discount_percentage", 5)};
        }
        out.append(p);
    }
    // The automatic choice lands on a rule-based promotion with the most work.
    out[2].priority = 100;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5000;
    const QList<Promotion> promotions = benchPromotions();
    QList<CartItem> cart = benchCart();
    const QDateTime now = QDate(2026, 3, 10).startOfDay().addSecs(12 * 3600);

    BenchStats perChange;
    BenchStats allFifty;
    double sink = 0;
    BenchClock timer;
    for (int round = 0; round < changes; ++round) {
        const int index = round % int(cart.size());
        cart[index] = cart.at(index).copyWith(CartItemChanges{.quantity = 1.0 + round % 9});

        timer.start();
        const std::optional<Promotion> applied = promotion_engine::bestAutomaticPromotion(promotions, cart, now);
        const PromotionDiscount discount = promotion_engine::discountFor(applied, cart);
        perChange.add(timer);
        sink += discount.discountAmount;

        if (round % 10 == 0) {
            timer.start();
            for (const Promotion& p : promotions)
                sink += promotion_engine::discountFor(p, cart).discountAmount;
            allFifty.add(timer);
        }
    }
    std::printf("cart %lld lines, %d promotions, %d changes\n", static_cast<long long>(cart.size()), kPromotions, changes);
    perChange.print("choice + discount per cart change");
    allFifty.print("all 50 discounts per cart change");
    std::printf("(checksum %.0f)\n", sink);
    return 0;
}
