#pragma once

// Crash safety of product and category creates, shared by their two test programs: the program
// runs itself as a child (the real repositories over a database file) that creates a product or a
// category, online or while the back office cannot be reached and then uploads it; the child is
// killed (SIGKILL) at a random point of the create (online) or of the upload (offline). After a
// restart and another upload the back office holds the record at most once, and exactly once
// whenever the create had reached the till's disk or the server. Odd trials run against a back
// office that ignores client ids, so the look-up before a repeated create is what keeps it single
// there. QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS change the run.

#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <exception>
#include <unistd.h>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace crash_trials {

const QString kSku = QStringLiteral("KRP-001");
const QString kProductName = QStringLiteral("Kerupuk Udang");
const QString kCategoryName = QStringLiteral("Camilan");
// Nothing listens here: the till is offline.
const QString kUnreachable = QStringLiteral("http://127.0.0.1:1/api");

// ---- The child

// Counts the events the event loop delivers and kills the process at the chosen one.
class Killer : public QObject {
public:
    explicit Killer(qint64 at) : m_at(at) {}
    qint64 count() const { return m_count; }
    bool eventFilter(QObject*, QEvent*) override
    {
        if (++m_count == m_at) {
            std::fflush(stdout);
            ::kill(::getpid(), SIGKILL);
        }
        return false;
    }

private:
    qint64 m_at;
    qint64 m_count = 0;
};

// Set in the child, whose output the parent reads; the parent's own steps say nothing.
inline bool inChild = false;

inline void say(const char* line)
{
    if (!inChild)
        return;
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// One step of the till over the database file in `folder`: "create" the record or "upload"
// what is waiting. Prints what it did ("CREATED", "UPLOADED", "...-FAILED"); returns false when
// the step failed.
inline bool tillStep(const QString& base, const QString& token, const QString& folder, bool product, bool create)
{
    auto db = std::make_shared<AppDatabase>(folder + QStringLiteral("/db.sqlite"));
    auto prefs = std::make_shared<SettingsPreferences>(folder + QStringLiteral("/prefs.ini"));
    ProviderContainer container(std::vector<Override>{
        databaseProvider.overrideWithValue(db),
        preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(prefs)),
        secureStorageProvider.overrideWithValue(std::static_pointer_cast<SecureStorage>(std::make_shared<MemorySecureStorage>())),
        dioProvider.overrideWith([base](Ref& ref) {
            auto c = std::make_shared<HttpClient>(HttpClient::jsonOptions(base));
            c->addInterceptor(ref.read(authInterceptorProvider));
            return c;
        }),
    });
    setState(container, authTokenProvider, std::optional<QString>(token));
    std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    std::shared_ptr<CategoryRepository> categories = container.read(categoryRepositoryProvider);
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
    Killer killer(args.value(5).toLongLong());
    QCoreApplication::instance()->installEventFilter(&killer);
    tillStep(args.value(0), args.value(1), args.value(2), args.value(3) == QLatin1String("product"),
             args.value(4) == QLatin1String("create"));
    QCoreApplication::instance()->removeEventFilter(&killer);
    std::printf("EVENTS %lld\n", static_cast<long long>(killer.count()));
    std::fflush(stdout);
    return 0;
}

// ---- The parent

struct Run {
    bool crashed = false;
    int exitCode = -1;
    QString output;
};

inline Run child(const QStringList& args)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--crash-child")} + args);
    // The stand-in answers from this event loop while the child runs.
    if (!finished.wait(120000)) {
        process.kill();
        process.waitForFinished();
    }
    Run run;
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

// kind: "product" or "category". Fails the running test function on the first fault.
inline void killedCreateIsHeldOnceAfterRestart(const QString& kind, bool online)
{
    const bool product = kind == QLatin1String("product");
    const quint32 seed = qEnvironmentVariableIsSet("QUORVEL_CRASH_SEED")
                             ? quint32(qEnvironmentVariableIntValue("QUORVEL_CRASH_SEED")) : 20261215u;
    const int trials = qEnvironmentVariableIsSet("QUORVEL_CRASH_TRIALS")
                           ? qEnvironmentVariableIntValue("QUORVEL_CRASH_TRIALS") : 20;
    QRandomGenerator rng(seed + (product ? 0u : 2u) + (online ? 0u : 1u));

    int killed = 0, heldOnce = 0, neverRecorded = 0, repeatsDropped = 0, adopted = 0;
    qint64 window = -1;
    for (int trial = -1; trial < trials; ++trial) {
        StandInServer server;
        QVERIFY(server.start());
        DemoBackOffice* demo = server.enableDemoData();
        demo_catalogue::setClientIdsIgnored(*demo, trial & 1);
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        const QString token = login->data.toObject().value("token").toString();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("db.sqlite"));

        // Trial -1 measures the window: the events of the create (online) or the upload.
        const qint64 killAt = trial < 0 ? -1 : qint64(rng.bounded(quint32(window))) + 1;
        const QString at = QString::number(killAt);
        Run run;
        bool recorded = false;  // the create had reached the till's disk or said it was done
        if (online) {
            run = child({server.apiBaseUrl(), token, dir.path(), kind, QStringLiteral("create"), at});
            recorded = run.output.contains(QStringLiteral("CREATED"));
        } else {
            // Made while the server is out of reach (in this process: nothing is killed here).
            QVERIFY(tillStep(kUnreachable, token, dir.path(), product, true));
            recorded = true;
            run = child({server.apiBaseUrl(), token, dir.path(), kind, QStringLiteral("upload"), at});
        }
        if (trial < 0) {
            QCOMPARE(run.exitCode, 0);
            const qsizetype events = run.output.indexOf(QStringLiteral("EVENTS "));
            QVERIFY2(events >= 0, qPrintable(run.output));
            window = run.output.mid(events + 7).trimmed().toLongLong();
            QVERIFY(window > 5);
        } else {
            killed += run.crashed || !run.output.contains(QStringLiteral("EVENTS")) ? 1 : 0;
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
        QCOMPARE(shellValue(db, QStringLiteral("SELECT count(*) FROM %1 WHERE id < 0 OR is_synced = 0").arg(table)),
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
    if (argc > 1 && qstrcmp(argv[1], "--crash-child") == 0) {
        code = runChild(QCoreApplication::arguments().mid(2));
        return true;
    }
    return false;
}

} // namespace crash_trials
