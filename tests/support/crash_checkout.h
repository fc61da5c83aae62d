#pragma once

// What the checkout crash trials run the same way. In the child: the sale set up, and its written
// part: Pay pressed on the cart panel's state, the success dialog closed as a cashier would, then
// one push; the kill switch counts events from the Pay press to the end of that push. Prints
// "PAY", "DIALOG", "SYNCED" or "SYNC-FAILED" and the events for the parent. In the parent: one
// trial's back office, folder and child runs.

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/sync/data/sync_repository.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace crash_trials {

// The child's exit codes besides 0 (1 is the sanitizers' report at exit).
constexpr int kPushFailed = 3;
constexpr int kNotSetUp = 4;  // the sale could not be set up
constexpr int kNoDialog = 5;  // the sale ended without its success dialog

// The child's "recover" phase, as the synchronisation at the next sign-in runs it: what an
// earlier, killed child left open is settled through the order routes, then one push. Exit code
// 0, or kPushFailed.
inline int recover(ProviderContainer& container)
{
    const std::optional<QString> token = container.read(authTokenProvider);
    const OrderRepository::Settlement settled = QCoro::waitFor(container.read(orderRepositoryProvider)
                                                                   ->settleOpenOrders(token.value_or(QString()),
                                                                                      saleMakerOf(container.read(currentUserProvider))));
    for (const QString& notice : settled.notices)
        say(QStringLiteral("NOTICE ") + notice);
    const Result<QString> pushed = QCoro::waitFor(container.read(syncRepositoryProvider)->pushData());
    say(pushed ? QStringLiteral("RECOVERED") : QStringLiteral("RECOVER-FAILED"));
    return pushed ? 0 : kPushFailed;
}

// The cart panel's state of a take-away sale paid by card, on `panel` (shown).
inline CartViewState* cardSale(ProviderContainer& container, QWidget& panel)
{
    panel.show();
    auto* state = new CartViewState(container, &panel);
    state->orderType = QStringLiteral("take_away");
    order::OrderPaymentOptions card;
    card.paymentMethod = PaymentMethod(2, 1, QStringLiteral("Debit"), QStringLiteral("card"), true);
    state->payments = {order::OrderPayment(2, 0, card)};
    return state;
}

// Two plates of Nasi at Rp 15.250 in the cart; false when they could not be added.
inline bool addTwoPlates(ProviderContainer& container)
{
    const product::Product product({.id = 1, .storeId = 1, .name = QStringLiteral("Nasi"), .sku = QStringLiteral("N1"),
                                    .price = 15250, .productType = QStringLiteral("finished_good")});
    return bool(QCoro::waitFor(container.read(cartProvider).addToCart(product, {.quantity = 2})));
}

// The child's exit code: 0, or kNoDialog.
inline int payThenSync(CartViewState& state, QWidget& panel, SyncRepository& sync, qint64 killAt)
{
    KillSwitch killer(killAt);
    say(QStringLiteral("PAY"));
    auto paying = state.checkout();
    QTimer watch;
    bool dialogSeen = false;
    QObject::connect(&watch, &QTimer::timeout, &panel, [&] {
        for (auto* dialog : panel.findChildren<OrderSuccessDialog*>()) {
            if (dialog->isVisible() && !dialogSeen) {
                dialogSeen = true;
                say(QStringLiteral("DIALOG"));
                dialog->doneButton()->click();
            }
        }
    });
    watch.start(1);
    QCoro::waitFor(std::move(paying));
    watch.stop();
    if (!dialogSeen)
        return kNoDialog;
    const Result<QString> pushed = QCoro::waitFor(sync.pushData());
    killer.disarm();
    say(pushed ? QStringLiteral("SYNCED") : QStringLiteral("SYNC-FAILED"));
    killer.reportEvents();
    return 0;
}

// One trial of a sale the back office never confirms: the stand-in with its demo data answers
// nothing of use (even trials) or stores the order and answers 503 (odd ones); the child's "sale"
// phase runs in a fresh folder, killed at a point drawn from the window. Trial -1 measures the
// window instead.
struct UnconfirmedSale {
    StandInServer server;
    DemoBackOffice* demo = nullptr;
    QTemporaryDir dir;
    Run sale;
    bool dialogShown = false;

    bool start(int trial)
    {
        if (!server.start() || !dir.isValid())
            return false;
        demo = server.enableDemoData();
        demo_checkout::setOrderFailure(*demo, (trial & 1) ? QStringLiteral("stored_503") : QStringLiteral("503"));
        return true;
    }

    QString signIn(const QString& username, const QString& password) const
    {
        return crash_trials::signIn(server.apiBaseUrl(), username, password);
    }

    // False when the sale's child ended in a way no sale may (a sanitizer's report, a sale not
    // set up), or when the measuring run did not complete its sale.
    bool sell(const QString& token, int trial, QRandomGenerator& rng, qint64& window)
    {
        const qint64 killAt = trial < 0 ? -1 : killPoint(rng, window);
        sale = runPhase(token, QStringLiteral("sale"), killAt);
        dialogShown = sale.output.contains(QStringLiteral("DIALOG"));
        if (trial >= 0) {
            // Killed; or done, the kill point past this run's events; or the sale refused
            // without its dialog, which the trial's checks then judge like any other end.
            return sale.endedAs(QStringLiteral("sale"), {0, kNoDialog}, Run::MayBeKilled);
        }
        window = sale.events();
        return sale.endedAs(QStringLiteral("measured sale"), {0}) && window > 10;
    }

    Run runPhase(const QString& token, const QString& phase, qint64 killAt = -1) const
    {
        return spawnChild({server.apiBaseUrl(), token, dir.path(), phase, QString::number(killAt)});
    }

    // The back office then takes orders again.
    void confirmAgain() { demo_checkout::setOrderFailure(*demo, QString()); }

    // How many sales the till's database still holds unsent, as text ("0" when none).
    QString unsent() const
    {
        return shellValue(dir.filePath(QStringLiteral("db.sqlite")),
                          QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL"));
    }
};

} // namespace crash_trials
