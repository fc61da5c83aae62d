#include <QtTest>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "core/providers/provider_container.h"

namespace {

int g_created = 0;
const Provider<int> plainProvider("plain", [](Ref&) { return ++g_created; });
const StateProvider<int> counterProvider("counter", 1);
const Provider<int> doubledProvider("doubled", [](Ref& ref) { return ref.watch(counterProvider) * 2; });

int g_disposed = 0;
const Provider<QString> disposingProvider("disposing", [](Ref& ref) {
    const int n = ref.watch(counterProvider);
    ref.onDispose([] { ++g_disposed; });
    return QString::number(n);
});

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
        ProviderContainer b;
        QCOMPARE(b.read(plainProvider), 2);
    }

    void stateChangesReachListenersAndWatchers()
    {
        ProviderContainer c;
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
        setState(c, counterProvider, 3);
        QCOMPARE(heard, 0);
    }

    void rebuildDisposesThePreviousValue()
    {
        g_disposed = 0;
        ProviderContainer c;
        QCOMPARE(c.read(disposingProvider), QStringLiteral("1"));
        setState(c, counterProvider, 2);
        QCOMPARE(g_disposed, 1);
        QCOMPARE(c.read(disposingProvider), QStringLiteral("2"));
        c.invalidate(disposingProvider);
        QCOMPARE(g_disposed, 2);
    }

    void overridesReplaceCreation()
    {
        ProviderContainer c({counterProvider.overrideWithValue(21), plainProvider.overrideWithValue(-1)});
        QCOMPARE(c.read(doubledProvider), 42);
        QCOMPARE(c.read(plainProvider), -1);
    }

    void familiesKeepOneProviderPerArgument()
    {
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

        setState(c, counterProvider, -1);
        QVERIFY(c.read(futureProvider).isLoading());
        v = QCoro::waitFor(readFuture(c, futureProvider));
        QVERIFY(v.hasError());
        QCOMPARE(v.error(), QStringLiteral("negative"));
    }

    void staleFutureResultsAreDropped()
    {
        ProviderContainer c;
        QVERIFY(c.read(futureProvider).isLoading());
        setState(c, counterProvider, 7); // the first build is still waiting
        auto v = QCoro::waitFor(readFuture(c, futureProvider));
        QCOMPARE(v.value(), QStringLiteral("value 7"));
    }

    void notifierChangesReachListeners()
    {
        ProviderContainer c;
        int heard = 0;
        c.listen(notifierProvider, nullptr, [&] { ++heard; });
        c.read(notifierProvider).increment();
        QCOMPARE(heard, 1);
        QCOMPARE(c.read(notifierProvider).state(), 1);
    }
};

QTEST_GUILESS_MAIN(TestProviderContainer)
#include "tst_provider_container.moc"
