/*
 * Checks how a sale's discounts, taxes, service fee and cash rounding are worked out, using small
 * builders for users and customers. A table of cases feeds calculateCartFees directly, and each
 * result is compared field by field in the order of CartFees::keys(). Cash rounding is tested
 * apart from the fees, on plain amounts. The last test sets state in a ProviderContainer between
 * reads, so the provider has to give a new result after its inputs change.
 */
#include <QtTest>

#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/data/cart_fees.h"
#include "features/crm/models/customer.h"
#include "features/crm/providers/customer_providers.h"
#include "features/promotion/providers/promotion_providers.h"

namespace {

// ppn and pb1 are percentages, fee is a flat amount: on a base of 90,000 a ppn of 11 gives 9,900,
// while a fee of 2000 is added as it is.
struct Charges {
    double ppn = 0;
    double pb1 = 0;
    double fee = 0;
};

// The user always has a store. An empty store argument leaves that store's charge fields at their
// defaults; an empty branch argument leaves the user without a branch. A bare {} passed here is an
// empty optional, not a Charges of zeros.
User feeUser(const QString& systemType, std::optional<Charges> store, std::optional<Charges> branch,
             bool membership = true)
{
    UserFields f;
    f.id = 1;
    f.role = QStringLiteral("cashier");
    auth::StoreFields s;
    s.id = 1;
    s.name = QStringLiteral("Toko");
    s.systemType = systemType;
    s.isMembershipEnabled = membership;
    if (store) {
        s.taxPpn = store->ppn;
        // The flag is derived from the rate, so 0 also switches the charge off.
        s.isPpnEnabled = store->ppn > 0;
        s.taxPb1 = store->pb1;
        s.isPb1Enabled = store->pb1 > 0;
        s.serviceFee = store->fee;
        s.isServiceFeeEnabled = store->fee > 0;
    }
    f.store = auth::Store(s);
    if (branch) {
        f.branchId = 3;
        f.branch = Branch({.id = 3, .storeId = 1, .name = QStringLiteral("Cabang"), .taxPpn = branch->ppn,
                           .isPpnEnabled = branch->ppn > 0, .taxPb1 = branch->pb1, .isPb1Enabled = branch->pb1 > 0,
                           .serviceFee = branch->fee, .isServiceFeeEnabled = branch->fee > 0});
    }
    return User(f);
}

Customer member(double percent)
{
    return Customer({.id = 9, .name = QStringLiteral("Ani"),
                     .membershipLevel = MembershipLevel({.id = 1, .name = QStringLiteral("Gold"),
                                                         .discountPercent = percent})});
}

} // namespace

// The table columns carry these optionals as meta types. The macro specialises a global Qt
// template, so it has to stay outside any namespace.
Q_DECLARE_METATYPE(std::optional<User>)
Q_DECLARE_METATYPE(std::optional<Customer>)

class TestCartFees : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with fees() by the _data suffix and runs fees() once per row. Values must
    // have exactly the column's type, hence the std::optional wrappers and 0.0 instead of 0.
    void fees_data()
    {
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<std::optional<User>>("user");
        QTest::addColumn<std::optional<Customer>>("customer");
        QTest::addColumn<double>("promotion");
        QTest::addColumn<QList<double>>("expected");  // M, P, PPN, PB1, fee, total

        // The two sets differ in every value, so a result shows whether the store's or the
        // branch's charges were used.
        const Charges all{11, 10, 2000};
        const Charges other{5, 0, 1000};
        // 10 % off 100,000 leaves 90,000, and both taxes are taken on that, before the promotion:
        // 9,900 and 9,000. The total is 90,000 - 5,000 + 9,900 + 9,000 + 2,000 = 105,900.
        QTest::newRow("worked example") << 100000.0 << std::optional(feeUser("retail", {}, all))
                                        << std::optional(member(10)) << 5000.0
                                        << QList<double>{10000, 5000, 9900, 9000, 2000, 105900};
        QTest::newRow("food court takes the store's") << 100000.0 << std::optional(feeUser("food_court", other, all))
                                                      << std::optional<Customer>() << 0.0
                                                      << QList<double>{0, 0, 5000, 0, 1000, 106000};
        QTest::newRow("retail takes the branch's") << 100000.0 << std::optional(feeUser("retail", other, all))
                                                   << std::optional<Customer>() << 0.0
                                                   << QList<double>{0, 0, 11000, 10000, 2000, 123000};
        // The store has charges here, but a retail user without a branch does not fall back to
        // them. The membership discount still applies.
        QTest::newRow("no branch: no tax, no fee") << 100000.0 << std::optional(feeUser("retail", all, {}))
                                                   << std::optional(member(10)) << 0.0
                                                   << QList<double>{10000, 0, 0, 0, 0, 90000};
        // Without a user even the member's 10 % is not given.
        QTest::newRow("nobody signed in") << 5000.0 << std::optional<User>() << std::optional(member(10)) << 0.0
                                          << QList<double>{0, 0, 0, 0, 0, 5000};
        QTest::newRow("empty cart pays the fee") << 0.0 << std::optional(feeUser("retail", {}, all))
                                                 << std::optional<Customer>() << 0.0
                                                 << QList<double>{0, 0, 0, 0, 2000, 2000};
        QTest::newRow("membership switched off") << 100000.0 << std::optional(feeUser("retail", {}, all, false))
                                                 << std::optional(member(10)) << 0.0
                                                 << QList<double>{0, 0, 11000, 10000, 2000, 123000};
        // 50 % leaves 5,000, so the promotion of 8,000 is cut to 5,000. The taxes still count on
        // 5,000 (550 and 500), and with the fee the total is 3,050.
        QTest::newRow("promotion capped, taxes on the base") << 10000.0 << std::optional(feeUser("retail", {}, all))
                                                             << std::optional(member(50)) << 8000.0
                                                             << QList<double>{5000, 5000, 550, 500, 2000, 3050};
        // A level above 100 % takes the whole subtotal, never more, and the promotion stays at 0.
        QTest::newRow("level over 100 %") << 100000.0 << std::optional(feeUser("retail", all, {}))
                                          << std::optional(member(150)) << 5000.0
                                          << QList<double>{100000, 0, 0, 0, 0, 0};
    }
    void fees()
    {
        QFETCH(double, subtotal);
        QFETCH(std::optional<User>, user);
        QFETCH(std::optional<Customer>, customer);
        QFETCH(double, promotion);
        QFETCH(QList<double>, expected);
        const CartFees fees = calculateCartFees(subtotal, user, customer, promotion);
        QList<double> got;
        // The expected lists rely on this key order; reordering the keys means reordering every
        // row.
        for (const QString& key : CartFees::keys())
            got.append(fees.value(key));
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(got[i] - expected[i]) < 1e-6,
                     qPrintable(QStringLiteral("%1: %2 != %3").arg(CartFees::keys()[i]).arg(got[i]).arg(expected[i])));
    }

    // The adjustment is added to the amount due: 15,250 gives -50, so 15,200 is paid.
    void cashRoundsDownToHundreds()
    {
        QCOMPARE(cashRoundingAdjustment(15250), -50.0);
        QCOMPARE(cashRoundingAdjustment(105900), 0.0);
        // Below 100 the whole amount is rounded away. QCOMPARE's tolerance is relative, so against
        // 0.0 only an exact zero passes.
        QCOMPARE(cashRoundingAdjustment(99.99) + 99.99, 0.0);
        // 0.7 kg at 180,000 comes out a hair under 126,000: no rounding, not 100 off; 1.1 kg at
        // 46,000 a hair over 50,600: no rounding either, not a "-Rp 0" row.
        QCOMPARE(cashRoundingAdjustment(0.7 * 180000), 0.0);
        QCOMPARE(cashRoundingAdjustment(1.1 * 46000), 0.0);
    }

    // The provider follows the user, the customer and the promotion discount.
    void providerFollowsItsInputs()
    {
        // The engine's discount is derived from the cart; a fixed one stands in for it here.
        ProviderContainer container({promotionDiscountProvider.overrideWithValue(PromotionDiscount{{}, 1000})});
        setState(container, currentUserProvider, std::optional(feeUser("retail", {}, Charges{10, 0, 0})));
        // Reading before the customer is set makes the later reads prove a recalculation.
        QCOMPARE(container.read(cartFeesProvider).total, 0.0);
        setState(container, selectedCustomerProvider, std::optional(member(10)));
        QCOMPARE(container.read(cartFeesProvider).promotionDiscount, 0.0);  // capped at an empty cart
        // The subtotal is passed in, as the cart is still empty. 10 % off 10,000 leaves 9,000, the
        // promotion now counts in full, and 10 % tax on 9,000 adds 900: 8,900.
        QCOMPARE(readCartFees(container, 10000).total, 9000.0 - 1000.0 + 900.0);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCartFees)
#include "tst_cart_fees.moc"
