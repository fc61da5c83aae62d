#include <QJsonObject>
#include <QtTest>

#include "core/services/server_status.h"
#include "support/sync_test_fixture.h"

class TestServerStatus : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // Called directly, instead of through created(), it lets a test add a listener before the
    // first check ends.
    ServerStatusNotifier& status() { return f->container->read(serverStatusProvider); }
    int healthRequests() const { return int(f->server->requestsTo("GET", "/health").size()); }
    // Creates the notifier and lets its first check end.
    ServerStatusNotifier& created()
    {
        ServerStatusNotifier& s = status();
        // QVERIFY cannot be used here, as on failure it returns without a value; a timeout only
        // warns and the caller's own checks decide.
        if (!QTest::qWaitFor([&] { return !s.isChecking(); }, 10000))
            qWarning("the first health check did not end");
        return s;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
    }
    void cleanup() { f->stop(); }

    void theHealthAddressIsAtTheHostsRoot_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("health");
        QTest::newRow("https") << "https://api.example.id/api" << "https://api.example.id/health";
        QTest::newRow("port") << "http://10.0.0.2:8080/api/" << "http://10.0.0.2:8080/health";
        QTest::newRow("no host") << "/api" << "";
    }
    void theHealthAddressIsAtTheHostsRoot()
    {
        QFETCH(QString, base);
        QFETCH(QString, health);
        QCOMPARE(ServerStatusNotifier::healthUrl(QUrl(base)).toString(), health);
    }

    // Only 200 is reachable; the probe goes to /health without a token.
    void onlyStatus200IsReachable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("200") << 200 << true;
        // 204 is a success in HTTP too, so this row tells a test for exactly 200 from one for the
        // whole 2xx range.
        QTest::newRow("204") << 204 << false;
        QTest::newRow("503") << 503 << false;
        QTest::newRow("404") << 404 << false;
    }
    void onlyStatus200IsReachable()
    {
        QFETCH(int, code);
        QFETCH(bool, reachable);
        // Signed in on purpose: without a token at hand, the missing Authorization header below
        // would prove nothing.
        f->signIn();
        f->server->on("GET", "/health", StandInAnswer{code, QJsonValue(QJsonValue::Undefined)});
        ServerStatusNotifier& s = created();
        QCOMPARE(s.state(), reachable);
        QCOMPARE(healthRequests(), 1);
        QVERIFY(!f->server->requestsTo("GET", "/health").first().hasHeader("Authorization"));
    }

    void anAnswerAfterFiveSecondsIsUnreachable()
    {
        f->server->on("GET", "/health", StandInAnswer{200, QJsonObject{}});
        ServerStatusNotifier& s = created();
        QVERIFY(s.state());
        f->server->on("GET", "/health", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        f->clock->advance(ServerStatusNotifier::kPollIntervalMs);
        // The clock may move on only once the server holds the request, so that the timeout runs
        // against a check in flight.
        QTRY_COMPARE(f->server->heldCount(), 1);
        f->clock->advance(ServerStatusNotifier::kTimeoutMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(s.state());
        f->clock->advance(1);
        QTRY_VERIFY(!s.isChecking());
        QVERIFY(!s.state());
        f->server->releaseHeld();
    }

    void noNetworkIsUnreachableWithoutARequest()
    {
        f->server->on("GET", "/health", StandInAnswer{200, QJsonObject{}});
        ServerStatusNotifier& s = created();
        QVERIFY(s.state());
        f->connectivity->setKinds({ConnectionKind::None});
        await(s.checkHealth());
        QVERIFY(!s.state());
        // Still the one request from creation: the second check was decided by the connectivity
        // alone, though the server would have answered 200.
        QCOMPARE(healthRequests(), 1);
    }

    // A check at creation, then one every 30 s; a check asked for while one runs ends at once.
    // Listeners hear of changes only.
    void pollsEveryThirtySecondsAndNotifiesChangesOnly()
    {
        f->server->on("GET", "/health", StandInAnswer{200, QJsonObject{}});
        int notified = 0;
        // Not created(): the listener must be in place before the first check ends, as that
        // check's result is the first notification counted.
        ServerStatusNotifier& s = status();
        f->container->listen(serverStatusProvider, this, [&] { ++notified; });
        QTRY_VERIFY(!s.isChecking());
        QCOMPARE(healthRequests(), 1);
        QCOMPARE(notified, 1);

        f->clock->advance(ServerStatusNotifier::kPollIntervalMs);
        QTRY_COMPARE(healthRequests(), 2);
        QTRY_VERIFY(!s.isChecking());
        QCOMPARE(notified, 1);

        f->server->on("GET", "/health", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        auto first = s.checkHealth();
        QTRY_COMPARE(f->server->heldCount(), 1);
        await(s.checkHealth()); // returns at once
        f->server->releaseHeld();
        await(std::move(first));
        // Creation, the poll and the held check make three; the call made during the held check
        // added none.
        QCOMPARE(healthRequests(), 3);

        f->server->on("GET", "/health", StandInAnswer{503, QJsonObject{}});
        await(s.checkHealth());
        QCOMPARE(notified, 2);
    }

    void disposeStopsPolling()
    {
        ServerStatusNotifier& s = created();
        s.dispose();
        // Three intervals would bring three more requests if the polling still ran.
        f->clock->advance(3 * ServerStatusNotifier::kPollIntervalMs);
        QCoreApplication::processEvents();
        QCOMPARE(healthRequests(), 1);
    }
};

QTEST_GUILESS_MAIN(TestServerStatus)
#include "tst_server_status.moc"
