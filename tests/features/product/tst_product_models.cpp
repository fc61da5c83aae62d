/*
 * Checks how products, serial or batch entries and categories are read from JSON, and how a
 * product is written back to it. Rows of JSON text go through objectOf into the fromJson
 * functions, and the result is compared by single fields or as one line of text. An empty expected
 * text, or a false ok column, marks input that must be rejected. The rows draw the line between
 * odd values that fall back to a default and wrong types that fail the whole read. The tests share
 * no state, so their order is free.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "features/product/models/category.h"
#include "features/product/models/product.h"

using product::Category;
using product::Product;
using product::SerialBatchInfo;

namespace {

QJsonObject objectOf(const QByteArray& text)
{
    // Text that does not parse gives a null document and so an empty object. A typing slip in a
    // row's JSON therefore reads like "{}" and shows up as defaults, not as a parse error.
    return QJsonDocument::fromJson(text).object();
}

// A product read from JSON, summarised in one line so that a table row states it whole.
QString describe(const Product& p)
{
    // An unset optional becomes "-", which keeps it apart from an empty text or a zero.
    auto opt = [](const auto& v) -> QString {
        if (!v)
            return QStringLiteral("-");
        // The choice has to be made at compile time: QString::number does not take a QString, so a
        // plain if would not compile for the text fields.
        if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, QString>)
            return *v;
        else
            return QString::number(*v);
    };
    // arg() fills the lowest marker still left, so the calls below must stay in the order of the
    // numbers. The bools are cast to int to print as 0 or 1. The picture address and the
    // description are not in the line.
    return QStringLiteral("id=%1 store=%2 branch=%3 name=%4 sku=%5 price=%6 cat=%7 bname=%8 cname=%9 track=%10 "
                          "stock=%11 type=%12 sn=%13 bn=%14 w=%15")
        .arg(p.id())
        .arg(p.storeId())
        .arg(opt(p.branchId()), p.name(), p.sku())
        .arg(p.price())
        .arg(p.categoryId())
        .arg(opt(p.branchName()), opt(p.categoryName()))
        .arg(int(p.trackStock()))
        .arg(opt(p.stockQuantity()), p.productType())
        .arg(int(p.hasSerialNumber()))
        .arg(int(p.hasBatchNumber()))
        .arg(int(p.isWeighable()));
}

} // namespace

class TestProductModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void productFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");  // empty: the read fails

        // What keys that are absent from the JSON come out as: stock is tracked, the quantity is
        // unset, the type is finished_good and the three flags are off.
        const QString defaults = QStringLiteral("track=1 stock=- type=finished_good sn=0 bn=0 w=0");
        // An id is accepted as text ("42" gives 42) but a price is not: "15000" in quotes gives 0
        // and the read still succeeds.
        QTest::newRow("text id, null name, text price, nothing else")
            << QByteArray(R"({"id":"42","name":null,"price":"15000"})")
            << QStringLiteral("id=42 store=0 branch=- name=Unknown sku= price=0 cat=0 bname=- cname=- ") + defaults;
        // The values differ from the defaults throughout, track_stock being false for instance, so
        // a key that is not picked up changes the line.
        QTest::newRow("full object")
            << QByteArray(R"({"id":7,"store_id":2,"branch_id":3,"name":"Kopi","sku":"K1","price":18000,)"
            R"("image_url":"http://x/k.png","category_id":4,"description":"d","branch":{"name":"Pusat"},)"
            R"("category":{"name":"Minuman"},"track_stock":false,"stock_quantity":12.5,"product_type":"service",)"
            R"("has_serial_number":true,"has_batch_number":true,"is_weighable":true})")
            << QStringLiteral("id=7 store=2 branch=3 name=Kopi sku=K1 price=18000 cat=4 bname=Pusat cname=Minuman "
                              "track=0 stock=12.5 type=service sn=1 bn=1 w=1");
        // 42.5 gives 0. It is neither cut to 42 nor treated as a failed read.
        QTest::newRow("id with a fraction is no id") << QByteArray(R"({"id":42.5})")
            << QStringLiteral("id=0 store=0 branch=- name=Unknown sku= price=0 cat=0 bname=- cname=- ") + defaults;
        // Qt's JSON parser keeps 42.0 as the integer 42; the reader cannot tell them apart.
        QTest::newRow("id 42.0 reads as the integer it is stored as") << QByteArray(R"({"id":42.0})")
            << QStringLiteral("id=42 store=0 branch=- name=Unknown sku= price=0 cat=0 bname=- cname=- ") + defaults;
        // Text that holds no number leaves the branch unset instead of 0, so it cannot be mistaken
        // for a real branch id; the row with "17" shows that digits are accepted.
        QTest::newRow("branch_id empty text") << QByteArray(R"({"id":1,"branch_id":""})")
            << QStringLiteral("id=1 store=0 branch=- name=Unknown sku= price=0 cat=0 bname=- cname=- ") + defaults;
        QTest::newRow("branch_id letters") << QByteArray(R"({"id":1,"branch_id":"abc"})")
            << QStringLiteral("id=1 store=0 branch=- name=Unknown sku= price=0 cat=0 bname=- cname=- ") + defaults;
        QTest::newRow("branch_id digits") << QByteArray(R"({"id":1,"branch_id":"17"})")
            << QStringLiteral("id=1 store=0 branch=17 name=Unknown sku= price=0 cat=0 bname=- cname=- ") + defaults;
        // The embedded object's id 3 does not stand in for the missing branch_id: the line still
        // says branch=-.
        QTest::newRow("branch object without name, category null")
            << QByteArray(R"({"id":1,"branch":{"id":3},"category":null})")
            << QStringLiteral("id=1 store=0 branch=- name=Unknown sku= price=0 cat=0 bname=- cname=- ") + defaults;
        // From here on a wrong type fails the whole read, in contrast to the price above, which
        // falls back to 0.
        QTest::newRow("track_stock as text fails") << QByteArray(R"({"id":1,"track_stock":"yes"})") << QString();
        QTest::newRow("stock_quantity as text fails") << QByteArray(R"({"id":1,"stock_quantity":"5"})") << QString();
        QTest::newRow("name as number fails") << QByteArray(R"({"id":1,"name":5})") << QString();
        QTest::newRow("branch as text fails") << QByteArray(R"({"id":1,"branch":"Pusat"})") << QString();
    }
    void productFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const auto p = Product::fromJson(objectOf(json));
        if (expected.isEmpty()) {
            QVERIFY(!p);
            return;
        }
        // The error is asked for only when the read failed, since a successful result carries
        // none.
        QVERIFY2(bool(p), p ? "" : qPrintable(p.error()));
        QCOMPARE(describe(*p), expected);
    }

    // Writing and reading back is lossy on purpose of this check: keys that toJson leaves out come
    // back as defaults, so track_stock goes in as false and returns as 1, and the stock of 3
    // returns as unset.
    void toJsonCarriesThirteenKeysAndLosesNamesStockAndTrackStock()
    {
        const auto original = Product::fromJson(objectOf(R"({"id":-5,"store_id":2,"branch_id":null,"name":"Teh",)"
            R"("sku":"T1","price":5000,"image_url":null,"category_id":4,"description":"manis","branch":{"name":"B"},)"
            R"("category":{"name":"C"},"track_stock":false,"stock_quantity":3,"product_type":"open_price",)"
            R"("has_serial_number":false,"has_batch_number":true,"is_weighable":true})"));
        QVERIFY(original);
        const QJsonObject json = original->toJson();
        QStringList keys = json.keys();
        keys.sort();
        QStringList expected{"id", "store_id", "branch_id", "name", "sku", "price", "image_url", "category_id",
                             "description", "product_type", "has_serial_number", "has_batch_number", "is_weighable"};
        // Both lists are sorted before the comparison, so the keys above can stand in a readable
        // order.
        expected.sort();
        QCOMPARE(keys, expected);
        // A missing key would be undefined, not null, so this also proves that the key is written
        // with an explicit null.
        QVERIFY(json.value("branch_id").isNull());

        const auto back = Product::fromJson(json);
        QVERIFY(back);
        QCOMPARE(describe(*back), QStringLiteral("id=-5 store=2 branch=- name=Teh sku=T1 price=5000 cat=4 bname=- "
                                                 "cname=- track=1 stock=- type=open_price sn=0 bn=1 w=1"));
        // The description is not part of the summary line and needs its own comparison.
        QCOMPARE(back->description(), std::optional<QString>("manis"));
    }

    // The comparison is case-sensitive: "Open_Price" is neither an open price nor a finished good,
    // so both answers are false for it.
    void typeTestsCompareExactly_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("openPrice");
        QTest::addColumn<bool>("finishedGood");
        QTest::newRow("open_price") << "open_price" << true << false;
        QTest::newRow("finished_good") << "finished_good" << false << true;
        QTest::newRow("Open_Price") << "Open_Price" << false << false;
        QTest::newRow("FINISHED_GOOD") << "FINISHED_GOOD" << false << false;
    }
    void typeTestsCompareExactly()
    {
        QFETCH(QString, type);
        QFETCH(bool, openPrice);
        QFETCH(bool, finishedGood);
        // Only the type is named; the other fields keep the defaults of the struct.
        const Product p({.productType = type});
        QCOMPARE(p.isOpenPrice(), openPrice);
        QCOMPARE(p.isFinishedGood(), finishedGood);
    }

    void serialBatchInfoFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("expiry");  // ISO date, or empty for none
        QTest::newRow("ID wins over id") << QByteArray(R"({"ID":9,"id":4,"quantity":2})") << true << qint64(9) << 2.0 << QString();
        // A null "ID" counts as absent, so the lower-case key is used; in the row above both hold
        // numbers and 9 wins over 4.
        QTest::newRow("ID null falls back to id") << QByteArray(R"({"ID":null,"id":4})") << true << qint64(4) << 0.0 << QString();
        QTest::newRow("neither id, quantity null") << QByteArray(R"({"quantity":null})") << true << qint64(0) << 0.0 << QString();
        QTest::newRow("ISO date") << QByteArray(R"({"id":1,"expiry_date":"2026-03-31"})") << true << qint64(1) << 0.0 << QStringLiteral("2026-03-31");
        // The comparison below takes the date part alone, so this row proves that a time does not
        // spoil the date, not that the time is kept.
        QTest::newRow("ISO date and time") << QByteArray(R"({"id":1,"expiry_date":"2026-03-31T10:00:00"})") << true << qint64(1) << 0.0 << QStringLiteral("2026-03-31");
        // A text in another date order leaves the expiry unset and the read succeeds, while the
        // number 20260331 in the last row fails it.
        QTest::newRow("day/month/year gives none") << QByteArray(R"({"id":1,"expiry_date":"31/03/2026"})") << true << qint64(1) << 0.0 << QString();
        // Stricter than a product or category, where an id written as text is accepted.
        QTest::newRow("id as text fails") << QByteArray(R"({"id":"1"})") << false << qint64(0) << 0.0 << QString();
        QTest::newRow("product_id as text fails") << QByteArray(R"({"id":1,"product_id":"2"})") << false << qint64(0) << 0.0 << QString();
        QTest::newRow("expiry as number fails") << QByteArray(R"({"id":1,"expiry_date":20260331})") << false << qint64(0) << 0.0 << QString();
    }
    void serialBatchInfoFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(qint64, id);
        QFETCH(double, quantity);
        QFETCH(QString, expiry);
        const auto info = SerialBatchInfo::fromJson(objectOf(json));
        QCOMPARE(bool(info), ok);
        // For a rejected entry the remaining columns are fillers and there is no value to compare
        // them with.
        if (!ok)
            return;
        QCOMPARE(info->id(), id);
        QCOMPARE(info->quantity(), quantity);
        // An unset expiry is mapped to an empty text, the form in which the rows state "none".
        QCOMPARE(info->expiryDate() ? info->expiryDate()->date().toString(Qt::ISODate) : QString(), expiry);
    }

    void categoryFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");  // empty: the read fails

        // Ids as text are accepted ("12" gives 12), an empty branch_id is unset and a null name
        // becomes "Unknown".
        QTest::newRow("texts, empty branch, nulls")
            << QByteArray(R"({"id":"12","store_id":"3","branch_id":"","parent_id":null,"name":null})")
            << "id=12 store=3 branch=- parent=- name=Unknown desc=-";
        QTest::newRow("id with a fraction") << QByteArray(R"({"id":3.5,"name":"A"})") << "id=0 store=0 branch=- parent=- name=A desc=-";
        // The same fraction has two outcomes: the category's own id becomes 0 (row above), the
        // optional branch id becomes unset.
        QTest::newRow("branch_id with a fraction") << QByteArray(R"({"id":1,"branch_id":3.5,"name":"A"})") << "id=1 store=0 branch=- parent=- name=A desc=-";
        QTest::newRow("numbers as they are")
            << QByteArray(R"({"id":5,"store_id":1,"branch_id":2,"parent_id":4,"name":"Minuman","description":"Dingin"})")
            << "id=5 store=1 branch=2 parent=4 name=Minuman desc=Dingin";
        QTest::newRow("children objects are read and dropped")
            << QByteArray(R"({"id":1,"name":"A","children":[{"id":2,"name":"B"}]})") << "id=1 store=0 branch=- parent=- name=A desc=-";
        // Children are checked although they do not appear in the summary, so one bad child, here
        // a number and below a name of the wrong type, rejects the whole category.
        QTest::newRow("a child that is a number fails") << QByteArray(R"({"id":1,"name":"A","children":[1]})") << QString();
        QTest::newRow("a child with a bad name fails") << QByteArray(R"({"id":1,"name":"A","children":[{"name":2}]})") << QString();
        QTest::newRow("name as number fails") << QByteArray(R"({"id":1,"name":7})") << QString();
        QTest::newRow("branch as text fails") << QByteArray(R"({"id":1,"name":"A","branch":"Pusat"})") << QString();
        QTest::newRow("description as number fails") << QByteArray(R"({"id":1,"name":"A","description":1})") << QString();
    }
    void categoryFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const auto c = Category::fromJson(objectOf(json));
        if (expected.isEmpty()) {
            QVERIFY(!c);
            return;
        }
        QVERIFY2(bool(c), c ? "" : qPrintable(c.error()));
        auto opt = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        QCOMPARE(QStringLiteral("id=%1 store=%2 branch=%3 parent=%4 name=%5 desc=%6")
                     .arg(c->id())
                     .arg(c->storeId())
                     .arg(opt(c->branchId()), opt(c->parentId()), c->name(), c->description().value_or("-")),
                 expected);
    }

    void categoryEmbedsBranchAndParent()
    {
        const auto c = Category::fromJson(objectOf(R"({"id":2,"name":"Kopi","parent_id":1,)"
            R"("parent":{"id":1,"name":"Minuman"},"branch":{"id":3,"store_id":1,"name":"Pusat"}})"));
        QVERIFY(c);
        QVERIFY(c->parent());
        QCOMPARE(c->parent()->name(), QStringLiteral("Minuman"));
        QVERIFY(c->branch());
        QCOMPARE(c->branch()->name(), QStringLiteral("Pusat"));
        // A failure inside the embedded parent, whose name is an array, carries out to the
        // category that holds it.
        QVERIFY(!Category::fromJson(objectOf(R"({"id":2,"parent":{"name":[]}})")));
    }
};

// Reading JSON needs no windows, so a main function without the GUI application is enough.
QTEST_GUILESS_MAIN(TestProductModels)
#include "tst_product_models.moc"
