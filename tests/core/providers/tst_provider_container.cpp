/*
 * Tests the provider container: creating values once, rebuilding them when something they watch
 * changes, disposing, overriding and asynchronous loading. The providers are file-level constants
 * that hold no values; each container keeps its own, so a test gets fresh state by making a new
 * container. Most of them hang off counterProvider, and setting it sets off the rebuilds. The
 * creation and disposal counters are plain globals, which tests reset before counting. The last
 * test destroys a container while a request and a database statement are still waiting.
 */
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/providers/provider_container.h"
#include "support/stand_in_server.h"

namespace {

int g_created = 0;
// Returns a running number, so the value itself tells how many times creation has run.
const Provider<int> plainProvider("plain", [](Ref&) { return ++g_created; });
const StateProvider<int> counterProvider("counter", 1);
const Provider<int> doubledProvider("doubled", [](Ref& ref) { return ref.watch(counterProvider) * 2; });

int g_disposed = 0;
// Registers its clean-up on each build, so g_disposed goes up once for every built value that is
// thrown away.
const Provider<QString> disposingProvider("disposing", [](Ref& ref) {
    const int n = ref.watch(counterProvider);
    ref.onDispose([] { ++g_disposed; });
    return QString::number(n);
});

// Always suspends on the timer before finishing, so a first read sees the loading state. The
// counter is read before the wait, so a build keeps the number it started with even if the counter
// changes meanwhile.
const FutureProvider<QString> futureProvider("future", [](Ref& ref) -> QCoro::Task<Result<QString>> {
    const int n = ref.watch(counterProvider);
    QTimer timer;
    timer.start(1);
    co_await timer;
    if (n < 0)
        co_return Err(QStringLiteral("negative"));
    co_return QStringLiteral("value %1").arg(n);
});

const auto squareFamily = makeFamily<Provider<int>, int>("square", [](Ref&, int x) { return x * x; });

class CounterNotifier : public StateNotifier<int> {
public:
    void increment() { setState(state() + 1); }
};
const NotifierProvider<CounterNotifier> notifierProvider("notifier", [](Ref&) {
    return std::make_shared<CounterNotifier>();
});

// Steps that hold the client or the database while they wait, as repositories' steps do.
QCoro::Task<> awaitRequest(std::shared_ptr<HttpClient> http, std::optional<HttpError::Kind>* ended)
{
    auto request = http->get(QStringLiteral("/slow"));
    // A success is stored as Unknown, so a set value means the step has ended, and Cancel can be
    // told apart from a normal answer.
    auto result = co_await std::move(request);
    *ended = result ? HttpError::Kind::Unknown : result.error().kind;
}

// Adds one for each statement that succeeds, so 2 means that both ran. The shared_ptr parameter
// lives in the coroutine's frame and keeps the database alive until the coroutine ends.
QCoro::Task<> awaitStatements(std::shared_ptr<AppDatabase> db, int* ended)
{
    auto select = db->select(QStringLiteral("SELECT 1"));
    auto first = co_await std::move(select);
    if (first)
        ++*ended;
    // A resumed step may issue the next statement while the container goes.
    auto create = db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS later (x)"));
    auto second = co_await std::move(create);
    if (second)
        ++*ended;
}

// Runs the event loop until the condition holds and returns true, or gives up with false after 20
// seconds so that a hang becomes a test failure.
bool settle(const std::function<bool()>& done)
{
    QDeadlineTimer guard(20000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

class TestProviderContainer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainValuesAreCreatedOncePerContainer()
    {
        g_created = 0;
        ProviderContainer a;
        QCOMPARE(a.read(plainProvider), 1);
        QCOMPARE(a.read(plainProvider), 1);
        // A second container creates its own value, and the shared counter makes that 2.
        ProviderContainer b;
        QCOMPARE(b.read(plainProvider), 2);
    }

    void stateChangesReachListenersAndWatchers()
    {
        ProviderContainer c;
        // The first read builds the value and records that it depends on the counter: 1 * 2 = 2.
        // After the counter is set to 5 it becomes 10.
        QCOMPARE(c.read(doubledProvider), 2);
        int heard = 0;
        QObject context;
        c.listen(doubledProvider, &context, [&] { ++heard; });
        setState(c, counterProvider, 5);
        QCOMPARE(heard, 1);
        QCOMPARE(c.read(doubledProvider), 10);
        setState(c, counterProvider, 5); // same value: nobody is told
        QCOMPARE(heard, 1);
    }

    void listenerEndsWithItsContext()
    {
        ProviderContainer c;
        int heard = 0;
        {
            QObject context;
            c.listen(counterProvider, &context, [&] { ++heard; });
        }
        // The context was destroyed at the end of the block, so the callback is gone before this
        // change.
        setState(c, counterProvider, 3);
        QCOMPARE(heard, 0);
    }

    void rebuildDisposesThePreviousValue()
    {
        g_disposed = 0;
        ProviderContainer c;
        QCOMPARE(c.read(disposingProvider), QStringLiteral("1"));
        setState(c, counterProvider, 2);
        // Checked before the next read: the old value is disposed by the change itself, not when
        // the replacement is asked for. Invalidating the rebuilt value then brings the count to 2.
        QCOMPARE(g_disposed, 1);
        QCOMPARE(c.read(disposingProvider), QStringLiteral("2"));
        c.invalidate(disposingProvider);
        QCOMPARE(g_disposed, 2);
    }

    void overridesReplaceCreation()
    {
        // Overriding the counter reaches providers that watch it, so doubled gives 21 * 2 = 42
        // through its normal creation.
        ProviderContainer c({counterProvider.overrideWithValue(21), plainProvider.overrideWithValue(-1)});
        QCOMPARE(c.read(doubledProvider), 42);
        QCOMPARE(c.read(plainProvider), -1);
    }

    void familiesKeepOneProviderPerArgument()
    {
        // Compares addresses, since the same argument must return the same provider object and not
        // merely an equal one.
        QCOMPARE(&squareFamily(3), &squareFamily(3));
        QVERIFY(&squareFamily(3) != &squareFamily(4));
        ProviderContainer c;
        QCOMPARE(c.read(squareFamily(4)), 16);
    }

    void futureProviderGoesFromLoadingToDataOrError()
    {
        ProviderContainer c;
        QVERIFY(c.read(futureProvider).isLoading());
        auto v = QCoro::waitFor(readFuture(c, futureProvider));
        QVERIFY(v.hasValue());
        QCOMPARE(v.value(), QStringLiteral("value 1"));
        // Awaiting the value leaves it in place for the next reader.
        QCOMPARE(c.read(futureProvider).value(), QStringLiteral("value 1"));
        QCOMPARE(QCoro::waitFor(readFuture(c, futureProvider)).value(), QStringLiteral("value 1"));

        setState(c, counterProvider, -1);
        // A change in the watched counter puts the provider back to loading; the old "value 1" is
        // not shown as current.
        QVERIFY(c.read(futureProvider).isLoading());
        v = QCoro::waitFor(readFuture(c, futureProvider));
        QVERIFY(v.hasError());
        QCOMPARE(v.error(), QStringLiteral("negative"));
    }

    void staleFutureResultsAreDropped()
    {
        ProviderContainer c;
        QVERIFY(c.read(futureProvider).isLoading());
        // The first build already read 1 and would end with "value 1"; its late result must not
        // replace that of the second build.
        setState(c, counterProvider, 7); // the first build is still waiting
        auto v = QCoro::waitFor(readFuture(c, futureProvider));
        QCOMPARE(v.value(), QStringLiteral("value 7"));
    }

    void notifierChangesReachListeners()
    {
        ProviderContainer c;
        int heard = 0;
        // With no context object, the listener is not tied to the life of any QObject.
        c.listen(notifierProvider, nullptr, [&] { ++heard; });
        c.read(notifierProvider).increment();
        QCOMPARE(heard, 1);
        QCOMPARE(c.read(notifierProvider).state(), 1);
    }

    void aGoingContainerEndsTheRequestsAndStatementsInFlight()
    {
        StandInServer server;
        QVERIFY(server.start());
        // The server receives the request but holds its answer back, which keeps the request in
        // flight for as long as the test needs.
        server.on(QStringLiteral("GET"), QStringLiteral("/api/slow"), StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        QTemporaryDir dir;
        const QString base = server.apiBaseUrl();
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        // Weak pointers let the test see when the last owner is gone without being an owner
        // itself.
        std::weak_ptr<HttpClient> client;
        std::weak_ptr<AppDatabase> database;
        // These results are declared outside the inner block because the steps write to them while
        // the container is being destroyed.
        std::optional<HttpError::Kind> requestEnded;
        int statementsEnded = 0;
        {
            ProviderContainer c({
                dioProvider.overrideWith([base](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(base)); }),
                databaseProvider.overrideWith([path](Ref&) { return std::make_shared<AppDatabase>(path); }),
            });
            client = c.read(dioProvider);
            database = c.read(databaseProvider);
            // The returned task is dropped, but a QCoro coroutine starts at once and goes on by
            // itself after that.
            awaitRequest(c.read(dioProvider), &requestEnded);
            // Waits until the request has arrived at the server, so that destroying the container
            // cuts off a request that is truly under way.
            QVERIFY(settle([&] { return server.heldCount() == 1; }));
            QVERIFY(!requestEnded);
            awaitStatements(c.read(databaseProvider), &statementsEnded);
            QCOMPARE(statementsEnded, 0);  // the answer waits in the event queue
        }
        // Both steps ended as the container went, so nothing holds the client or the database.
        QCOMPARE(requestEnded, std::optional<HttpError::Kind>(HttpError::Kind::Cancel));
        // Both statements succeeded, including the CREATE TABLE that was issued only after the
        // first one resumed during the teardown.
        QCOMPARE(statementsEnded, 2);
        QVERIFY(client.expired());
        QVERIFY(database.expired());
    }
};

QTEST_GUILESS_MAIN(TestProviderContainer)
#include "tst_provider_container.moc"
