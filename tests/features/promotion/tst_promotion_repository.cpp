// The promotion repository against the stand-in back office and a real database file, read back
// with the sqlite3 shell.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/promotion/data/promotion_repository.h"
#include "support/sync_test_fixture.h"

using promotion::Promotion;

namespace {

// Keys in extra replace the defaults, because insert overwrites. The default dates, 2025 to 2030,
// enclose the fixed test day in 2026, and is_active is left out, so a promotion counts as running
// unless a test says otherwise.
QJsonObject promoJson(int id, const QString& name, const QJsonObject& extra = {})
{
    QJsonObject o{{"id", id},
                  {"store_id", 1},
                  {"name", name},
                  {"type", "percentage"},
                  {"value", 10},
                  {"start_date", "2025-01-01"},
                  {"end_date", "2030-12-31"},
                  {"rules", QJsonArray{}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The promotion id is a separate argument, so a test can send a rule whose promotion_id disagrees
// with the promotion that contains it. The nested product repeats productId as its own id.
QJsonObject ruleJson(int id, int promotionId, int productId)
{
    return QJsonObject{{"id", id}, {"promotion_id", promotionId}, {"product_id", productId}, {"min_qty", 2},
                       {"is_trigger", false}, {"reward_type", "free_product"}, {"reward_value", 1.5},
                       {"product", QJsonObject{{"id", productId}, {"store_id", 1}, {"name", "Kopi"}, {"sku", "K1"},
                                               {"price", 5000}, {"category_id", 1}}}};
}

// The order of the list is kept, so comparing the names checks the sorting as well as which
// promotions are there.
QStringList names(const QList<Promotion>& list)
{
    QStringList out;
    for (const Promotion& p : list)
        out << p.name;
    return out;
}

} // namespace

class TestPromotionRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // The repository is read from the current fixture on each call, so the helper still works
    // after a test replaces f. A reference kept across that replacement would dangle.
    PromotionRepository& repo() { return *f->container->read(promotionRepositoryProvider); }
    // Nothing listens on the stand-in's port any more: every request finds no server.
    void serverDown() { f->server.reset(); }
    // Only the fixture's clock moves, not the system's, which lets a test step over midnight
    // between two calls.
    void now(const QDate& day, const QTime& time) { f->clock->setNow(QDateTime(day, time)); }

    // Four promotions the till must not apply by itself and two it may, stored through a load.
    void storeMixedCopy()
    {
        // The day comes from the fixture's clock, so init() must have set it before this runs.
        // "Hari ini" then ends on the very day of the test. The ids are sent out of order, so a
        // sorted answer cannot come from the sending order, and the minimums 50000 and 50001 lie
        // on either side of the limit for a subtotal of 50000.
        const QString today = f->clock->now().date().toString(Qt::ISODate);
        f->server->on("GET", "/api/promotions",
                      StandInAnswer{200, QJsonArray{
                                             promoJson(6, "Hemat", {{"min_subtotal", 50000}}),
                                             promoJson(2, "Nonaktif", {{"is_active", false}}),
                                             promoJson(3, "Selesai", {{"end_date", "2025-06-30"}}),
                                             promoJson(4, "Besok", {{"start_date", "2030-01-01"}}),
                                             promoJson(5, "Berkode", {{"code", "HEMAT10"}}),
                                             promoJson(1, "Hari ini", {{"end_date", today}}),
                                             promoJson(7, "Mahal", {{"min_subtotal", 50001}}),
                                         }});
        // This load is what fills the local copy; the tests that go offline afterwards have no
        // other source.
        QVERIFY_OK(await(repo().getPromotions()));
    }

private Q_SLOTS:
    // Every test, and every data row, gets its own fixture, so no stored copy or server answer
    // carries over. The clock is fixed at noon, away from both midnights.
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        now(QDate(2026, 3, 10), QTime(12, 0));
    }
    // Qt Test runs this after a failed check too. In tests that called serverDown() the server
    // pointer is already null here, so stop() has to cope with that.
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // The server list is returned in its order and copied whole; offline the copy answers in
    // ascending id order, with each rule under the promotion it arrived in.
    void serverListIsCopiedAndServesOffline()
    {
        // The rule claims promotion 4 but is sent inside promotion 9, and id 9 is sent before id
        // 3. The first shows which parent the copy records, the second tells the server's order
        // from the copy's.
        f->server->on("GET", "/api/promotions",
                      StandInAnswer{200, QJsonArray{promoJson(9, "Kopi Gratis", {{"type", "buy_x_get_y"},
                                                                                 {"code", "KOPI"},
                                                                                 {"rules", QJsonArray{ruleJson(30, 4, 11)}}}),
                                                    promoJson(3, "Diskon 10%")}});
        const Result<QList<Promotion>> online = await(repo().getPromotions());
        QVERIFY_OK(online);
        QCOMPARE(names(*online), QStringList({"Kopi Gratis", "Diskon 10%"}));
        QVERIFY(online->first().rules.first().product.has_value());

        // The shell prints NULL as nothing, hence the two bars in a row where promotion 3 has no
        // code. The absent is_active and min_subtotal are stored as 1 and 0.0.
        QCOMPARE(f->shell("SELECT id, name, type, code, is_active, min_subtotal FROM promotions ORDER BY id"),
                 QStringLiteral("3|Diskon 10%|percentage||1|0.0\n9|Kopi Gratis|buy_x_get_y|KOPI|1|0.0"));
        // The stored promotion_id is 9, the containing promotion, not the 4 that was sent. Storing
        // the 4 would leave the rule without its promotion when the copy is read.
        QCOMPARE(f->shell("SELECT id, promotion_id, product_id, min_qty, is_trigger, reward_type, reward_value FROM "
                          "promotion_rules"),
                 QStringLiteral("30|9|11|2|0|free_product|1.5"));

        serverDown();
        const Result<QList<Promotion>> offline = await(repo().getPromotions());
        QVERIFY_OK(offline);
        QCOMPARE(names(*offline), QStringList({"Diskon 10%", "Kopi Gratis"}));
        const Promotion& kopi = offline->at(1);
        QCOMPARE(kopi.rules.size(), 1);
        QCOMPARE(kopi.rules.first().promotionId, 9);
        QCOMPARE(kopi.rules.first().rewardValue, 1.5);
        // The copy keeps only the product's id for a rule, so the product that came with the
        // online list is absent here. Code that uses rules offline must not count on it.
        QVERIFY(!kopi.rules.first().product);
        // The dates must survive the trip through the database as the same local midnights.
        QCOMPARE(kopi.startDate, QDate(2025, 1, 1).startOfDay());
        QCOMPARE(kopi.endDate, QDate(2030, 12, 31).startOfDay());
    }

    // A list that cannot be stored (two promotions share an id) or read is not shown: the
    // previous copy is; with no copy at all the answer is an empty list.
    void unusableServerListFallsBackToTheCopy()
    {
        // Nothing has been loaded yet, so this covers a till that starts without a connection: the
        // result is a success with an empty list, not an error.
        serverDown();
        const Result<QList<Promotion>> empty = await(repo().getPromotions());
        QVERIFY_OK(empty);
        QVERIFY(empty->isEmpty());

        // The server is gone for good in the first fixture, so the second half needs a new one,
        // stopped and started in the same order as in init() and cleanup().
        f->stop();
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{promoJson(2, "Lama"), promoJson(1, "Awal")}});
        QVERIFY_OK(await(repo().getPromotions()));
        // Both promotions can be read, but the second id 5 breaks the store. Replacing the copy
        // has to be all or nothing: if the old rows were removed for good before the failure,
        // neither "Awal" nor "Lama" would be left to show.
        f->server->on("GET", "/api/promotions",
                      StandInAnswer{200, QJsonArray{promoJson(5, "Baru"), promoJson(5, "Kembar")}});
        Result<QList<Promotion>> list = await(repo().getPromotions());
        QVERIFY_OK(list);
        QCOMPARE(names(*list), QStringList({"Awal", "Lama"}));
        // This list fails earlier, while it is being read, because value is text; the copy must
        // not be touched at all.
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{promoJson(5, "Rusak", {{"value", "10"}})}});
        list = await(repo().getPromotions());
        QCOMPARE(names(*list), QStringList({"Awal", "Lama"}));
        QCOMPARE(f->shell("SELECT count(*) FROM promotions"), QStringLiteral("2"));
    }

    // Offline, the cashier's list holds only what the till could apply by itself now.
    void activeListOfflineHoldsOnlyApplicablePromotions()
    {
        storeMixedCopy();
        // Id 8 is not in the copy, so its name can only come from the server's answer.
        f->server->on("GET", "/api/promotions/active", StandInAnswer{200, QJsonArray{promoJson(8, "Server")}});
        Result<QList<Promotion>> online = await(repo().getActivePromotions(50000));
        QCOMPARE(names(*online), QStringList({"Server"}));
        QCOMPARE(f->server->requestsTo("GET", "/api/promotions/active").last().queryValue("subtotal"),
                 QStringLiteral("50000.0"));
        // The active list is only a part of all promotions. Writing it over the copy would leave
        // one row instead of seven and lose the rest for offline use.
        QCOMPARE(f->shell("SELECT count(*) FROM promotions"), QStringLiteral("7"));  // nothing stored

        serverDown();
        const Result<QList<Promotion>> offline = await(repo().getActivePromotions(50000));
        QVERIFY_OK(offline);
        // Of the seven, "Nonaktif" is off, "Selesai" ended in 2025, "Besok" starts in 2030,
        // "Berkode" needs its code typed and "Mahal" wants 50001. Ids 1 and 6 remain, in id order,
        // and a minimum equal to the subtotal counts as met.
        QCOMPARE(names(*offline), QStringList({"Hari ini", "Hemat"}));
    }

    // Round amounts too go as plain decimals: a back office that reads "1e+05" as 1 offers nothing.
    void activeListSendsTheSubtotalAsAPlainDecimal_data()
    {
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<QString>("sent");
        QTest::newRow("100.000") << 100000.0 << "100000.0";
        QTest::newRow("2.000.000") << 2000000.0 << "2000000.0";
        QTest::newRow("10.000.000") << 1e7 << "10000000.0";
        QTest::newRow("13.337,5") << 13337.5 << "13337.5";
        // In binary the product falls just short of 126000. It is sent with all the digits needed
        // to read back the same number; fewer digits would round it to 126000.0.
        QTest::newRow("weighed 0.7 kg at 180.000") << 0.7 * 180000 << "125999.99999999999";
    }
    void activeListSendsTheSubtotalAsAPlainDecimal()
    {
        QFETCH(double, subtotal);
        QFETCH(QString, sent);
        f->server->on("GET", "/api/promotions/active", StandInAnswer{200, QJsonArray{}});
        QVERIFY_OK(await(repo().getActivePromotions(subtotal)));
        QCOMPARE(f->server->requestsTo("GET", "/api/promotions/active").last().queryValue("subtotal"), sent);
    }

    // Offline, a subtotal a hair short of the minimum in binary (0.7 kg at 180,000) meets it.
    void activeListOfflineMinimumMetByAWeighedSubtotal()
    {
        // The two minimums bound the tolerance: it must bridge the tiny binary gap below 126000
        // but not the whole unit up to 126001.
        f->server->on("GET", "/api/promotions",
                      StandInAnswer{200, QJsonArray{promoJson(1, "Besar", {{"min_subtotal", 126000}}),
                                                    promoJson(2, "Lebih", {{"min_subtotal", 126001}})}});
        QVERIFY_OK(await(repo().getPromotions()));
        serverDown();
        const Result<QList<Promotion>> offline = await(repo().getActivePromotions(0.7 * 180000));
        QVERIFY_OK(offline);
        QCOMPARE(names(*offline), QStringList({"Besar"}));
    }

    // The server's refusal of a code stands even when the copy holds it; out of reach, the copy
    // decides, and a code that ends today is good until the coming midnight.
    void codeCheck()
    {
        storeMixedCopy();
        // HEMAT10 is in the copy and still running, so falling back to the copy after this 404
        // would accept it. The caller gets the repository's own wording, not the server's message.
        f->server->on("GET", "/api/promotions/validate-code", StandInAnswer::error(404, "Promo not found"));
        Result<Promotion> refused = await(repo().validatePromoCode("HEMAT10"));
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("Invalid or expired promo code"));

        // A plus sign and an ampersand have a meaning of their own in a query string. Unless both
        // are escaped, the plus can arrive as a space and the ampersand cuts the code short.
        f->server->on("GET", "/api/promotions/validate-code", StandInAnswer{200, promoJson(5, "Berkode", {{"code", "A+B&C"}})});
        const Result<Promotion> accepted = await(repo().validatePromoCode("A+B&C"));
        QVERIFY_OK(accepted);
        QCOMPARE(f->server->requestsTo("GET", "/api/promotions/validate-code").last().queryValue("code"),
                 QStringLiteral("A+B&C"));

        // The copy holds end dates as seconds since the epoch, at the start of the last day. The
        // value written here is midnight of 10 March, so at 23:59 that day the stored moment is
        // long past, yet the code must still be accepted. A plain comparison with the current time
        // would refuse it.
        f->exec(QStringLiteral("UPDATE promotions SET end_date = ? WHERE code = 'HEMAT10'"),
                {f->clock->now().date().startOfDay().toSecsSinceEpoch()});
        serverDown();
        now(QDate(2026, 3, 10), QTime(23, 59));
        const Result<Promotion> lateToday = await(repo().validatePromoCode("HEMAT10"));
        QVERIFY_OK(lateToday);
        QCOMPARE(lateToday->name, QStringLiteral("Berkode"));
        // One minute later the day is over. A known code that has ended gets its own message,
        // unlike an unknown one.
        now(QDate(2026, 3, 11), QTime(0, 0));
        const Result<Promotion> tomorrow = await(repo().validatePromoCode("HEMAT10"));
        QCOMPARE(tomorrow.error(), QStringLiteral("Promo code is expired"));
        // Codes are matched by exact case. The answer is "invalid" and not "expired", which shows
        // that the lower-case spelling found no promotion at all.
        QCOMPARE(await(repo().validatePromoCode("hemat10")).error(), QStringLiteral("Invalid or expired promo code"));
    }

    // A code whose uses reach its limit is refused as the back office refuses it: the back
    // office's count (its answer, or the copy out of reach) plus the sales of this till not yet
    // uploaded that used it.
    void codeCheckCountsThisTillsUnsentUses_data()
    {
        // With a limit of 3, the rows add up to 2 + 0 = 2, accepted; 2 + 1 = 3, refused; 1 + 1 =
        // 2, accepted; and 3 + 0 = 3, refused. Reaching the limit is enough for a refusal.
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("serverCount");
        QTest::addColumn<int>("unsentUses");
        QTest::addColumn<bool>("accepted");
        for (const bool online : {false, true}) {
            const char* where = online ? "online" : "offline";
            QTest::addRow("%s, 2 of 3 used there", where) << online << 2 << 0 << true;
            QTest::addRow("%s, 2 there, 1 here", where) << online << 2 << 1 << false;
            QTest::addRow("%s, 1 there, 1 here", where) << online << 1 << 1 << true;
            QTest::addRow("%s, 3 there", where) << online << 3 << 0 << false;
        }
    }
    void codeCheckCountsThisTillsUnsentUses()
    {
        QFETCH(bool, online);
        QFETCH(int, serverCount);
        QFETCH(int, unsentUses);
        QFETCH(bool, accepted);
        const QJsonObject hemat = promoJson(5, "Berkode", {{"code", "HEMAT15"}, {"usage_limit", 3}, {"usage_count", serverCount}});
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{hemat}});
        // The copy is filled while the server still answers, so the offline rows have a promotion
        // and a usage count to check against.
        QVERIFY_OK(await(repo().getPromotions()));
        // These sales carry no synced_at and the status pending_sync: the back office cannot have
        // counted them yet.
        for (int i = 0; i < unsentUses; ++i)
            f->exec(QStringLiteral("INSERT INTO orders (branch_id, total_amount, status, promotion_id) VALUES (1, 60000, 'pending_sync', 5)"));
        // An uploaded sale's use is in the back office's count already.
        f->exec(QStringLiteral("INSERT INTO orders (branch_id, total_amount, status, promotion_id, synced_at) VALUES (1, 60000, 'paid', 5, 1)"));
        // The demo back office's own refusal of a used-up code.
        if (online && serverCount >= 3)
            f->server->on("GET", "/api/promotions/validate-code", StandInAnswer::error(400, "Promo code usage limit reached"));
        else if (online)
            f->server->on("GET", "/api/promotions/validate-code", StandInAnswer{200, hemat});
        else
            serverDown();
        // In the online row "2 there, 1 here" the server accepts the code, so the refusal has to
        // come from the till adding its own unsent sale. Trusting the 200 alone would allow a
        // fourth use.
        const Result<Promotion> checked = await(repo().validatePromoCode("HEMAT15"));
        QCOMPARE(bool(checked), accepted);
        if (!accepted)
            QCOMPARE(checked.error(), QStringLiteral("Invalid or expired promo code"));
    }

    void createAndUpdate()
    {
        // Code, branch and most rule fields are left unset on purpose, to see how unset values are
        // written in the request.
        PromotionInput input{.name = "Diskon", .type = "fixed_amount", .value = 15000, .startDate = "2026-03-05",
                             .endDate = "2026-04-04", .maxApplications = 1,
                             .rules = {PromotionRuleInput{.productId = 4, .productName = "Teh", .minQty = 2}}};
        f->server->on("POST", "/api/promotions", StandInAnswer{201, promoJson(12, "Diskon")});
        const Result<Promotion> created = await(repo().createPromotion(input));
        QVERIFY_OK(created);
        QCOMPARE(created->id, 12);
        const QJsonObject body = f->server->requestsTo("POST", "/api/promotions").last().jsonObject();
        QCOMPARE(body.value("value").toDouble(), 15000.0);
        QVERIFY(body.value("code").isNull() && body.value("branch_id").isNull());
        QCOMPARE(body.value("start_date").toString(), QStringLiteral("2026-03-05"));
        // The whole object is compared, so an extra key fails too: productName stays in the
        // editor's input and is not sent. Unset ids and the reward type go as null, while the
        // unset reward value goes as 0.
        QCOMPARE(body.value("rules").toArray().first().toObject(),
                 QJsonObject({{"product_id", 4}, {"category_id", QJsonValue()}, {"min_qty", 2}, {"is_trigger", true},
                              {"reward_type", QJsonValue()}, {"reward_value", 0}, {"reward_product_id", QJsonValue()}}));

        f->server->on("PUT", "/api/promotions/{id}", StandInAnswer{200, promoJson(7, "Diubah")});
        QVERIFY_OK(await(repo().updatePromotion(7, input)));
        // The route is registered with a placeholder, so the recorded path is what proves that the
        // id was filled in.
        QCOMPARE(f->server->requestsTo("PUT", "/api/promotions/{id}").last().path, QStringLiteral("/api/promotions/7"));
        QVERIFY(f->server->requestsTo("PUT", "/api/promotions/{id}").last().query.isEmpty());

        f->server->on("POST", "/api/promotions", StandInAnswer::error(422, "Nama sudah dipakai"));
        const Result<Promotion> failed = await(repo().createPromotion(input));
        QVERIFY(!failed);
        QVERIFY2(failed.error().startsWith("Failed to create promotion: "), qPrintable(failed.error()));
        // An unreachable server must be reported with the same kind of prefix as a refusal. A save
        // has no fallback to the copy, so it fails here.
        serverDown();
        QVERIFY(await(repo().updatePromotion(7, input)).error().startsWith("Failed to update promotion: "));
    }

    // A save the back office took (2xx) without sending the promotion back is saved: an error
    // there keeps the editor open, and its second press makes a second promotion.
    void saveTakenWithoutThePromotionBack_data()
    {
        // The answers cover an empty body, a JSON object that is no promotion, and text that is
        // not JSON.
        QTest::addColumn<bool>("creating");
        QTest::addColumn<StandInAnswer>("answer");
        QTest::newRow("create, 201 without a body") << true << StandInAnswer{201};
        QTest::newRow("create, 201 with a message") << true << StandInAnswer{201, QJsonObject{{"message", "Created"}}};
        QTest::newRow("update, 200 without a body") << false << StandInAnswer{200};
        QTest::newRow("update, 200 text") << false << StandInAnswer::raw(200, "OK");
    }
    void saveTakenWithoutThePromotionBack()
    {
        QFETCH(bool, creating);
        QFETCH(StandInAnswer, answer);
        PromotionInput input{.name = "Diskon Rp 1.337", .type = "fixed_amount", .value = 1337.5,
                             .startDate = "2026-03-05", .endDate = "2026-04-04"};
        f->server->on(creating ? "POST" : "PUT", creating ? "/api/promotions" : "/api/promotions/{id}", answer);
        const Result<Promotion> saved = await(creating ? repo().createPromotion(input) : repo().updatePromotion(7, input));
        QVERIFY_OK(saved);
        // Without an answer to read, the result is built from the input. An update knows its id
        // from the call; a new promotion has none yet, so it is 0, and callers must not take that
        // for a real id.
        QCOMPARE(saved->id, creating ? 0 : 7);
        QCOMPARE(saved->name, QStringLiteral("Diskon Rp 1.337"));
        QCOMPARE(saved->value, 1337.5);
    }

    // The list read again after a save may come from the copy (the back office answers 504): it
    // must hold the saved promotion, or the next edit starts from the old one and undoes the save.
    void listFromTheCopyAfterASaveHoldsIt_data()
    {
        // The rules column tells which source reached the copy. The old promotion has three rules,
        // the server's answer to the update has two and the input has one, so 2 means the answer
        // was stored and 1 means the input was.
        QTest::addColumn<bool>("creating");
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<int>("rules");
        QJsonObject changed = promoJson(7, "Baru", {{"is_active", false}, {"max_discount", 13337.5}});
        changed.insert("rules", QJsonArray{ruleJson(31, 7, 4), ruleJson(32, 7, 5)});
        QTest::newRow("update answered with the promotion") << false << StandInAnswer{200, changed} << 2;
        QTest::newRow("update answered without a body") << false << StandInAnswer{200} << 1;
        // Creation is only tried with a full answer, since without one there is no server id under
        // which the list could show the promotion.
        QJsonObject made = promoJson(12, "Baru", {{"is_active", false}, {"max_discount", 13337.5}});
        made.insert("rules", QJsonArray{ruleJson(33, 12, 4)});
        QTest::newRow("create answered with the promotion") << true << StandInAnswer{201, made} << 1;
    }
    void listFromTheCopyAfterASaveHoldsIt()
    {
        QFETCH(bool, creating);
        QFETCH(StandInAnswer, answer);
        QFETCH(int, rules);
        // The old rules have ids of their own, 21 to 23. If an update added its rules without
        // removing these, the count would be 3 + 2 = 5 or 3 + 1 = 4.
        QJsonObject old = promoJson(7, "Lama", {{"max_discount", 5000}});
        old.insert("rules", QJsonArray{ruleJson(21, 7, 4), ruleJson(22, 7, 5), ruleJson(23, 7, 6)});
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{old, promoJson(3, "Lain")}});
        QVERIFY_OK(await(repo().getPromotions()));

        PromotionInput input{.name = "Baru", .type = "percentage", .value = 12.5, .maxDiscount = 13337.5,
                             .startDate = "2026-03-05", .endDate = "2026-04-04", .isActive = false,
                             .maxApplications = 1,
                             .rules = {PromotionRuleInput{.productId = 4, .minQty = 2, .rewardType = "discount_percentage",
                                                          .rewardValue = 50}}};
        f->server->on(creating ? "POST" : "PUT", creating ? "/api/promotions" : "/api/promotions/{id}", answer);
        const Result<Promotion> saved = await(creating ? repo().createPromotion(input) : repo().updatePromotion(7, input));
        QVERIFY_OK(saved);

        // The server does answer here, but a 504 is treated like no connection and the copy is
        // used. That differs from the code check, where a 404 is final.
        f->server->on("GET", "/api/promotions", StandInAnswer::error(504, "Gateway Time-out"));
        const Result<QList<Promotion>> list = await(repo().getPromotions());
        QVERIFY_OK(list);
        const qint64 savedId = creating ? 12 : 7;
        const auto it = std::find_if(list->begin(), list->end(), [savedId](const Promotion& p) { return p.id == savedId; });
        QVERIFY(it != list->end());
        QCOMPARE(it->name, QStringLiteral("Baru"));
        QVERIFY(!it->isActive);
        QCOMPARE(it->maxDiscount, 13337.5);
        QCOMPARE(it->rules.size(), rules);
        // Two promotions were stored at first. An update replaces one of them, so two remain; a
        // creation makes it three.
        QCOMPARE(list->size(), creating ? 3 : 2);
        // The promotion that was not edited must still be there exactly once: a save writes its
        // own promotion and leaves the others alone.
        QCOMPARE(names(*list).count("Lain"), 1);
    }
};

// The test class is declared in this source file, so its generated moc code has to be included
// after it; without that the Q_OBJECT class does not link.
QTEST_MAIN(TestPromotionRepository)
#include "tst_promotion_repository.moc"
