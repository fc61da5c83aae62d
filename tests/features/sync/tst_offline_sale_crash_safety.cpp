// Crash safety of an offline sale paid partly from the customer's deposit, on a till that another
// user signs in to next: this program runs itself as a child (the real app objects over a
// database file) that completes, as kasir, a sale of one line with a note, Rp 10.000 from Budi's
// deposit and the rest in cash, which the back office does not confirm, then synchronises; the
// child is killed (SIGKILL) at a random point between the Pay press and the end of that
// synchronisation. Then resto (another cashier) signs in on the same files and synchronises:
// nothing of kasir's sale goes up under resto. Then kasir signs in again: the back office holds
// the sale at most once (exactly once whenever the success dialog had shown), booked to kasir,
// with the deposit part and the note. QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS change the run.

#include <QApplication>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/providers/customer_providers.h"
#include "features/sync/data/sync_repository.h"
#include "support/crash_checkout.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace {

User demoResto()
{
    return User({.id = 3, .username = QStringLiteral("resto"), .role = QStringLiteral("cashier"), .branchId = 2});
}

// ---- The child

// args: base url, token, folder, "sale" | "push-as-resto" | "push-as-kasir", kill-at (-1: never)
int runChild(const QStringList& args)
{
    const QString base = args.value(0);
    const QString token = args.value(1);
    const QString folder = args.value(2);
    const QString phase = args.value(3);
    const qint64 killAt = args.value(4).toLongLong();

    const bool resto = phase == QLatin1String("push-as-resto");
    crash_trials::Till till(base, token, folder, resto ? demoResto() : crash_trials::demoCashier());
    ProviderContainer& container = *till.container;
    std::shared_ptr<SyncRepository> sync = container.read(syncRepositoryProvider);

    if (phase != QLatin1String("sale")) {
        // As the sign-in's synchronisation: a sale whose answer the kill cut goes again through
        // POST /orders (the user's own only), then the push.
        QCoro::waitFor(container.read(orderRepositoryProvider)
                           ->settleOpenOrders(token, saleMakerOf(container.read(currentUserProvider))));
        const Result<QString> pushed = QCoro::waitFor(sync->pushData());
        crash_trials::say(pushed ? QStringLiteral("PUSHED ") + *pushed : QStringLiteral("PUSH-FAILED ") + pushed.error());
        return pushed ? 0 : crash_trials::kPushFailed;
    }

    QWidget panel;
    panel.show();
    auto* state = new CartViewState(container, &panel);
    state->orderType = QStringLiteral("take_away");
    setState(container, selectedCustomerProvider,
             std::optional<Customer>(Customer({.id = 1, .name = QStringLiteral("Budi Santoso"), .balance = 50000})));
    state->useBalance = true;
    state->balanceAmount = 10000;
    // Split: the cash row takes its own amount as the cash received (no cash dialog to answer).
    state->isSplitPayment = true;
    order::OrderPaymentOptions cash;
    cash.paymentMethod = PaymentMethod(1, 1, QStringLiteral("Cash"), QStringLiteral("cash"), true);
    state->payments = {order::OrderPayment(1, 3700, cash)};
    CartNotifier& cart = container.read(cartProvider);
    const product::Product product({.id = 1, .storeId = 1, .name = QStringLiteral("Es Teh"), .sku = QStringLiteral("ET1"),
                                    .price = 13700, .productType = QStringLiteral("finished_good")});
    if (!QCoro::waitFor(cart.addToCart(product)))
        return crash_trials::kNotSetUp;
    if (!QCoro::waitFor(cart.updateNote(cart.state().first(), QStringLiteral("Kurang Gula"))))
        return crash_trials::kNotSetUp;

    return crash_trials::payThenSync(*state, panel, *sync, killAt);
}

} // namespace

// ---- The parent

class TestOfflineSaleCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void depositSaleReachesTheBackOfficeOnceUnderItsOwnCashier()
    {
        const quint32 seed = crash_trials::seed(20261217u);
        const int trials = crash_trials::trials(16);
        QRandomGenerator rng(seed);

        int heldOnce = 0, neverRecorded = 0, waitedForKasir = 0, killed = 0;
        qint64 window = -1;
        for (int trial = -1; trial < trials; ++trial) {
            crash_trials::UnconfirmedSale run;
            QVERIFY(run.start(trial));
            const QString kasir = run.signIn(QStringLiteral("kasir"), QStringLiteral("kasir123"));
            const QString resto = run.signIn(QStringLiteral("resto"), QStringLiteral("resto123"));
            QVERIFY(!kasir.isEmpty() && !resto.isEmpty());
            const QString file = run.dir.filePath(QStringLiteral("db.sqlite"));
            QVERIFY2(run.sell(kasir, trial, rng, window), qPrintable(run.sale.report()));
            StandInServer& server = run.server;
            DemoBackOffice* demo = run.demo;
            const bool dialogShown = run.dialogShown;
            killed += trial >= 0 && run.sale.killed() ? 1 : 0;
            run.confirmAgain();
            const QStringList heldBefore = demo_checkout::heldClientOrderIds(*demo);

            // resto signs in next: kasir's sale does not go up under resto.
            const int restoSyncsBefore = server.requestsTo("POST", "/api/sync").size();
            const crash_trials::Run other = run.runPhase(resto, QStringLiteral("push-as-resto"));
            QVERIFY(other.endedAs(QStringLiteral("push-as-resto"), {0}));
            QCOMPARE(demo_checkout::heldClientOrderIds(*demo), heldBefore);
            QCOMPARE(server.requestsTo("POST", "/api/sync").size(), restoSyncsBefore);
            const QString waiting =
                shellValue(file, QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL AND user_id = 2"));
            waitedForKasir += waiting == QLatin1String("1") ? 1 : 0;

            // kasir signs in again: the sale goes up once, booked to kasir, as it was sold.
            const crash_trials::Run recover = run.runPhase(kasir, QStringLiteral("push-as-kasir"));
            QVERIFY(recover.endedAs(QStringLiteral("push-as-kasir"), {0}));

            const QStringList held = demo_checkout::heldClientOrderIds(*demo);
            QVERIFY2(held.size() <= 1, qPrintable(held.join(',')));
            for (const QString& id : held) {
                QCOMPARE(demo_checkout::storedCount(*demo, id), 1);
                const QJsonObject taken = demo->state(QStringLiteral("sync")).value("orders").toObject().value(id).toObject();
                const QJsonObject transaction = demo_checkout::transaction(*demo, taken.value("transaction_id").toString());
                QCOMPARE(transaction.value("cashier_id").toInt(), 2);
                const QJsonObject body = transaction.value("request").toObject();
                QCOMPARE(body.value("use_balance").toBool(), true);
                QCOMPARE(body.value("balance_amount").toDouble(), 10000.0);
                QCOMPARE(body.value("customer_id").toInt(), 1);
                QCOMPARE(body.value("items").toArray().first().toObject().value("note").toString(), QStringLiteral("Kurang Gula"));
                QCOMPARE(body.value("payments").toArray().size(), 1);
                QCOMPARE(body.value("payments").toArray().first().toObject().value("amount").toDouble(), 3700.0);
            }
            if (dialogShown)
                QVERIFY2(held.size() == 1, qPrintable(QStringLiteral("trial %1: a sale shown as done was lost").arg(trial)));
            QCOMPARE(run.unsent(), QStringLiteral("0"));
            if (trial >= 0) {
                heldOnce += held.size() == 1 ? 1 : 0;
                neverRecorded += held.isEmpty() ? 1 : 0;
            }
        }
        qInfo("offline deposit sale: seed %u, %d trials, window %lld events: %d killed, %d held once (booked to kasir, "
              "deposit and note), %d never recorded (no success dialog), %d waited on the till while resto was signed in, "
              "0 sent under resto",
              seed, trials, static_cast<long long>(window), killed, heldOnce, neverRecorded, waitedForKasir);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (crash_trials::isChild(argc, argv))
        return runChild(crash_trials::childArguments());
    TestOfflineSaleCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_offline_sale_crash_safety.moc"
