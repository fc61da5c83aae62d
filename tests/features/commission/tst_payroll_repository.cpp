#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

#include "features/branch/presentation/decimal_text.h"
#include "features/commission/data/commission_repository.h"
#include "features/commission/data/payroll_repository.h"
#include "features/commission/payroll_fixture.h"

using employee::CommissionTier;

namespace {

// Lets an ordinary test slot wait for a coroutine: a small runner coroutine stores the task's
// value in an optional, and settle waits until that optional is filled. T needs no default
// constructor, only to be movable.
template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    // The lambda needs a name because its captures live in the closure object, not in the
    // coroutine frame. Calling a temporary lambda would leave the suspended coroutine with
    // dangling references to out and task.
    auto runner = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
    auto running = runner();
    // The wait must end with out filled, since the next line dereferences it.
    settle([&] { return out.has_value(); });
    return std::move(*out);
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and for a data-driven test
// around each row, so the tests share the fixture member but not one set-up of it.
class TestPayrollRepository : public QObject {
    Q_OBJECT

    PayrollFixture f;

    // Looked up through the container at each call, so no repository pointer is kept from one test
    // to the next.
    std::shared_ptr<PayrollRepository> repo() { return f.container->read(payrollRepositoryProvider); }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // ---- records

    void payrollRecordDefaultsAndKinds()
    {
        // Only an id: a draft with empty texts, zeros, no user and both dates at the time of reading.
        const Payroll bare = Payroll::fromJson(QJsonObject{{"id", 3}}).value();
        QCOMPARE(bare.id, 3);
        QCOMPARE(bare.status, QStringLiteral("draft"));
        QVERIFY(bare.month.isEmpty() && bare.appliedTierName.isEmpty());
        QCOMPARE(bare.netSalary, 0.0);
        QCOMPARE(bare.totalLate, 0);
        QVERIFY(!bare.user && !bare.allowances && !bare.paidAt);
        // An exact comparison: it holds only if the default date is taken from the fixture's clock
        // and that clock stands still between the reading and this line.
        QCOMPARE(bare.startDate, f.clock->now());
        QCOMPARE(bare.endDate, f.clock->now());
        QCOMPARE(bare.displayName(), QStringLiteral("Unknown"));
        // An explicit null status is accepted like a missing one instead of refusing the record,
        // and it does not count as paid.
        QVERIFY(!Payroll::fromJson(QJsonObject{{"status", QJsonValue::Null}}).value().isPaid());

        // A whole amount reads the same as a JSON integer and a decimal; a date alone is read.
        const QJsonObject full{{"id", 1}, {"base_salary", 4000000}, {"net_salary", 4000000.0}, {"status", "paid"},
                               {"start_date", "2025-01-01"}, {"end_date", "2025-01-31T00:00:00+07:00"},
                               {"user", QJsonObject{{"id", 7}, {"username", "rina"}, {"role", "cashier"}}}};
        const Payroll p = Payroll::fromJson(full).value();
        QCOMPARE(p.baseSalary, p.netSalary);
        QVERIFY(p.isPaid());
        QCOMPARE(p.startDate.date(), QDate(2025, 1, 1));
        // Midnight on the 31st at +07:00 is 17:00 on the 30th in UTC. The day stays 31 only if the
        // offset is kept or the local zone is not behind +07:00.
        QCOMPARE(p.endDate.date(), QDate(2025, 1, 31));
        // The user has no full name here, so the display name falls back to the username.
        QCOMPARE(p.displayName(), QStringLiteral("rina"));
    }

    // Each row has one field of the wrong type or form. Together they fix that numbers are not
    // parsed out of text and that a fraction is not cut down to a whole id.
    void payrollRecordRefusals_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("fractional id") << QJsonObject{{"id", 1.5}};
        QTest::newRow("count as text") << QJsonObject{{"total_late", "2"}};
        QTest::newRow("amount as text") << QJsonObject{{"net_salary", "100"}};
        QTest::newRow("bad date") << QJsonObject{{"start_date", "31/01/2025"}};
        // A nested user that cannot be read refuses the whole payroll; it is not dropped to leave
        // the record without a user.
        QTest::newRow("user without role") << QJsonObject{{"user", QJsonObject{{"id", 1}, {"username", "x"}}}};
    }
    void payrollRecordRefusals()
    {
        QFETCH(QJsonObject, json);
        QVERIFY(!Payroll::fromJson(json));
    }

    void salaryAdvanceReading()
    {
        const SalaryAdvance bare =
            SalaryAdvance::fromJson(QJsonObject{{"id", 4}, {"amount", 150000}, {"created_at", "2025-03-01T08:30:00"}})
                .value();
        // No status was given, so a missing one reads as pending.
        QVERIFY(bare.isPending());
        QVERIFY(bare.reason.isEmpty() && !bare.rejectionReason && !bare.approvedAt && !bare.approvedById);
        QVERIFY(!bare.username && !bare.fullName);
        QCOMPARE(bare.displayName(), QStringLiteral("Unknown"));
        // The letter still has a value without any user, and it agrees with the first letter of
        // "Unknown".
        QCOMPARE(bare.avatarLetter(), QStringLiteral("U"));
        // Without a zone the clock time stays; with "Z" it is converted to local time.
        QCOMPARE(bare.createdAt.time(), QTime(8, 30));
        const SalaryAdvance utc =
            SalaryAdvance::fromJson(QJsonObject{{"created_at", "2025-03-01T08:30:00Z"}, {"amount", 12.5},
                                                {"status", "Pending"}, {"user", QJsonObject{{"username", "budi"}}}})
                .value();
        QCOMPARE(utc.createdAt.timeSpec(), Qt::LocalTime);
        // Compared in UTC so that the expected hour is 8:30 whatever zone the machine runs in; the
        // local hour would differ from place to place.
        QCOMPARE(utc.createdAt.toUTC().time(), QTime(8, 30));
        QCOMPARE(utc.amount, 12.5);
        // The status is matched by exact case: "Pending" with a capital is not "pending".
        QVERIFY(!utc.isPending());
        QCOMPARE(utc.displayName(), QStringLiteral("budi"));
        // The username serves as display name but is not copied into the full name, which stays
        // unset.
        QVERIFY(!utc.fullName);
        // With only a full name, the letter comes from it and is put in upper case: "ani" gives
        // "A".
        QCOMPARE(SalaryAdvance::fromJson(QJsonObject{{"created_at", "2025-03-01"},
                                                     {"user", QJsonObject{{"full_name", "ani"}}}})
                     .value()
                     .avatarLetter(),
                 QStringLiteral("A"));
        // Required and typed.
        QVERIFY(!SalaryAdvance::fromJson(QJsonObject{{"id", 1}}));
        // Unlike a payroll's start and end dates, the creation date has no default, so both a
        // missing and an unreadable one refuse the advance.
        QVERIFY(!SalaryAdvance::fromJson(QJsonObject{{"created_at", "kemarin"}}));
        QVERIFY(!SalaryAdvance::fromJson(QJsonObject{{"created_at", "2025-03-01"}, {"approved_by_id", 2.5}}));
        // The user must be an object; a bare name in its place is refused, not taken as the
        // username.
        QVERIFY(!SalaryAdvance::fromJson(QJsonObject{{"created_at", "2025-03-01"}, {"user", "budi"}}));
    }

    void tierJsonAndDecimals()
    {
        // A null or missing number reads as 0 and a missing name as empty, while the text "1000"
        // below is refused.
        const CommissionTier bare = CommissionTier::fromJson(QJsonObject{{"id", 2}, {"min_sales", QJsonValue::Null}}).value();
        QCOMPARE(bare, (CommissionTier{2, QString(), 0, 0}));
        QVERIFY(!CommissionTier::fromJson(QJsonObject{{"min_sales", "1000"}}));
        QVERIFY(!CommissionTier::fromJson(QJsonObject{{"name", 5}}));
        const CommissionTier gold{9, "Gold", 1000000, 5};
        // Compared as bytes because the layout matters here: the name comes first, whole amounts
        // keep a ".0" and the id is left out. A QJsonObject would sort its keys and write 1000000
        // without the decimal.
        QCOMPARE(gold.toJsonBytes(), QByteArray("{\"name\":\"Gold\",\"min_sales\":1000000.0,\"commission_percentage\":5.0}"));
        // The hand-ordered bytes must still parse to the same object that toJson gives, so the two
        // ways of writing a tier cannot drift apart.
        QCOMPARE(QJsonDocument::fromJson(gold.toJsonBytes()).object(), gold.toJson());
        // Quotes and backslashes in a name must be escaped or the body would not be valid JSON.
        // 0.1 is written in its short form, without the digits of its binary approximation.
        QCOMPARE(CommissionTier({0, "\"Emas\" \\ 1", 2.5, 0.1}).toJsonBytes(),
                 QByteArray("{\"name\":\"\\\"Emas\\\" \\\\ 1\",\"min_sales\":2.5,\"commission_percentage\":0.1}"));
    }

    // ---- payroll requests

    void summaryAsksOnePageAndNamesWhatDoesNotRead()
    {
        f.server->on("GET", "/api/hr/payroll/summary", StandInAnswer{200, QJsonArray{}});
        const Result<QList<Payroll>> empty = await(repo()->getPayrollSummary("2025-01", 2));
        QVERIFY(empty && empty->isEmpty());
        const RecordedRequest request = f.server->requestsTo("GET", "/api/hr/payroll/summary").first();
        QCOMPARE(request.queryValue("month"), QStringLiteral("2025-01"));
        QCOMPARE(request.queryValue("page"), QStringLiteral("2"));
        // The caller passes only the month and the page; the page size of 20 is the repository's
        // own.
        QCOMPARE(request.queryValue("limit"), QStringLiteral("20"));
        QCOMPARE(request.header("Authorization"), QStringLiteral("Bearer tok"));

        // One bad element is named; the page's others are read.
        f.server->on("GET", "/api/hr/payroll/summary",
                     StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", "2"}}}});
        const auto partly = await(repo()->getPayrollSummary("2025-01", 1));
        QVERIFY2(partly, qPrintable(partly ? QString() : partly.error()));
        // The size counts just the records that were read. The refused element is kept apart in
        // unreadable, so a caller can show the rest and still report it.
        QCOMPARE(partly->size(), 1);
        QCOMPARE(partly->unreadable.size(), 1);
        // The position is counted from 0, so the second element is item 1. Its id is shown as 2
        // although it was sent as the text "2", which is what made the record refuse it.
        QVERIFY2(partly->unreadable.first().startsWith("item 1 (id 2): "), qPrintable(partly->unreadable.first()));
        // The list must be the top level of the answer. An array wrapped in an object is not
        // unwrapped, and the call fails as a whole instead of giving an empty page.
        f.server->on("GET", "/api/hr/payroll/summary", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        QVERIFY(await(repo()->getPayrollSummary("2025-01", 1)).error().startsWith("Failed to fetch payroll: "));
    }

    void payrollWritesAndTheirErrorTexts()
    {
        f.server->on("POST", "/api/hr/payroll/generate", StandInAnswer{200, QJsonObject{}});
        QVERIFY(await(repo()->generatePayroll("2025-01", "2025-01-01", "2025-01-31")));
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/payroll/generate").first().jsonObject(),
                 (QJsonObject{{"month", "2025-01"}, {"start_date", "2025-01-01"}, {"end_date", "2025-01-31"}}));

        // Pay and generate name themselves, never the server's words.
        f.server->on("POST", "/api/hr/payroll/{id}/pay", StandInAnswer::error(400, "Saldo kurang"));
        const VoidResult pay = await(repo()->payPayroll(12));
        // The route is registered with a placeholder, while the recorded path holds the real id,
        // so this shows that 12 was put into the address.
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/payroll/{id}/pay").first().path, QStringLiteral("/api/hr/payroll/12/pay"));
        QVERIFY(pay.error().startsWith("Failed to pay payroll: "));
        QVERIFY(!pay.error().contains("Saldo kurang"));
        f.server->on("POST", "/api/hr/payroll/generate", StandInAnswer::error(409, "Sudah ada"));
        const VoidResult generate = await(repo()->generatePayroll("2025-01", "2025-01-01", "2025-01-31"));
        QVERIFY(generate.error().startsWith("Failed to generate payroll: ") && !generate.error().contains("Sudah ada"));

        // Delete: the server's words, its fixed text, or the fixed text with the cause.
        f.server->on("DELETE", "/api/hr/payroll/{id}", StandInAnswer::error(400, "Payroll sudah dibayar"));
        QCOMPARE(await(repo()->deletePayroll(3)).error(), QStringLiteral("Payroll sudah dibayar"));
        // Valid JSON, but without the message that the error answers above carry, so the fixed
        // text appears alone with no cause after it.
        f.server->on("DELETE", "/api/hr/payroll/{id}", StandInAnswer{500, QJsonObject{{"detail", "x"}}});
        QCOMPARE(await(repo()->deletePayroll(3)).error(), QStringLiteral("Failed to delete payroll"));
        // A body that is not JSON takes the third way: the fixed text, a colon and the cause.
        f.server->on("DELETE", "/api/hr/payroll/{id}", StandInAnswer::raw(502, "Bad gateway"));
        QVERIFY(await(repo()->deletePayroll(3)).error().startsWith("Failed to delete payroll: "));
        // Drops the server so that the next call has nothing to reach. This has to come last,
        // since later lines could not use the server.
        f.server.reset();
        const VoidResult offline = await(repo()->deletePayroll(3));
        // The prefix is 26 characters long, so a size above 27 means that at least two characters
        // of cause follow it.
        QVERIFY2(offline.error().startsWith("Failed to delete payroll: ") && offline.error().size() > 27,
                 qPrintable(offline.error()));
    }

    // ---- advances

    void advanceRequestsAndErrors()
    {
        f.server->on("GET", "/api/hr/advances", StandInAnswer{200, QJsonArray{}});
        QVERIFY(await(repo()->getAllAdvances(QString())));
        QVERIFY(await(repo()->getAllAdvances("approved")));
        const auto lists = f.server->requestsTo("GET", "/api/hr/advances");
        // A null status means no filter: the parameter is left out altogether, not sent empty.
        QVERIFY(lists.at(0).query.isEmpty());
        QCOMPARE(lists.at(1).queryValue("status"), QStringLiteral("approved"));
        f.server->on("GET", "/api/hr/advances", StandInAnswer{200, QJsonObject{{"items", QJsonArray{}}}});
        QVERIFY(await(repo()->getAllAdvances("pending")).error().startsWith("Failed to fetch advances: "));
        // An advance without its date is named, not the reason the list fails.
        f.server->on("GET", "/api/hr/advances", StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}}}});
        const auto undated = await(repo()->getAllAdvances("pending"));
        QVERIFY(undated && undated->isEmpty());
        // The whole text is compared, so it fixes the position, the id and the missing key that a
        // reader of the message gets to see.
        QCOMPARE(undated->unreadable.named(), QStringList{QStringLiteral("item 0 (id 1): Missing \"created_at\"")});

        f.server->on("POST", "/api/hr/advances", StandInAnswer{201, QJsonObject{}});
        QVERIFY(await(repo()->requestAdvance(2000000, "  ")));
        // Raw bytes again, since parsed numbers would compare equal: an advance is sent as 2000000
        // without the ".0" that tier amounts carry. The reason goes out untrimmed, here as two
        // spaces.
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/advances").first().body,
                 QByteArray("{\"amount\":2000000,\"reason\":\"  \"}"));

        f.server->on("PUT", "/api/hr/advances/{id}/handle", StandInAnswer{200, QJsonObject{}});
        QVERIFY(await(repo()->handleAdvance(12, "approve", std::nullopt)));
        QVERIFY(await(repo()->handleAdvance(12, "reject", QStringLiteral("Kuota habis"))));
        const auto handled = f.server->requestsTo("PUT", "/api/hr/advances/{id}/handle");
        QCOMPARE(handled.at(0).path, QStringLiteral("/api/hr/advances/12/handle"));
        // Comparing the whole object proves that rejection_reason is absent when there is no
        // reason, not sent as null.
        QCOMPARE(handled.at(0).jsonObject(), (QJsonObject{{"action", "approve"}}));
        QCOMPARE(handled.at(1).jsonObject(), (QJsonObject{{"action", "reject"}, {"rejection_reason", "Kuota habis"}}));

        f.server->on("PUT", "/api/hr/advances/{id}/handle", StandInAnswer::error(400, "Kasbon sudah diproses"));
        QCOMPARE(await(repo()->handleAdvance(12, "approve", std::nullopt)).error(), QStringLiteral("Kasbon sudah diproses"));
        f.server->on("PUT", "/api/hr/advances/{id}/handle", StandInAnswer::raw(500, ""));
        QCOMPARE(await(repo()->handleAdvance(12, "approve", std::nullopt)).error(), QStringLiteral("Failed to handle advance"));
        f.server->on("POST", "/api/hr/advances", StandInAnswer::raw(500, "oops"));
        // The body "oops" is not JSON either, yet the text stays fixed, unlike deletePayroll,
        // which adds the cause in that case.
        QCOMPARE(await(repo()->requestAdvance(1, "")).error(), QStringLiteral("Failed to request advance"));
        f.server.reset();
        // With no answer at all, both advance calls do add the cause after the fixed text.
        QVERIFY(await(repo()->handleAdvance(12, "approve", std::nullopt)).error().startsWith("Failed to handle advance: "));
        QVERIFY(await(repo()->requestAdvance(1, "")).error().startsWith("Failed to request advance: "));
    }

    // ---- tiers

    void tierRequestsAndErrors()
    {
        auto tiers = f.container->read(commissionRepositoryProvider);
        f.server->on("GET", "/api/hr/commissions/tiers", StandInAnswer{200, QJsonArray{}});
        QVERIFY(await(tiers->getTiers())->isEmpty());
        f.server->on("GET", "/api/hr/commissions/tiers", StandInAnswer{200, QJsonObject{{"tiers", QJsonArray{}}}});
        QVERIFY(await(tiers->getTiers()).error().startsWith("Failed to fetch commission tiers: "));

        f.server->on("POST", "/api/hr/commissions/tiers",
                     StandInAnswer{201, QJsonObject{{"name", "Gold"}, {"min_sales", 1000000}, {"commission_percentage", 5}}});
        const Result<CommissionTier> created = await(tiers->createTier(CommissionTier{0, "Gold", 1000000, 5}));
        // The answer holds no id and the tier was sent with 0, so 0 is what the caller gets back.
        QCOMPARE(created->id, 0);
        const RecordedRequest post = f.server->requestsTo("POST", "/api/hr/commissions/tiers").first();
        QCOMPARE(post.body, QByteArray("{\"name\":\"Gold\",\"min_sales\":1000000.0,\"commission_percentage\":5.0}"));
        QCOMPARE(post.header("Content-Type"), QStringLiteral("application/json"));

        f.server->on("PUT", "/api/hr/commissions/tiers/{id}",
                     StandInAnswer{200, QJsonObject{{"id", 4}, {"name", "Emas"}, {"min_sales", 2}, {"commission_percentage", 3}}});
        QCOMPARE(await(tiers->updateTier(4, CommissionTier{4, "Emas", 2, 3}))->name, QStringLiteral("Emas"));
        const RecordedRequest put = f.server->requestsTo("PUT", "/api/hr/commissions/tiers/{id}").first();
        QCOMPARE(put.path, QStringLiteral("/api/hr/commissions/tiers/4"));
        // The id travels only in the path, so it is not repeated in the body.
        QVERIFY(!put.jsonObject().contains("id"));

        // Stored (a 2xx) but not sent back readable: the tier as sent, not a failure inviting a
        // second tier.
        f.server->on("POST", "/api/hr/commissions/tiers", StandInAnswer{201});
        // On a failure value_or gives an empty tier, so the comparison fails with a plain message
        // instead of reaching for a value that is not there.
        QCOMPARE(await(tiers->createTier(CommissionTier{0, "Perak", 500000.5, 2.5})).value_or(CommissionTier{}),
                 (CommissionTier{0, "Perak", 500000.5, 2.5}));
        f.server->on("PUT", "/api/hr/commissions/tiers/{id}", StandInAnswer::raw(200, "OK"));
        // The tier was sent with id 0, but the result carries 4: when the answer cannot be read,
        // the id comes from the call's first argument and the other fields from the tier.
        QCOMPARE(await(tiers->updateTier(4, CommissionTier{0, "Emas", 2, 3})).value_or(CommissionTier{}),
                 (CommissionTier{4, "Emas", 2, 3}));

        f.server->on("POST", "/api/hr/commissions/tiers", StandInAnswer::error(400, "Nama sudah dipakai"));
        QCOMPARE(await(tiers->createTier(CommissionTier{})).error(), QStringLiteral("Nama sudah dipakai"));
        f.server->on("POST", "/api/hr/commissions/tiers", StandInAnswer::raw(400, ""));
        // Neither an empty body nor an HTML page holds a message to show, so create and update
        // fall back to their fixed texts without a cause.
        QCOMPARE(await(tiers->createTier(CommissionTier{})).error(), QStringLiteral("Failed to create tier"));
        f.server->on("PUT", "/api/hr/commissions/tiers/{id}", StandInAnswer::raw(503, "<html>"));
        QCOMPARE(await(tiers->updateTier(4, CommissionTier{})).error(), QStringLiteral("Failed to update tier"));
        f.server->on("DELETE", "/api/hr/commissions/tiers/{id}", StandInAnswer::error(409, "Tingkatan dipakai"));
        QCOMPARE(await(tiers->deleteTier(4)).error(), QStringLiteral("Tingkatan dipakai"));
        f.server->on("DELETE", "/api/hr/commissions/tiers/{id}", StandInAnswer{200, QJsonObject{}});
        QVERIFY(await(tiers->deleteTier(4)));
        // The refused delete above was recorded on the same route, so the last request is the one
        // that belongs to this call.
        QCOMPARE(f.server->requestsTo("DELETE", "/api/hr/commissions/tiers/{id}").last().path,
                 QStringLiteral("/api/hr/commissions/tiers/4"));
        f.server.reset();
        QVERIFY(await(tiers->deleteTier(4)).error().startsWith("Failed to delete tier: "));
    }

    // The list belongs to the signed-in user: a change of user fetches it afresh.
    void tierListFollowsTheSignedInUser()
    {
        // Counts the requests and is sent back as the tier's id, so the id tells which fetch a
        // list came from. The handler refers to this local, so it may only run while this slot
        // does.
        int served = 0;
        f.server->on("GET", "/api/hr/commissions/tiers", [&served](const RecordedRequest&) {
            ++served;
            return StandInAnswer{200, QJsonArray{QJsonObject{{"id", served}, {"name", "T"}}}};
        });
        // Signing in comes before the provider is first read, so that the first list is fetched
        // for a user and the later change has something to change from.
        f.signIn();
        auto& element = f.container->elementFor(commissionTiersProvider);
        const AsyncValue<RecordList<CommissionTier>> first = await(element.future());
        QVERIFY2(first.hasValue(), qPrintable(first.error()));
        QCOMPARE(first.value().first().id, 1);
        // Clearing the user counts as a change too. The id 2 below proves a second request; a list
        // kept from before would still show 1.
        setState(*f.container, currentUserProvider, std::optional<User>());
        const AsyncValue<RecordList<CommissionTier>> second = await(f.container->elementFor(commissionTiersProvider).future());
        QVERIFY2(second.hasValue(), qPrintable(second.error()));
        QCOMPARE(second.value().first().id, 2);
        f.server->on("GET", "/api/hr/commissions/tiers", StandInAnswer::raw(500, ""));
        // A new server answer alone does not reach the provider, and the user stays the same here,
        // so the kept list has to be invalidated to force another fetch.
        f.container->invalidate(commissionTiersProvider);
        const AsyncValue<RecordList<CommissionTier>> failed = await(f.container->elementFor(commissionTiersProvider).future());
        // The failed fetch arrives as an error state that can be inspected, with the repository's
        // text still at its start.
        QVERIFY(failed.hasError());
        QVERIFY(failed.error().startsWith("Failed to fetch commission tiers: "));
    }
};

// Supplies main with an application object and runs the slots. The .moc include below must stay
// because the Q_OBJECT class is defined in a source file; without it the class's meta-object code
// would be missing at link time.
QTEST_MAIN(TestPayrollRepository)
#include "tst_payroll_repository.moc"
