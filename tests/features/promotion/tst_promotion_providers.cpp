// The applied promotion and its discount follow the real cart, the loaded list and the cashier's
// choice; the choice lasts one sale and one session.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/auth/providers/auth_providers.h"
#include "features/cart/data/cart_fees.h"
#include "features/cart/providers/cart_provider.h"
#include "features/promotion/providers/applied_promotion_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "support/screen_window.h"
#include "support/sync_test_fixture.h"

using promotion::Promotion;

namespace {

product::Product goods(qint64 id, double price)
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Barang %1").arg(id),
                             .sku = QStringLiteral("B%1").arg(id), .price = price, .categoryId = 1});
}

QJsonObject automaticJson(int id, int priority, double value, double minimum)
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"name", QStringLiteral("Otomatis %1").arg(id)},
                       {"type", "fixed_amount"}, {"value", value}, {"min_subtotal", minimum},
                       {"priority", priority}, {"start_date", "2025-01-01"}, {"end_date", "2030-12-31"}};
}

Promotion manualPromotion(double minimum)
{
    Promotion p;
    p.id = 77;
    p.storeId = 1;
    p.name = QStringLiteral("Pilihan Kasir");
    p.type = QStringLiteral("percentage");
    p.value = 50;
    p.minSubtotal = minimum;
    p.code = QStringLiteral("KASIR");
    p.startDate = QDate(2025, 1, 1).startOfDay();
    p.endDate = QDate(2030, 1, 1).startOfDay();
    return p;
}

} // namespace

class TestPromotionProviders : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    ProviderContainer& c() { return *f->container; }
    CartNotifier& cart() { return c().read(cartProvider); }
    std::optional<qint64> appliedId() { const auto& p = c().read(appliedPromotionProvider); return p ? std::optional(p->id) : std::nullopt; }
    double discount() { return c().read(promotionDiscountProvider).discountAmount; }
    void add(const product::Product& p, double quantity)
    {
        const VoidResult r = await(cart().addToCart(p, {.quantity = quantity}));
        QVERIFY2(bool(r), r ? "" : qPrintable(r.error()));
    }
    // The list as the cart sees it, once loaded. (Awaiting the provider's future would move the
    // list out of the provider, so the events run until it holds its data.)
    void loaded(qsizetype size = 3)
    {
        QTRY_VERIFY(c().read(promotionsProvider).hasValue());
        QCOMPARE(c().read(promotionsProvider).value().size(), size);
    }
    // The store's list as the back office now holds it, read anew as a save or a sync run does.
    void listReadAnew(const QJsonArray& list)
    {
        f->server->on("GET", "/api/promotions", StandInAnswer{200, list});
        c().invalidate(promotionsProvider);
        loaded(list.size());
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->clock->setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        f->server->on("GET", "/api/promotions",
                      StandInAnswer{200, QJsonArray{automaticJson(1, 1, 5000, 0), automaticJson(2, 2, 3000, 40000),
                                                    manualPromotion(0).toJson()}});
        f->signIn();
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // The best automatic promotion follows the subtotal; the cashier's choice replaces it and,
    // once removed, the automatic one applies again at once. The fee map takes the discount.
    void manualChoiceOverridesTheAutomaticOne()
    {
        QVERIFY(!appliedId());  // nothing before the list has loaded
        loaded();
        add(goods(1, 10000), 3);
        QCOMPARE(appliedId(), std::optional<qint64>(1));
        QCOMPARE(discount(), 5000.0);
        add(goods(2, 10000), 1);  // 40,000 reaches the priority 2 promotion's minimum
        QCOMPARE(appliedId(), std::optional<qint64>(2));
        QCOMPARE(c().read(cartFeesProvider).promotionDiscount, 3000.0);

        c().read(appliedPromotionActionsProvider)->setPromotion(manualPromotion(0));
        QCOMPARE(appliedId(), std::optional<qint64>(77));
        QCOMPARE(discount(), 20000.0);
        c().read(appliedPromotionActionsProvider)->clear();
        QCOMPARE(appliedId(), std::optional<qint64>(2));
    }

    // A renewed session token reads the list again. Until the answer comes the cart keeps the
    // promotion of the list it had, so a sale paid meanwhile is not charged without it; then the
    // new list decides. Signed out, nothing of the old list is kept for the next session.
    void reloadKeepsTheLoadedListMeanwhile()
    {
        loaded();
        add(goods(1, 10000), 5);
        QCOMPARE(appliedId(), std::optional<qint64>(2));
        f->server->on("GET", "/api/promotions",
                      StandInAnswer::held(StandInAnswer{200, QJsonArray{automaticJson(1, 1, 5000, 0)}}));
        setState(c(), authTokenProvider, std::optional<QString>(QStringLiteral("renewed")));
        QCOMPARE(appliedId(), std::optional<qint64>(2));
        QCOMPARE(c().read(cartFeesProvider).promotionDiscount, 3000.0);
        QTRY_COMPARE(f->server->heldCount(), 1);
        QVERIFY(c().read(promotionsProvider).isLoading());
        QCOMPARE(discount(), 3000.0);
        f->server->releaseHeld();
        QTRY_COMPARE(appliedId(), std::optional<qint64>(1));
        QCOMPARE(discount(), 5000.0);

        f->signOut();
        f->server->on("GET", "/api/promotions", StandInAnswer::held(StandInAnswer{200, QJsonArray{}}));
        f->signIn();
        QVERIFY(!appliedId());  // another session: the old list is not applied while the new one loads
        QTRY_COMPARE(f->server->heldCount(), 1);
        f->server->releaseHeld();
        QTRY_VERIFY(c().read(promotionsProvider).hasValue());
        QVERIFY(!appliedId());
    }

    // A chosen promotion whose minimum the cart does not reach stays chosen but takes nothing.
    void manualChoiceBelowItsMinimumTakesNothing()
    {
        listReadAnew({automaticJson(1, 1, 5000, 0), manualPromotion(100000).toJson()});
        add(goods(1, 10000), 9);
        c().read(appliedPromotionActionsProvider)->setPromotion(manualPromotion(100000));
        QCOMPARE(appliedId(), std::optional<qint64>(77));
        QCOMPARE(discount(), 0.0);
        QVERIFY(c().read(promotionDiscountProvider).appliedPromotions.isEmpty());
        add(goods(1, 10000), 1);
        QCOMPARE(discount(), 50000.0);
    }

    // The choice belongs to one sale: an emptied cart (sold, cleared, held) and a sign-out drop it.
    void manualChoiceEndsWithTheSaleAndTheSession()
    {
        loaded();
        add(goods(1, 10000), 1);
        c().read(appliedPromotionActionsProvider)->setPromotion(manualPromotion(0));
        add(goods(2, 10000), 1);  // further changes keep it
        QCOMPARE(appliedId(), std::optional<qint64>(77));
        cart().clearCart();
        QTRY_VERIFY(!c().read(manualPromotionProvider).has_value());

        add(goods(1, 10000), 1);
        c().read(appliedPromotionActionsProvider)->setPromotion(manualPromotion(0));
        f->signOut();
        QVERIFY(!c().read(manualPromotionProvider).has_value());
        QVERIFY(!appliedId());  // signed out: no list, no automatic promotion either
    }

    // The cashier's choice is a copy taken when it was picked: each list read anew checks it.
    // Switched off, ended or gone, it leaves the cart at once, and the cashier is told; the
    // automatic choice takes over. Still on, it follows the list's own copy.
    void aChosenPromotionThatStopsLeavesTheCart_data()
    {
        QTest::addColumn<QJsonObject>("nowInTheList");  // empty: gone
        QTest::addColumn<bool>("stays");
        QTest::addColumn<double>("discountAfter");
        const QJsonObject chosen = manualPromotion(0).toJson();
        QJsonObject off = chosen;
        off.insert("is_active", false);
        QJsonObject ended = chosen;
        ended.insert("end_date", "2026-03-09");
        QJsonObject notYet = chosen;
        notYet.insert("start_date", "2026-03-11");
        QJsonObject lowered = chosen;
        lowered.insert("value", 10);
        QTest::newRow("switched off") << off << false << 3000.0;
        QTest::newRow("ended yesterday") << ended << false << 3000.0;
        QTest::newRow("not started") << notYet << false << 3000.0;
        QTest::newRow("gone") << QJsonObject() << false << 3000.0;
        QTest::newRow("changed, still on: its new value") << lowered << true << 4000.0;
    }
    void aChosenPromotionThatStopsLeavesTheCart()
    {
        QFETCH(QJsonObject, nowInTheList);
        QFETCH(bool, stays);
        QFETCH(double, discountAfter);
        // A message bar to tell the cashier in.
        std::unique_ptr<QWidget> window;
        Navigator* nav = nullptr;
        ScaffoldMessenger* messenger = nullptr;
        buildScreenWindow(window, nav, messenger, QSize(800, 600), nullptr);
        const auto closeWindow = qScopeGuard([&] { closeScreenWindow(window); });
        loaded();
        add(goods(1, 10000), 4);
        c().read(appliedPromotionActionsProvider)->setPromotion(manualPromotion(0));
        QCOMPARE(discount(), 20000.0);

        QJsonArray list{automaticJson(1, 1, 5000, 0), automaticJson(2, 2, 3000, 40000)};
        if (!nowInTheList.isEmpty())
            list.append(nowInTheList);
        listReadAnew(list);
        QCOMPARE(discount(), discountAfter);
        QCOMPARE(c().read(cartFeesProvider).promotionDiscount, discountAfter);
        QCOMPARE(c().read(manualPromotionProvider).has_value(), stays);
        QCOMPARE(appliedId(), std::optional<qint64>(stays ? 77 : 2));
        if (stays) {
            QVERIFY(messenger->currentText().isEmpty());
        } else {
            QTRY_COMPARE(messenger->currentText(), QStringLiteral("Promo \"Pilihan Kasir\" tidak berlaku lagi (dinonaktifkan, "
                                                      "berakhir, atau dihapus) dan dilepas dari keranjang."));
        }
    }

    // A sale that ends with lines left (scanned while it was being paid, or a held cart taken
    // back in its place) starts the next customer's cart: the choice does not follow them.
    void manualChoiceDoesNotFollowTheNextCustomer_data()
    {
        QTest::addColumn<bool>("sold");
        QTest::newRow("sold, a line scanned meanwhile stays") << true;
        QTest::newRow("replaced by a held cart") << false;
    }
    void manualChoiceDoesNotFollowTheNextCustomer()
    {
        QFETCH(bool, sold);
        loaded();
        add(goods(1, 10000), 2);
        c().read(appliedPromotionActionsProvider)->setPromotion(manualPromotion(0));
        const QList<CartItem> paid = cart().state();
        add(goods(2, 30000), 1);
        QCOMPARE(appliedId(), std::optional<qint64>(77));
        if (sold)
            cart().removeSold(paid);
        else
            QVERIFY(bool(await(cart().replaceLines({CartItem(goods(2, 30000), 1)}))));
        QVERIFY(bool(await(cart().settled())));
        QCOMPARE(cart().totalAmount(), 30000.0);
        QVERIFY(!c().read(manualPromotionProvider).has_value());
        QCOMPARE(appliedId(), std::optional<qint64>(1));  // the automatic one, as for any new cart
        QCOMPARE(discount(), 5000.0);
    }
};

QTEST_MAIN(TestPromotionProviders)
#include "tst_promotion_providers.moc"
