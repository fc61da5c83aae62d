#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/store/data/store_repository.h"
#include "support/app_start.h"
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

// The demo back office answers the store and branch settings the way the app expects, so the
// README's demo run can edit them end to end.
class TestDemoStoreRoutes : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;

    QString signIn(const QString& username, const QString& password)
    {
        HttpClient client(HttpClient::jsonOptions(server->apiBaseUrl()));
        const QJsonObject body{{"username", username}, {"password", password}};
        auto task = client.post("/auth/login", QJsonValue(body));
        const HttpResult answer = QCoro::waitFor(task);
        return answer ? answer->data.toObject().value("token").toString() : QString();
    }
    void makeContainer(const QString& token)
    {
        const QString base = server->apiBaseUrl();
        // The database file lives in the test's own temporary directory, so no rows carry over
        // from one test to the next.
        const QString dbPath = dir->filePath("db.sqlite");
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            apiClientAt(base),
            databaseProvider.overrideWith([dbPath](Ref&) { return std::make_shared<AppDatabase>(dbPath); }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(token));
    }
    BranchRepository& branches() { return *container->read(branchRepositoryProvider); }
    StoreRepository& store() { return *container->read(storeRepositoryProvider); }
    // Asks the server for the profile again, so a test can see whether a change was kept there. A
    // failed request gives an empty object, and comparisons on its fields then fail.
    QJsonObject me()
    {
        auto task = container->read(dioProvider)->get("/auth/me");
        const HttpResult answer = QCoro::waitFor(task);
        return answer ? answer->data.toObject() : QJsonObject();
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<StandInServer>();
        server->enableDemoData();
        QVERIFY(server->start());
        const QString token = signIn("owner", "owner123");
        QVERIFY(!token.isEmpty());
        makeContainer(token);
    }
    void cleanup()
    {
        // The container holds the database and the client, so it goes before the server and before
        // the directory, whose removal deletes the database file.
        container.reset();
        server.reset();
        dir.reset();
    }

    void branchesRoundTrip()
    {
        auto list = QCoro::waitFor(branches().getBranches());
        // The shop and the restaurant.
        QVERIFY(list && list->size() == 2);
        const Branch main = list->first();
        QCOMPARE(main.name(), QStringLiteral("Cabang Pusat"));

        auto created = QCoro::waitFor(branches().createBranch(BranchInput{.name = "Kios Dago", .email = "dago@toko-demo.test"}));
        QVERIFY2(created, created ? "" : qPrintable(created.error()));
        QVERIFY(!created->isEmailVerified());
        QCOMPARE(created->mapAreaSize(), 2000.0);
        QCOMPARE(QCoro::waitFor(branches().getBranches())->size(), 3);

        // Starting from the existing branch carries over the fields this edit leaves alone; the
        // latitude check below shows that they survive the update.
        BranchInput renamed = BranchInput::fromBranch(main);
        renamed.name = "Pusat Kota";
        renamed.taxPpn = 11.5;
        auto updated = QCoro::waitFor(branches().updateBranch(main.id(), renamed));
        QVERIFY(updated);
        QCOMPARE(updated->taxPpn(), 11.5);
        QCOMPARE(updated->latitude(), main.latitude());
        // The owner's profile carries the changed branch from now on.
        QCOMPARE(me().value("branch").toObject().value("name").toString(), QStringLiteral("Pusat Kota"));

        // verifyEmail takes only a code, with no branch id. The wrong code comes first to show
        // that a failed try does not block the right one. Index 2 below is the new branch, listed
        // after the two demo branches.
        const auto wrong = QCoro::waitFor(branches().verifyEmail("000000"));
        QVERIFY(!wrong && wrong.error().startsWith("Verification failed: "));
        QVERIFY(QCoro::waitFor(branches().verifyEmail("123456")));
        const auto afterVerify = QCoro::waitFor(branches().getBranches());
        QVERIFY(afterVerify->at(2).isEmailVerified());

        // The main branch cannot be deleted, but the new one can, which brings the count from 3
        // back to 2.
        QVERIFY(!QCoro::waitFor(branches().deleteBranch(main.id())));
        QVERIFY(QCoro::waitFor(branches().deleteBranch(created->id())));
        QCOMPARE(QCoro::waitFor(branches().getBranches())->size(), 2);
        QVERIFY(!QCoro::waitFor(branches().createBranch(BranchInput{.name = " "})));
    }

    void storeSettingsAndLogo()
    {
        auto saved = QCoro::waitFor(store().updateStore(StoreUpdate{.systemType = "food_court", .taxPpn = 11.5}));
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error()));
        QVERIFY(saved->isFoodcourt());
        QCOMPARE(me().value("store").toObject().value("tax_ppn").toDouble(), 11.5);

        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir->filePath("logo_optimized.jpg");
        QVERIFY(image.save(path, "JPEG"));
        auto url = QCoro::waitFor(store().uploadStoreLogo(path));
        QVERIFY2(url, url ? "" : qPrintable(url.error()));
        QVERIFY(url->endsWith(".jpg"));
        // Fetching the returned address and decoding the bytes proves that the server hands back a
        // readable picture; fromData gives a null image for data it cannot decode.
        auto fetch = container->read(dioProvider)->get(*url);
        const HttpResult picture = QCoro::waitFor(fetch);
        QVERIFY(picture);
        QVERIFY(!QImage::fromData(picture->body).isNull());
    }

    void cashierCannotChangeSettings()
    {
        // Replaces the owner's container from init; the server stays the same, so only the token's
        // role differs.
        makeContainer(signIn("kasir", "kasir123"));
        const auto saved = QCoro::waitFor(store().updateStore(StoreUpdate{.isShiftEnabled = true}));
        QVERIFY(!saved);
        QCOMPARE(saved.error(), QStringLiteral("You cannot change the store settings"));
        QVERIFY(!QCoro::waitFor(branches().createBranch(BranchInput{.name = "X"})));
    }
};

QTEST_GUILESS_MAIN(TestDemoStoreRoutes)
#include "tst_demo_store_routes.moc"
