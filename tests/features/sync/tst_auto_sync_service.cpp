#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "core/network/network_providers.h"
#include "features/auth/data/auth_repository.h"
#include "features/cart/providers/cart_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "features/order/data/unsent_sales.h"
#include "features/sync/services/auto_sync_service.h"
#include "support/log_capture.h"
#include "support/sync_test_fixture.h"

Q_DECLARE_METATYPE(QList<ConnectionKind>)

namespace {

constexpr qint64 kHourMs = 3600LL * 1000;

// A port on which nothing listens.
QString closedBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

} // namespace

class TestAutoSyncService : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    bool start(const QString& base = {})
    {
        f = std::make_unique<SyncFixture>();
        if (!f->start(base))
            return false;
        f->server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->server->on("GET", "/health", StandInAnswer{200, QJsonObject{}});
        return true;
    }
    AutoSyncService& service() { return *f->container->read(autoSyncServiceProvider); }
    // Signs in and lets the run that the new session starts end, so a test begins from a till
    // that has synchronised once; the record of requests starts empty.
    void signInSettled(const QString& role = QStringLiteral("cashier"))
    {
        AutoSyncService& s = service();
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        f->signIn(role);
        if (s.isSyncing())
            QVERIFY(finished.wait(30000));
        f->server->clearRequests();
    }
    qint64 lastSync() const
    {
        return f->prefs->value(QLatin1String(AuthRepository::kLastOnlineSyncKey)).toLongLong();
    }
    void setLastSync(qint64 ms) { f->prefs->setValue(QLatin1String(AuthRepository::kLastOnlineSyncKey), ms); }
    bool offlineLimitExceeded() { return f->container->read(isOfflineLimitExceededProvider); }

private Q_SLOTS:
    void cleanup()
    {
        if (f)
            f->stop();
        f.reset();
    }

    void noUserOrThePlatformAdministratorSendsNothing_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("signed out") << QString();
        QTest::newRow("platform administrator") << QStringLiteral("super_admin");
    }
    void noUserOrThePlatformAdministratorSendsNothing()
    {
        QFETCH(QString, role);
        QVERIFY(start());
        if (!role.isEmpty())
            f->signIn(role);
        AutoSyncService& s = service();
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        f->clock->advance(AutoSyncService::kSyncIntervalMs);
        f->connectivity->setKinds({ConnectionKind::Wifi});
        QCOMPARE(await(s.triggerManualSync()), false);
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QVERIFY(f->server->requests().isEmpty());
    }

    // Mobile data, Wi-Fi or a wired connection start a run; a list of other kinds alone does not.
    void connectivityEventsStartARunForMobileWifiOrWired_data()
    {
        QTest::addColumn<QList<ConnectionKind>>("kinds");
        QTest::addColumn<bool>("runs");
        QTest::newRow("wifi") << QList<ConnectionKind>{ConnectionKind::Wifi} << true;
        QTest::newRow("mobile and vpn") << QList<ConnectionKind>{ConnectionKind::Mobile, ConnectionKind::Vpn} << true;
        QTest::newRow("ethernet only") << QList<ConnectionKind>{ConnectionKind::Ethernet} << true;
        QTest::newRow("vpn, bluetooth, other")
            << QList<ConnectionKind>{ConnectionKind::Vpn, ConnectionKind::Bluetooth, ConnectionKind::Other} << false;
        QTest::newRow("none") << QList<ConnectionKind>{ConnectionKind::None} << false;
    }
    void connectivityEventsStartARunForMobileWifiOrWired()
    {
        QFETCH(QList<ConnectionKind>, kinds);
        QFETCH(bool, runs);
        QVERIFY(start());
        signInSettled();
        QSignalSpy finished(&service(), &AutoSyncService::syncFinished);
        f->connectivity->setKinds(kinds);
        if (runs) {
            QVERIFY(finished.wait(10000));
            QCOMPARE(finished.first().first().toBool(), true);
            QCOMPARE(f->server->requestsTo("GET", "/api/sync").size(), 1);
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(finished.count(), 0);
            QVERIFY(f->server->requestsTo("GET", "/api/sync").isEmpty());
        }
    }

    // A new till must not wait five minutes for its catalogue: a sign-in starts a run, and so
    // does a session already stored when the service comes up. A renewed token or a refreshed
    // profile of the same user is no new session.
    void aSessionStartsARunAndThenEveryFiveMinutes()
    {
        QVERIFY(start());
        AutoSyncService& s = service();
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        QCoreApplication::processEvents();
        QVERIFY(f->server->requests().isEmpty());
        f->signIn();
        QVERIFY(finished.wait(30000));
        QCOMPARE(f->server->requestsTo("GET", "/api/sync").size(), 1);

        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("renewed")));
        setState(*f->container, currentUserProvider, f->container->read(currentUserProvider));
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);

        f->clock->advance(AutoSyncService::kSyncIntervalMs);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QCOMPARE(f->server->requestsTo("GET", "/api/sync").size(), 2);

        // Signed out and in again: a new session.
        f->signOut();
        f->signIn();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 30000);
    }

    void aStoredSessionStartsARunWhenTheServiceComesUp()
    {
        QVERIFY(start());
        f->signIn();
        AutoSyncService& s = service();
        QVERIFY(s.isSyncing());
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(f->server->requestsTo("GET", "/api/sync").size(), 1);
    }

    // Another user signs in while the earlier session's run still waits: that user's run follows.
    void aSessionDuringAnotherSessionsRunGetsItsOwnRunAfterIt()
    {
        QVERIFY(start());
        f->server->on("GET", "/api/sync", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        AutoSyncService& s = service();
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        f->signIn();
        QTRY_COMPARE_WITH_TIMEOUT(f->server->heldCount(), 1, 30000);
        f->signOut();
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("other")));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 6, .username = QStringLiteral("kasir2"), .role = QStringLiteral("cashier"),
                                           .branchId = 3})));
        f->server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->server->releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QCOMPARE(f->server->requestsTo("GET", "/api/sync").size(), 2);
        QCOMPARE(f->server->requestsTo("GET", "/api/sync").last().header("Authorization"), QStringLiteral("Bearer other"));
    }

    // A subscriber hears the connection of the moment at once, then the changes; none after
    // its context is gone.
    void theMonitorDeliversTheCurrentConnectionOnSubscribe()
    {
        FakeConnectivityMonitor monitor({ConnectionKind::Ethernet});
        QList<QList<ConnectionKind>> heard;
        auto context = std::make_unique<QObject>();
        monitor.subscribe(context.get(), [&heard](const QList<ConnectionKind>& kinds) { heard.append(kinds); });
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 30000);
        QCOMPARE(heard.first(), QList<ConnectionKind>{ConnectionKind::Ethernet});
        monitor.setKinds({ConnectionKind::None});
        QCOMPARE(heard.size(), 2);
        context.reset();
        monitor.setKinds({ConnectionKind::Wifi});
        QCOMPARE(heard.size(), 2);
    }

    // Products first, then the push, then the pull; the health check is started too. Success
    // records the time and lifts the offline gate even while the health indicator says offline.
    void aSuccessfulRunRecordsTheTimeAfterProductsPushAndPull()
    {
        QVERIFY(start());
        f->clock->advance(kHourMs);
        signInSettled();
        setLastSync(1);
        f->server->off("GET", "/health"); // unreachable (404)
        // Refused: the catalogue keeps the product for later; the run goes on.
        f->server->on("POST", "/api/products", StandInAnswer::error(503, QStringLiteral("busy")));
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced) "
                "VALUES (-3, 1, 'Tea', 'T1', 5000, 0, 0)");
        f->exec("INSERT INTO orders (branch_id, total_amount, status) VALUES (3, 5000, 'pending_sync')");
        setState(*f->container, isOfflineLimitExceededProvider, true);

        QCOMPARE(await(service().triggerManualSync()), true);
        QCOMPARE(lastSync(), f->clock->msSinceEpoch());
        QVERIFY(!offlineLimitExceeded());

        QStringList order;
        for (const auto& r : f->server->requests())
            order << r.method + QLatin1Char(' ') + r.path;
        const int product = order.indexOf(QStringLiteral("POST /api/products"));
        const int push = order.indexOf(QStringLiteral("POST /api/sync"));
        const int pull = order.indexOf(QStringLiteral("GET /api/sync"));
        QVERIFY2(product >= 0 && product < push && push < pull, qPrintable(order.join(", ")));
        QVERIFY2(order.contains(QStringLiteral("GET /health")), qPrintable(order.join(", ")));
    }

    // A running till hears promotions changed in the back office: each run reads them anew, as it
    // reads the catalogue, and the automatic choice follows. One switched off there stops
    // discounting here; one started there applies.
    void aRunReadsThePromotionsAnew()
    {
        QVERIFY(start());
        QJsonObject promotion{{"id", 1}, {"store_id", 1}, {"name", "Otomatis"}, {"type", "fixed_amount"},
                              {"value", 5000}, {"start_date", "2020-01-01"}, {"end_date", "2099-12-31"}};
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{promotion}});
        signInSettled();
        ProviderContainer& c = *f->container;
        const product::Product goods({.id = 1, .storeId = 1, .name = QStringLiteral("Beras"), .sku = QStringLiteral("B1"),
                                      .price = 50000});
        QVERIFY(bool(await(c.read(cartProvider).addToCart(goods))));
        QTRY_COMPARE(c.read(promotionDiscountProvider).discountAmount, 5000.0);

        promotion.insert("is_active", false);
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{promotion}});
        QCOMPARE(await(service().triggerManualSync()), true);
        QTRY_COMPARE(c.read(promotionDiscountProvider).discountAmount, 0.0);

        promotion.insert("is_active", true);
        promotion.insert("value", 7000);
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{promotion}});
        QCOMPARE(await(service().triggerManualSync()), true);
        QTRY_COMPARE(c.read(promotionDiscountProvider).discountAmount, 7000.0);
    }

    // A sale of a product the server has not taken stays here; the user is told which, once.
    void heldBackSalesAreNamedOncePerChange()
    {
        QVERIFY(start());
        signInSettled();
        f->server->on("POST", "/api/products", StandInAnswer::error(422, QStringLiteral("SKU already exists")));
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced) "
                "VALUES (-3, 1, 'Teh Tarik', 'T1', 5000, 0, 0)");
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status) VALUES (1, 3, 5000, 'pending_sync')");
        f->exec("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (1, -3, 1, 5000)");
        QSignalSpy told(&service(), &AutoSyncService::salesHeldBack);

        QCOMPARE(await(service().triggerManualSync()), true);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().first().toString().contains(QStringLiteral("Teh Tarik")), qPrintable(told.first().first().toString()));
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());
        QCOMPARE(f->shell("SELECT count(*) FROM orders"), QStringLiteral("1"));

        QCOMPARE(await(service().triggerManualSync()), true);
        QCOMPARE(told.size(), 1);
    }

    // A session's start names once the sales whose outcome its cashier never saw (the till stopped
    // while their request was under way) and counts, in one line, the other users' sales waiting
    // on this till (not one set aside); at the next sign-in only that count comes again.
    void aSessionNamesItsUnseenSalesOnceAndCountsOthers()
    {
        QVERIFY(start());
        f->prefs->setValue(QLatin1String(UnsentSales::kInFlightKey), QStringList{QStringLiteral("12:5"), QStringLiteral("13:8")});
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, user_id) VALUES (12, 3, 5000, 'pending_sync', 5)");
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, user_id) VALUES (13, 3, 5000, 'pending_sync', 8)");
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, user_id) VALUES (14, 3, 5000, 'pending_sync', 8)");
        // Turned down at its upload and set aside: it waits for nobody.
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status, user_id, upload_error) "
                "VALUES (15, 3, 5000, 'pending_sync', 8, 'Product not found')");
        QSignalSpy told(&service(), &AutoSyncService::tillNotice);
        f->signIn();
        QTRY_COMPARE(told.size(), 2);
        QVERIFY2(told.at(0).first().toString().contains(QStringLiteral("#12")), qPrintable(told.at(0).first().toString()));
        QVERIFY(!told.at(0).first().toString().contains(QStringLiteral("#13")));
        QVERIFY2(told.at(1).first().toString().startsWith(QStringLiteral("2 ")), qPrintable(told.at(1).first().toString()));
        QCOMPARE(f->prefs->value(QLatin1String(UnsentSales::kInFlightKey)).toStringList(), QStringList{QStringLiteral("13:8")});

        f->signOut();
        f->signIn();
        QTRY_COMPARE(told.size(), 3);
        QVERIFY(told.at(2).first().toString().startsWith(QStringLiteral("2 ")));
    }

    void aFailedPushStillPullsButRecordsNothing()
    {
        QVERIFY(start());
        signInSettled();
        f->exec("INSERT INTO orders (branch_id, total_amount, status) VALUES (3, 5000, 'pending_sync')");
        f->server->on("POST", "/api/sync", StandInAnswer::error(500, QStringLiteral("down")));
        setLastSync(1);
        LogCapture log("default");
        QCOMPARE(await(service().triggerManualSync()), false);
        QCOMPARE(f->server->requestsTo("GET", "/api/sync").size(), 1);
        QCOMPARE(lastSync(), 1);
        QVERIFY2(log.text().contains(QStringLiteral("Auto-Sync Push Failed: ")), qPrintable(log.text()));
    }

    // With the server down both steps fail; the log names the push only.
    void aServerThatIsDownFailsTheRunAndLogsThePush()
    {
        QVERIFY(start(closedBaseUrl()));
        signInSettled();
        f->exec("INSERT INTO orders (branch_id, total_amount, status) VALUES (3, 5000, 'pending_sync')");
        LogCapture log("default");
        QCOMPARE(await(service().triggerManualSync()), false);
        QVERIFY2(log.text().contains(QStringLiteral("Auto-Sync Push Failed: ")), qPrintable(log.text()));
        QVERIFY(!log.text().contains(QStringLiteral("Auto-Sync Pull Failed")));
        QVERIFY(!service().isSyncing());
    }

    void aSecondRequestDuringARunIsRefusedAtOnce()
    {
        QVERIFY(start());
        signInSettled();
        f->server->on("GET", "/api/sync", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        QSignalSpy finished(&service(), &AutoSyncService::syncFinished);
        f->clock->advance(AutoSyncService::kSyncIntervalMs); // the timer's run, now waiting for the pull
        QTRY_COMPARE(f->server->heldCount(), 1);
        QVERIFY(service().isSyncing());
        QCOMPARE(await(service().triggerManualSync()), false);
        f->server->releaseHeld();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(f->server->requestsTo("GET", "/api/sync").size(), 1);
    }

    // The pull window reaches back to the last successful synchronisation when that is older
    // than 24 hours; otherwise it is the last 24 hours.
    void thePullWindowCoversTheTimeSinceTheLastSync_data()
    {
        QTest::addColumn<qint64>("lastSyncAgoMs");
        QTest::addColumn<qint64>("windowMs");
        QTest::newRow("synced an hour ago") << kHourMs << 24 * kHourMs;
        QTest::newRow("offline three days") << 72 * kHourMs << 72 * kHourMs;
    }
    void thePullWindowCoversTheTimeSinceTheLastSync()
    {
        QFETCH(qint64, lastSyncAgoMs);
        QFETCH(qint64, windowMs);
        QVERIFY(start());
        signInSettled();
        // A till that holds its store's catalogue.
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (1, 0, 'Es Teh', 'T1', 5000, 1)"));
        const qint64 now = f->clock->msSinceEpoch();
        setLastSync(now - lastSyncAgoMs);
        QVERIFY(await(service().triggerManualSync()));
        const auto pulls = f->server->requestsTo("GET", "/api/sync");
        QCOMPARE(pulls.size(), 1);
        const QDateTime since = QDateTime::fromString(pulls[0].queryValue("last_sync_time"), Qt::ISODateWithMs);
        QCOMPARE(since.toMSecsSinceEpoch(), now - windowMs);
    }

    // A till without the whole catalogue of its store and branch asks for everything once: a
    // store whose products did not change within the window would leave a new till nothing to sell.
    void aTillWithoutItsStoresCatalogueAsksForEverything()
    {
        QVERIFY(start());
        const auto sinceOfLastPull = [&]() {
            const auto pulls = f->server->requestsTo("GET", "/api/sync");
            return pulls.isEmpty() ? QDateTime() : QDateTime::fromString(pulls.last().queryValue("last_sync_time"), Qt::ISODateWithMs);
        };
        const QDateTime everything = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        AutoSyncService& s = service();
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        f->signIn();
        QVERIFY(finished.count() == 1 || finished.wait(30000));
        QCOMPARE(sinceOfLastPull(), everything);

        // Filled: the next run asks for the window only.
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (1, 0, 'Es Teh', 'T1', 5000, 1)"));
        QVERIFY(await(s.triggerManualSync()));
        QVERIFY(sinceOfLastPull() > everything);

        // Another branch of the store has products of its own this till never received.
        f->signIn(QStringLiteral("cashier"), 4);
        QVERIFY(await(s.triggerManualSync()));
        QCOMPARE(sinceOfLastPull(), everything);
        QVERIFY(await(s.triggerManualSync()));
        QVERIFY(sinceOfLastPull() > everything);

        // A new database file beside the old settings is empty again.
        f->exec(QStringLiteral("DELETE FROM products"));
        QVERIFY(await(s.triggerManualSync()));
        QCOMPARE(sinceOfLastPull(), everything);

        // A failed pull is asked again in full.
        f->server->on("GET", "/api/sync", StandInAnswer::error(500, QStringLiteral("down")));
        f->signIn(QStringLiteral("cashier"), 7);
        QVERIFY(!await(s.triggerManualSync()));
        QCOMPARE(sinceOfLastPull(), everything);
        f->server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (1, 0, 'Es Teh', 'T1', 5000, 1)"));
        QVERIFY(await(s.triggerManualSync()));
        QCOMPARE(sinceOfLastPull(), everything);
    }

    void theOfflineLimitIsCheckedAtStartEveryMinuteAndOnResume()
    {
        QVERIFY(start());
        const qint64 now = f->clock->msSinceEpoch();
        setLastSync(now - 25 * kHourMs);
        (void)service();
        QVERIFY(offlineLimitExceeded());

        setLastSync(now - 23 * kHourMs);
        setState(*f->container, isOfflineLimitExceededProvider, false);
        f->clock->advance(2 * kHourMs - 1000); // ticks on the way: at most 24:59 passed
        QVERIFY(!offlineLimitExceeded());
        f->clock->advance(60 * 1000);
        QVERIFY(offlineLimitExceeded());

        // Resume re-checks the limit and starts no run.
        signInSettled();
        setState(*f->container, isOfflineLimitExceededProvider, true);
        setLastSync(f->clock->msSinceEpoch());
        f->lifecycle->setState(AppLifecycleState::Inactive);
        QVERIFY(offlineLimitExceeded());
        f->lifecycle->setState(AppLifecycleState::Resumed);
        QVERIFY(!offlineLimitExceeded());
        QCoreApplication::processEvents();
        QVERIFY(f->server->requests().isEmpty());
    }

    // A pull trickled a byte within every receive time-out ends at the pull's whole bound: the run
    // is over, not "running" for good, so the next run (and whatever waits for one: the end of a
    // shift, the sign-out upload, the offline-limit gate) goes ahead.
    void aTrickledPullEndsTheRunAtItsBound()
    {
        QVERIFY(start());
        signInSettled();
        StandInAnswer trickled{200, QJsonObject{{"products", QJsonArray()}, {"note", QString(64, 'x')}}};
        trickled.stallAfterHeaders = true;
        f->server->on("GET", "/api/sync", trickled);
        AutoSyncService& s = service();
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        auto run = s.triggerManualSync();
        QTRY_COMPARE(f->server->heldCount(), 1);
        QNetworkReply* wire = nullptr;
        for (QNetworkReply* reply : f->container->read(dioProvider)->findChildren<QNetworkReply*>())
            if (reply->isRunning() && reply->url().path() == QLatin1String("/api/sync"))
                wire = reply;
        QVERIFY(wire);
        QSignalSpy arrived(wire, &QNetworkReply::readyRead);
        qint64 advanced = 0;
        for (int step = 1; advanced + 20000 < HttpClient::kBulkExchangeMs; ++step) {
            f->server->trickleHeld(1);
            QTRY_COMPARE(arrived.count(), step);
            f->clock->advance(20000);
            advanced += 20000;
            QVERIFY(s.isSyncing());
        }
        f->clock->advance(HttpClient::kBulkExchangeMs - advanced);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(await(std::move(run)), false);

        // A run the session left pending may start at once; it ends as soon as the server answers.
        f->server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->server->releaseHeld();
        QTRY_VERIFY(!s.isSyncing());
        QCOMPARE(await(s.triggerManualSync()), true);
    }

    void disposingStopsTimersAndEvents()
    {
        QVERIFY(start());
        signInSettled();
        AutoSyncService& s = service();
        QSignalSpy finished(&s, &AutoSyncService::syncFinished);
        // The health indicator's polling (started by the sign-in's run) is not the service's.
        const int others = f->clock->pendingTimers() - 2;
        s.dispose();
        QCOMPARE(f->clock->pendingTimers(), others);
        f->clock->advance(AutoSyncService::kSyncIntervalMs);
        f->connectivity->setKinds({ConnectionKind::Wifi});
        f->signOut();
        f->signIn();
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QVERIFY(!s.isSyncing());
    }
};

QTEST_GUILESS_MAIN(TestAutoSyncService)
#include "tst_auto_sync_service.moc"
