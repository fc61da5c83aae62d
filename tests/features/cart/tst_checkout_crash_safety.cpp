// Crash safety of an offline sale: this program runs itself as a child (the real app objects over
// a database file) that completes a sale the back office does not confirm and then synchronises;
// the child is killed (SIGKILL) at a random point between the Pay press and the end of that
// synchronisation. After a restart and another synchronisation the back office holds the sale at
// most once, exactly once whenever it had reached the disk or the server, and always when the
// success dialog had shown. QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS change the run.

#include <QApplication>
#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/sync/data/sync_repository.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace {

// ---- The child

// Counts the events the UI thread delivers and kills the process at the chosen one.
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

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// args: base url, token, folder, "sale" | "recover", kill-at (-1: never)
int runChild(const QStringList& args)
{
    const QString base = args.value(0);
    const QString token = args.value(1);
    const QString folder = args.value(2);
    const QString phase = args.value(3);
    const qint64 killAt = args.value(4).toLongLong();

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
    setState(container, currentUserProvider,
             std::optional<User>(User({.id = 2, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                       .branchId = 1})));
    std::shared_ptr<SyncRepository> sync = container.read(syncRepositoryProvider);

    if (phase == QLatin1String("recover")) {
        const Result<QString> pushed = QCoro::waitFor(sync->pushData());
        say(pushed ? "RECOVERED" : "RECOVER-FAILED");
        return pushed ? 0 : 3;
    }

    QWidget panel;
    panel.show();
    auto* state = new CartViewState(container, &panel);
    state->orderType = QStringLiteral("take_away");
    order::OrderPaymentOptions card;
    card.paymentMethod = PaymentMethod(2, 1, QStringLiteral("Debit"), QStringLiteral("card"), true);
    state->payments = {order::OrderPayment(2, 0, card)};
    const product::Product product({.id = 1, .storeId = 1, .name = QStringLiteral("Nasi"), .sku = QStringLiteral("N1"),
                                    .price = 15250, .productType = QStringLiteral("finished_good")});
    if (!QCoro::waitFor(container.read(cartProvider).addToCart(product, {.quantity = 2})))
        return 4;

    Killer killer(killAt);
    qApp->installEventFilter(&killer);
    say("PAY");
    auto paying = state->checkout();
    QTimer watch;
    bool dialogSeen = false;
    QObject::connect(&watch, &QTimer::timeout, &panel, [&] {
        for (auto* dialog : panel.findChildren<OrderSuccessDialog*>()) {
            if (dialog->isVisible() && !dialogSeen) {
                dialogSeen = true;
                say("DIALOG");
                dialog->doneButton()->click();
            }
        }
    });
    watch.start(1);
    QCoro::waitFor(std::move(paying));
    watch.stop();
    if (!dialogSeen)
        return 5;
    const Result<QString> pushed = QCoro::waitFor(sync->pushData());
    qApp->removeEventFilter(&killer);
    say(pushed ? "SYNCED" : "SYNC-FAILED");
    std::printf("EVENTS %lld\n", static_cast<long long>(killer.count()));
    std::fflush(stdout);
    return 0;
}

} // namespace

// ---- The parent

class TestCheckoutCrashSafety : public QObject {
    Q_OBJECT

    struct Run {
        int exitCode = -1;
        bool crashed = false;
        QString output;
    };

    Run child(const QStringList& args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--crash-child")} + args);
        Run run;
        // The stand-in answers from this event loop while the child runs.
        if (!finished.wait(120000)) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitCode();
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

private Q_SLOTS:
    void killedSaleIsHeldOnceAfterRestart()
    {
        const quint32 seed = qEnvironmentVariableIsSet("QUORVEL_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QUORVEL_CRASH_SEED")) : 20261214u;
        const int trials = qEnvironmentVariableIsSet("QUORVEL_CRASH_TRIALS")
                               ? qEnvironmentVariableIntValue("QUORVEL_CRASH_TRIALS") : 20;
        QRandomGenerator rng(seed);

        int heldOnce = 0, neverRecorded = 0, dialogs = 0, killed = 0, repeatsDropped = 0;
        qint64 window = -1;
        for (int trial = -1; trial < trials; ++trial) {
            StandInServer server;
            QVERIFY(server.start());
            DemoBackOffice* demo = server.enableDemoData();
            HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
            const HttpResult login = QCoro::waitFor(
                client.post("/auth/login", QJsonValue(QJsonObject{{"username", "kasir"}, {"password", "kasir123"}})));
            QVERIFY(login);
            const QString token = login->data.toObject().value("token").toString();
            // The sale never gets a confirmation: no answer of use, or the order stored and a 503.
            demo_checkout::setOrderFailure(*demo, (trial & 1) ? QStringLiteral("stored_503") : QStringLiteral("503"));
            QTemporaryDir dir;
            QVERIFY(dir.isValid());

            // Trial -1 measures the window: the events from the Pay press to the end of the sync.
            const qint64 killAt = trial < 0 ? -1 : qint64(rng.bounded(quint32(window))) + 1;
            const Run sale = child({server.apiBaseUrl(), token, dir.path(), QStringLiteral("sale"), QString::number(killAt)});
            const bool dialogShown = sale.output.contains(QStringLiteral("DIALOG"));
            if (trial < 0) {
                QCOMPARE(sale.exitCode, 0);
                const qsizetype at = sale.output.indexOf(QStringLiteral("EVENTS "));
                QVERIFY2(at >= 0, qPrintable(sale.output));
                window = sale.output.mid(at + 7).trimmed().toLongLong();
                QVERIFY(window > 10);
            } else {
                const bool wasKilled = sale.crashed || !sale.output.contains(QStringLiteral("EVENTS"));
                killed += wasKilled ? 1 : 0;
                const Run recover = child({server.apiBaseUrl(), token, dir.path(), QStringLiteral("recover"), QStringLiteral("-1")});
                QVERIFY2(recover.output.contains(QStringLiteral("RECOVERED")), qPrintable(recover.output));
            }
            dialogs += dialogShown ? 1 : 0;

            const QStringList held = demo_checkout::heldClientOrderIds(*demo);
            QVERIFY2(held.size() <= 1, qPrintable(held.join(',')));
            for (const QString& id : held)
                QCOMPARE(demo_checkout::storedCount(*demo, id), 1);
            if (dialogShown)
                QVERIFY2(held.size() == 1, qPrintable(QStringLiteral("trial %1: a sale shown as done was lost").arg(trial)));
            // Nothing is left waiting on the till.
            QCOMPARE(shellValue(dir.filePath("db.sqlite"), QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL")),
                     QStringLiteral("0"));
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
    if (argc > 1 && qstrcmp(argv[1], "--crash-child") == 0) {
        QStringList args = QCoreApplication::arguments();
        args = args.mid(2);
        return runChild(args);
    }
    TestCheckoutCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkout_crash_safety.moc"
