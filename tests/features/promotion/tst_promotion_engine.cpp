// The discount engine and the automatic choice as tables: pure functions of the cart lines, the
// promotions and the time.
#include <QtTest>

#include "features/promotion/data/promotion_engine.h"

using promotion::Promotion;
using promotion::PromotionRule;

namespace {

// The id also builds the name and the sku. Category 1 is the default, so rules on category 7 or 8
// match only items that ask for that category.
product::Product item(qint64 id, double price, qint64 categoryId = 1)
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Produk %1").arg(id),
                             .sku = QStringLiteral("P%1").arg(id), .price = price, .categoryId = categoryId});
}

// The rule rows refer to these products by bare number: 1 is kA, 2 is kB, and 7 is the category of
// kDrink. Changing an id or category here changes which rules match in the tables below.
const product::Product kA = item(1, 10000);
const product::Product kB = item(2, 8000);
const product::Product kDrink = item(3, 5000, 7);

// A price given here replaces the list price for this line only. No unit is passed, so the
// quantity counts base units: pieces, or kilograms for weighed goods.
CartItem line(const product::Product& p, double quantity, std::optional<double> price = std::nullopt)
{
    return CartItem(p, quantity, std::nullopt, std::nullopt, std::nullopt, price);
}

// A cart worth exactly `amount`.
QList<CartItem> cartOf(double amount)
{
    // Product 99 appears in no rule, so a promotion tied to product 1 or 2 finds nothing to count
    // in this cart.
    return {line(item(99, amount), 1)};
}

// The dates run from 2025 to 2030, so the fixed times of 2026 in automaticChoice_data fall inside
// unless a row changes them. discountFor is given no time, so in discount_data they play no part.
Promotion promo(const QString& type, double value, QList<PromotionRule> rules = {})
{
    Promotion p;
    p.id = 1;
    p.storeId = 1;
    p.name = QStringLiteral("Promo");
    p.type = type;
    p.value = value;
    p.startDate = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    p.endDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    p.rules = std::move(rules);
    return p;
}

// isTrigger is not set and keeps the default of PromotionRule, while reward() sets it to false.
// For a category trigger, pass nullopt as the product and put the category last, after the
// minimum.
PromotionRule trigger(std::optional<qint64> productId, qint64 minQty, std::optional<qint64> categoryId = std::nullopt)
{
    return PromotionRule{.id = 1, .promotionId = 1, .productId = productId, .categoryId = categoryId, .minQty = minQty};
}

// The three optional ids share one type, so an id in the wrong place still compiles. A category
// reward needs two nullopt values before its category.
PromotionRule reward(const QString& type, double value, std::optional<qint64> productId = std::nullopt,
                     std::optional<qint64> rewardProductId = std::nullopt,
                     std::optional<qint64> categoryId = std::nullopt)
{
    return PromotionRule{.id = 2, .promotionId = 1, .productId = productId, .categoryId = categoryId,
                         .isTrigger = false, .rewardType = type, .rewardValue = value,
                         .rewardProductId = rewardProductId};
}

// The promotion is taken by value, so a row can change one field and leave the shared original as
// it was for the rows after it.
Promotion with(Promotion p, const std::function<void(Promotion&)>& change)
{
    change(p);
    return p;
}

// Without a price of its own, a unit sells at the piece price times its factor.
ProductUnit unit(qint64 id, qint64 productId, const QString& name, double factor, std::optional<double> price = std::nullopt)
{
    return ProductUnit(ProductUnit::Data{.id = id, .productId = productId, .unitName = name,
                                         .conversionFactor = factor, .price = price});
}

// The quantity counts units, not pieces: 1 of a unit with factor 12 is 12 pieces to the engine.
CartItem unitLine(const product::Product& p, double quantity, const ProductUnit& u,
                  std::optional<double> price = std::nullopt)
{
    return CartItem(p, quantity, std::nullopt, std::nullopt, u, price);
}

// An empty promotion stands for a sale without one. Such a row must expect applied to be false,
// because discount() dereferences the promotion when it is true.
struct EngineCase {
    std::optional<Promotion> promotion;
    QList<CartItem> lines;
};

} // namespace

// QTest stores each cell as a meta type, so addColumn and QFETCH need this declaration. It has to
// stand outside every namespace and after the full definition of the struct.
Q_DECLARE_METATYPE(EngineCase)

class TestPromotionEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first and then calls discount() once per row. The two expected values are
    // separate: a promotion can count as applied and still give 0, as with an unmet trigger. Only
    // a missing promotion or an unmet minimum leaves the applied list empty here.
    void discount_data()
    {
        QTest::addColumn<EngineCase>("input");
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("applied");

        // 10 % of 80,000 is 8,000, which the cap cuts to 5,000; 10 % of 30,000 is 3,000 and stays
        // below it.
        const Promotion capped = with(promo("percentage", 10), [](Promotion& p) { p.maxDiscount = 5000; });
        QTest::newRow("no promotion") << EngineCase{std::nullopt, cartOf(50000)} << 0.0 << false;
        QTest::newRow("10 % capped at 5,000 of 80,000") << EngineCase{capped, cartOf(80000)} << 5000.0 << true;
        QTest::newRow("10 % under the cap of 30,000") << EngineCase{capped, cartOf(30000)} << 3000.0 << true;
        QTest::newRow("10 % without cap of 80,000") << EngineCase{promo("percentage", 10), cartOf(80000)} << 8000.0 << true;
        // A discount stops at the worth of the cart: 20,000 off a sale of 15,000 gives 15,000, so
        // the total cannot drop below zero.
        QTest::newRow("fixed 20,000 on 15,000") << EngineCase{promo("fixed_amount", 20000), cartOf(15000)} << 15000.0 << true;

        const Promotion minimum = with(promo("fixed_amount", 10000), [](Promotion& p) { p.minSubtotal = 100000; });
        QTest::newRow("minimum 100,000 not met by 90,000") << EngineCase{minimum, cartOf(90000)} << 0.0 << false;
        QTest::newRow("minimum 100,000 met exactly") << EngineCase{minimum, cartOf(100000)} << 10000.0 << true;
        // 0.7 kg at 180,000 sums to 125,999.99999999999: the cart shows, and holds, Rp 126.000.
        const Promotion minimum126 = with(promo("fixed_amount", 10000), [](Promotion& p) { p.minSubtotal = 126000; });
        QTest::newRow("minimum met by a weighed line a hair short")
            << EngineCase{minimum126, {line(item(5, 180000), 0.7)}} << 10000.0 << true;
        // The tolerance that accepts a subtotal a tiny fraction short must stay below one rupiah,
        // so 125,999 still fails against 126,000.
        QTest::newRow("minimum missed by a rupiah") << EngineCase{minimum126, cartOf(125999)} << 0.0 << false;

        // Buy two of A, get one A free: one application takes three units.
        const Promotion buy2get1 = promo("buy_x_get_y", 0, {trigger(1, 2), reward("free_product", 1, 1)});
        QTest::newRow("b2g1, 3 units: one free") << EngineCase{buy2get1, {line(kA, 3)}} << 10000.0 << true;
        // Applications are whole: 5 units hold one group of three, and the two left over earn
        // nothing until a sixth unit arrives.
        QTest::newRow("b2g1, 5 units: still one") << EngineCase{buy2get1, {line(kA, 5)}} << 10000.0 << true;
        // Units are added up across lines before they are grouped, so 4 and 2 make two groups of
        // three.
        QTest::newRow("b2g1, 6 units: two") << EngineCase{buy2get1, {line(kA, 4), line(kA, 2)}} << 20000.0 << true;
        QTest::newRow("b2g1, 2 units: nothing") << EngineCase{buy2get1, {line(kA, 2)}} << 0.0 << true;
        // The promotion's own value is no fallback when the units fall short: 5,000 is set, yet
        // the discount stays 0.
        QTest::newRow("b2g1, 2 units, own value: still nothing")
            << EngineCase{with(buy2get1, [](Promotion& p) { p.value = 5000; }), {line(kA, 2)}} << 0.0 << true;
        QTest::newRow("100 % off counts as a free companion")
            << EngineCase{promo("buy_x_get_y", 0, {trigger(1, 2), reward("discount_percentage", 100, 1)}), {line(kA, 3)}}
            << 10000.0 << true;

        // Two A trigger 50 % off B; B's units are taken in cart order, at each line's own price.
        const Promotion halfB = promo("buy_x_get_discount", 0, {trigger(1, 2), reward("discount_percentage", 50, 2)});
        // Four A make two applications, each covering one B. Cart order takes the B at 8,000 first
        // and then one of the pair at 6,000, giving 4,000 + 3,000; the third B keeps its full
        // price. With one application, only the first 4,000 remains.
        const QList<CartItem> fourAThreeB{line(kB, 1), line(kA, 4), line(kB, 2, 6000)};
        QTest::newRow("4 A, 3 B: two B at half") << EngineCase{halfB, fourAThreeB} << 4000.0 + 3000.0 << true;
        QTest::newRow("limited to one application")
            << EngineCase{with(halfB, [](Promotion& p) { p.maxApplications = 1; }), fourAThreeB} << 4000.0 << true;
        QTest::newRow("reward product absent") << EngineCase{halfB, {line(kA, 4)}} << 0.0 << true;

        const Promotion unmet = promo("bundle", 0, {trigger(1, 3), reward("discount_fixed", 1000)});
        QTest::newRow("trigger unmet, value 0") << EngineCase{unmet, {line(kA, 2)}} << 0.0 << true;
        // This item shares the id of kA but costs 4,000, so the cart is worth 8,000. Falling back
        // to the value of 10,000 would show up as 8,000 instead of 0.
        QTest::newRow("trigger unmet pays nothing, not its value")
            << EngineCase{with(unmet, [](Promotion& p) { p.value = 10000; }), {line(item(1, 4000), 2)}} << 0.0 << true;
        // With triggers but no reward rule, the promotion's value is the reward. Both triggers
        // must be met, as the next row shows by leaving out B.
        QTest::newRow("bundle met, no reward rules: its value")
            << EngineCase{promo("bundle", 15000, {trigger(1, 1), trigger(2, 1)}), {line(kA, 1), line(kB, 1)}}
            << 15000.0 << true;
        QTest::newRow("bundle missing one item: nothing")
            << EngineCase{promo("bundle", 15000, {trigger(1, 1), trigger(2, 1)}), {line(kA, 1)}} << 0.0 << true;

        // Without a trigger there is nothing to count applications from, so the reward is given
        // once, whatever the size of the cart.
        QTest::newRow("rewards only: applied once")
            << EngineCase{promo("bundle", 0, {reward("discount_fixed", 2000)}), cartOf(50000)} << 2000.0 << true;
        // A percentage reward that names no target works on the whole sale: 5 % of 50,000 is
        // 2,500.
        QTest::newRow("5 % with neither product nor category")
            << EngineCase{promo("buy_x_get_discount", 0, {reward("discount_percentage", 5)}), cartOf(50000)} << 2500.0 << true;
        // The two drink lines add up to 3 units, which meets the minimum of 2 once. The reward
        // then covers a single drink: 20 % of 5,000 is 1,000. The line of A between them counts
        // for nothing.
        QTest::newRow("category trigger, category reward")
            << EngineCase{promo("buy_x_get_discount", 0,
                                {trigger(std::nullopt, 2, 7), reward("discount_percentage", 20, std::nullopt, std::nullopt, 7)}),
                          {line(kDrink, 1), line(kA, 1), line(kDrink, 2)}}
            << 1000.0 << true;
        // 0.6 + 0.3 + 0.1 kg sums to 0.9999999999999999 kg in binary: a whole kilogram all the same.
        const Promotion kiloOfVegetables =
            promo("buy_x_get_discount", 0, {trigger(std::nullopt, 1, 8), reward("discount_fixed", 2000)});
        // Rounding the raw sum down would give 0 applications, so the count has to allow for
        // binary error before it is cut to a whole number.
        QTest::newRow("weighed lines reach a whole kilogram")
            << EngineCase{kiloOfVegetables, {line(item(10, 20000, 8), 0.6), line(item(11, 15000, 8), 0.3),
                                             line(item(12, 12000, 8), 0.1)}}
            << 2000.0 << true;
        // The hour cannot matter here, since discountFor receives no time; the type simply pays
        // its value.
        QTest::newRow("happy hour without rules, any hour") << EngineCase{promo("happy_hour", 10000), cartOf(50000)} << 10000.0 << true;

        // A minimum of 0 cannot be divided into the quantity, so it sets no limit on applications.
        // The 100 per application then grows until the sale of 10,000 is used up, unless
        // maxApplications stops it: 3 times 100 is 300.
        const Promotion noMinimum = promo("bundle", 0, {trigger(1, 0), reward("discount_fixed", 100)});
        QTest::newRow("minimum 0: unlimited, capped at the sale") << EngineCase{noMinimum, {line(kA, 1)}} << 10000.0 << true;
        QTest::newRow("minimum 0 with three applications")
            << EngineCase{with(noMinimum, [](Promotion& p) { p.maxApplications = 3; }), {line(kA, 1)}} << 300.0 << true;

        // Results are held between 0 and the worth of the cart. A negative value ends at 0 rather
        // than raising the total, and the promotion is still listed as applied.
        QTest::newRow("negative fixed amount") << EngineCase{promo("fixed_amount", -5000), cartOf(50000)} << 0.0 << true;
        QTest::newRow("150 % takes the sale, not more") << EngineCase{promo("percentage", 150), cartOf(50000)} << 50000.0 << true;
        QTest::newRow("negative percentage") << EngineCase{promo("percentage", -10), cartOf(50000)} << 0.0 << true;
        QTest::newRow("negative reward") << EngineCase{promo("bundle", 0, {reward("discount_fixed", -2000)}), cartOf(50000)}
                                         << 0.0 << true;
        QTest::newRow("unknown type pays its value") << EngineCase{promo("seasonal", 3000), cartOf(50000)} << 3000.0 << true;
    }
    void discount()
    {
        // The names and types in QFETCH must match the columns declared in discount_data(), or the
        // test aborts at run time.
        QFETCH(EngineCase, input);
        QFETCH(double, discount);
        QFETCH(bool, applied);
        const PromotionDiscount result = promotion_engine::discountFor(input.promotion, input.lines);
        // QCOMPARE on doubles allows a small relative difference, but against 0.0 that leaves no
        // room: the rows expecting nothing need an exact zero.
        QCOMPARE(result.discountAmount, discount);
        QCOMPARE(result.appliedPromotions.size(), applied ? 1 : 0);
        // QCOMPARE leaves the function when it fails, so first() is reached only after the size
        // has been confirmed as 1.
        if (applied)
            QCOMPARE(result.appliedPromotions.first().id, input.promotion->id);
    }

    // Buy two, get one free, counted in base units, each free piece at what a piece sold for (the
    // cheapest first), whatever the order of the lines: every row is also tried reversed.
    void buyXGetYByBaseUnits_data()
    {
        QTest::addColumn<QList<CartItem>>("lines");
        QTest::addColumn<double>("discount");

        // The piece price of 12,345 lies above a box's piece price, 140,000 / 12 or about 11,667.
        // That gap shows which line the free pieces were taken from.
        const product::Product water = item(20, 12345);
        const ProductUnit box = unit(201, 20, QStringLiteral("Dus"), 12, 140000);  // its own price
        const ProductUnit pack = unit(202, 20, QStringLiteral("Pak"), 6);           // 6 pieces at the piece price
        const product::Product rice = product::Product({.id = 21, .storeId = 1, .name = QStringLiteral("Beras"),
                                                        .sku = QStringLiteral("BRS"), .price = 20000, .categoryId = 1,
                                                        .isWeighable = true});
        // The list price is 0, so only the price typed on the line can give a free piece any
        // worth.
        const product::Product open = product::Product({.id = 22, .storeId = 1, .name = QStringLiteral("Jasa"),
                                                        .sku = QStringLiteral("JS"), .price = 0, .categoryId = 1,
                                                        .productType = QStringLiteral("open_price")});

        // 12 + 2 pieces hold four whole groups of three. All four free pieces come from the box,
        // because its pieces are cheaper than the loose ones.
        QTest::newRow("a box and two pieces: 14 pieces, 4 free at a box's piece price")
            << QList<CartItem>{unitLine(water, 1, box), line(water, 2)} << 140000.0 / 12 * 4;
        QTest::newRow("one box alone: 12 pieces, 4 free") << QList<CartItem>{unitLine(water, 1, box)} << 140000.0 / 12 * 4;
        QTest::newRow("a pack priced by the piece: 6 pieces, 2 free")
            << QList<CartItem>{unitLine(water, 1, pack)} << 2 * 12345.0;
        QTest::newRow("three pieces: one free") << QList<CartItem>{line(water, 1), line(water, 2)} << 12345.0;
        QTest::newRow("a typed price of 1.000 and two at the list price: the cheaper one free")
            << QList<CartItem>{line(water, 1, 1000), line(water, 2)} << 1000.0;
        QTest::newRow("a typed price above the list: the list-priced piece free")
            << QList<CartItem>{line(water, 1, 20000), line(water, 2)} << 12345.0;
        QTest::newRow("open prices: the cheaper one free")
            << QList<CartItem>{line(open, 2, 5000), line(open, 1, 7000)} << 5000.0;
        // Neither line reaches 3 kg alone, but together they weigh 3.1 kg, which makes one
        // application and frees one whole kilogram.
        QTest::newRow("weighed 1.5 + 1.6 kg: one kilogram free")
            << QList<CartItem>{line(rice, 1.5), line(rice, 1.6)} << 20000.0;
        QTest::newRow("weighed, one line at a typed kilo price: the cheaper kilogram")
            << QList<CartItem>{line(rice, 1.5), line(rice, 1.6, 18000)} << 18000.0;
        QTest::newRow("weighed 2.9 kg: nothing") << QList<CartItem>{line(rice, 1.4), line(rice, 1.5)} << 0.0;
        // The free kilogram can span lines: the cheap line supplies its 0.5 kg for 5,000 and the
        // other line the remaining 0.5 kg for 10,000, together 15,000.
        QTest::newRow("half a kilogram cheaper, the rest at the list price")
            << QList<CartItem>{line(rice, 0.5, 10000), line(rice, 2.5)} << 0.5 * 10000 + 0.5 * 20000;
    }
    void buyXGetYByBaseUnits()
    {
        QFETCH(QList<CartItem>, lines);
        QFETCH(double, discount);
        // Both rules are built around the product of the first line, so a row needs at least one
        // line and should hold a single product.
        const qint64 productId = lines.first().product().id();
        const Promotion buy2get1 = promo("buy_x_get_y", 0, {trigger(productId, 2), reward("free_product", 1, productId)});
        QList<CartItem> reversed(lines.crbegin(), lines.crend());
        QCOMPARE(promotion_engine::discountFor(buy2get1, lines).discountAmount, discount);
        QCOMPARE(promotion_engine::discountFor(buy2get1, reversed).discountAmount, discount);
        // The same free piece given as 100 % off.
        const Promotion hundredOff =
            promo("buy_x_get_y", 0, {trigger(productId, 2), reward("discount_percentage", 100, productId)});
        // A full percentage reward must pick the cheapest pieces just as free_product does. The 50
        // % rows in discount_data() differ: they take units in cart order.
        QCOMPARE(promotion_engine::discountFor(hundredOff, reversed).discountAmount, discount);
    }

    void automaticChoice_data()
    {
        QTest::addColumn<QList<Promotion>>("promotions");
        QTest::addColumn<QList<CartItem>>("lines");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("chosen");  // 0: none

        // The change runs last, so it can override what the arguments set. Only fixed amounts are
        // built here; other types come through the change or through with().
        auto p = [](qint64 id, qint64 priority, double value, const std::function<void(Promotion&)>& change = {}) {
            Promotion out = promo("fixed_amount", value);
            out.id = id;
            out.priority = priority;
            // Calling an empty std::function throws, so a row without a change has to skip this
            // step.
            if (change)
                change(out);
            return out;
        };
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
        // The choice needs the same tolerance for the minimum as discountFor; otherwise a
        // promotion that would pay out is never offered.
        QTest::newRow("minimum met by a subtotal a hair short")
            << QList<Promotion>{p(1, 1, 10, [](Promotion& x) { x.minSubtotal = 126000; })} << QList<CartItem>{line(item(5, 180000), 0.7)} << now
            << qint64(1);
        QTest::newRow("higher priority wins over a higher value")
            << QList<Promotion>{p(1, 1, 10), p(2, 2, 5)} << cartOf(50000) << now << qint64(2);
        // The raw values are compared, not the discounts. 10 % of 50,000 is also 5,000, so
        // comparing discounts would tie and list order would pick id 1; 5000 against 10 picks id
        // 2.
        QTest::newRow("equal priority: higher value, whatever the type")
            << QList<Promotion>{p(1, 1, 10, [](Promotion& x) { x.type = "percentage"; }), p(2, 1, 5000)} << cartOf(50000) << now
            << qint64(2);
        // A later promotion must be strictly better to replace the current best, so id 3 stays
        // ahead of id 4.
        QTest::newRow("equal in both: list order") << QList<Promotion>{p(3, 1, 10), p(4, 1, 10)} << cartOf(50000) << now << qint64(3);
        QTest::newRow("a code is never chosen by itself")
            << QList<Promotion>{p(1, 9, 10, [](Promotion& x) { x.code = "HEMAT"; }), p(2, 1, 5)} << cartOf(50000) << now << qint64(2);
        QTest::newRow("an empty code is no code")
            << QList<Promotion>{p(1, 9, 10, [](Promotion& x) { x.code = ""; })} << cartOf(50000) << now << qint64(1);
        // Each promotion breaks a different condition and meets the others, so a single dropped
        // check would let one of them win.
        QTest::newRow("inactive, ended, not started, minimum unmet: none")
            << QList<Promotion>{p(1, 1, 10, [](Promotion& x) { x.isActive = false; }),
                                p(2, 1, 10, [](Promotion& x) { x.endDate = QDateTime(QDate(2026, 3, 9), QTime(0, 0)); }),
                                p(3, 1, 10, [](Promotion& x) { x.startDate = QDateTime(QDate(2026, 3, 11), QTime(0, 0)); }),
                                p(4, 1, 10, [](Promotion& x) { x.minSubtotal = 60000; })}
            << cartOf(50000) << now << qint64(0);
        // A higher one that gives this cart nothing (its item is not in it) does not block a lower one.
        const Promotion onlyForA = with(promo("buy_x_get_y", 0, {trigger(1, 2), reward("free_product", 1, 1)}),
                                        [](Promotion& x) { x.id = 1; x.priority = 9; });
        // Priority 9 is passed over because the cart holds no product 1 and its discount is 0.
        // Priority therefore decides only among promotions that give this cart something.
        QTest::newRow("a higher one giving nothing gives way")
            << QList<Promotion>{onlyForA, p(2, 1, 5000)} << cartOf(50000) << now << qint64(2);
        QTest::newRow("the higher one when it gives something")
            << QList<Promotion>{onlyForA, p(2, 1, 5000)} << QList<CartItem>{line(kA, 3)} << now << qint64(1);
        QTest::newRow("nothing that gives anything: none")
            << QList<Promotion>{onlyForA, p(2, 1, 0)} << cartOf(50000) << now << qint64(0);
        // The end date is stored as midnight but covers its whole day: 23:59:59 on 10 March still
        // counts, and 00:00 on 11 March does not.
        const auto endsToday = [](Promotion& x) { x.endDate = QDateTime(QDate(2026, 3, 10), QTime(0, 0)); };
        QTest::newRow("valid through its end date")
            << QList<Promotion>{p(1, 1, 10, endsToday)} << cartOf(50000) << QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59)) << qint64(1);
        QTest::newRow("not from the next midnight")
            << QList<Promotion>{p(1, 1, 10, endsToday)} << cartOf(50000) << QDateTime(QDate(2026, 3, 11), QTime(0, 0)) << qint64(0);
        // The start is exclusive: at exactly midnight the promotion is not yet valid, and one
        // millisecond later it is.
        const auto startsToday = [](Promotion& x) { x.startDate = QDateTime(QDate(2026, 3, 10), QTime(0, 0)); };
        QTest::newRow("not at the very start") << QList<Promotion>{p(1, 1, 10, startsToday)} << cartOf(50000)
                                               << QDateTime(QDate(2026, 3, 10), QTime(0, 0)) << qint64(0);
        QTest::newRow("a moment after the start") << QList<Promotion>{p(1, 1, 10, startsToday)} << cartOf(50000)
                                                  << QDateTime(QDate(2026, 3, 10), QTime(0, 0, 0, 1)) << qint64(1);
    }
    void automaticChoice()
    {
        QFETCH(QList<Promotion>, promotions);
        QFETCH(QList<CartItem>, lines);
        QFETCH(QDateTime, now);
        QFETCH(qint64, chosen);
        const std::optional<Promotion> best = promotion_engine::bestAutomaticPromotion(promotions, lines, now);
        // An empty result is turned into 0, so no promotion in the table may use 0 as its id.
        QCOMPARE(best ? best->id : 0, chosen);
    }
};

// The macro supplies main() and runs the test slots. The moc include after it is needed because a
// class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestPromotionEngine)
#include "tst_promotion_engine.moc"
