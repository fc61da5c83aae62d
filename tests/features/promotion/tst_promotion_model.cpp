// Reading and writing promotions as the back office sends them.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/promotion/models/promotion.h"

using promotion::Promotion;
using promotion::PromotionRule;

namespace {

// The tests dereference what fromJson makes of this object without checking it, so a key that
// becomes required has to be added here as well.
QJsonObject minimal()
{
    return QJsonObject{{"id", 12.9}, {"store_id", 3.2}, {"name", "Hemat"}, {"type", "bundle"},
                       {"start_date", "2025-01-01"}, {"end_date", "2025-01-31"}};
}

// The object is taken by value, so the caller's copy stays as it was. Since insert replaces a key
// that is already there, one helper both adds keys and spoils existing ones.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value)
{
    o.insert(key, value);
    return o;
}

} // namespace

class TestPromotionModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fractional ids are cut; absent keys take their defaults; dates alone are local midnights.
    void readsWithDefaults()
    {
        const Result<Promotion> p = Promotion::fromJson(with(minimal(), "rules", QJsonArray{QJsonObject{{"id", 4}, {"promotion_id", 12}}}));
        QVERIFY2(bool(p), p ? "" : qPrintable(p.error()));
        QCOMPARE(p->id, 12);
        QCOMPARE(p->storeId, 3);
        QCOMPARE(p->description, QString());
        QVERIFY(p->isActive && !p->memberOnly && !p->code && !p->branchId);
        QCOMPARE(p->value + p->minSubtotal + p->maxDiscount, 0.0);
        QCOMPARE(p->usageLimit + p->usageCount + p->priority + p->maxApplications, 0);
        QCOMPARE(p->startDate, QDate(2025, 1, 1).startOfDay());
        QCOMPARE(p->typeLabel(), QStringLiteral("Paket Bundling"));
        const PromotionRule& rule = p->rules.first();
        QVERIFY(rule.isTrigger);
        QCOMPARE(rule.minQty, 1);
        QVERIFY(!rule.rewardType && !rule.product);
        // A type that has no label of its own is shown by its raw text.
        QCOMPARE(Promotion::fromJson(with(minimal(), "type", "seasonal"))->typeLabel(), QStringLiteral("seasonal"));
    }

    void refusesWrongKinds_data()
    {
        // Every row spoils one thing in an otherwise readable object, so a refusal can only come
        // from that key.
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("value as text") << with(minimal(), "value", "10");
        QTest::newRow("fractional usage limit") << with(minimal(), "usage_limit", 5.5);
        // A default QJsonValue is JSON null, so the key is present but holds no text.
        QTest::newRow("no name") << with(minimal(), "name", QJsonValue());
        QTest::newRow("start date not a date") << with(minimal(), "start_date", "besok");
        QTest::newRow("created_at not a date") << with(minimal(), "created_at", "kemarin");
        // Rule ids are stricter than promotion ids: 4.5 is refused here, while 12.9 is read as 12
        // for the promotion itself.
        QTest::newRow("rule with fractional id")
            << with(minimal(), "rules", QJsonArray{QJsonObject{{"id", 4.5}, {"promotion_id", 12}}});
        QTest::newRow("malformed rule product")
            << with(minimal(), "rules", QJsonArray{QJsonObject{{"id", 4}, {"promotion_id", 12}, {"product", QJsonObject{{"name", 5}}}}});
    }
    void refusesWrongKinds()
    {
        QFETCH(QJsonObject, json);
        QVERIFY(!Promotion::fromJson(json));
    }

    // The whole end date counts; the very start does not yet. A UTC date keeps its own day.
    void validityAndDates()
    {
        const Promotion p = *Promotion::fromJson(minimal());
        QVERIFY(p.isValidAt(QDateTime(QDate(2025, 1, 31), QTime(23, 59))));
        QVERIFY(!p.isValidAt(QDateTime(QDate(2025, 2, 1), QTime(0, 0))));
        QVERIFY(!p.isValidAt(QDate(2025, 1, 1).startOfDay()));
        QVERIFY(p.isValidAt(QDate(2025, 1, 1).startOfDay().addMSecs(1)));
        // Noon on 15 January lies well inside the dates, so only the switched-off flag can make
        // this answer false.
        Promotion off = p;
        off.isActive = false;
        QVERIFY(!off.isValidAt(QDateTime(QDate(2025, 1, 15), QTime(12, 0))));

        // 17:00 UTC on 1 March is already 2 March in zones seven or more hours ahead. Converting
        // to local time before writing the day would therefore move the start date on such a
        // machine.
        const Promotion utc = *Promotion::fromJson(with(minimal(), "start_date", "2025-03-01T17:00:00Z"));
        const QJsonObject written = utc.toJson();
        QCOMPARE(written.value("start_date").toString(), QStringLiteral("2025-03-01"));
        QVERIFY(written.value("code").isNull());
        QCOMPARE(written.value("id").toInteger(), 12);
    }
};

QTEST_MAIN(TestPromotionModel)
#include "tst_promotion_model.moc"
