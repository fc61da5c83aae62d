// What a signed-in user chose ends with that user and with a change of store, in one reset: the
// list of those choices, and each of them set, then the session's owner changed (or not). Held
// carts are the store's and outlive its users' sign-outs.

#include <QTemporaryDir>
#include <QtTest>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/session/user_choices.h"
#include "features/admin/providers/admin_providers.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/providers/customer_providers.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/promotion/providers/applied_promotion_provider.h"
#include "features/reports/presentation/reports_screen.h"
#include "support/test_await.h"

namespace {

// Builds a cashier whose username follows from the id, so userOf(2, 1) is user2 of store 1. The
// tests vary the id and the store id to make another owner of the session, and fullName alone to
// stand for a profile that was merely read again.
User userOf(qint64 id, qint64 storeId, const QString& fullName = QStringLiteral("Kasir"))
{
    return User({.id = id, .username = QStringLiteral("user%1").arg(id), .fullName = fullName,
                 .role = QStringLiteral("cashier"), .storeId = storeId});
}

} // namespace

// Each test runs on its own container, made in init with userChoicesProvider already read. A case
// signs a user in, sets its state, changes the session and reads the providers back, so the reset
// is seen through its effect and not by calling it.
class TestUserChoices : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

    void signIn(const QString& token, const User& user)
    {
        // The token goes in before the user, so for a moment the new token stands beside the old
        // user. A token change alone keeps the choices, as the renewed-token row shows, so in the
        // row for another user the second write has to bring the reset.
        setState(*container, authTokenProvider, std::optional<QString>(token));
        setState(*container, currentUserProvider, std::optional<User>(user));
    }

    // One of every choice, as the screens make them.
    void chooseEverything()
    {
        const product::Product kopi({.id = 1, .storeId = 1, .name = QStringLiteral("Kopi"), .sku = QStringLiteral("K1"),
                                     .price = 5000, .productType = QStringLiteral("finished_good")});
        // addToCart is a coroutine: waiting for it makes sure that the cart is filled before
        // choicesHeld looks at it. A false result ends this helper early, and the comparison that
        // follows in the test then fails as well.
        QVERIFY(QCoro::waitFor(container->read(cartProvider).addToCart(kopi)));
        setState(*container, selectedCustomerProvider,
                 std::optional<Customer>(Customer({.id = 1, .name = QStringLiteral("Budi"), .balance = 50000})));
        promotion::Promotion promo;
        promo.id = 3;
        promo.name = QStringLiteral("Hemat");
        // Set through the actions object but read back from manualPromotionProvider, so the
        // promotion counts as held when the action writes to that provider.
        container->read(appliedPromotionActionsProvider)->setPromotion(promo);
        setState(*container, productSearchProvider, QStringLiteral("kopi"));
        setState(*container, productBranchFilterProvider,
                 std::optional<Branch>(Branch(BranchFields{.id = 7, .storeId = 1, .name = QStringLiteral("Dago")})));
        setState(*container, productMinPriceProvider, std::optional<double>(1000));
        setState(*container, productMaxPriceProvider, std::optional<double>(9000));
        setState(*container, selectedCategoryIdProvider, std::optional<qint64>(4));
        setState(*container, dashboardFilterProvider, DashboardFilter(DashboardFilter::yesterday));
        setState(*container, selectedYearProvider, QStringLiteral("2020"));
        setState(*container, reports::reportDateRangeProvider,
                 std::optional<std::pair<QDate, QDate>>(std::pair(QDate(2026, 1, 1), QDate(2026, 1, 31))));
        setState(*container, reports::reportDateLabelProvider, QStringLiteral("Custom"));
        setState(*container, reports::reportPageProvider, 3);
    }

    // Each choice by name: whether it still holds what chooseEverything put there.
    QStringList choicesHeld()
    {
        // Names are added in the order of the calls below. everyChoiceSet lists them in the same
        // order and the list comparison depends on it, so a new choice takes the same place in
        // both.
        QStringList held;
        auto note = [&held](bool holds, const char* name) {
            if (holds)
                held << QString::fromLatin1(name);
        };
        note(!container->read(cartProvider).state().isEmpty(), "cartProvider");
        note(container->read(selectedCustomerProvider).has_value(), "selectedCustomerProvider");
        note(container->read(manualPromotionProvider).has_value(), "manualPromotionProvider");
        note(!container->read(productSearchProvider).isEmpty(), "productSearchProvider");
        note(container->read(productBranchFilterProvider).has_value(), "productBranchFilterProvider");
        note(container->read(productMinPriceProvider).has_value(), "productMinPriceProvider");
        note(container->read(productMaxPriceProvider).has_value(), "productMaxPriceProvider");
        note(container->read(selectedCategoryIdProvider).has_value(), "selectedCategoryIdProvider");
        // The filter has no empty state, so held means different from a default-built
        // DashboardFilter. The year, label and page are matched against the chosen value instead,
        // which keeps their defaults out of this test.
        note(!(container->read(dashboardFilterProvider) == DashboardFilter()), "dashboardFilterProvider");
        note(container->read(selectedYearProvider) == QLatin1String("2020"), "selectedYearProvider");
        note(container->read(reports::reportDateRangeProvider).has_value(), "reportDateRangeProvider");
        note(container->read(reports::reportDateLabelProvider) == QLatin1String("Custom"), "reportDateLabelProvider");
        note(container->read(reports::reportPageProvider) == 3, "reportPageProvider");
        return held;
    }

    // What choicesHeld must give when nothing was reset: thirteen names, in its order.
    static QStringList everyChoiceSet()
    {
        return {"cartProvider",          "selectedCustomerProvider",
                "manualPromotionProvider", "productSearchProvider",    "productBranchFilterProvider",
                "productMinPriceProvider", "productMaxPriceProvider",  "selectedCategoryIdProvider",
                "dashboardFilterProvider", "selectedYearProvider",     "reportDateRangeProvider",
                "reportDateLabelProvider", "reportPageProvider"};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir.isValid());
        // Preferences and secure storage are new and in memory for each test, while the database
        // file lies in dir, which lives as long as the test object. The client points at port 1 of
        // the loopback address, so signing out does not depend on a back office.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            databaseProvider.overrideWithValue(std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("db.sqlite")))),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            dioProvider.overrideWithValue(std::make_shared<HttpClient>(HttpClient::jsonOptions(QStringLiteral("http://127.0.0.1:1/api")))),
        });
        // As the root view does from the start.
        (void)container->read(userChoicesProvider);
    }
    void cleanup() { container.reset(); }

    // The one list the reset walks: the user's choices and the lists held for one store. A new
    // provider of either kind belongs here.
    void theResetWalksTheseProviders()
    {
        // Both sides are sorted, so the order of userChoiceNames is free but its content is not:
        // thirteen choices and five lists make eighteen names. A provider added to the reset and
        // not here, or the reverse, fails the comparison.
        QStringList names = userChoiceNames();
        names.sort();
        QStringList expected = everyChoiceSet();
        expected << "customerListProvider" << "membershipLevelListProvider" << "productListProvider"
                 << "categoryListProvider" << "branchListProvider";
        expected.sort();
        QCOMPARE(names, expected);
    }

    void everyChoiceEndsWithTheUserOrTheStore_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reset");
        QTest::newRow("sign-out") << "sign-out" << true;
        QTest::newRow("another user signs in") << "another user" << true;
        QTest::newRow("the user's store changes") << "another store" << true;
        QTest::newRow("a renewed token keeps them") << "renewed token" << false;
        QTest::newRow("a refreshed profile keeps them") << "refreshed profile" << false;
    }
    void everyChoiceEndsWithTheUserOrTheStore()
    {
        QFETCH(QString, change);
        QFETCH(bool, reset);
        signIn(QStringLiteral("t1"), userOf(1, 1));
        chooseEverything();
        // Proves that the choices were really set. Without it the reset rows would pass on a
        // container that had held nothing.
        QCOMPARE(choicesHeld(), everyChoiceSet());

        if (change == QLatin1String("sign-out"))
            await(container->read(authRepositoryProvider)->logout());
        else if (change == QLatin1String("another user"))
            signIn(QStringLiteral("t2"), userOf(2, 1));
        else if (change == QLatin1String("another store"))
            setState(*container, currentUserProvider, std::optional<User>(userOf(1, 2)));
        else if (change == QLatin1String("renewed token"))
            setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("t1-renewed")));
        else
            setState(*container, currentUserProvider, std::optional<User>(userOf(1, 1, QStringLiteral("Kasir Baru"))));

        // User 1 of store 1 giving way to user 2 of store 1, or to user 1 of store 2, leaves none
        // of the thirteen. The same two ids with a new token or another full name leave them all.
        QCOMPARE(choicesHeld(), reset ? QStringList() : everyChoiceSet());
        if (change == QLatin1String("sign-out")) {
            // The next user starts from nothing too.
            signIn(QStringLiteral("t2"), userOf(2, 1));
            QCOMPARE(choicesHeld(), QStringList());
        }
    }

    // Held carts are not a user's choice: they belong to the store on this till, stay across its
    // users' sign-outs and go when a user of another store signs in.
    void heldCartsStayWithTheStore()
    {
        signIn(QStringLiteral("t1"), userOf(1, 1));
        // The reference is kept over two sign-outs and two more sign-ins, so the test also relies
        // on the provider keeping the same object and changing its state in place.
        auto& held = container->read(pendingOrdersProvider);
        held.add(PendingOrder({}, QStringLiteral("dine_in"), std::nullopt, QDateTime::currentDateTime(), QStringLiteral("Meja 5")));
        await(container->read(authRepositoryProvider)->logout());
        QCOMPARE(held.state().size(), 1);
        signIn(QStringLiteral("t2"), userOf(2, 1));
        QCOMPARE(held.state().size(), 1);
        await(container->read(authRepositoryProvider)->logout());
        signIn(QStringLiteral("t3"), userOf(3, 2));
        // The store goes from 1 to 2 with this user, the first such change in the test, and that
        // empties the list.
        QVERIFY(held.state().isEmpty());
    }
};

QTEST_MAIN(TestUserChoices)
#include "tst_user_choices.moc"
