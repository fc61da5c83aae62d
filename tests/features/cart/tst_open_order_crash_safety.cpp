// Crash safety of the orders a till opens and may leave without an end: this program runs itself
// as a child (the real app objects over a database file) that is killed (SIGKILL) at a random
// point of a QRIS sale (from Pay to the invoice dialog cancelled) or of a sale the back office
// refuses ("Stok habis"). After a restart the till settles what it left, as its sign-in does, and
// the same cart is paid by card. The back office then holds one paid sale, every QRIS order left
// cancelled with no invoice open to a late payment, and nothing refused booked (never uploaded).
// QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS change the run.

#include <QApplication>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "support/checkout_rows.h"
#include "support/crash_checkout.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace {

constexpr int kNoInvoice = 6;  // the QRIS sale ended without its invoice dialog

// Pay pressed on a QRIS sale; once its invoice dialog shows, the cashier cancels it and the
// screen goes (a sign-out). The kill switch counts from the press to the end.
int qrisThenLeave(ProviderContainer& container, qint64 killAt)
{
    QWidget panel;
    panel.show();
    auto* state = new CartViewState(container, &panel);
    state->orderType = QStringLiteral("take_away");
    state->payments = {checkout_rows::row(checkout_rows::kQris)};
    if (!crash_trials::addTwoPlates(container))
        return crash_trials::kNotSetUp;
    crash_trials::KillSwitch killer(killAt);
    crash_trials::say(QStringLiteral("PAY"));
    auto paying = state->checkout();
    QTimer watch;
    bool seen = false;
    QObject::connect(&watch, &QTimer::timeout, &panel, [&] {
        for (auto* dialog : panel.findChildren<XenditPaymentDialog*>()) {
            if (dialog->isVisible() && !seen) {
                seen = true;
                crash_trials::say(QStringLiteral("INVOICE"));
                dialog->cancelButton()->click();
            }
        }
    });
    watch.start(1);
    QCoro::waitFor(std::move(paying));
    watch.stop();
    killer.disarm();
    killer.reportEvents();
    return seen ? 0 : kNoInvoice;
}

// args: base url, token, folder, "qris" | "refused" | "recover" | "card", kill-at (-1: never)
int runChild(const QStringList& args)
{
    crash_trials::Till till(args.value(0), args.value(1), args.value(2), crash_trials::demoCashier());
    ProviderContainer& container = *till.container;
    const QString phase = args.value(3);
    const qint64 killAt = args.value(4).toLongLong();
    if (phase == QLatin1String("recover"))
        return crash_trials::recover(container);
    if (phase == QLatin1String("qris"))
        return qrisThenLeave(container, killAt);
    QWidget panel;
    CartViewState* state = crash_trials::cardSale(container, panel);
    if (!crash_trials::addTwoPlates(container))
        return crash_trials::kNotSetUp;
    if (phase == QLatin1String("card"))
        return crash_trials::payThenSync(*state, panel, *container.read(syncRepositoryProvider), killAt);
    // Refused: Pay pressed, the refusal shown, then one synchronisation, as the till runs next.
    crash_trials::KillSwitch killer(killAt);
    crash_trials::say(QStringLiteral("PAY"));
    QCoro::waitFor(state->checkout());
    QCoro::waitFor(container.read(syncRepositoryProvider)->pushData());
    killer.disarm();
    killer.reportEvents();
    return crash_trials::kNoDialog;
}

} // namespace

class TestOpenOrderCrashSafety : public QObject {
    Q_OBJECT

    struct Trial {
        StandInServer server;
        DemoBackOffice* demo = nullptr;
        QTemporaryDir dir;
        QString token;

        bool start()
        {
            if (!server.start() || !dir.isValid())
                return false;
            demo = server.enableDemoData();
            token = crash_trials::signIn(server.apiBaseUrl(), QStringLiteral("kasir"), QStringLiteral("kasir123"));
            return !token.isEmpty();
        }
        crash_trials::Run run(const QString& phase, qint64 killAt = -1)
        {
            return crash_trials::spawnChild({server.apiBaseUrl(), token, dir.path(), phase, QString::number(killAt)});
        }
        QString shell(const QString& sql) const { return shellValue(dir.filePath(QStringLiteral("db.sqlite")), sql); }
    };

private Q_SLOTS:
    // Killed anywhere from Pay to the invoice dialog cancelled: at restart the order left is
    // cancelled before the card sale, so the old QR code takes nothing and one sale is paid.
    void abandonedQrisSaleIsCancelledAfterRestart()
    {
        const quint32 seed = crash_trials::seed(20261218u);
        const int trials = crash_trials::trials(12);
        QRandomGenerator rng(seed);
        qint64 window = -1;
        int killed = 0, cancelled = 0;
        for (int trial = -1; trial < trials; ++trial) {
            Trial t;
            QVERIFY(t.start());
            const crash_trials::Run sale = t.run(QStringLiteral("qris"), trial < 0 ? -1 : crash_trials::killPoint(rng, window));
            if (trial < 0) {
                QVERIFY(sale.endedAs(QStringLiteral("measured QRIS sale"), {0}));
                window = sale.events();
                QVERIFY(window > 10);
                continue;
            }
            QVERIFY(sale.endedAs(QStringLiteral("QRIS sale"), {0, kNoInvoice}, crash_trials::Run::MayBeKilled));
            killed += sale.killed() ? 1 : 0;
            QVERIFY(t.run(QStringLiteral("recover")).endedAs(QStringLiteral("recover"), {0}));
            QVERIFY(t.run(QStringLiteral("card")).endedAs(QStringLiteral("card sale"), {0}));

            // The customer pays the old QR code after all: no invoice takes it.
            for (const QJsonValue& v : demo_checkout::invoices(*t.demo)) {
                QVERIFY2(v.toObject().value("status").toString() != QLatin1String("PENDING"), qPrintable(QString::number(trial)));
                QVERIFY(!demo_checkout::markInvoicePaid(*t.demo, v.toObject().value("id").toString()));
            }
            int paid = 0;
            for (const QJsonValue& v : demo_checkout::listTransactions(*t.demo, RecordedRequest())) {
                const QJsonObject sale = v.toObject();
                if (sale.value("status").toString() == QLatin1String("paid")) {
                    ++paid;
                    QCOMPARE(sale.value("payments").toArray().size(), 1);
                } else {
                    QCOMPARE(sale.value("status").toString(), QStringLiteral("cancelled"));
                    ++cancelled;
                }
            }
            QVERIFY2(paid == 1, qPrintable(QStringLiteral("trial %1: %2 paid sales").arg(trial).arg(paid)));
            QCOMPARE(t.shell(QStringLiteral("SELECT count(*) FROM orders WHERE status <> 'paid'")), QStringLiteral("0"));
        }
        qInfo("QRIS crash safety: seed %u, %d trials, window %lld events: %d killed, %d orders left and cancelled",
              seed, trials, static_cast<long long>(window), killed, cancelled);
    }

    // Killed while the back office refuses the sale ("Stok habis"): at restart the sale goes
    // again through POST /orders, which refuses it again; it is never uploaded, never booked.
    void refusedSaleStaysRefusedAfterRestart()
    {
        const quint32 seed = crash_trials::seed(20261219u);
        const int trials = crash_trials::trials(12);
        QRandomGenerator rng(seed);
        qint64 window = -1;
        int killed = 0, retried = 0;
        for (int trial = -1; trial < trials; ++trial) {
            Trial t;
            QVERIFY(t.start());
            demo_checkout::setOrderFailure(*t.demo, QStringLiteral("422"));
            const crash_trials::Run sale = t.run(QStringLiteral("refused"), trial < 0 ? -1 : crash_trials::killPoint(rng, window));
            if (trial < 0) {
                // Refused: the sale ends without its success dialog.
                QVERIFY(sale.endedAs(QStringLiteral("measured refused sale"), {crash_trials::kNoDialog}));
                window = sale.events();
                QVERIFY(window > 10);
                continue;
            }
            QVERIFY(sale.endedAs(QStringLiteral("refused sale"), {crash_trials::kNoDialog}, crash_trials::Run::MayBeKilled));
            killed += sale.killed() ? 1 : 0;
            const int before = t.server.requestsTo("POST", "/api/orders").size();
            QVERIFY(t.run(QStringLiteral("recover")).endedAs(QStringLiteral("recover"), {0}));
            retried += t.server.requestsTo("POST", "/api/orders").size() - before;
            QVERIFY(demo_checkout::heldClientOrderIds(*t.demo).isEmpty());
            QVERIFY(demo_checkout::listTransactions(*t.demo, RecordedRequest()).isEmpty());
            QCOMPARE(t.server.requestsTo("POST", "/api/sync").size(), 0);
            QCOMPARE(t.shell(QStringLiteral("SELECT count(*) FROM orders")), QStringLiteral("0"));
        }
        qInfo("refused-sale crash safety: seed %u, %d trials, window %lld events: %d killed, %d sent again at restart",
              seed, trials, static_cast<long long>(window), killed, retried);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (crash_trials::isChild(argc, argv))
        return runChild(crash_trials::childArguments());
    TestOpenOrderCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_order_crash_safety.moc"
