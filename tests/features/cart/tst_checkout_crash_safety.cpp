// Crash safety of an offline sale: this program runs itself as a child (the real app objects over
// a database file) that completes a sale the back office does not confirm and then synchronises;
// the child is killed (SIGKILL) at a random point between the Pay press and the end of that
// synchronisation. After a restart and another synchronisation the back office holds the sale at
// most once, exactly once whenever it had reached the disk or the server, and always when the
// success dialog had shown. QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS change the run.

#include <QApplication>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/sync/data/sync_repository.h"
#include "support/demo_back_office.h"
#include "support/crash_checkout.h"
#include "support/crash_trials.h"
#include "support/demo_checkout.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace {

// ---- The child

// args: base url, token, folder, "sale" | "recover", kill-at (-1: never)
int runChild(const QStringList& args)
{
    const QString base = args.value(0);
    const QString token = args.value(1);
    const QString folder = args.value(2);
    const QString phase = args.value(3);
    const qint64 killAt = args.value(4).toLongLong();

    crash_trials::Till till(base, token, folder, crash_trials::demoCashier());
    ProviderContainer& container = *till.container;
    std::shared_ptr<SyncRepository> sync = container.read(syncRepositoryProvider);

    if (phase == QLatin1String("recover"))
        return crash_trials::recover(container);

    QWidget panel;
    CartViewState* state = crash_trials::cardSale(container, panel);
    if (!crash_trials::addTwoPlates(container))
        return crash_trials::kNotSetUp;

    return crash_trials::payThenSync(*state, panel, *sync, killAt);
}

} // namespace

// ---- The parent

class TestCheckoutCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedSaleIsHeldOnceAfterRestart()
    {
        const quint32 seed = crash_trials::seed(20261214u);
        const int trials = crash_trials::trials(20);
        QRandomGenerator rng(seed);

        int heldOnce = 0, neverRecorded = 0, dialogs = 0, killed = 0, repeatsDropped = 0;
        qint64 window = -1;
        for (int trial = -1; trial < trials; ++trial) {
            crash_trials::UnconfirmedSale run;
            QVERIFY(run.start(trial));
            const QString token = run.signIn(QStringLiteral("kasir"), QStringLiteral("kasir123"));
            QVERIFY(!token.isEmpty());
            QVERIFY2(run.sell(token, trial, rng, window), qPrintable(run.sale.report()));
            DemoBackOffice* demo = run.demo;
            const bool dialogShown = run.dialogShown;
            if (trial >= 0) {
                killed += run.sale.killed() ? 1 : 0;
                // The back office takes orders again: a sale whose answer the kill cut goes through
                // POST /orders once more, never through the upload.
                run.confirmAgain();
                const crash_trials::Run recover = run.runPhase(token, QStringLiteral("recover"));
                QVERIFY(recover.endedAs(QStringLiteral("recover"), {0}));
            }
            dialogs += dialogShown ? 1 : 0;

            const QStringList held = demo_checkout::heldClientOrderIds(*demo);
            QVERIFY2(held.size() <= 1, qPrintable(held.join(',')));
            for (const QString& id : held)
                QCOMPARE(demo_checkout::storedCount(*demo, id), 1);
            if (dialogShown)
                QVERIFY2(held.size() == 1, qPrintable(QStringLiteral("trial %1: a sale shown as done was lost").arg(trial)));
            // Nothing is left waiting on the till.
            QCOMPARE(run.unsent(), QStringLiteral("0"));
            repeatsDropped += demo_checkout::droppedRepeats(*demo);
            if (trial >= 0) {
                heldOnce += held.size() == 1 ? 1 : 0;
                neverRecorded += held.isEmpty() ? 1 : 0;
            }
        }
        qInfo("crash safety: seed %u, %d trials, window %lld events: %d killed, %d held once, %d killed before the "
              "sale was written (no success dialog), %d success dialogs shown, 0 duplicates, %d repeats dropped",
              seed, trials, static_cast<long long>(window), killed, heldOnce, neverRecorded, dialogs, repeatsDropped);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (crash_trials::isChild(argc, argv))
        return runChild(crash_trials::childArguments());
    TestCheckoutCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkout_crash_safety.moc"
