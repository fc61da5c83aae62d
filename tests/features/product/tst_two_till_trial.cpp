// Two tills as two processes, each with its own documents folder, on one demo back office (this
// process serves it). Till B edits "Nasi Goreng Spesial" while it cannot reach the back office;
// till A edits it online after that; then B synchronises (upload, then pull) and A refreshes. The
// trial prints every field's final value on the back office and on both tills, which must agree:
// fields only one till changed carry that till's value, a field both changed keeps the back
// office's value and B is told which of its changes were not sent.

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "features/product/data/product_repository.h"
#include "features/sync/data/sync_repository.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace {

// Port 1 on the loopback address normally has no listener, so requests fail quickly and the child
// must work from its own database.
const QString kUnreachable = QStringLiteral("http://127.0.0.1:1/api");
// The tills' rows are found by this code, but the back office's product and the unit and tier rows
// by id 1, so both must mean the same product.
const QString kSku = QStringLiteral("MKN-001");

// ---- The child: one step of one till over the database in `folder`.

int childStep(const QString& base, const QString& token, const QString& folder, const QString& step)
{
    // Each child process runs one step and exits, so only what is stored in the folder carries
    // over to the till's next step.
    crash_trials::Till till(base, token, folder, crash_trials::demoCashier());
    auto products = till.container->read(productRepositoryProvider);
    // Connected before any step runs, so a signal raised during the upload is printed where the
    // parent can search for it.
    QObject::connect(products.get(), &ProductRepository::changesNotSent, [](qint64, const QString&, const QStringList& keys) {
        crash_trials::say(QStringLiteral("NOT-SENT ") + keys.join(QLatin1Char(',')));
    });
    if (step == QLatin1String("pull")) {
        // waitFor spins an event loop until the task finishes; the child never calls exec(), so
        // nothing else would drive its network replies.
        const VoidResult done = QCoro::waitFor(products->refreshProducts(std::nullopt));
        crash_trials::say(done ? QStringLiteral("PULLED") : QStringLiteral("PULL-FAILED ") + done.error());
        return done ? 0 : 1;
    }
    if (step == QLatin1String("sync")) {
        // Upload goes before the pull, while this till's pending edits are still its own. The exit
        // code reflects the pull alone.
        QCoro::waitFor(products->syncPendingProducts());
        auto sync = till.container->read(syncRepositoryProvider);
        // 86400 seconds back is one day, which puts every edit of the trial after the given
        // moment.
        const Result<QString> pulled = QCoro::waitFor(sync->pullData(QDateTime::currentDateTime().addSecs(-86400)));
        crash_trials::say(pulled ? QStringLiteral("SYNCED") : QStringLiteral("SYNC-FAILED ") + pulled.error());
        return pulled ? 0 : 1;
    }
    // An edit as the editor saves it: every field sent, the changed ones changed.
    const std::optional<product::Product> found = QCoro::waitFor(products->getProductBySku(kSku));
    // Exit code 2 sets a missing product apart from a failed save. The parent accepts only 0, so
    // an edit without an earlier pull stops the trial.
    if (!found)
        return 2;
    const product::Product& p = *found;
    // Options start from the stored values, so the save changes only what the branches below
    // assign.
    UpdateProductOptions options;
    options.productType = p.productType();
    options.hasSerialNumber = p.hasSerialNumber();
    options.hasBatchNumber = p.hasBatchNumber();
    options.isWeighable = p.isWeighable();
    QString name = p.name();
    double price = p.price();
    std::optional<QString> description = p.description();
    bool trackStock = p.trackStock();
    if (step == QLatin1String("edit-b")) {  // offline
        // Differs from both the stored price and the 27000 of edit-a, which makes price the one
        // field changed on both tills.
        price = 26000;
        description = QStringLiteral("Pedas level 3");
        trackStock = false;
    } else {  // "edit-a", online
        name = QStringLiteral("Nasi Goreng Kampung");
        price = 27000;
        // Minimum quantity 10 at 24000 is what the field readers later show as "10+ @24000".
        options.wholesalePrices = QList<WholesalePriceInput>{{std::nullopt, 10, 24000}};
    }
    // The offline edit must succeed here too: the parent requires exit code 0 and then looks for
    // the unsent row.
    const auto saved = QCoro::waitFor(products->updateProduct(p.id(), name, p.sku(), p.categoryId(), p.imageUrl(), price,
                                                              description, p.branchId(), trackStock, options));
    crash_trials::say(saved ? QStringLiteral("SAVED") : QStringLiteral("SAVE-FAILED ") + saved.error());
    return saved ? 0 : 1;
}

// ---- The parent

QString text(const QJsonValue& v)
{
    // A missing key and an explicit null both become NULL, the same word the ifnull in tillFields
    // gives.
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("NULL");
    // SQLite holds these switches as numbers, so true must read as 1 and false as 0 to compare
    // equal.
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Whole numbers lose their decimals and others keep two: 27000.0 gives "27000", 12.5 gives
    // "12.50". The price expression in tillFields follows the same rule.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', v.toDouble() == std::trunc(v.toDouble()) ? 0 : 2);
    return v.toString();
}

// field -> value, for the back office's product 1.
QMap<QString, QString> serverFields(DemoBackOffice& demo)
{
    const QJsonObject p = demo_catalogue::product(demo, 1);
    QMap<QString, QString> out;
    for (const char* key : {"name", "sku", "price", "category_id", "branch_id", "image_url", "description", "track_stock",
                            "product_type", "has_serial_number", "has_batch_number", "is_weighable"})
        out.insert(QLatin1String(key), text(p.value(QLatin1String(key))));
    QStringList units;
    // The " x", " @" and "; " separators must match the group_concat query in tillFields character
    // for character, since the results are compared as plain text.
    for (const QJsonValue& u : p.value("units").toArray())
        units << QStringLiteral("%1 x%2 @%3").arg(u["unit_name"].toString(), text(u["conversion_factor"]), text(u["price"]));
    out.insert(QStringLiteral("units"), units.join(QStringLiteral("; ")));
    QStringList tiers;
    for (const QJsonValue& t : p.value("wholesale_prices").toArray())
        tiers << QStringLiteral("%1+ @%2").arg(text(t["min_quantity"]), text(t["price"]));
    out.insert(QStringLiteral("wholesale_prices"), tiers.join(QStringLiteral("; ")));
    return out;
}

// Reads the database file directly, with no till running. Its keys must match those of
// serverFields, because a key absent here compares as an empty string.
QMap<QString, QString> tillFields(const QString& folder)
{
    const QString db = folder + QStringLiteral("/db.sqlite");
    QMap<QString, QString> out;
    for (const char* key : {"name", "sku", "price", "category_id", "branch_id", "image_url", "description", "track_stock",
                            "product_type", "has_serial_number", "has_batch_number", "is_weighable"}) {
        // Whole amounts as the server's are written; NULL for none.
        const QString column = QLatin1String(key) == QLatin1String("price")
                                   ? QStringLiteral("CASE WHEN price = CAST(price AS INTEGER) THEN CAST(price AS INTEGER) ELSE printf('%.2f', price) END")
                                   : QStringLiteral("ifnull(%1, 'NULL')").arg(QLatin1String(key));
        out.insert(QLatin1String(key), shellValue(db, QStringLiteral("SELECT %1 FROM products WHERE sku = '%2'").arg(column, kSku)));
    }
    out.insert(QStringLiteral("units"),
               shellValue(db, QStringLiteral("SELECT group_concat(unit_name || ' x' || CAST(conversion_factor AS INTEGER) || ' @' || "
                                             "ifnull(CAST(price AS INTEGER), 'NULL'), '; ') FROM product_units WHERE product_id = 1")));
    out.insert(QStringLiteral("wholesale_prices"),
               shellValue(db, QStringLiteral("SELECT group_concat(CAST(min_quantity AS INTEGER) || '+ @' || CAST(price AS INTEGER), '; ') "
                                             "FROM wholesale_prices WHERE product_id = 1")));
    return out;
}

} // namespace

class TestTwoTillTrial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offlineEditsOnOneOnlineEditsOnTheOtherAgreeAfterSync()
    {
        StandInServer server;
        QVERIFY(server.start());
        DemoBackOffice* demo = server.enableDemoData();
        const QString token = crash_trials::signIn(server.apiBaseUrl(), QStringLiteral("owner"), QStringLiteral("owner123"));
        QVERIFY(!token.isEmpty());
        QTemporaryDir tillA, tillB;
        QVERIFY(tillA.isValid() && tillB.isValid());
        crash_trials::Run last;
        // The base address decides whether a step is online or offline. The result stays in last
        // so that the child's output can be examined after the call.
        const auto run = [&](const QTemporaryDir& till, const QString& base, const QString& step) {
            last = crash_trials::spawnChild({base, token, till.path(), step});
            return last.endedAs(step, {0});
        };
        const QString online = server.apiBaseUrl();
        // Both tills pull before either edits, so they start from the same product, and B has a
        // local copy to edit once it is cut off.
        QVERIFY(run(tillA, online, "pull"));
        QVERIFY(run(tillB, online, "pull"));
        QVERIFY(run(tillB, kUnreachable, "edit-b"));
        // Shows that B's save stayed local; otherwise the later sync would have nothing to upload.
        QCOMPARE(shellValue(tillB.filePath("db.sqlite"), "SELECT is_synced FROM products WHERE id = 1"), QStringLiteral("0"));
        // Coming after B's edit but before B's sync, this puts 27000 on the back office by the
        // time B tries to send 26000.
        QVERIFY(run(tillA, online, "edit-a"));
        QVERIFY(run(tillB, online, "sync"));
        QVERIFY2(last.output.contains(QStringLiteral("NOT-SENT price")), qPrintable(last.output));
        // A needs this last run to receive B's description and stock switch, which reached the
        // back office after A's own edit.
        QVERIFY(run(tillA, online, "sync"));

        const QMap<QString, QString> onServer = serverFields(*demo);
        const QMap<QString, QString> onA = tillFields(tillA.path());
        const QMap<QString, QString> onB = tillFields(tillB.path());
        QString table = QStringLiteral("\n| field | back office | till A (online edit) | till B (offline edit) |\n|---|---|---|---|\n");
        for (auto it = onServer.cbegin(); it != onServer.cend(); ++it)
            table += QStringLiteral("| %1 | %2 | %3 | %4 |\n").arg(it.key(), it.value(), onA.value(it.key()), onB.value(it.key()));
        // Printed before the comparisons, because QCOMPARE leaves the test at the first mismatch
        // and the other fields would go unseen.
        qInfo().noquote() << table;
        for (auto it = onServer.cbegin(); it != onServer.cend(); ++it) {
            QCOMPARE(onA.value(it.key()), it.value());
            QCOMPARE(onB.value(it.key()), it.value());
        }
        // A's rename and tier, B's description and stock switch; the price both
        // changed stays A's (the back office's when B sent).
        QCOMPARE(onServer.value("name"), QStringLiteral("Nasi Goreng Kampung"));
        // Agreement alone would also hold if all three had the wrong value, so these checks pin
        // down whose change won.
        QCOMPARE(onServer.value("price"), QStringLiteral("27000"));
        QCOMPARE(onServer.value("description"), QStringLiteral("Pedas level 3"));
        QCOMPARE(onServer.value("track_stock"), QStringLiteral("0"));
        QCOMPARE(onServer.value("wholesale_prices"), QStringLiteral("10+ @24000"));
    }
};

// Written by hand because the same executable serves as parent and as till.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must come before the test starts, or each child would run the whole trial and spawn children
    // of its own.
    if (crash_trials::isChild(argc, argv)) {
        const QStringList args = crash_trials::childArguments();
        // The order is that of the list given to spawnChild: base, token, folder, step. value()
        // yields an empty string for an absent argument.
        return childStep(args.value(0), args.value(1), args.value(2), args.value(3));
    }
    TestTwoTillTrial test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_two_till_trial.moc"
