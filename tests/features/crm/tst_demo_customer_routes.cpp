// The demo back office serves customers and membership the way the app reads them, so the
// README's demo run can search, add, import, top up, adjust points and edit levels end to end.

#include <QJsonObject>
#include <QtTest>

#include "features/crm/data/customer_repository.h"
#include "support/sync_test_fixture.h"

// Each run of a test function gets its own signed-in fixture from init(). The journey is one long
// function because its later steps use records made by earlier ones: the top-ups and points need
// Rina's id, and the list check counts on the imported Andi.
class TestDemoCustomerRoutes : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;

    // Looks the repository up in the current fixture's container at each call, so no reference
    // outlives a test. Valid only between init() and cleanup(), as it dereferences `f`.
    CustomerRepository& customers() { return *f->container->read(customerRepositoryProvider); }
    MembershipRepository& membership() { return *f->container->read(membershipRepositoryProvider); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        // An empty answer fails init(), and Qt Test then skips the test function instead of
        // running it without a session.
        QVERIFY(!f->startSignedInToDemo().isEmpty());
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void customerJourney()
    {
        const Result<QList<Customer>> budi = await(customers().getCustomers(2, QStringLiteral("budi")));
        QVERIFY_OK(budi);
        QCOMPARE(budi->size(), 1);
        QCOMPARE(budi->first().membershipLevel()->name(), QStringLiteral("Gold"));

        const Customer sent(CustomerFields{.name = QStringLiteral("Rina"), .phone = QStringLiteral("0819")});
        const Result<std::optional<Customer>> created =
            await(customers().createCustomer(sent, KeyedWrite{QStringLiteral("customer-1")}));
        QVERIFY_OK(created);
        QVERIFY(created->has_value());
        // Checked for a value first, because the steps below dereference `rina` for its id without
        // asking again.
        const std::optional<Customer> rina = *created;
        // A repeat under the same key makes no second Rina.
        const Result<std::optional<Customer>> again =
            await(customers().createCustomer(sent, KeyedWrite{QStringLiteral("customer-1")}));
        QVERIFY_OK(again);
        // The first `*` opens the Result and `->` the optional inside it. Equal ids show that the
        // repeat was answered with the existing record.
        QCOMPARE((*again)->id(), rina->id());
        QCOMPARE(await(customers().createCustomer(Customer(CustomerFields{.name = QStringLiteral("Tanpa HP")}))).error(),
                 QStringLiteral("Name and phone are required"));

        // A bad row doesn't stop the good ones: Andi is stored, while Tono, who has no phone, is
        // reported by his place in the list, counted from 1.
        const Result<BulkImportResult> bulk = await(customers().bulkImportCustomers(
            {Customer(CustomerFields{.name = QStringLiteral("Andi"), .phone = QStringLiteral("0811"), .balance = 5000}),
             Customer(CustomerFields{.name = QStringLiteral("Tono")})}));
        QVERIFY_OK(bulk);
        QCOMPARE(bulk->successCount, 1);
        QCOMPARE(bulk->errors, QStringList{QStringLiteral("Row 2: name and phone are required")});
        const Result<QList<Customer>> page2 = await(customers().getCustomers(2, std::nullopt, 2));
        QVERIFY_OK(page2);
        QCOMPARE(page2->size(), 2);
        // With Andi last, the refused Tono left no record behind him.
        QCOMPARE(page2->last().name(), QStringLiteral("Andi"));

        const Result<std::optional<Customer>> topped =
            await(customers().topUpDeposit(rina->id(), QStringLiteral("tunai"), 25000, KeyedWrite{QStringLiteral("topup-1")}));
        QVERIFY_OK(topped);
        QVERIFY(topped->has_value());
        QCOMPARE((*topped)->balance(), 25000.0);
        // A repeat under the same key credits nothing twice.
        const Result<std::optional<Customer>> repeated =
            await(customers().topUpDeposit(rina->id(), QStringLiteral("tunai"), 25000, KeyedWrite{QStringLiteral("topup-1")}));
        QVERIFY_OK(repeated);
        // Two separate credits would have made this 50000.
        QCOMPARE((*repeated)->balance(), 25000.0);
        const Result<QList<CustomerDeposit>> deposits = await(customers().getDepositHistory(rina->id()));
        QVERIFY_OK(deposits);
        // The repeat adds no second line to the history either.
        QCOMPARE(deposits->size(), 1);
        QCOMPARE(deposits->first().balanceAfter, 25000.0);

        // Must come before the earning below: Rina has no points yet, so spending 5 is refused.
        QCOMPARE(await(membership().adjustPoints(rina->id(), QStringLiteral("spend"), QString(), 5)).error(),
                 QStringLiteral("Insufficient points"));
        QVERIFY_OK(await(membership().adjustPoints(rina->id(), QStringLiteral("earn"), QStringLiteral("Bonus"), 7.5)));
        const Result<QList<MembershipPointLog>> points = await(membership().getPointHistory(rina->id()));
        QVERIFY_OK(points);
        QCOMPARE(points->first().note, std::optional<QString>(QStringLiteral("Bonus")));

        const Result<MembershipLevel> platinum = await(membership().createLevel(
            MembershipLevel(MembershipLevelFields{.name = QStringLiteral("Platinum"), .minPoints = 1000, .discountPercent = 15})));
        QVERIFY_OK(platinum);
        // No colour was given above, so this is the default one.
        QCOMPARE(platinum->hexColor(), QStringLiteral("#6200EE"));
        QVERIFY_OK(await(membership().deleteLevel(platinum->id())));
        const Result<QList<MembershipLevel>> levels = await(membership().getMembershipLevels());
        QVERIFY_OK(levels);
        // Platinum is gone again; a delete that only answered well would leave three.
        QCOMPARE(levels->size(), 2);
    }
};

QTEST_MAIN(TestDemoCustomerRoutes)
#include "tst_demo_customer_routes.moc"
