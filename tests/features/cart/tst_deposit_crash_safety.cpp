// Crash safety of a sale paid partly from a customer's deposit while the back office does not
// confirm it: this program runs itself as a child that takes Rp 20.000 of Budi's Rp 50.000 and
// the rest by card, then synchronises; the child is killed (SIGKILL) at a random point between
// the Pay press and the end of that synchronisation. After a restart and another synchronisation
// the deposit moved at most once, by exactly Rp 20.000 whenever the sale reached the back office,
// and always when the success dialog had shown. QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS
// change the run.

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/models/customer.h"
#include "features/crm/providers/customer_providers.h"
#include "features/sync/data/sync_repository.h"
#include "support/crash_checkout.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_store_data.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace {

constexpr double kBalance = 50000;
constexpr double kTaken = 20000;

// args: base url, token, folder, "sale" | "recover", kill-at (-1: never)
int runChild(const QStringList& args)
{
    crash_trials::Till till(args.value(0), args.value(1), args.value(2), crash_trials::demoCashier());
    ProviderContainer& container = *till.container;
    std::shared_ptr<SyncRepository> sync = container.read(syncRepositoryProvider);
    if (args.value(3) == QLatin1String("recover"))
        return crash_trials::recover(container);

    QWidget panel;
    CartViewState* state = crash_trials::cardSale(container, panel);
    setState(container, selectedCustomerProvider,
             std::optional<Customer>(Customer({.id = 1, .name = QStringLiteral("Budi Santoso"), .balance = kBalance})));
    state->useBalance = true;
    state->balanceAmount = kTaken;
    if (!crash_trials::addTwoPlates(container))
        return crash_trials::kNotSetUp;
    return crash_trials::payThenSync(*state, panel, *sync, args.value(4).toLongLong());
}

double budiBalance(DemoBackOffice& demo)
{
    for (const QJsonValue& c : demo_data::customers(demo))
        if (c.toObject().value("id").toInteger() == 1)
            return c.toObject().value("balance").toDouble();
    return -1;
}

} // namespace

class TestDepositCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedDepositSaleMovesTheDepositOnce()
    {
        const quint32 seed = crash_trials::seed(20261217u);
        const int trials = crash_trials::trials(12);
        QRandomGenerator rng(seed);
        int moved = 0, untouched = 0, dialogs = 0;
        qint64 window = -1;
        for (int trial = -1; trial < trials; ++trial) {
            crash_trials::UnconfirmedSale run;
            QVERIFY(run.start(trial));
            QCOMPARE(budiBalance(*run.demo), kBalance);
            const QString token = run.signIn(QStringLiteral("kasir"), QStringLiteral("kasir123"));
            QVERIFY(!token.isEmpty());
            QVERIFY2(run.sell(token, trial, rng, window), qPrintable(run.sale.report()));
            if (trial >= 0) {
                // The back office takes orders again: a sale whose answer the kill cut goes through
                // POST /orders once more, never through the upload.
                run.confirmAgain();
                const crash_trials::Run recover = run.runPhase(token, QStringLiteral("recover"));
                QVERIFY(recover.endedAs(QStringLiteral("recover"), {0}));
            }
            const QStringList held = demo_checkout::heldClientOrderIds(*run.demo);
            QVERIFY2(held.size() <= 1, qPrintable(held.join(',')));
            // Once, by the amount the sale took, or not at all when the sale never got out.
            const double balance = budiBalance(*run.demo);
            QCOMPARE(balance, held.isEmpty() ? kBalance : kBalance - kTaken);
            if (run.dialogShown)
                QVERIFY2(held.size() == 1, qPrintable(QStringLiteral("trial %1: a sale shown as done was lost").arg(trial)));
            QCOMPARE(run.unsent(), QStringLiteral("0"));
            dialogs += run.dialogShown ? 1 : 0;
            if (trial >= 0)
                (held.isEmpty() ? untouched : moved) += 1;
        }
        qInfo("deposit crash safety: seed %u, %d trials, window %lld events: %d moved once, %d untouched, %d dialogs",
              seed, trials, static_cast<long long>(window), moved, untouched, dialogs);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (crash_trials::isChild(argc, argv))
        return runChild(crash_trials::childArguments());
    TestDepositCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deposit_crash_safety.moc"
