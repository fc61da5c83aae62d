#pragma once

// Crash safety of product and category creates, shared by their two test programs: the program
// runs itself as a child (the real repositories over a database file) that creates a product or a
// category, online or while the back office cannot be reached and then uploads it; the child is
// killed (SIGKILL) at a random point of the create (online) or of the upload (offline). After a
// restart and another upload the back office holds the record at most once, and exactly once
// whenever the create had reached the till's disk or the server. Odd trials run against a back
// office that ignores client ids: there a repeated category create is found by its look-up, and a
// repeated product create is refused for its SKU and kept as a refused upload for the owner (the
// till adopts no record it cannot tell as its own). QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS
// change the run.

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>

#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace catalogue_crash {

const QString kSku = QStringLiteral("KRP-001");
const QString kProductName = QStringLiteral("Kerupuk Udang");
const QString kCategoryName = QStringLiteral("Camilan");
// Nothing listens here: the till is offline.
const QString kUnreachable = QStringLiteral("http://127.0.0.1:1/api");

// ---- The child

// Set in the child, whose output the parent reads; the parent's own steps say nothing.
inline bool inChild = false;

inline void say(const char* line)
{
    if (inChild)
        crash_trials::say(QLatin1String(line));
}

// One step of the till over the database file in `folder`: "create" the record or "upload"
// what is waiting. Prints what it did ("CREATED", "UPLOADED", "...-FAILED"); returns false when
// the step failed.
inline bool tillStep(const QString& base, const QString& token, const QString& folder, bool product, bool create)
{
    crash_trials::Till till(base, token, folder);
    std::shared_ptr<ProductRepository> products = till.container->read(productRepositoryProvider);
    std::shared_ptr<CategoryRepository> categories = till.container->read(categoryRepositoryProvider);
    bool ok = true;
    if (create) {
        say("CREATE");
        if (product) {
            auto task = products->createProduct(kProductName, kSku, 1, std::nullopt, std::nullopt, 12500);
            ok = bool(QCoro::waitFor(std::move(task)));
        } else {
            auto task = categories->createCategory(kCategoryName, std::nullopt);
            ok = bool(QCoro::waitFor(std::move(task)));
        }
        say(ok ? "CREATED" : "CREATE-FAILED");
    } else {
        if (product) {
            try {
                QCoro::waitFor(products->syncPendingProducts());
            } catch (const std::exception& e) {
                qWarning("upload failed: %s", e.what());
                ok = false;
            }
        } else {
            auto task = categories->syncPendingCategories();
            ok = bool(QCoro::waitFor(std::move(task)));
        }
        say(ok ? "UPLOADED" : "UPLOAD-FAILED");
    }
    return ok;
}

// args: base url, token, folder, "product" | "category", "create" | "upload", kill-at (-1: never)
inline int runChild(const QStringList& args)
{
    inChild = true;
    crash_trials::KillSwitch killer(args.value(5).toLongLong());
    tillStep(args.value(0), args.value(1), args.value(2), args.value(3) == QLatin1String("product"),
             args.value(4) == QLatin1String("create"));
    killer.disarm();
    killer.reportEvents();
    return 0;
}

// ---- The parent

// kind: "product" or "category". Fails the running test function on the first fault.
inline void killedCreateIsHeldOnceAfterRestart(const QString& kind, bool online)
{
    const bool product = kind == QLatin1String("product");
    const quint32 seed = crash_trials::seed(20261215u);
    const int trials = crash_trials::trials(20);
    QRandomGenerator rng(seed + (product ? 0u : 2u) + (online ? 0u : 1u));

    int killed = 0, heldOnce = 0, neverRecorded = 0, repeatsDropped = 0, adopted = 0;
    qint64 window = -1;
    for (int trial = -1; trial < trials; ++trial) {
        StandInServer server;
        QVERIFY(server.start());
        DemoBackOffice* demo = server.enableDemoData();
        demo_catalogue::setClientIdsIgnored(*demo, trial & 1);
        const QString token = crash_trials::signIn(server.apiBaseUrl(), QStringLiteral("owner"), QStringLiteral("owner123"));
        QVERIFY(!token.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("db.sqlite"));

        // Trial -1 measures the window: the events of the create (online) or the upload.
        const qint64 killAt = trial < 0 ? -1 : crash_trials::killPoint(rng, window);
        const QString at = QString::number(killAt);
        crash_trials::Run run;
        bool recorded = false;  // the create had reached the till's disk or said it was done
        if (online) {
            run = crash_trials::spawnChild({server.apiBaseUrl(), token, dir.path(), kind, QStringLiteral("create"), at});
            recorded = run.output.contains(QStringLiteral("CREATED"));
        } else {
            // Made while the server is out of reach (in this process: nothing is killed here).
            QVERIFY(tillStep(kUnreachable, token, dir.path(), product, true));
            recorded = true;
            run = crash_trials::spawnChild({server.apiBaseUrl(), token, dir.path(), kind, QStringLiteral("upload"), at});
        }
        const QString step = online ? QStringLiteral("create") : QStringLiteral("upload");
        if (trial < 0) {
            QVERIFY(run.endedAs(step, {0}));
            window = run.events();
            QVERIFY2(window > 5, qPrintable(run.output));
        } else {
            QVERIFY(run.endedAs(step, {0}, crash_trials::Run::MayBeKilled));
            killed += run.killed() ? 1 : 0;
        }
        // The restart: the till opens the file again and uploads what is waiting.
        QVERIFY(tillStep(server.apiBaseUrl(), token, dir.path(), product, false));

        const QString table = product ? QStringLiteral("products") : QStringLiteral("categories");
        const int held = product ? demo_catalogue::productsWithSku(*demo, kSku) : demo_catalogue::categoriesNamed(*demo, kCategoryName);
        const QString local = shellValue(db, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(
            table, product ? QStringLiteral("sku = '%1'").arg(kSku) : QStringLiteral("name = '%1'").arg(kCategoryName)));
        recorded = recorded || local.toInt() > 0;
        const QString where = QStringLiteral("trial %1 (kill at %2 of %3): ").arg(trial).arg(killAt).arg(window);
        QVERIFY2(held <= 1, qPrintable(where + QStringLiteral("held %1 times").arg(held)));
        if (recorded)
            QVERIFY2(held == 1, qPrintable(where + QStringLiteral("lost")));
        // Nothing is left waiting on the till, and what it keeps is the server's record.
        QCOMPARE(shellValue(db, QStringLiteral("SELECT count(*) FROM %1 WHERE (id < 0 OR is_synced = 0) AND upload_error IS NULL")
                                    .arg(table)),
                 QStringLiteral("0"));
        // A refused upload only where the back office cannot tell a repeat by its client id.
        if (!(trial & 1))
            QCOMPARE(shellValue(db, QStringLiteral("SELECT count(*) FROM %1 WHERE upload_error IS NOT NULL").arg(table)),
                     QStringLiteral("0"));
        QVERIFY2(local.toInt() <= 1, qPrintable(where + local));
        repeatsDropped += demo_catalogue::droppedRepeats(*demo);
        adopted += server.requestsTo("PUT", product ? QStringLiteral("/api/products/{id}") : QStringLiteral("/api/categories/{id}")).size();
        if (trial >= 0) {
            heldOnce += held == 1 ? 1 : 0;
            neverRecorded += held == 0 ? 1 : 0;
        }
    }
    qInfo("%s crash safety: seed %u, %d trials, window %lld events: %d killed, %d held once, %d killed before the "
          "create was recorded, 0 lost, 0 duplicates, %d repeats dropped by client id, %d adopted by look-up",
          qPrintable(kind + (online ? QStringLiteral(", online") : QStringLiteral(", offline"))), seed, trials, static_cast<long long>(window), killed, heldOnce,
          neverRecorded, repeatsDropped, adopted);
}

// The child's side, for main(): true when this run is a child (its exit code in `code`).
inline bool runAsChild(int argc, char** argv, int& code)
{
    if (!crash_trials::isChild(argc, argv))
        return false;
    code = runChild(crash_trials::childArguments());
    return true;
}

} // namespace catalogue_crash
